/*
 * Presents an open query as a table model that reads its rows lazily. reload takes the column
 * names, labels and types plus the first two rows. fetchMore, ensureRows and forEachRow read
 * further rows on demand. Values sit row by row in one flat vector. post keeps edits in a change
 * cache keyed by cell index; those edits override the values read and never reach the query.
 * forget empties everything, the cache included, so reload and clear drop any posted edits.
 */
#include "query_model.h"

#include "platform/core/variant.h"
#include "platform/db/query.h"
#include "platform/ui/guard.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace lookup {

using platform::db::FieldType;

namespace {

// A posted value as the column's own type would deliver it.
QVariant asColumnType(const QVariant& value, FieldType type)
{
    // Null stays Null whatever the column type, so posting Null empties a cell rather than storing
    // 0 or an empty text.
    if (value.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Float:
        return value.toDouble();
    case FieldType::Integer:
        // Integer posts become qlonglong whatever type the caller passed: the int 1 from setMarks
        // and a double 1.0 both store 1.
        return QVariant::fromValue<qlonglong>(value.toLongLong());
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Unknown:
        return value.toString();
    // Any other column type keeps the posted value as given.
    default:
        return value;
    }
}

} // namespace

QueryModel::QueryModel(platform::db::Query& query, QObject* parent) : QAbstractTableModel(parent), m_query(query) {}

void QueryModel::reload()
{
    beginResetModel();
    forget();
    try {
        // An inactive query leaves the model with no columns and m_atEnd true, so canFetchMore
        // stays false.
        if (m_query.active())
            takeOpenedQuery();
    } catch (...) {
        // A failure still closes the reset and marks the end, so views see whatever columns and
        // rows were taken and stop asking for more. The error then goes to the caller.
        m_atEnd = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

// The columns, the current (first) row and one row beyond it: a grid whose
// only row is its last asks for more at once when it is made current, and
// the second row is all the single-match pick needs to know.
void QueryModel::takeOpenedQuery()
{
    for (int c = 0; c < m_query.fieldCount(); ++c) {
        const platform::db::Field& field = m_query.field(c);
        m_names << field.fieldName();
        m_labels << field.displayLabel();
        m_types.push_back(field.dataType());
    }
    // An empty result keeps its columns but no rows, with m_atEnd still true from forget.
    if (m_query.isEmpty())
        return;
    // The query stands on its first row, so that row is read without next(). For example, a
    // three-row result leaves m_rows 2 and m_atEnd false, while a one-row result leaves m_rows 1
    // and m_atEnd true.
    readCurrentRowInto(m_values);
    m_rows = 1;
    ++m_rowsRead;
    m_atEnd = false;
    m_rows += readRows(1, m_values);
}

void QueryModel::clear()
{
    beginResetModel();
    forget();
    endResetModel();
}

void QueryModel::forget()
{
    m_names.clear();
    m_labels.clear();
    m_types.clear();
    // cellIndex uses m_names.size() as the row stride into this vector, so the values and the
    // names must be cleared together.
    m_values.clear();
    m_changeCache.clear();
    m_rows = 0;
    m_indicatorRow = -1;
    m_atEnd = true;
}

void QueryModel::readCurrentRowInto(std::vector<QVariant>& values) const
{
    for (int c = 0; c < m_names.size(); ++c)
        values.push_back(m_query.field(c).asVariant());
}

// Moves the query on, up to `count` rows, into `values`; the number of rows
// read. The end of the rows ends the reading for good.
int QueryModel::readRows(int count, std::vector<QVariant>& values)
{
    int read = 0;
    // Reading stops at count or at the first eof. Once m_atEnd is set, nothing moves the query
    // again until a reload.
    while (read < count && !m_atEnd) {
        m_query.next();
        if (m_query.eof()) {
            m_atEnd = true;
            break;
        }
        readCurrentRowInto(values);
        ++read;
        ++m_rowsRead;
    }
    return read;
}

// Rows read before a failure are kept and shown; the failure ends the
// reading and travels on.
void QueryModel::appendRows(int count)
{
    std::vector<QVariant> fresh;
    int freshRows = 0;
    auto insertFresh = [&] {
        if (freshRows == 0)
            return;
        // Fresh rows are appended only after reading, under one insert notification, so views
        // never see half-added rows.
        beginInsertRows(QModelIndex(), m_rows, m_rows + freshRows - 1);
        m_values.insert(m_values.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        m_rows += freshRows;
        endInsertRows();
    };
    try {
        freshRows = readRows(count, fresh);
    } catch (...) {
        m_atEnd = true;
        // A read can fail partway through a row, so only whole rows are kept. With 3 columns and 7
        // values read, 2 rows and 6 values remain. The max guards against zero columns.
        freshRows = int(fresh.size() / std::max<std::size_t>(1, std::size_t(m_names.size())));
        fresh.resize(std::size_t(freshRows) * std::size_t(m_names.size()));
        insertFresh();
        throw;
    }
    insertFresh();
}

bool QueryModel::ensureRows(int count)
{
    // Only the shortfall is read: with 2 rows held, ensureRows(5) asks for 3. A false result means
    // the end or a closed query came first.
    if (m_rows < count && m_query.active())
        appendRows(count - m_rows);
    return m_rows >= count;
}

void QueryModel::forEachRow(const std::function<void(int row)>& visit)
{
    int row = 0;
    for (;;) {
        std::exception_ptr failure;
        // Each round first visits the rows already held, then reads batchSize more. The loop ends
        // when a round finds nothing to visit.
        if (row >= m_rows) {
            try {
                ensureRows(m_rows + batchSize);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        const bool readOn = row < m_rows;
        while (row < m_rows)
            visit(row++);
        // Rows read before a failure are still visited before the failure is rethrown.
        if (failure)
            std::rethrow_exception(failure);
        if (!readOn)
            return;
    }
}

QString QueryModel::fieldName(int column) const
{
    return column >= 0 && column < m_names.size() ? m_names.at(column) : QString();
}

// The match ignores case. With repeated names the first column wins; -1 means there is no match.
int QueryModel::fieldIndex(const QString& name) const
{
    for (int column = 0; column < m_names.size(); ++column) {
        if (m_names.at(column).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

std::size_t QueryModel::cellIndex(int row, int column) const
{
    return std::size_t(row) * std::size_t(m_names.size()) + std::size_t(column);
}

QVariant QueryModel::value(int row, int column) const
{
    // Out-of-range cells read as Null here, whereas post throws for them.
    if (row < 0 || row >= m_rows || column < 0 || column >= m_names.size())
        return QVariant();
    const std::size_t cell = cellIndex(row, column);
    // Edited cells win over the values read. The emptiness check skips the lookup while nothing
    // has been posted.
    if (!m_changeCache.empty()) {
        const auto edited = m_changeCache.find(cell);
        if (edited != m_changeCache.end())
            return edited->second;
    }
    return m_values[cell];
}

void QueryModel::post(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_names.size())
        throw std::out_of_range("No such row or column to edit");
    // The value is converted to the column's type before caching, and only this one cell is
    // signalled as changed.
    m_changeCache[cellIndex(row, column)] = asColumnType(value, m_types[std::size_t(column)]);
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
}

QVariantList QueryModel::rowValues(int row) const
{
    QVariantList values;
    for (int c = 0; c < m_names.size(); ++c)
        values << value(row, c);
    return values;
}

void QueryModel::setIndicatorRow(int row)
{
    if (row == m_indicatorRow)
        return;
    const int previous = m_indicatorRow;
    m_indicatorRow = row;
    // Only the old and new indicator rows are repainted. Positions outside the model, such as -1
    // for no row, are skipped.
    if (previous >= 0 && previous < m_rows)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < m_rows)
        emit headerDataChanged(Qt::Vertical, row, row);
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QString QueryModel::displayText(const QVariant& value, FieldType type) const
{
    // A non-null blob shows only a marker, never its contents.
    if (type == FieldType::Blob && !value.isNull())
        return QStringLiteral("(BLOB)");
    return platform::varToStr(value);
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_names.size())
        return QVariant();
    const FieldType type = m_types[std::size_t(index.column())];
    if (role == Qt::DisplayRole)
        return displayText(value(index.row(), index.column()), type);
    // Numeric columns are right-aligned; all others use the view's default alignment.
    if (role == Qt::TextAlignmentRole && (type == FieldType::Float || type == FieldType::Integer))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_labels.size() ? QVariant(m_labels.at(section)) : QVariant();
    return section == m_indicatorRow ? QVariant(QStringLiteral("\u25B6")) : QVariant(QString());
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const
{
    // Cells cannot be edited through the view; changes come only through post.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    // Lazy loading stops at the end of the rows or once the query is no longer active.
    return !parent.isValid() && !m_atEnd && m_query.active();
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Reads one batch through runGuarded. On a failure appendRows has already kept the whole rows
    // read and set m_atEnd, so the view stops asking.
    platform::ui::runGuarded(this, [this] { appendRows(batchSize); });
}

} // namespace lookup
