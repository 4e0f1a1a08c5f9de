#pragma once

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace lookup {

class QueryModel;

// A grid with a fixed set of columns, each bound by name to a field of the
// rows below (the multi-select dialog's table view over DataSource1). A
// column shows the first field of its name, compared without regard to
// case; an unbound column, or one whose field the statement lacks, shows
// nothing. The bindings are resolved anew whenever the rows are reloaded.
//
// The columns never change in number, so a reload of the rows reaches the
// view as rows removed and inserted: widths and hidden columns stay as the
// window set them.
//
// One column may be a check box: checked when the text of its value is the
// checked value, and the only cell the user can change. A change is posted
// to the rows' local change cache, never to the database.
class BoundColumnsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    BoundColumnsModel(QueryModel& rows, int columnCount, QObject* parent = nullptr);

    // Throws std::out_of_range for a column the grid does not have.
    void bind(int column, const QString& fieldName);
    void unbindAll();
    QString boundField(int column) const;
    // The field shown in the column, or -1.
    int fieldOf(int column) const;

    void setCheckBoxColumn(int column, const QString& checkedValue, const QString& uncheckedValue);
    // A caption of its own instead of the bound field's title.
    void setCaption(int column, const QString& caption);
    void setTitleAlignment(int column, Qt::Alignment alignment);

    // The cell's text as the grid shows it.
    QString displayText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Column {
        QString fieldName;
        int field = -1;
        std::optional<QString> caption;
        Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    void checkColumn(int column) const;
    void resolveBindings();
    void rowsGone();
    void rowsReloaded();
    void fieldsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    bool isCheckBox(int column) const { return column == m_checkBoxColumn; }

    QueryModel& m_rows;
    std::vector<Column> m_columns;
    int m_rowCount = 0;
    int m_checkBoxColumn = -1;
    QString m_checkedValue;
    QString m_uncheckedValue;
};

// What a cell-drawing handler paints with: the text colour and the
// background brush of the cell, and the painter of the grid (none when only
// the colours are wanted). The grid draws the cell's content afterwards, in
// the text colour, over what the handler filled.
class GridCellCanvas {
public:
    GridCellCanvas(QPainter* painter, const QColor& fontColor, const QBrush& brush)
        : fontColor(fontColor), brush(brush), m_painter(painter)
    {
    }

    QColor fontColor;
    QBrush brush;

    // Fills the rectangle with the current brush.
    void fillRect(const QRect& rect);

private:
    QPainter* m_painter;
};

// The cell being drawn.
struct GridCellViewInfo {
    int row = -1;
    int column = -1;
    bool selected = false;
    QRect bounds;
};

// Draws every cell of a grid through a handler that sets its colours (a
// grid's custom-draw-cell event). The handler runs guarded: an exception
// from it never reaches the paint event.
class CustomDrawDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Handler = std::function<void(GridCellCanvas& canvas, const GridCellViewInfo& cell)>;

    CustomDrawDelegate(Handler handler, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Handler m_handler;
};

} // namespace lookup
