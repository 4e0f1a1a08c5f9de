#pragma once

#include <QChar>
#include <QString>

namespace platform::report {

// A number display pattern of the classic kind: up to three sections
// "positive;negative;zero". In a section, '0' is a digit always shown, '#' a
// digit shown when significant, '.' the decimal point, a ',' in the integer
// part turns on thousands grouping, and other characters (or quoted text)
// are printed as they are before or after the digits. A value takes the
// negative section without a sign of its own; with no negative section it
// takes the first one with a leading minus. Values round half away from
// zero on their 15 significant digits, and a value that rounds to zero
// prints as zero. Output uses the given separators.
class NumberFormat {
public:
    NumberFormat() = default;
    explicit NumberFormat(const QString& pattern);

    bool isEmpty() const { return m_sectionCount == 0; }
    QString format(double value, QChar decimalSeparator, QChar thousandSeparator) const;
    // With the library's separators (platform::formatSettings()).
    QString format(double value) const;

private:
    struct Section {
        QString prefix;
        QString suffix;
        int minIntegerDigits = 0;
        int minDecimals = 0;
        int maxDecimals = 0;
        bool grouping = false;
        bool empty = true;
    };
    static Section parseSection(const QString& text);
    static QString digits(const Section& section, double magnitude, QChar decimalSeparator,
                          QChar thousandSeparator, bool* roundsToZero);

    Section m_sections[3];
    int m_sectionCount = 0;
};

// One-off formatting (parses the pattern each time).
QString formatFloat(const QString& pattern, double value);

} // namespace platform::report
