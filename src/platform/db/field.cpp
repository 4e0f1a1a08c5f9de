/*
 * Reads one column of a cursor's current row in whatever form the caller asks for, going to the
 * cursor by column index on each call. Every reader first checks isNull, which also covers a
 * cursor that is not on a row, and then branches on the column type the cursor reports. Null gives
 * an empty or zero result. Text that cannot be read as the requested type throws DbError.
 */
#include "field.h"

#include "cursor.h"
#include "db_error.h"

#include <cmath>

namespace platform::db {

Field::Field(Cursor& cursor, int index, QString name)
    : m_cursor(cursor), m_index(index), m_name(std::move(name))
{
}

FieldType Field::dataType() const
{
    return m_cursor.columnType(m_index);
}

bool Field::isNull() const
{
    // A cursor that is not on a row (before the first row or past the last) reads as Null, so no
    // reader touches the cursor's column values then.
    return !m_cursor.onRow() || m_cursor.isNull(m_index);
}

QString Field::asString() const
{
    if (isNull())
        return QString();
    switch (dataType()) {
    case FieldType::Float:
        return floatToStr(m_cursor.asDouble(m_index));
    case FieldType::Integer:
        return QString::number(m_cursor.asInt64(m_index));
    case FieldType::DateTime:
        return dateTimeToStr(asDateTime());
    case FieldType::Blob:
        // Latin-1 maps each byte to one character, so every byte value survives the conversion.
        return QString::fromLatin1(m_cursor.asBytes(m_index));
    default:
        return m_cursor.asText(m_index);
    }
}

double Field::asFloat() const
{
    if (isNull())
        return 0;
    switch (dataType()) {
    case FieldType::Float:
    case FieldType::Integer:
        return m_cursor.asDouble(m_index);
    case FieldType::DateTime:
        return asDateTime();
    default: {
        const QString text = m_cursor.asText(m_index);
        double value = 0;
        if (!tryStrToFloat(text, value))
            throw DbError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return value;
    }
    }
}

qint64 Field::asInteger() const
{
    if (isNull())
        return 0;
    switch (dataType()) {
    case FieldType::Integer:
        return m_cursor.asInt64(m_index);
    case FieldType::Float:
        // Under the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5
        // gives 4.
        return qint64(std::nearbyint(m_cursor.asDouble(m_index))); // round half to even
    case FieldType::DateTime:
        // Truncation goes toward zero: 45000.75 gives 45000 and -1.5 gives -1.
        return qint64(std::trunc(asDateTime()));
    default: {
        const QString text = m_cursor.asText(m_index);
        bool ok = false;
        // Blanks around the digits are allowed, but the error message quotes the untrimmed text.
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return value;
    }
    }
}

TDateTime Field::asDateTime() const
{
    if (isNull())
        return 0;
    switch (dataType()) {
    case FieldType::Float:
    case FieldType::Integer:
        // A numeric column is taken directly as the TDateTime number, with no conversion.
        return m_cursor.asDouble(m_index);
    default: {
        const QString text = m_cursor.asText(m_index);
        TDateTime value = 0;
        if (!tryStrToDateTime(text, value))
            throw DbError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        return value;
    }
    }
}

QByteArray Field::asBytes() const
{
    return isNull() ? QByteArray() : m_cursor.asBytes(m_index);
}

QVariant Field::asVariant() const
{
    if (isNull())
        return QVariant();
    switch (dataType()) {
    case FieldType::Float:
        return m_cursor.asDouble(m_index);
    case FieldType::Integer:
        return QVariant::fromValue<qlonglong>(m_cursor.asInt64(m_index));
    case FieldType::DateTime:
        return fromTDateTime(asDateTime());
    case FieldType::Blob:
        return m_cursor.asBytes(m_index);
    default:
        return m_cursor.asText(m_index);
    }
}

} // namespace platform::db
