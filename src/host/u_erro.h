#pragma once

#include <QDialog>
#include <exception>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

// The library's error window: once DBSync has run, every exception that
// escapes an event handler of a library window arrives at Translate. An
// ordinary error shows the database's readable text for it, keeping the raw
// message as the technical information the user can copy; an error carrying
// the accounting marker "CTB_ONLINE" lists the accounting inconsistencies
// instead. One shared instance, reused for every error.
//
// Keys: the memo holds the focus (OK is a speed button, which never takes
// it), Enter there closes the window, Esc does nothing.
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    // The application's unhandled-exception handler. Uses only E's message.
    void Translate(QObject* Sender, const std::exception& E);

    void SpeedButton1Click(QObject* Sender);
    void Copiarinformaestcnicas1Click(QObject* Sender);

    // The raw message of the last ordinary error.
    QString sMensagemTecnica;

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;

    // The memo's text as the user sees it, lines joined by CR LF.
    QString memoText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showOrdinaryError(const QString& message);
    void processAccountingInconsistency();
};

extern TF_Erro* F_Erro;
