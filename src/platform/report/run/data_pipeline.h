#pragma once

// Where a report's rows come from. The engine reads forward, row by row, and
// goes back to the first row to render a page again; it keeps a copy (Row)
// of only the few rows it is working on, never the whole result.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace platform::db {
class Query;
}

namespace platform::report {

class DataPipeline {
public:
    virtual ~DataPipeline() = default;

    // Moves to the first row (a query runs its statement again when it had
    // moved on). Failures throw.
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int index) const = 0;
    // The current row's value: null, or a double, qlonglong, QString,
    // QDateTime or QByteArray.
    virtual QVariant value(int index) const = 0;
};

// The data layer's query, opened by the caller (the pipeline never opens or
// closes it). Rows stream: going back re-runs the statement.
class QueryPipeline : public DataPipeline {
public:
    explicit QueryPipeline(platform::db::Query& query) : m_query(query) {}

    void first() override;
    void next() override;
    bool eof() const override;
    int fieldCount() const override;
    QString fieldName(int index) const override;
    QVariant value(int index) const override;

private:
    platform::db::Query& m_query;
};

// Rows held in memory, for callers that compute them and for tests.
class TablePipeline : public DataPipeline {
public:
    TablePipeline(QStringList fieldNames, QList<QVariantList> rows)
        : m_names(std::move(fieldNames)), m_rows(std::move(rows))
    {
    }

    void first() override { m_current = 0; }
    void next() override
    {
        if (m_current < m_rows.size())
            ++m_current;
    }
    bool eof() const override { return m_current >= m_rows.size(); }
    int fieldCount() const override { return int(m_names.size()); }
    QString fieldName(int index) const override { return m_names.at(index); }
    QVariant value(int index) const override { return m_rows.at(m_current).value(index); }

private:
    QStringList m_names;
    QList<QVariantList> m_rows;
    qsizetype m_current = 0;
};

// The field names of a pipeline, looked up without regard to case.
class FieldNames {
public:
    explicit FieldNames(const DataPipeline& pipeline);
    FieldNames() = default;

    int count() const { return int(m_names.size()); }
    const QString& name(int index) const { return m_names.at(index); }
    int indexOf(const QString& name) const
    {
        const auto exact = m_index.constFind(name); // spelled as the pipeline spells it
        return exact != m_index.constEnd() ? *exact : m_index.value(name.toUpper(), -1);
    }

private:
    QStringList m_names;
    QHash<QString, int> m_index;
};

// A copy of one row, kept while the engine works on it.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const FieldNames> names, QVariantList values, qint64 index)
        : m_names(std::move(names)), m_values(std::move(values)), m_index(index)
    {
    }

    bool isValid() const { return m_names != nullptr; }
    // 0 for the first row of the pipeline.
    qint64 index() const { return m_index; }
    int fieldCount() const { return int(m_values.size()); }
    int indexOf(const QString& field) const { return m_names ? m_names->indexOf(field) : -1; }

    const QVariant& value(int index) const { return m_values.at(index); }
    // By field name, without regard to case; an unknown name throws ReportError.
    const QVariant& value(const QString& field) const;
    bool isNull(const QString& field) const { return value(field).isNull(); }
    QString asString(const QString& field) const;
    double asFloat(const QString& field) const { return value(field).toDouble(); }
    qint64 asInteger(const QString& field) const { return value(field).toLongLong(); }

private:
    std::shared_ptr<const FieldNames> m_names;
    QVariantList m_values;
    qint64 m_index = -1;
};

using RowPtr = std::shared_ptr<const Row>;

// A value as text the way a data field prints it with no display format:
// numbers in the library's decimal form, dates in its date format.
QString valueText(const QVariant& value);

} // namespace platform::report
