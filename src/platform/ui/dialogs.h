#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace platform::ui {

enum class MessageType { Information, Warning, Error, Confirmation };
enum class DialogButton { Ok, Cancel, Yes, No };

// Every modal dialog, message, beep, clipboard write, "open this file" and
// program started by the library goes through this one seam. The default shows real Qt dialogs;
// tests install a scripted one that records and answers.
class DialogSeam {
public:
    virtual ~DialogSeam() = default;

    // An empty caption takes the type's standard title.
    virtual DialogButton message(MessageType type, const QString& text, const QList<DialogButton>& buttons,
                                 QWidget* parent, const QString& caption = QString()) = 0;
    // Empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                                 const QString& filter, const QString& defaultSuffix) = 0;
    // False when cancelled.
    virtual bool printDialog(QPrinter& printer, QWidget* parent) = 0;
    virtual void beep() = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // Hands a file to the desktop's handler; false when nothing took it.
    virtual bool openFile(const QString& path) = 0;
    // Starts a program on its own, with these arguments and no shell;
    // false when it did not start.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

DialogSeam& dialogs();
// Installs a seam (not owned); nullptr restores the default.
void setDialogs(DialogSeam* seam);

// The labels of the standard message dialogs by their names: the captions
// "warning", "error", "information", "confirmation" and the buttons "ok",
// "cancel", "yes", "no". Set by the translator of the language in use; a
// name left out keeps the default (the Portuguese captions, Qt's own button
// texts in the language of its loaded translation). The default seam shows
// them; an empty set restores the defaults.
void setMessageLabels(const QHash<QString, QString>& labels);
QHash<QString, QString> messageLabels();

// The platform's message dialog with one OK button.
void showMessage(MessageType type, const QString& text, QWidget* parent = nullptr);

} // namespace platform::ui
