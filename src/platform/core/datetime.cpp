/*
 * Converts between Qt date-times and the day-count double, and between numbers or dates and text
 * according to the shared format settings. Text forms of dates go through fromTDateTime first.
 * Parsing tries the strict ISO reader before the QDateTime patterns. Number text exchanges '.' and
 * the configured decimal separator in both directions.
 */
#include "datetime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace platform {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Delphi patterns ("dd/mm/yyyy", "nn" for minutes) to Qt's.
QString toQtPattern(QString pattern)
{
    // Only "mm" is rewritten, turning "dd/mm/yyyy" into Qt's "dd/MM/yyyy"; everything else passes
    // unchanged.
    pattern.replace(QLatin1String("mm"), QLatin1String("MM"));
    return pattern;
}
} // namespace

FormatSettings& formatSettings()
{
    // Created on first use and shared by all callers; changes made through the reference affect
    // every later conversion.
    static FormatSettings settings;
    return settings;
}

TDateTime toTDateTime(const QDateTime& value)
{
    const double days = double(kEpoch.daysTo(value.date()));
    const double fraction = double(value.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the fraction counts away from zero, as in Delphi.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromTDateTime(TDateTime value)
{
    const double whole = std::trunc(value);
    // Example: -1.25 gives whole -1 and fraction 0.25, which is 06:00 on the day before the epoch,
    // reversing toTDateTime.
    const double fraction = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(fraction * kMsPerDay));
    QDate date = kEpoch.addDays(qint64(whole));
    // Example: a fraction of 0.9999999999 rounds to 86400000 ms, so the result is 00:00 of the
    // next day.
    if (ms >= qint64(kMsPerDay)) { // rounding reached midnight
        ms = 0;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime nowLocal()
{
    return toTDateTime(QDateTime::currentDateTime());
}

TDateTime dateOf(TDateTime value)
{
    return std::trunc(value);
}

QString dateToStr(TDateTime value)
{
    return fromTDateTime(value).date().toString(toQtPattern(formatSettings().shortDateFormat));
}

QString dateTimeToStr(TDateTime value)
{
    const QDateTime dt = fromTDateTime(value);
    QString text = dateToStr(value);
    // At exactly midnight only the date is written.
    if (dt.time() != QTime(0, 0))
        text += QLatin1Char(' ') + dt.time().toString(QStringLiteral("hh:mm:ss"));
    return text;
}

bool tryStrToDateTime(const QString& text, TDateTime& out)
{
    const QString trimmed = text.trimmed();
    if (tryIsoToDateTime(trimmed, out))
        return true;
    const QString datePattern = toQtPattern(formatSettings().shortDateFormat);
    // The form with a time is tried before the date alone, because QDateTime::fromString must
    // match the whole text.
    for (const QString& pattern : {datePattern + QStringLiteral(" hh:mm:ss"), datePattern,
                                   QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd"),
                                   QStringLiteral("yyyy-MM-ddThh:mm:ss")}) {
        const QDateTime dt = QDateTime::fromString(trimmed, pattern);
        if (dt.isValid()) {
            out = toTDateTime(dt);
            return true;
        }
    }
    return false;
}

QString floatToStr(double value)
{
    QString text = QString::number(value, 'g', 15);
    // Example: 1e20 gives "1e+20" with 'g'. The 'f' form then has trailing zeros and the point
    // stripped, giving "100000000000000000000".
    if (text.contains(QLatin1Char('e'))) // keep plain notation for ordinary magnitudes
        text = QString::number(value, 'f', 15).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    text.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
    return text;
}

bool tryStrToFloat(const QString& text, double& out)
{
    QString normalized = text.trimmed();
    // With ',' as the separator, "1.5" and "1.000,5" are both rejected.
    const bool foreignPoint = normalized.contains(QLatin1Char('.')) && formatSettings().decimalSeparator != QLatin1Char('.');
    if (normalized.isEmpty() || foreignPoint)
        return false;
    normalized.replace(formatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    // The C locale parses '.' decimals with no grouping.
    const double value = QLocale::c().toDouble(normalized, &ok);
    if (ok)
        out = value;
    return ok;
}

double strToFloat(const QString& text)
{
    double value = 0;
    if (!tryStrToFloat(text, value))
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return value;
}

namespace {
bool digits(QStringView text, qsizetype at, qsizetype count, int& out)
{
    out = 0;
    // Does no bounds check, so the caller must have checked the text's length first.
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    return true;
}
} // namespace

bool tryIsoToDateTime(QStringView text, TDateTime& out)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The size test comes first, so the indexing after it stays inside the text.
    if ((text.size() != 10 && text.size() != 19) || !digits(text, 0, 4, y) || text[4] != u'-'
        || !digits(text, 5, 2, mo) || text[7] != u'-' || !digits(text, 8, 2, d))
        return false;
    if (text.size() == 19
        && (text[10] != u' ' || !digits(text, 11, 2, h) || text[13] != u':' || !digits(text, 14, 2, mi)
            || text[16] != u':' || !digits(text, 17, 2, s)))
        return false;
    const QDate date(y, mo, d);
    // QDate rejects impossible days such as month 13 or day 32.
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return false;
    const double days = double(kEpoch.daysTo(date));
    const double fraction = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    // Whole seconds only, with the same sign rule as toTDateTime.
    out = days >= 0 ? days + fraction : days - fraction;
    return true;
}

QString toIsoText(TDateTime value)
{
    return fromTDateTime(value).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace platform
