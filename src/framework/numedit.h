#pragma once

#include "framework/keys.h"

#include <QFontMetrics>
#include <functional>

// A single-line edit box for one number. The number lives in the text:
// `value()` always reads it back from the text and `setValue` rewrites it.
// While the box has the focus the text is shown as typed; without the focus
// the box paints the formatted value itself (thousands separators optional),
// so a typed "1234,5" shows "1.234,50" once the user has left it.
//
// Typing is filtered: only digits, the sign key (which toggles the sign), the
// decimal separator (either "," or ".", at most `decimals()` digits after it),
// Backspace and the clipboard keys Ctrl+C, Ctrl+V, Ctrl+X reach the text;
// anything else beeps. Separators are the library's format settings
// (platform::formatSettings()). Keys without a character (arrows, Home, End,
// Delete, Enter, Esc, Tab, function keys) behave as in any line edit; other
// Ctrl+letters and Ctrl+Backspace beep, the letters leaving the window's
// shortcuts working.
//
// Entering the box (the focus comes from another control of its window, or
// the window is shown) rewrites the text in fixed format and selects it all;
// so does the click that gives it the focus. A range (minValue()..maxValue(),
// inactive while both are 0) is checked when the focus goes to another
// control: outside it the box keeps the focus, selects its text and calls the
// out-of-range handler, or beeps when none is set. Another window or a popup
// taking the focus is no exit, and getting it back no entry.
class TNumEdit : public framework::KeyedLineEdit {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment Alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(int Decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double MaxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double MinValue READ minValue WRITE setMinValue)
    Q_PROPERTY(bool ShowSeparator READ showSeparator WRITE setShowSeparator)
    Q_PROPERTY(double Value READ value WRITE setValue)

public:
    // The number type of the box: 80-bit extended precision on x86, which
    // holds 18 significant digits exactly.
    using Extended = long double;
    using OutOfRangeHandler = std::function<void(QObject* Sender)>;

    // The fixed format can show at most this many decimals.
    static constexpr int MaxDecimals = 18;

    explicit TNumEdit(QWidget* parent = nullptr);

    // Left, right (the default) or centre; applies to the typed text and to
    // the own painting. Only the horizontal part is kept.
    void setAlignment(Qt::Alignment alignment);

    int decimals() const { return m_decimals; }
    // 0..MaxDecimals (default 2). Rewrites the text with the new count.
    void setDecimals(int decimals);

    Extended minValue() const { return m_minValue; }
    void setMinValue(Extended value) { m_minValue = value; }
    Extended maxValue() const { return m_maxValue; }
    void setMaxValue(Extended value) { m_maxValue = value; }

    bool showSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool show);

    // Read from the text: digits and the first decimal separator count, a
    // leading "-" negates, everything else is ignored ("" and "-" read 0).
    Extended value() const;
    // Rewrites the text in fixed format with decimals() places, wholly
    // selected while the box is its window's focused control.
    void setValue(Extended value);

    // Called with the box when the range check fails; without a handler the
    // box beeps.
    void setOnOutOfRange(OutOfRangeHandler handler) { m_onOutOfRange = std::move(handler); }

    // The text the box paints while it does not have the focus.
    QString formattedText() const;

    // The fixed format: rounded half away from zero to `decimals` places,
    // exactly that many digits after the decimal separator, no thousands
    // separators; exponent form once the integer part needs more than 18
    // digits. The number format adds the thousands separators.
    static QString fixedText(Extended value, int decimals);
    static QString numberText(Extended value, int decimals);

signals:
    // The focus came into the box (after the text was rewritten in fixed
    // format, before it is selected).
    void entered();
    // The focus left the box and the range check passed.
    void exited();
    // Its keys reach the window's handlers as framework::KeyedLineEdit's
    // keyDown and keyPress, the character before the filter.

protected:
    bool event(QEvent* e) override;
    void typeCharacter(QKeyEvent* e, int code, QChar key) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The key chain for one typed character, after the window's keyPress
    // handlers; returns the character left to type, 0 when it was dropped.
    QChar KeyPress(QChar key);
    void FilterKey(QChar& key);
    void ToggleSign(QChar& key);
    void PlaceDecimalSeparator(QChar& key);
    void LimitDecimals(QChar& key);
    void rejectKey(QChar& key);

    static Extended TextToValue(const QString& text);
    bool CheckRange();
    void CMEnter(QFocusEvent* e);
    void CMExit(QFocusEvent* e);
    void paintFormatted();
    // The text's inset (x) and its top (y) inside the contents rectangle.
    QPoint GetTextMargins(const QRect& area, const QFontMetrics& metrics) const;

    // The selection as the key chain sees it: its start (the caret when
    // nothing is selected), whether it covers the whole text.
    int selStart() const;
    bool wholeTextSelected() const;

    int m_decimals = 2;
    Extended m_minValue = 0;
    Extended m_maxValue = 0;
    bool m_showSeparator = true;
    OutOfRangeHandler m_onOutOfRange;

    // Between entering and a passed range check: the box is the window's
    // focused control even while the window itself is inactive.
    bool m_entered = false;
    // The range check is giving the focus back; that is no new entry.
    bool m_refocusing = false;
    // The focus came with a mouse press that has not arrived yet.
    bool m_focusByClickPending = false;
    // The press that gave the focus is still down: it keeps the whole text
    // selected until released.
    bool m_inFocusingClick = false;
};
