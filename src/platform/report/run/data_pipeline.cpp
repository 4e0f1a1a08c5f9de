/*
 * Forwards each query-pipeline call to the data layer's query. Builds a name index so fields can
 * be found without regard to case. Turns row values into their default printed text; Row::asString
 * goes through valueText.
 */
#include "platform/report/run/data_pipeline.h"

#include "platform/core/datetime.h"
#include "platform/db/query.h"
#include "platform/report/report_error.h"

#include <QDateTime>
#include <cmath>

namespace platform::report {

void QueryPipeline::first()
{
    m_query.first();
}

void QueryPipeline::next()
{
    m_query.next();
}

bool QueryPipeline::eof() const
{
    return m_query.eof();
}

int QueryPipeline::fieldCount() const
{
    return m_query.fieldCount();
}

QString QueryPipeline::fieldName(int index) const
{
    return m_query.field(index).fieldName();
}

QVariant QueryPipeline::value(int index) const
{
    return m_query.field(index).asVariant();
}

// Each name is indexed both as spelled and upper-cased, and the first field to claim a key keeps
// it. With fields 'Id' then 'ID', both 'Id' and 'ID' find field 0.
FieldNames::FieldNames(const DataPipeline& pipeline)
{
    const int count = pipeline.fieldCount();
    for (int i = 0; i < count; ++i) {
        m_names << pipeline.fieldName(i);
        if (!m_index.contains(m_names.back().toUpper()))
            m_index.insert(m_names.back().toUpper(), i);
        if (!m_index.contains(m_names.back()))
            m_index.insert(m_names.back(), i);
    }
}

const QVariant& Row::value(const QString& field) const
{
    // indexOf gives -1 for an unknown name or a row without names; the size check also covers a
    // name index wider than this row's values.
    const int index = indexOf(field);
    if (index < 0 || index >= m_values.size())
        throw ReportError(QStringLiteral("Field '%1' not found").arg(field));
    return m_values.at(index);
}

QString Row::asString(const QString& field) const
{
    return valueText(value(field));
}

QString valueText(const QVariant& value)
{
    // A null value prints as an empty string, whatever its type.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole numbers (codes, table numbers) are the common case.
        if (number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return floatToStr(number);
    }
    case QMetaType::QDateTime:
        return dateTimeToStr(toTDateTime(value.toDateTime()));
    case QMetaType::QDate:
        // A QDate counts from the start of its day in local time.
        return dateToStr(toTDateTime(value.toDate().startOfDay()));
    default:
        // Other types, qlonglong, QString and QByteArray among them, use QVariant's own text
        // conversion.
        return value.toString();
    }
}

} // namespace platform::report
