// The report's display-format patterns: any pattern, any value.
//
// Input: eight bytes of a double (any bit pattern), then the pattern.
// Properties:
//  - formatting never fails and its length is bounded by the pattern's and
//    the number's (no runaway output);
//  - for a pattern made only of digit places ("0", "#", ".", ",", ";"), the
//    text is the value: stripped of thousands separators it reads back as
//    |value| rounded to the section's decimals (15 significant digits), with
//    a "-" only for a negative value that does not round to zero and has no
//    negative section of its own;
//  - a value that rounds to zero prints as zero.

#include "fuzz_common.h"

#include "platform/report/layout/number_format.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using platform::report::NumberFormat;
using fuzz::require;

const QChar decimalSeparator = QLatin1Char(',');
const QChar thousandSeparator = QLatin1Char('.');

struct Section {
    int maxDecimals = 0;
    bool empty = true;
};

// The sections of a pattern made of digit places only, or nothing when it
// holds anything else.
std::optional<std::vector<Section>> digitPlaceSections(const QString& pattern)
{
    static const QRegularExpression digitPlaces(QStringLiteral("\\A[0#.,;]*\\z"));
    if (!digitPlaces.match(pattern).hasMatch())
        return std::nullopt;
    std::vector<Section> sections;
    for (const QString& text : pattern.split(QLatin1Char(';')).mid(0, 3)) {
        Section s;
        s.empty = text.isEmpty();
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        if (point >= 0) {
            for (qsizetype i = point + 1; i < text.size(); ++i)
                s.maxDecimals += text[i] == QLatin1Char('0') || text[i] == QLatin1Char('#') ? 1 : 0;
        }
        sections.push_back(s);
    }
    return sections;
}

void checkDigitPlaces(const std::vector<Section>& sections, double value, const QString& text, const QString& detail)
{
    const bool negativeSection = value < 0 && sections.size() >= 2 && !sections[1].empty;
    const Section& section = sections[negativeSection ? 1 : 0];
    QString number = text;
    number.remove(thousandSeparator).replace(decimalSeparator, QLatin1Char('.'));
    // Zero under "#" places shows no digit at all.
    static const QRegularExpression plainNumber(QStringLiteral("^(-?(\\d+|\\d*\\.\\d+))?$"));
    require(plainNumber.match(number).hasMatch(), "a digit-place pattern shows a number", detail);
    // Long double: 15 digits rounded up may pass the largest double.
    const QByteArray latin1 = number.toLatin1();
    const long double shown = std::strtold(latin1.constData(), nullptr);

    const long double magnitude = std::fabs(value);
    const long double unit = std::pow(10.0L, -std::min(section.maxDecimals, 300));
    const bool roundsToZero = magnitude < unit / 2 * (1 - 1e-12L);
    if (roundsToZero || shown == 0) {
        // The zero section may have other decimals; its value is zero all the same.
        require(shown == 0 && !text.startsWith(QLatin1Char('-')) && (roundsToZero || magnitude < unit * (1 + 1e-12L)),
                "a value that rounds to zero prints as zero", detail);
        return;
    }
    require(text.startsWith(QLatin1Char('-')) == (value < 0 && !negativeSection),
            "a minus shows for a negative value without its own section", detail);
    const long double tolerance = unit / 2 * (1 + 1e-9L) + magnitude * 1e-14L;
    require(std::fabs(std::fabs(shown) - magnitude) <= tolerance, "the text is the rounded value", detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    const QString pattern = fuzz::utf8Text(data + sizeof value, size - sizeof value);

    const NumberFormat format(pattern);
    const QString text = format.format(value, decimalSeparator, thousandSeparator);
    const QString detail = QStringLiteral("pattern [%1], value %2, text [%3]")
                               .arg(pattern)
                               .arg(value, 0, 'g', 17)
                               .arg(text);
    // 309 integer digits at most, a third more for grouping, the places and
    // literals the pattern asks for.
    require(text.size() <= 2 * pattern.size() + 450, "the text stays within the pattern's size", detail);
    require(format.isEmpty() == pattern.isEmpty(), "only an empty pattern is empty", detail);
    require(platform::report::formatFloat(pattern, value) == format.format(value), "one-off formatting agrees",
            detail);

    if (!std::isfinite(value) || pattern.isEmpty())
        return 0;
    if (const auto sections = digitPlaceSections(pattern))
        checkDigitPlaces(*sections, value, text, detail);
    return 0;
}
