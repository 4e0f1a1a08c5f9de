/*
 * Formats doubles by NumberFormat patterns. The constructor parses up to three ';'-separated
 * sections into prefix, suffix, digit counts and grouping. format picks a section by sign, turns
 * the magnitude into 15 significant decimal digits (Decimal), rounds them to the section's
 * decimals, and writes integer digits, separators and decimals as text. When the rounded digits
 * are all zero, the zero section (or else the first) is used and no minus is printed. With no
 * pattern, or for infinities and NaN, the value goes through QString::number with 15 significant
 * digits.
 */
#include "platform/report/layout/number_format.h"

#include "platform/core/datetime.h"

#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::report {

namespace {

// The 15 significant decimal digits of a non-negative value and the position
// of its decimal point: value = 0.D * 10^pointPosition.
struct Decimal {
    char digits[20] = {};
    int count = 0;
    int pointPosition = 0;

    // Only the first count digits are stored; at() reads any other position as '0', which gives
    // the zeros before the first digit and after the last.
    char at(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

// Exact powers of ten.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// to_chars in scientific form with 14 decimals gives 15 digits as d.dddddddddddddde±x; the first
// digit and those after the point are copied, and the exponent (its '+' skipped) sets
// pointPosition. Example: 1234.5 gives 1.23450000000000e+03, so the digits are 123450000000000 and
// pointPosition is 4.
Decimal toDecimalByText(double magnitude)
{
    Decimal d;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
    const char* e = std::find(buffer, result.ptr, 'e');
    d.digits[d.count++] = buffer[0];
    for (const char* c = buffer + 2; c < e && d.count < int(sizeof d.digits); ++c)
        d.digits[d.count++] = *c;
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent);
    d.pointPosition = exponent + 1;
    return d;
}

// magnitude * 10^exponent, one rounding (|exponent| <= 22).
double scaled(double magnitude, int exponent)
{
    return exponent >= 0 ? magnitude * kPowersOfTen[exponent] : magnitude / kPowersOfTen[-exponent];
}

Decimal toDecimal(double magnitude)
{
    if (magnitude == 0)
        return {};
    // The usual range goes by integer arithmetic on a 15-digit mantissa;
    // the rest through the library's conversion.
    int binaryExponent = 0;
    std::frexp(magnitude, &binaryExponent);
    // frexp places magnitude in [2^(b-1), 2^b), so (b-1)·log10 2, floored, estimates the decimal
    // exponent; it may be one too small or too large, which the checks below correct. Example:
    // 1234.5 gives b = 11 and an estimate of 3.
    int exponent = int(std::floor((binaryExponent - 1) * 0.30102999566398120)); // about log10
    // Within -7..30, the scale 14 - exponent stays within the 0..22 powers of kPowersOfTen, even
    // after a one-step correction.
    if (exponent < -7 || exponent > 30)
        return toDecimalByText(magnitude);
    // Scaling by 10^(14 - exponent) puts the first significant digit at 10^14, so the rounded
    // mantissa should have exactly 15 digits; 1234.5 scales to 123450000000000.
    double mantissa = std::round(scaled(magnitude, 14 - exponent));
    if (mantissa >= 1e15) {
        ++exponent;
        mantissa = std::round(scaled(magnitude, 14 - exponent));
    } else if (mantissa < 1e14) {
        --exponent;
        mantissa = std::round(scaled(magnitude, 14 - exponent));
    }
    auto digits = quint64(mantissa);
    // Rounding can still reach 10^15 (all nines rounded up); dividing by ten drops a zero, and the
    // point moves one place.
    if (digits >= 1000000000000000ull) { // rounded up to a new digit
        digits /= 10;
        ++exponent;
    }
    Decimal d;
    d.count = 15;
    for (int i = 14; i >= 0; --i) {
        d.digits[i] = char('0' + digits % 10);
        digits /= 10;
    }
    d.pointPosition = exponent + 1;
    return d;
}

// Keeps `keep` digits, rounding half away from zero on the next one.
void roundTo(Decimal& d, int keep)
{
    if (keep >= d.count)
        return;
    // A negative keep means the whole value lies below the kept places, so it becomes zero digits
    // with no round-up. A keep of 0 can still round up: 0.006 at two decimals has its first digit
    // 6 at keep 0, which carries into a new leading 1 and prints 0.01.
    const bool up = keep >= 0 && d.digits[keep] >= '5';
    d.count = std::max(keep, 0);
    if (!up)
        return;
    int i = d.count - 1;
    // Carry: trailing nines become zeros. If every kept digit was a nine, a 1 is shifted in front
    // and the point moves right, so 9.995 at two decimals (digits 9995, point after one) becomes
    // 1000 with the point after two and prints 10.00.
    while (i >= 0 && d.digits[i] == '9')
        d.digits[i--] = '0';
    if (i >= 0) {
        ++d.digits[i];
    } else {
        std::memmove(d.digits + 1, d.digits, size_t(d.count));
        d.digits[0] = '1';
        ++d.count;
        ++d.pointPosition;
    }
}

} // namespace

NumberFormat::NumberFormat(const QString& pattern)
{
    // With no sections, format prints the plain number.
    if (pattern.isEmpty())
        return;
    const QStringList parts = pattern.split(QLatin1Char(';'));
    // Sections past the third are ignored.
    m_sectionCount = int(std::min<qsizetype>(parts.size(), 3));
    for (int i = 0; i < m_sectionCount; ++i)
        m_sections[i] = parseSection(parts.at(i));
}

NumberFormat::Section NumberFormat::parseSection(const QString& text)
{
    Section s;
    s.empty = text.isEmpty();
    bool seenDigit = false;
    bool afterPoint = false;
    int decimals = 0;
    // Literal text goes to the prefix until the first digit placeholder or point, and to the
    // suffix after that; text between placeholders therefore also lands in the suffix.
    auto literal = [&](QChar c) { (seenDigit || afterPoint ? s.suffix : s.prefix).append(c); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Quoted text runs to the matching quote or to the end of the pattern; setting i to the
        // closing quote lets the loop's increment step past it.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = text.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? text.size() : close;
            for (qsizetype j = i + 1; j < stop; ++j)
                literal(text.at(j));
            i = stop;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            // After the point, every placeholder counts toward maxDecimals, and minDecimals is the
            // position of the last '0', so '0.0#' shows one or two decimals. Before the point only
            // '0' sets a minimum.
            if (afterPoint) {
                ++decimals;
                if (c == QLatin1Char('0'))
                    s.minDecimals = decimals;
            } else if (c == QLatin1Char('0')) {
                ++s.minIntegerDigits;
            }
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            // A ',' after the point is dropped, and a second '.' falls through to literal text.
            if (!afterPoint)
                s.grouping = true;
        } else {
            literal(c);
        }
    }
    s.maxDecimals = decimals;
    return s;
}

QString NumberFormat::digits(const Section& s, double magnitude, QChar decimalSeparator, QChar thousandSeparator,
                             bool* roundsToZero)
{
    Decimal d = toDecimal(magnitude);
    // Rounds at the section's last decimal place counted from the point; the empty Decimal of zero
    // has nothing to round, and its empty digit range counts as all zeros.
    roundTo(d, d.pointPosition + s.maxDecimals);
    *roundsToZero = std::all_of(d.digits, d.digits + d.count, [](char c) { return c == '0'; });

    QVarLengthArray<QChar, 64> out;
    const int integerDigits = std::max(d.pointPosition, 0);
    // Positions before the first digit map to negative indexes that at() reads as '0', which pads
    // up to minIntegerDigits. A separator goes before each digit that leaves a multiple of three
    // after it, so 1234567 with '#,##0' gives 1,234,567.
    const int shown = std::max(integerDigits, s.minIntegerDigits);
    for (int i = 0; i < shown; ++i) {
        if (s.grouping && i > 0 && (shown - i) % 3 == 0)
            out.append(thousandSeparator);
        out.append(QLatin1Char(d.at(i - (shown - integerDigits))));
    }
    // Trailing zero decimals are trimmed down to minDecimals. When pointPosition is negative, the
    // places before the first digit read as '0', so 0.05 with '0.0#' prints 0.05.
    int decimals = s.maxDecimals;
    while (decimals > s.minDecimals && d.at(d.pointPosition + decimals - 1) == '0')
        --decimals;
    if (decimals > 0) {
        out.append(decimalSeparator);
        for (int i = 0; i < decimals; ++i)
            out.append(QLatin1Char(d.at(d.pointPosition + i)));
    }
    return QString(out.constData(), out.size());
}

QString NumberFormat::format(double value, QChar decimalSeparator, QChar thousandSeparator) const
{
    if (m_sectionCount == 0 || !std::isfinite(value))
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), decimalSeparator);
    const bool negative = value < 0;
    int section = 0;
    bool minus = false;
    // A negative section that is present but empty counts as absent, so the value takes the first
    // section with a minus.
    if (negative && m_sectionCount >= 2 && !m_sections[1].empty)
        section = 1;
    else
        minus = negative;
    bool zero = false;
    QString body = digits(m_sections[section], std::fabs(value), decimalSeparator, thousandSeparator, &zero);
    // A value that rounds to zero drops its minus and switches to the zero section, or else to the
    // first. Example: -0.004 with '0.00;(0.00)' prints 0.00, not (0.00).
    if (zero) {
        minus = false;
        const int zeroSection = m_sectionCount >= 3 && !m_sections[2].empty ? 2 : 0;
        // When the value is already in that section, the zero digits just produced are kept.
        if (zeroSection != section) {
            section = zeroSection;
            body = digits(m_sections[section], 0, decimalSeparator, thousandSeparator, &zero);
        }
    }
    const Section& s = m_sections[section];
    return (minus ? QStringLiteral("-") : QString()) + s.prefix + body + s.suffix;
}

QString NumberFormat::format(double value) const
{
    const FormatSettings& settings = formatSettings();
    return format(value, settings.decimalSeparator, settings.thousandSeparator);
}

QString formatFloat(const QString& pattern, double value)
{
    return NumberFormat(pattern).format(value);
}

} // namespace platform::report
