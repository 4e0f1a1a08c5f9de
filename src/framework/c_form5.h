#pragma once

#include "framework/c_global_form5.h"

class QAction;
class QMenu;

namespace framework {
class SpeedButton;
}

// The base of the host family's ordinary windows: the exit button B_Sair,
// Esc through the popup menu's Sair1 (which clicks B_Sair, so Esc does
// whatever B_Sair does in a derived window too) and Enter moving to the next
// field (key preview). Sizeable, black font.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    framework::SpeedButton* B_Sair = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* Sair1 = nullptr;

    // Lets the application handle the events waiting in its queue.
    void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void FormKeyPress(QObject* Sender, QChar& Key);
    // Closes the window; what closing does is up to the code that made it.
    virtual void B_SairClick(QObject* Sender);
    void Sair1Click(QObject* Sender);

private:
    void PopupMenu3Popup(QObject* Sender, const QPoint& position);
};
