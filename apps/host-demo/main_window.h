#pragma once

#include <QMainWindow>

class Plugin;

// The host's main window: what the hand-off left, and a menu that opens the
// plug-in's report modally or modeless.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Plugin& plugin, const QString& handOffSummary);

private:
    Plugin& m_plugin;
};
