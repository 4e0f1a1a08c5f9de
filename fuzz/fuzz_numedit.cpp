// The numeric edit's reading and writing of its text.
//
// Input: one byte for the decimals (any value, the box clamps it), then the
// text typed or pasted into the box. Properties:
//  - the value read is a finite number, negative only for a text that
//    starts with "-";
//  - only digits, the first decimal separator and a leading "-" count: the
//    text stripped of everything else reads the same value;
//  - below 10^17 the fixed format is "-ddd,dd" with exactly `decimals`
//    places, and reading it back gives the value rounded to those places;
//    writing that again gives the same text; the display format is the
//    fixed format with thousands separators.
// The same is checked for the raw bytes of an extended value (any bit
// pattern, NaN and infinities included), so fixedText never misbehaves.

#include "fuzz_common.h"

#include "framework/numedit.h"
#include "platform/core/datetime.h"

#include <QApplication>
#include <QRegularExpression>
#include <cmath>
#include <cstring>

namespace {

using Extended = TNumEdit::Extended;
using fuzz::require;

// Both live as long as the process: Qt's own teardown comes first at exit.
QApplication* application = nullptr;
TNumEdit* edit = nullptr;

QChar decimalSeparator()
{
    return platform::formatSettings().decimalSeparator;
}

QChar thousandSeparator()
{
    return platform::formatSettings().thousandSeparator;
}

// What counts in a text: its digits, its first decimal separator, a "-" in
// the first place.
QString countingCharacters(const QString& text)
{
    QString kept = text.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString();
    bool separatorSeen = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            kept += c;
        } else if (c == decimalSeparator() && !separatorSeen) {
            kept += c;
            separatorSeen = true;
        }
    }
    return kept;
}

Extended readText(const QString& text)
{
    edit->setText(text);
    return edit->value();
}

QString numberDetail(Extended value, int decimals, const QString& text)
{
    return QStringLiteral("value %1, decimals %2, text [%3]")
        .arg(double(value), 0, 'g', 19)
        .arg(decimals)
        .arg(text);
}

// The fixed and display formats of a value the fixed format shows without
// an exponent.
void checkFormats(Extended value, int decimals)
{
    const QString fixed = TNumEdit::fixedText(value, decimals);
    const QString detail = numberDetail(value, decimals, fixed);
    if (!std::isfinite(value)) {
        require(fixed == QLatin1String("NAN") || fixed == QLatin1String("INF") || fixed == QLatin1String("-INF"),
                "a value that is no number has its name", detail);
        return;
    }
    if (std::fabs(value) >= Extended(1e17))
        return;

    const QString decimalPart = decimals > 0 ? QRegularExpression::escape(decimalSeparator())
                                                   + QStringLiteral("\\d{%1}").arg(decimals)
                                             : QString();
    const QRegularExpression shape(QStringLiteral("^-?(0|[1-9]\\d*)%1$").arg(decimalPart));
    require(shape.match(fixed).hasMatch(), "the fixed format has one integer part and exactly its decimals", detail);

    const Extended back = readText(fixed);
    const Extended unit = std::pow(Extended(10), -decimals);
    const Extended tolerance = unit / 2 * (1 + Extended(1e-9)) + std::fabs(value) * Extended(1e-17);
    require(std::fabs(back - value) <= tolerance, "the fixed format reads back as the rounded value",
            detail + QStringLiteral(", read %1").arg(double(back), 0, 'g', 19));
    require(TNumEdit::fixedText(back, decimals) == fixed, "the fixed format is stable", detail);

    QString grouped = TNumEdit::numberText(value, decimals);
    require(grouped.remove(thousandSeparator()) == fixed, "the display format only adds thousands separators",
            detail + QStringLiteral(", shown ") + TNumEdit::numberText(value, decimals));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    edit = new TNumEdit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int decimals = int(static_cast<int8_t>(data[0]));
    edit->setDecimals(decimals);
    const int shown = edit->decimals();
    require(shown >= 0 && shown <= TNumEdit::MaxDecimals, "decimals stay in range", QString::number(decimals));

    const QString text = fuzz::utf8Text(data + 1, size - 1);
    const Extended value = readText(text);
    const QString detail = numberDetail(value, shown, text);
    require(std::isfinite(value), "the value read is a number", detail);
    require(value >= 0 || text.startsWith(QLatin1Char('-')), "only a leading minus makes a value negative", detail);
    require(value <= 0 || !text.startsWith(QLatin1Char('-')), "a leading minus makes a value negative", detail);
    require(readText(countingCharacters(text)) == value, "characters other than digits and the separator are ignored",
            detail);
    checkFormats(value, shown);

    // The same formats for any bit pattern of an extended value.
    if (size >= 11) {
        Extended raw = 0;
        std::memcpy(&raw, data + 1, 10); // the x87 format's ten significant bytes
        checkFormats(raw, shown);
        (void)TNumEdit::numberText(raw, shown);
    }
    return 0;
}
