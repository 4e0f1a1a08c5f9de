#include "numedit.h"

#include "platform/core/datetime.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Extended = TNumEdit::Extended;

// The fixed format's precision: the significant digits an extended value
// holds exactly.
constexpr int SignificantDigitCount = 18;

// QLineEdit keeps this many pixels between its contents rectangle and the
// text; the own painting uses the same inset so the text does not move when
// the focus comes or goes.
constexpr int LineEditHorizontalMargin = 2;

constexpr char16_t CtrlC = 3;
constexpr char16_t Backspace = 8;
constexpr char16_t CtrlV = 22;
constexpr char16_t CtrlX = 24;

QChar decimalSeparator()
{
    return platform::formatSettings().decimalSeparator;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The magnitude of a value rounded to SignificantDigitCount digits:
// |value| = d.ddd... x 10^exponent.
struct SignificantDigits {
    std::string digits;
    int exponent = 0;
};

SignificantDigits significantDigits(Extended value)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                                       SignificantDigitCount - 1);
    const std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer)); // "d.ddd...e+xx"
    const size_t e = text.find('e');
    SignificantDigits result;
    result.digits.reserve(SignificantDigitCount);
    for (const char c : text.substr(0, e))
        if (c != '.')
            result.digits += c;
    const std::string_view exponent = text.substr(e + 1);
    const bool negativeExponent = exponent.front() == '-';
    std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), result.exponent);
    if (negativeExponent)
        result.exponent = -result.exponent;
    return result;
}

// Adds one to a string of decimal digits, growing it on a carry out.
void incrementDigits(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The digits of round(|value| x 10^decimals), a 5 in the next place rounding
// away from zero. Only the significant digits are taken, as the text form of
// an extended value has them.
std::string scaledDigits(const SignificantDigits& number, int decimals)
{
    const int kept = number.exponent + 1 + decimals;
    if (kept < 0)
        return "0";
    if (kept == 0)
        return number.digits.front() >= '5' ? "1" : "0";
    if (kept >= SignificantDigitCount)
        return number.digits + std::string(static_cast<size_t>(kept - SignificantDigitCount), '0');
    std::string digits = number.digits.substr(0, static_cast<size_t>(kept));
    if (number.digits[static_cast<size_t>(kept)] >= '5')
        incrementDigits(digits);
    return digits;
}

// "1,23456789012345678E20": the significant digits without trailing zeros.
QString exponentText(bool negative, const SignificantDigits& number)
{
    std::string mantissa = number.digits;
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    QString text = negative ? QStringLiteral("-") : QString();
    text += QLatin1Char(mantissa.front());
    if (mantissa.size() > 1)
        text += decimalSeparator() + QString::fromLatin1(mantissa.data() + 1, static_cast<qsizetype>(mantissa.size() - 1));
    return text + QLatin1Char('E') + QString::number(number.exponent);
}

QString nonFiniteText(Extended value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// A Ctrl+letter that the box rejects: it must not hide a window's shortcut.
bool isRejectedControlLetter(const QKeyEvent& e)
{
    const int code = framework::typedCharacter(e);
    return code >= 1 && code <= 26 && code != CtrlC && code != CtrlV && code != CtrlX && code != Backspace;
}

} // namespace

TNumEdit::TNumEdit(QWidget* parent) : framework::KeyedLineEdit(parent)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TNumEdit::setAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal == (this->alignment() & Qt::AlignHorizontal_Mask))
        return;
    QLineEdit::setAlignment(horizontal | Qt::AlignVCenter);
    selectAllIfFocused();
}

void TNumEdit::setDecimals(int decimals)
{
    m_decimals = qBound(0, decimals, MaxDecimals);
    setText(fixedText(value(), m_decimals));
    selectAllIfFocused();
    update();
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == m_showSeparator)
        return;
    m_showSeparator = show;
    update();
}

TNumEdit::Extended TNumEdit::value() const
{
    return TextToValue(text());
}

void TNumEdit::setValue(Extended value)
{
    setText(fixedText(value, m_decimals));
    selectAllIfFocused();
    update();
}

QString TNumEdit::formattedText() const
{
    return m_showSeparator ? numberText(value(), m_decimals) : fixedText(value(), m_decimals);
}

QString TNumEdit::fixedText(Extended value, int decimals)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    decimals = qBound(0, decimals, MaxDecimals);
    const SignificantDigits number = significantDigits(value);
    if (number.exponent >= SignificantDigitCount)
        return exponentText(value < 0, number);

    std::string digits = scaledDigits(number, decimals);
    if (digits.size() < static_cast<size_t>(decimals) + 1)
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    const size_t integerLength = digits.size() - static_cast<size_t>(decimals);
    const size_t firstSignificant = qMin(digits.find_first_not_of('0'), integerLength - 1);
    const bool isZero = digits.find_first_not_of('0') == std::string::npos;

    QString text = (value < 0 && !isZero) ? QStringLiteral("-") : QString();
    text += QString::fromLatin1(digits.data() + firstSignificant, static_cast<qsizetype>(integerLength - firstSignificant));
    if (decimals > 0)
        text += decimalSeparator() + QString::fromLatin1(digits.data() + integerLength, decimals);
    return text;
}

QString TNumEdit::numberText(Extended value, int decimals)
{
    QString text = fixedText(value, decimals);
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype end = start;
    while (end < text.size() && isAsciiDigit(text.at(end)))
        ++end;
    const bool plainNumber = end == text.size() || text.at(end) == decimalSeparator();
    if (!plainNumber) // exponent form or not a number: no grouping
        return text;
    for (qsizetype at = end - 3; at > start; at -= 3)
        text.insert(at, platform::formatSettings().thousandSeparator);
    return text;
}

// Digits and the first decimal separator make the number; a "-" in the
// first place makes it negative; anything else is ignored.
TNumEdit::Extended TNumEdit::TextToValue(const QString& text)
{
    const QChar separator = decimalSeparator();
    std::string digits = "0";
    bool hasSeparator = false;
    for (const QChar c : text) {
        if (isAsciiDigit(c)) {
            digits += static_cast<char>(c.unicode());
        } else if (c == separator && !hasSeparator) {
            digits += '.';
            hasSeparator = true;
        }
    }
    Extended result = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Thousands of digits: saturate rather than fail, as reading never fails.
        const bool hugeIntegerPart = digits.substr(0, digits.find('.')).find_first_not_of('0') != std::string::npos;
        result = hugeIntegerPart ? std::numeric_limits<Extended>::max() : 0;
    }
    if (digits != "0" && text.startsWith(QLatin1Char('-')))
        result = -result;
    return result;
}

// --- the key chain ---------------------------------------------------------

bool TNumEdit::event(QEvent* e)
{
    const bool handled = QLineEdit::event(e);
    // A Ctrl+letter the box would only beep at leaves the key to the
    // window's shortcuts (as menu shortcuts go before an edit's keys).
    if (e->type() == QEvent::ShortcutOverride && isRejectedControlLetter(*static_cast<QKeyEvent*>(e)))
        e->ignore();
    return handled;
}

void TNumEdit::typeCharacter(QKeyEvent* e, int code, QChar key)
{
    if (!isReadOnly())
        key = KeyPress(key);
    typeAs(e, code, key);
}

QChar TNumEdit::KeyPress(QChar key)
{
    if (!key.isNull())
        FilterKey(key);
    if (key == QLatin1Char('-'))
        ToggleSign(key);
    if (!key.isNull() && key == decimalSeparator())
        PlaceDecimalSeparator(key);
    if (!key.isNull())
        LimitDecimals(key);
    return key;
}

void TNumEdit::FilterKey(QChar& key)
{
    const QChar separator = decimalSeparator();
    if (key == QLatin1Char(',') || key == QLatin1Char('.'))
        key = separator;
    const char16_t c = key.unicode();
    const bool allowed = c == CtrlC || c == Backspace || c == CtrlV || c == CtrlX || c == u',' || c == u'-' ||
                         c == u'.' || isAsciiDigit(key);
    if (!allowed)
        return rejectKey(key);
    // Nothing may go in front of the minus sign but the sign key itself.
    if (value() < 0 && selStart() == 0 && !hasSelectedText() && key != QLatin1Char('-'))
        return rejectKey(key);
    if (key == separator && m_decimals == 0)
        rejectKey(key);
}

// The minus key toggles the sign and keeps the caret beside the same digits;
// it types a "-" only over a wholly selected (or empty) text.
void TNumEdit::ToggleSign(QChar& key)
{
    if (wholeTextSelected())
        return;
    const int caret = selStart();
    const QString before = text();
    const Extended current = value();
    QString after = before;
    if (current > 0)
        after.prepend(QLatin1Char('-'));
    else if (current < 0)
        after.remove(0, 1);
    if (after != before)
        setText(after);
    setCursorPosition(qMax(0, caret + static_cast<int>(after.size() - before.size())));
    key = QChar();
}

// One decimal separator at most, with never more than decimals() digits
// after it.
void TNumEdit::PlaceDecimalSeparator(QChar& key)
{
    if (wholeTextSelected())
        return; // it replaces the text
    const QString current = text();
    const qsizetype existing = current.indexOf(key);
    if (existing >= 0) {
        setCursorPosition(static_cast<int>(existing + 1));
        key = QChar();
        return;
    }
    const int caret = selStart();
    if (caret + m_decimals < current.size()) {
        setText(current.left(caret + m_decimals));
        setCursorPosition(caret);
    }
}

// A digit typed into a full fraction pushes the last decimal out; at the
// end of a full fraction it is rejected. Backspace and the clipboard keys
// are left alone there: they never lengthen the fraction by themselves.
void TNumEdit::LimitDecimals(QChar& key)
{
    if (!isAsciiDigit(key) || hasSelectedText())
        return;
    const QString current = text();
    const qsizetype separator = current.indexOf(decimalSeparator());
    const int caret = cursorPosition();
    if (separator < 0 || caret <= separator || current.size() - separator - 1 < m_decimals)
        return;
    if (caret < current.size()) {
        setText(current.chopped(1));
        setCursorPosition(caret);
    } else {
        rejectKey(key);
    }
}

void TNumEdit::rejectKey(QChar& key)
{
    platform::ui::dialogs().beep();
    key = QChar();
}

int TNumEdit::selStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TNumEdit::wholeTextSelected() const
{
    return selectedText().size() == text().size();
}

// --- focus, range, mouse ---------------------------------------------------

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    platform::ui::runGuarded(this, [&] {
        if (m_refocusing) { // the range check keeps the focus: no new entry
            QLineEdit::focusInEvent(e);
            selectAll();
            return;
        }
        // Back from another window or a popup: the box never left its window.
        const bool windowReturn =
            e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
        if (m_entered && windowReturn) {
            QLineEdit::focusInEvent(e);
            return;
        }
        m_focusByClickPending = e->reason() == Qt::MouseFocusReason;
        CMEnter(e);
    });
}

void TNumEdit::CMEnter(QFocusEvent* e)
{
    m_entered = true;
    setText(fixedText(value(), m_decimals));
    QLineEdit::focusInEvent(e);
    emit entered();
    selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* e)
{
    platform::ui::runGuarded(this, [&] {
        m_focusByClickPending = false;
        m_inFocusingClick = false;
        // Another window or a popup takes the focus: the box stays its
        // window's focused control, so this is no exit.
        const bool windowLeave =
            e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
        if (!m_entered || windowLeave) {
            QLineEdit::focusOutEvent(e);
            return;
        }
        CMExit(e);
    });
}

void TNumEdit::CMExit(QFocusEvent* e)
{
    if (CheckRange()) {
        m_entered = false;
        update();
        QLineEdit::focusOutEvent(e);
        emit exited();
    }
}

// A hidden box has been left, whatever became of the focus: showing it again
// is a new entry (a window shown a second time enters its first box anew).
void TNumEdit::hideEvent(QHideEvent* e)
{
    m_entered = false;
    QLineEdit::hideEvent(e);
}

// Outside the range the box takes the focus back before the handler runs,
// so a message the handler shows returns the focus to the box.
bool TNumEdit::CheckRange()
{
    if (m_maxValue == 0 && m_minValue == 0)
        return true;
    const Extended current = value();
    if (m_minValue <= current && current <= m_maxValue)
        return true;

    m_refocusing = true;
    setFocus(Qt::OtherFocusReason);
    m_refocusing = false;
    selectAll();
    if (!hasFocus()) { // hidden or disabled meanwhile: it is left after all
        m_entered = false;
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QLineEdit::focusOutEvent(&out);
    }
    if (m_onOutOfRange)
        m_onOutOfRange(this);
    else
        platform::ui::dialogs().beep();
    return false;
}

// The press that gives the box the focus selects the whole text; a press in
// the focused box places the caret as usual.
void TNumEdit::mousePressEvent(QMouseEvent* e)
{
    const bool focusingClick = m_focusByClickPending && e->button() == Qt::LeftButton;
    m_focusByClickPending = false;
    QLineEdit::mousePressEvent(e);
    if (focusingClick) {
        selectAll();
        m_inFocusingClick = true;
    }
}

void TNumEdit::mouseMoveEvent(QMouseEvent* e)
{
    if (m_inFocusingClick)
        return; // a jittery focusing click must not shrink the selection
    QLineEdit::mouseMoveEvent(e);
}

void TNumEdit::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_inFocusingClick = false;
    QLineEdit::mouseReleaseEvent(e);
}

// --- painting ----------------------------------------------------------------

void TNumEdit::paintEvent(QPaintEvent* e)
{
    if (hasFocus())
        QLineEdit::paintEvent(e);
    else
        paintFormatted();
}

QPoint TNumEdit::GetTextMargins(const QRect& area, const QFontMetrics& metrics) const
{
    // Vertically the text sits where the line edit puts it: centred.
    return {LineEditHorizontalMargin, (area.height() - metrics.height() + 1) / 2};
}

void TNumEdit::paintFormatted()
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    const QFontMetrics metrics(font());
    const QString shown = formattedText();
    const int width = metrics.horizontalAdvance(shown);
    const QPoint margins = GetTextMargins(area, metrics);
    const int areaRight = area.x() + area.width(); // one past the last pixel

    int left = area.x() + margins.x();
    const Qt::Alignment visual = QStyle::visualAlignment(layoutDirection(), alignment());
    switch (visual & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter)) {
    case Qt::AlignRight:
        left = areaRight - width - margins.x() - 1;
        break;
    case Qt::AlignHCenter:
        left = (area.x() + areaRight - width) / 2;
        break;
    default:
        break;
    }

    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    const QRect textRect(left, area.y() + margins.y(), width, metrics.height());
    painter.setClipRect(area);
    painter.fillRect(textRect, palette().color(group, QPalette::Base));
    painter.setFont(font());
    painter.setPen(palette().color(group, QPalette::Text));
    painter.drawText(textRect.x(), textRect.y() + metrics.ascent(), shown);
}
