#pragma once

#include "platform/db/field.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <unordered_map>
#include <vector>

namespace platform::db { class Query; }

namespace lookup {

// The grid's view of a query (the lookup dialogs' DataSource1). The query
// streams forward only, so the model reads its rows as the view asks for
// them (canFetchMore / fetchMore) and keeps only the rows read so far; a
// million-row statement costs one batch until the user scrolls.
//
// The model reads the query's current row and the one after it at reload()
// and afterwards only moves it forward, so the query is never positioned
// before the last row held. Whoever changes or closes the query calls clear() first and
// reload() once it is open again.
//
// Edits posted to a row (post) stay in the model's local change cache: they
// never reach the database, and they are gone when the query is cleared.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(platform::db::Query& query, QObject* parent = nullptr);

    platform::db::Query& query() const { return m_query; }

    // Takes the columns and the first row of the query that has just opened.
    void reload();
    // Holds nothing: the query is closed, or about to change.
    void clear();

    // Reads on until `count` rows are held or the rows run out, and says
    // whether `count` rows are held. Database errors reach the caller.
    bool ensureRows(int count);
    // Visits every row of the result in order, reading on in batches. When
    // a read fails, the rows read before it are visited first and the error
    // then reaches the caller.
    void forEachRow(const std::function<void(int row)>& visit);

    QString fieldName(int column) const;
    // The first column of that name, compared without regard to case, or -1.
    int fieldIndex(const QString& name) const;
    // The value as the query delivered it (Null, a number, a text or a
    // date-time), or as a posted edit left it.
    QVariant value(int row, int column) const;
    QVariantList rowValues(int row) const;
    // Puts the value, converted to the column's type, in the change cache
    // as the row's value in that column.
    void post(int row, int column, const QVariant& value);
    // Cells whose value comes from the change cache.
    int cachedEdits() const { return int(m_changeCache.size()); }

    // The row the row indicator marks (the grid's current row), or -1.
    void setIndicatorRow(int row);

    // Rows read from the query over the model's life, to measure that
    // nothing reads more than it needs.
    qint64 rowsRead() const { return m_rowsRead; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // Reads the next batch. A database error here has no caller to go to, so
    // it goes to the application's error handling and the reading stops.
    void fetchMore(const QModelIndex& parent) override;

    // Rows read by one fetchMore.
    static constexpr int batchSize = 100;

private:
    void forget();
    void takeOpenedQuery();
    int readRows(int count, std::vector<QVariant>& values);
    void appendRows(int count);
    void readCurrentRowInto(std::vector<QVariant>& values) const;
    QString displayText(const QVariant& value, platform::db::FieldType type) const;
    std::size_t cellIndex(int row, int column) const;

    platform::db::Query& m_query;
    QStringList m_names;
    QStringList m_labels;
    std::vector<platform::db::FieldType> m_types;
    std::vector<QVariant> m_values; // row after row, m_names.size() values each
    std::unordered_map<std::size_t, QVariant> m_changeCache; // by cellIndex
    int m_rows = 0;
    bool m_atEnd = true;
    int m_indicatorRow = -1;
    qint64 m_rowsRead = 0;
};

} // namespace lookup
