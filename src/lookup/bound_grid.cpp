/*
 * Presents a fixed number of grid columns, each showing one field of a QueryModel, and passes the
 * source model's signals on in terms of those columns. A reset of the source reaches the view as a
 * removal of every row before it (rowsGone) and an insertion of the new rows after it
 * (rowsReloaded), which also resolves the field bindings again. As a result, the column count seen
 * by the view never changes. Cell data and titles come from the bound field. The single check-box
 * column turns field text into a check state, and a click posts the matching text back through the
 * source's post. CustomDrawDelegate lets a handler fill the cell and pick the text colour before
 * the style draws the content over it.
 */
#include "bound_grid.h"

#include "query_model.h"

#include "platform/core/variant.h"

#include "platform/ui/guard.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <stdexcept>

namespace lookup {

// The column count is fixed here, and m_columns is never resized afterwards.
BoundColumnsModel::BoundColumnsModel(QueryModel& rows, int columnCount, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_columns(std::size_t(columnCount))
{
    // A reset is split into a removal before it and an insertion after it, so the view never sees
    // a model reset.
    connect(&m_rows, &QAbstractItemModel::modelAboutToBeReset, this, &BoundColumnsModel::rowsGone);
    connect(&m_rows, &QAbstractItemModel::modelReset, this, &BoundColumnsModel::rowsReloaded);
    // The insertion is announced with the source's own range. m_rowCount is raised only once the
    // source has finished inserting, so data() never reads a row that is not yet there.
    connect(&m_rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, [this] {
        m_rowCount = m_rows.rowCount();
        endInsertRows();
    });
    // A change in source fields is translated into a change in whichever columns show those
    // fields.
    connect(&m_rows, &QAbstractItemModel::dataChanged, this, &BoundColumnsModel::fieldsChanged);
    connect(&m_rows, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                // Horizontal titles belong to this model's own columns and are signalled by bind,
                // setCaption and setTitleAlignment, so only row headers pass through.
                if (orientation == Qt::Vertical)
                    emit headerDataChanged(orientation, first, last);
            });
}

// Every public accessor and setter that takes a column number goes through this check.
void BoundColumnsModel::checkColumn(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(column) + ")");
}

void BoundColumnsModel::bind(int column, const QString& fieldName)
{
    checkColumn(column);
    Column& bound = m_columns[std::size_t(column)];
    bound.fieldName = fieldName;
    // An empty name unbinds the column. Any other name is looked up now and again on every reload.
    bound.field = fieldName.isEmpty() ? -1 : m_rows.fieldIndex(fieldName);
    emit headerDataChanged(Qt::Horizontal, column, column);
    // With no rows, index(m_rowCount - 1, column) would be invalid, so nothing is signalled.
    if (m_rowCount > 0)
        emit dataChanged(index(0, column), index(m_rowCount - 1, column));
}

void BoundColumnsModel::unbindAll()
{
    // Each column is unbound through bind, so every column signals its own header and cells.
    for (int column = 0; column < int(m_columns.size()); ++column)
        bind(column, QString());
}

QString BoundColumnsModel::boundField(int column) const
{
    checkColumn(column);
    return m_columns[std::size_t(column)].fieldName;
}

int BoundColumnsModel::fieldOf(int column) const
{
    checkColumn(column);
    return m_columns[std::size_t(column)].field;
}

void BoundColumnsModel::setCheckBoxColumn(int column, const QString& checkedValue, const QString& uncheckedValue)
{
    checkColumn(column);
    // Only one check-box column exists, so a later call moves it. No view signal is sent.
    m_checkBoxColumn = column;
    m_checkedValue = checkedValue;
    m_uncheckedValue = uncheckedValue;
}

void BoundColumnsModel::setCaption(int column, const QString& caption)
{
    checkColumn(column);
    m_columns[std::size_t(column)].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void BoundColumnsModel::setTitleAlignment(int column, Qt::Alignment alignment)
{
    checkColumn(column);
    m_columns[std::size_t(column)].titleAlignment = alignment;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void BoundColumnsModel::resolveBindings()
{
    for (Column& column : m_columns)
        column.field = column.fieldName.isEmpty() ? -1 : m_rows.fieldIndex(column.fieldName);
}

// The rows are about to go: the grid loses them now, while it can still
// ask for what it held.
void BoundColumnsModel::rowsGone()
{
    // With nothing held there is no range to remove; a range ending at -1 would be invalid.
    if (m_rowCount == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, m_rowCount - 1);
    m_rowCount = 0;
    endRemoveRows();
}

void BoundColumnsModel::rowsReloaded()
{
    // The bindings are resolved before the titles are refreshed and the rows are announced, so
    // both read the fields of the new statement.
    resolveBindings();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    const int rows = m_rows.rowCount();
    // An empty result leaves m_rowCount at 0 and announces nothing.
    if (rows == 0)
        return;
    beginInsertRows(QModelIndex(), 0, rows - 1);
    m_rowCount = rows;
    endInsertRows();
}

void BoundColumnsModel::fieldsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // For example, if source fields 2 to 4 change in rows 5 to 7, a column bound to field 3
    // signals its own cells in rows 5 to 7. Two columns bound to the same field both signal.
    for (int column = 0; column < int(m_columns.size()); ++column) {
        const int field = m_columns[std::size_t(column)].field;
        if (field >= topLeft.column() && field <= bottomRight.column())
            emit dataChanged(index(topLeft.row(), column), index(bottomRight.row(), column));
    }
}

QString BoundColumnsModel::displayText(int row, int column) const
{
    return data(index(row, column), Qt::DisplayRole).toString();
}

int BoundColumnsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int BoundColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BoundColumnsModel::data(const QModelIndex& index, int role) const
{
    // Rows the source holds but this model has not yet announced read as empty.
    if (!index.isValid() || index.row() >= m_rowCount)
        return QVariant();
    const int field = m_columns[std::size_t(index.column())].field;
    if (field < 0)
        return QVariant();
    // Ordinary columns pass every role straight to the bound source cell.
    if (!isCheckBox(index.column()))
        return m_rows.data(m_rows.index(index.row(), field), role);
    if (role == Qt::CheckStateRole) {
        // The field's text is compared with the checked value. Any other text, including the
        // unchecked value, gives Unchecked.
        const bool checked = platform::varToStr(m_rows.value(index.row(), field)) == m_checkedValue;
        return checked ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // No display text is returned, so a check-box cell shows only its centred box.
    return QVariant();
}

bool BoundColumnsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check state of the check-box column can be set; every other edit is refused.
    if (!index.isValid() || index.row() >= m_rowCount || !isCheckBox(index.column()) || role != Qt::CheckStateRole)
        return false;
    const int field = m_columns[std::size_t(index.column())].field;
    if (field < 0)
        return false;
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    // The text stored is the checked or unchecked value given to setCheckBoxColumn, never the
    // check state itself.
    m_rows.post(index.row(), field, checked ? m_checkedValue : m_uncheckedValue);
    return true;
}

QVariant BoundColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers come from the source row for row.
    if (orientation == Qt::Vertical)
        return m_rows.headerData(section, orientation, role);
    if (section < 0 || section >= int(m_columns.size()))
        return QVariant();
    const Column& column = m_columns[std::size_t(section)];
    // The title alignment applies whether the title comes from a caption or from the field.
    if (role == Qt::TextAlignmentRole)
        return int(column.titleAlignment);
    if (role != Qt::DisplayRole)
        return QVariant();
    // An own caption wins. Otherwise the bound field's title is used, and an unbound column
    // without a caption has a blank title.
    if (column.caption)
        return *column.caption;
    return column.field >= 0 ? m_rows.headerData(column.field, Qt::Horizontal, role) : QVariant();
}

Qt::ItemFlags BoundColumnsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the check-box column is checkable. No cell is editable.
    if (isCheckBox(index.column()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool BoundColumnsModel::canFetchMore(const QModelIndex& parent) const
{
    // Fetching is left to the source. Rows it reads come back through rowsInserted and so extend
    // this model as well.
    return m_rows.canFetchMore(parent);
}

void BoundColumnsModel::fetchMore(const QModelIndex& parent)
{
    m_rows.fetchMore(parent);
}

void GridCellCanvas::fillRect(const QRect& rect)
{
    // A canvas without a painter only carries colours, so filling does nothing.
    if (m_painter)
        m_painter->fillRect(rect, brush);
}

CustomDrawDelegate::CustomDrawDelegate(Handler handler, QObject* parent)
    : QStyledItemDelegate(parent), m_handler(std::move(handler))
{
}

void CustomDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // The canvas starts with the cell's own text and base colours, which the handler may replace.
    GridCellCanvas canvas(painter, cell.palette.color(QPalette::Text), cell.palette.brush(QPalette::Base));
    const GridCellViewInfo info{index.row(), index.column(), cell.state.testFlag(QStyle::State_Selected), cell.rect};
    // If the handler throws, the cell is still drawn below with whatever colours the canvas holds
    // by then.
    platform::ui::runGuarded(parent(), [&] { m_handler(canvas, info); });

    // The handler painted the background; the content goes over it in the
    // handler's text colour.
    cell.state &= ~QStyle::State_Selected;
    // The selected state and background brush are cleared so the style draws neither a highlight
    // nor a background over the handler's fill. The highlighted text colour is set as well in case
    // the style still uses it.
    cell.backgroundBrush = QBrush();
    cell.palette.setColor(QPalette::Text, canvas.fontColor);
    cell.palette.setColor(QPalette::HighlightedText, canvas.fontColor);
    // The style of the view is used when known, otherwise the application's style.
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}

} // namespace lookup
