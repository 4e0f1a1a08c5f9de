/*
 * Turns key presses into the character codes the windows' handlers take, and runs them through the
 * controls' keyDown and keyPress signals. Every press goes to keyDown first, where a key set to 0
 * drops it. A line edit then maps the press with typedCharacter and emits keyPress with that
 * character. typeCharacter and typeAs then type whatever character is left, rebuilding the press
 * when a handler changed it. Presses that type no character go straight to QLineEdit.
 */
#include "keys.h"

#include "platform/ui/guard.h"

#include <QKeyEvent>

namespace framework {

namespace {

// typeAs also recognises kBackspace when a handler substitutes it.
constexpr int kBackspace = 8;
constexpr int kCtrlBackspace = 127;

// Runs the keyDown signal of a control for a press; true when a handler
// dropped the press.
template <class Control>
bool droppedByKeyDown(Control& control, QKeyEvent& event)
{
    int key = event.key();
    emit control.keyDown(key, event.modifiers());
    if (key != 0)
        return false;
    event.accept();
    return true;
}

} // namespace

int typedCharacter(const QKeyEvent& event)
{
    // Shift is ignored, so Shift+a types "A" as a plain press.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event.key() == Qt::Key_Backspace) {
        if (modifiers == Qt::NoModifier)
            return kBackspace;
        return modifiers == Qt::ControlModifier ? kCtrlBackspace : -1;
    }
    if (modifiers == Qt::ControlModifier && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        return event.key() - Qt::Key_A + 1;
    // Ctrl+Alt is taken as AltGr and may still type its printable character.
    const bool altGr = modifiers == (Qt::ControlModifier | Qt::AltModifier);
    if (modifiers != Qt::NoModifier && !altGr)
        return -1;
    const QString text = event.text();
    // Only a single printable UTF-16 unit counts; a surrogate pair or non-printing text gives -1.
    if (text.size() == 1 && text.front().isPrint())
        return text.front().unicode();
    return -1;
}

KeyedLineEdit::KeyedLineEdit(QWidget* parent, Characters characters)
    : QLineEdit(parent), m_keysOnly(characters == Characters::FromKeysOnly)
{
    if (m_keysOnly) {
        setAttribute(Qt::WA_InputMethodEnabled, false);
        setAcceptDrops(false);
    }
}

void KeyedLineEdit::keyPressEvent(QKeyEvent* event)
{
    platform::ui::runGuarded(this, [&] {
        if (droppedByKeyDown(*this, *event))
            return;
        const int code = typedCharacter(*event);
        if (code < 0) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        // keyPress handlers may change the character or null it through this reference.
        QChar key{char16_t(code)};
        emit keyPress(key);
        typeCharacter(event, code, key);
    });
}

void KeyedLineEdit::selectAllIfFocused()
{
    // The second test also covers the field that stays its window's focus widget while a dialog
    // over that window is active.
    if (hasFocus() || window()->focusWidget() == this)
        selectAll();
}

void KeyedLineEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // The line edit turns input methods back on when it becomes editable.
    if (m_keysOnly && event->type() == QEvent::ReadOnlyChange)
        setAttribute(Qt::WA_InputMethodEnabled, false);
}

void KeyedLineEdit::typeCharacter(QKeyEvent* event, int code, QChar key)
{
    typeAs(event, code, key);
}

void KeyedLineEdit::typeAs(QKeyEvent* event, int code, QChar key)
{
    if (key.isNull()) {
        event->accept();
        return;
    }
    // When the character is unchanged, the original event passes through with its own key and
    // modifiers.
    if (key.unicode() == code) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    const char16_t c = key.unicode();
    Qt::Key keyCode = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (c == kBackspace) {
        keyCode = Qt::Key_Backspace;
    } else if (c >= 1 && c <= 26) { // a control code: its Ctrl+letter
        keyCode = static_cast<Qt::Key>(Qt::Key_A + c - 1);
        modifiers = Qt::ControlModifier;
    } else if (c < 0x7f) {
        // Printable ASCII gets its upper-case letter as the key code; above that the key stays
        // Key_unknown and the text alone types.
        keyCode = static_cast<Qt::Key>(QChar(c).toUpper().unicode());
    }
    // Text is given only without modifiers, so a control code acts as its shortcut instead of
    // inserting a character.
    QKeyEvent replaced(QEvent::KeyPress, keyCode, modifiers, modifiers == Qt::NoModifier ? QString(key) : QString());
    QLineEdit::keyPressEvent(&replaced);
}

KeyedTableView::KeyedTableView(QWidget* parent) : QTableView(parent) {}

void KeyedTableView::keyPressEvent(QKeyEvent* event)
{
    platform::ui::runGuarded(this, [&] {
        // A grid gets no keyPress step, so only keyDown can drop a press.
        if (!droppedByKeyDown(*this, *event))
            QTableView::keyPressEvent(event);
    });
}

} // namespace framework
