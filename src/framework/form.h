#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace framework {

// The form class the library's windows derive from: a QDialog (so the code
// that creates a window shows it modally or not) with the conventions of the
// host family's windows that plain Qt lacks.
//
// Field exits (a field's "exit check"). A field's exit handler runs when the
// focus leaves the field for another control of the same window, or when the
// window takes the focus itself (setActiveControl(nullptr), which the report
// toolbar's guard and the locate button do before their own work). Moving to
// another window (a message box, a lookup dialog) is not an exit, and coming
// back to the same field is not a new entry. Focus moves count while the
// window is active (setActiveControl runs the exits in any case). A window
// binds its handlers in
// its constructor, by name like every other handler:
//
//     bindExit(edtRep, this, &TF_MyReport::edtRepExit); // void edtRepExit(QObject* Sender)
//
// The handler receives the field as its sender. It may move the focus (back
// to the field, say) but never refuses the move; a focus move made inside an
// exit handler runs no further exits. An exception from it goes to the
// application's error handling, like any handler's, and what caused the exit
// goes on. A handler can also be called directly, after a lookup filled the
// field. A bound container (a panel, a composite edit whose inner line edit
// holds the focus) counts as left when the focus moves out of it; exits run
// innermost first.
//
// Key preview. While it is on, every typed character of the window reaches
// the keyPress signal before the focused control sees it (the character of
// framework::typedCharacter, and Enter as '\r', Ctrl+Enter as '\n'; keys
// with Alt are accelerators, not characters); a handler that sets the
// character to 0 consumes the key. The application-wide filter this takes
// is installed only while the window is visible.
//
// Esc and Enter do nothing by themselves (no reject, no default button): the
// windows decide through their shortcuts and their key preview.
//
// The window is centred on the screen when it is first shown (a step down
// and right of another library window already there, as window managers
// cascade), and emits shown() every time it is shown (the windows' show
// handlers).
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // The control that has the window's focus; nullptr when the window itself
    // has it.
    QWidget* activeControl() const;
    // Gives the focus to the control, or to the window itself for nullptr;
    // the exit handlers of the control that had it run now.
    void setActiveControl(QWidget* control);

    template <class Receiver>
    void bindExit(QWidget* field, Receiver* receiver, void (Receiver::*handler)(QObject* Sender))
    {
        bindExit(field, [receiver, handler](QObject* sender) { (receiver->*handler)(sender); });
    }
    // An empty handler removes the binding.
    void bindExit(QWidget* field, std::function<void(QObject* Sender)> handler);

    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on);
    // Whether the window sees the application's keys now: it previews keys
    // and is visible.
    bool previewingKeys() const { return m_previewing; }

    // The size of the client area; a fixed border keeps it.
    void setClientSize(int width, int height);
    bool fixedBorder() const { return m_fixedBorder; }
    void setFixedBorder(bool fixed);
    // System menu and close button always; minimize and maximize on request.
    void setBorderIcons(bool minimize, bool maximize);
    // The colour of the window's texts (its font colour).
    void setFontColor(const QColor& color);

    // Moves the focus to the next tab stop, wrapping from the last to the
    // first, as Tab does.
    void selectNextControl();

signals:
    // The typed character, before the focused control sees it (key preview).
    void keyPress(QChar& Key);
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Exit {
        QPointer<QWidget> field;
        std::function<void(QObject*)> handler;
    };

    void applicationFocusChanged(QWidget* old, QWidget* now);
    void runExits(QWidget* left, QWidget* entered);
    const Exit* exitOf(const QWidget* field) const;
    bool previewKey(QWidget* receiver, QKeyEvent* event);
    void centreOnScreen();
    QPoint cascaded(QPoint place, const QRect& available) const;
    void followKeyPreview(bool visible);

    std::vector<Exit> m_exits;
    QMetaObject::Connection m_focusTracking;
    QPointer<QWidget> m_focused;
    bool m_runningExits = false;
    bool m_keyPreview = false;
    bool m_previewing = false;
    bool m_fixedBorder = false;
    bool m_positioned = false;
    std::optional<QPoint> m_placedAt; // where the window was put on the screen
};

// The Enter rule of the host family's windows, for a key-press handler of a
// window with key preview: Enter moves to the next tab stop like Tab and is
// consumed. In a data grid (a QTableView) it selects the next visible column
// instead, wrapping from the last to the first, and the grid still gets the
// key; a memo (QPlainTextEdit, QTextEdit) keeps it for its line break. Other
// characters pass unchanged.
void applyEnterRule(Form& form, QChar& key);

// The font of the host family's windows: "MS Sans Serif" (and "Arial") of
// the given pixel height stand in as Liberation Sans, which keeps Arial's
// metrics.
QFont legacyFont(int pixelHeight, bool bold = false);

} // namespace framework
