/*
 * Turns a variant into text, sending floating-point values and dates through the platform's own
 * number and date-time formatters.
 */
#include "variant.h"

#include "datetime.h"

#include <QDateTime>

namespace platform {

QString varToStr(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return floatToStr(value.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        // A plain date becomes a date-time first, so both share one formatter.
        return dateTimeToStr(toTDateTime(value.toDateTime()));
    default:
        return value.toString();
    }
}

} // namespace platform
