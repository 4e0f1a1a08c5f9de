#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace platform {

// The library's date-time: days since 30 December 1899 as a double, the time
// of day as the fraction (0.5 = noon).
using TDateTime = double;

TDateTime toTDateTime(const QDateTime& value);
QDateTime fromTDateTime(TDateTime value);
TDateTime nowLocal();
// The day without its time part (truncated towards the earlier day).
TDateTime dateOf(TDateTime value);

// Library-wide format settings: the short date format and the locale's
// separators, used by every conversion between numbers or dates and text.
struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy"); // Delphi-style pattern
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
};
FormatSettings& formatSettings();

// Text forms through the format settings ("dd/mm/yyyy", with " hh:nn:ss"
// appended by dateTimeToStr when the time part is not zero).
QString dateToStr(TDateTime value);
QString dateTimeToStr(TDateTime value);
// Accepts the short date format with an optional time, and ISO
// "yyyy-mm-dd[ hh:mm:ss]". Returns false for anything else.
bool tryStrToDateTime(const QString& text, TDateTime& out);

// Shortest round-trip text of a number with the library's decimal separator
// (1.5 -> "1,5", 2.0 -> "2").
QString floatToStr(double value);
// Parses with the library's decimal separator; blanks around are allowed.
bool tryStrToFloat(const QString& text, double& out);

// A text that does not convert to the type asked for.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// As tryStrToFloat; throws ConvertError "'x' is not a valid floating point value".
double strToFloat(const QString& text);

// ISO text as the embedded database stores DATE values.
QString toIsoText(TDateTime value);
// Fast reading of that form ("yyyy-mm-dd hh:mm:ss" or "yyyy-mm-dd").
bool tryIsoToDateTime(QStringView text, TDateTime& out);

} // namespace platform
