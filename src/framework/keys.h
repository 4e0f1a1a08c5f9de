#pragma once

#include <QLineEdit>
#include <QTableView>

class QKeyEvent;

namespace framework {

// The character a key press types, as the windows' key handlers take it:
// the printable character (AltGr ones included), Backspace 8,
// Ctrl+Backspace 127, a Ctrl+letter its control code (Ctrl+C 3, Ctrl+V 22,
// Ctrl+X 24); -1 for a key that types none (arrows, Home, End, Delete,
// Enter, Esc, Tab, function keys, other Ctrl or Alt combinations).
int typedCharacter(const QKeyEvent& event);

// The library's controls hand their keys to the windows' handlers in one
// form, two signals connected like any handler (connectGuarded):
//
//   keyDown(int& Key, Qt::KeyboardModifiers Shift)  every key press, first;
//                                                  Key set to 0 drops it;
//   keyPress(QChar& Key)                            then the character it
//                                                  types (typedCharacter);
//                                                  set to 0 it is dropped,
//                                                  changed it types the new
//                                                  character instead.
//
// A window's own key preview (framework::Form::keyPress) takes the same
// character form.

// A line edit with the key signals. A field whose keyPress handlers rule
// what may be typed takes its characters from the keys only: input methods
// and drops are off, so nothing bypasses them (the context menu's paste
// still does). A free text field keeps its input methods (dead keys,
// composed accents), whose characters reach no keyPress handler.
class KeyedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Characters { FromKeysOnly, AlsoFromInputMethods };

    explicit KeyedLineEdit(QWidget* parent = nullptr, Characters characters = Characters::FromKeysOnly);

    // Selects the whole text while the field is its window's focused control
    // (it has the focus, or gets it back once a dialog over its window
    // closes): a value set there from elsewhere, a lookup's pick say, is
    // then replaced by what the user types next, never appended to.
    void selectAllIfFocused();

signals:
    void keyDown(int& Key, Qt::KeyboardModifiers Shift);
    void keyPress(QChar& Key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Types the character left by the keyPress handlers (null: dropped) for
    // the original press, whose own character is `code`. A control with
    // character rules of its own applies them here first.
    virtual void typeCharacter(QKeyEvent* event, int code, QChar key);
    // Types `key` as the original press would have typed `code`: the press
    // itself when unchanged, otherwise a press that types the new character.
    void typeAs(QKeyEvent* event, int code, QChar key);

private:
    bool m_keysOnly;
};

// A grid with the keyDown signal (a grid takes no characters of its own).
class KeyedTableView : public QTableView {
    Q_OBJECT
public:
    explicit KeyedTableView(QWidget* parent = nullptr);

signals:
    void keyDown(int& Key, Qt::KeyboardModifiers Shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace framework
