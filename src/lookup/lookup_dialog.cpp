/*
 * Builds the base lookup window: a grid over a query model, a search panel, a toolbar with OK and
 * Cancela, and a popup menu whose shortcuts the dialog dispatches itself through an event filter.
 * Opening the query clears the model, opens the query, reloads the model, fits the columns and
 * makes the first row current. Rows read later widen only the columns the user has not resized.
 * execModal runs its own event loop, and done defers closing while FormShow runs, so a show
 * handler that closes the window ends the call at once. runModal hands back one field of the
 * chosen row, or nothing on cancel.
 */
#include "lookup_dialog.h"

#include "query_model.h"

#include "framework/form.h"
#include "framework/toolbar.h"
#include "platform/db/query.h"
#include "platform/ui/guard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace lookup {

using platform::ui::connectGuarded;

namespace {

// A column sized to what its title and the rows read so far need, never
// wider than this.
constexpr int widestFittedColumn = 250;

} // namespace

HourglassCursor::HourglassCursor()
{
    // The wait cursor lasts as long as the object does, and nested objects stack their overrides.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

HourglassCursor::~HourglassCursor()
{
    QApplication::restoreOverrideCursor();
}

LookupDialog::LookupDialog(const QString& componentName, const QString& searchItemCaption, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(componentName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    setFont(framework::legacyFont(11));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    buildGrid();
    buildPopupMenu1(searchItemCaption);

    Panel_ToolBar = new framework::ToolbarPanel(this, framework::ToolbarPanel::ToolBarLook::White);
    ToolBar2 = Panel_ToolBar->ToolBar1;
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    buildSearchPanel();
    B_OK = Panel_ToolBar->addButton(QStringLiteral("B_OK"), QStringLiteral("&OK"), QString());
    B_Cancela = Panel_ToolBar->addButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString());
    connectGuarded(B_OK, &QAbstractButton::clicked, this, &LookupDialog::B_OKClick);
    connectGuarded(B_Cancela, &QAbstractButton::clicked, this, &LookupDialog::B_CancelaClick);
}

LookupDialog::~LookupDialog()
{
    // The grid and its model read the query: they go before it does.
    delete DBGrid1;
    delete DataSource1;
}

void LookupDialog::buildGrid()
{
    // The query is held in a unique_ptr and so outlives the destructor body, which is why the grid
    // and model are deleted explicitly there.
    Query = std::make_unique<platform::db::Query>(QStringLiteral("Data_Base"));
    DataSource1 = new QueryModel(*Query, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    DBGrid1 = new framework::KeyedTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid is read-only and selects one cell at a time.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->setShowGrid(true);
    QFont bold = font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(true);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    // The grid may later be given another model through setGridModel.
    setGridModel(DataSource1);
    m_layout->addWidget(DBGrid1, 1);
}

void LookupDialog::setGridModel(QAbstractItemModel* model)
{
    DBGrid1->setModel(model);
    // Every insertion, including rows fetched while scrolling, may widen the fitted columns.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { widenForRows(first, last); });
    // The grid's row number is passed to DataSource1 as is, so any model set on the grid must keep
    // DataSource1's rows in the same order.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, DataSource1,
            [this](const QModelIndex& current) { DataSource1->setIndicatorRow(current.row()); });
}

void LookupDialog::buildSearchPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Word_Search = new framework::KeyedLineEdit(Panel1, framework::KeyedLineEdit::Characters::AlsoFromInputMethods);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    m_layout->insertWidget(1, Panel1); // between the toolbar and the grid
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
}

QAction* LookupDialog::addMenuItem(QMenu* menu, const QString& componentName, const QString& caption,
                                   const QKeySequence& shortcut)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(componentName);
    // The item's shortcut is matched by runMenuShortcut against the pressed key.
    item->setShortcut(shortcut);
    // Shown in the menu; the dialog itself routes the keys (runMenuShortcut).
    item->setShortcutContext(Qt::WidgetShortcut);
    return item;
}

void LookupDialog::buildPopupMenu1(const QString& searchItemCaption)
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = addMenuItem(PopupMenu1, QStringLiteral("Pesquisar1"), searchItemCaption, QKeySequence(Qt::Key_F3));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    OK1 = addMenuItem(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
    Cancela1 = addMenuItem(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                           QKeySequence(Qt::Key_Escape));
    connectGuarded(Pesquisar1, &QAction::triggered, this, &LookupDialog::Pesquisar1Click);
    connectGuarded(OK1, &QAction::triggered, this, &LookupDialog::OK1Click);
    connectGuarded(Cancela1, &QAction::triggered, this, &LookupDialog::Cancela1Click);
}

void LookupDialog::setPopupMenu(QWidget* control, QMenu* menu)
{
    // runMenuShortcut finds this menu by walking from the focused widget up to this control.
    m_popupMenus.insert(control, menu);
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* scrollArea = qobject_cast<QAbstractScrollArea*>(control);
    // For a scroll area the requested position is relative to its viewport, so the menu is mapped
    // from there.
    QWidget* origin = scrollArea ? scrollArea->viewport() : control;
    connect(control, &QWidget::customContextMenuRequested, menu,
            [menu, origin](const QPoint& position) { menu->popup(origin->mapToGlobal(position)); });
}

void LookupDialog::placeCentred()
{
    // Without a primary screen the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void LookupDialog::B_OKClick(QObject* /*Sender*/)
{
    // This goes through the overridden done, so while FormShow runs the close waits until the show
    // has finished.
    done(QDialog::Accepted);
}

void LookupDialog::B_CancelaClick(QObject* /*Sender*/)
{
    done(QDialog::Rejected);
}

void LookupDialog::DBGrid1DblClick(QObject* /*Sender*/)
{
    B_OKClick(B_OK);
}

void LookupDialog::OK1Click(QObject* /*Sender*/)
{
    B_OKClick(B_OK);
}

void LookupDialog::Cancela1Click(QObject* /*Sender*/)
{
    B_CancelaClick(B_Cancela);
}

void LookupDialog::Pesquisar1Click(QObject* /*Sender*/)
{
    clickSearchButton();
}

void LookupDialog::searchThenFocusGrid()
{
    clickSearchButton();
    // The focus moves to the grid only if the search did not end the action first.
    DBGrid1->setFocus();
}

void LookupDialog::openQuery()
{
    // The model drops its rows before the query changes beneath it.
    DataSource1->clear();
    Query->open();
    DataSource1->reload();
    afterOpen();
    selectFirstRow();
}

void LookupDialog::afterOpen()
{
    // Columns fit their title and the rows read so far.
    fitColumns();
}

// Asking the view to size by contents would make it lay out now and read a
// batch of rows at once; this measures only what the model holds.
int LookupDialog::fittedWidth(int column, int firstRow, int lastRow) const
{
    const QAbstractItemModel* model = DBGrid1->model();
    const QFontMetrics cells(DBGrid1->font());
    constexpr int padding = 12;
    int width = 0;
    // An empty range leaves the width at 0, which gives just the padding. For example, a longest
    // text of 300 px gives 312, which is capped at 250.
    for (int row = firstRow; row <= lastRow; ++row)
        width = std::max(width, cells.horizontalAdvance(model->index(row, column).data().toString()));
    return std::min(width + padding, widestFittedColumn);
}

void LookupDialog::fitColumns()
{
    const QAbstractItemModel* model = DBGrid1->model();
    const QFontMetrics titles(DBGrid1->horizontalHeader()->font());
    constexpr int padding = 12;
    // The fitted widths are recorded so widenForRows can tell which columns the user has resized.
    m_fittedWidths.assign(std::size_t(model->columnCount()), 0);
    for (int column = 0; column < model->columnCount(); ++column) {
        const int title = std::min(
            titles.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + padding,
            widestFittedColumn);
        // For example, a title of 80 px gives 92. A column whose rows need 140 px gets 140.
        setFittedWidth(column, std::max(title, fittedWidth(column, 0, model->rowCount() - 1)));
    }
}

// Rows read as the user scrolls widen the columns they need more room in;
// a column the user sized stays as he left it.
void LookupDialog::widenForRows(int firstRow, int lastRow)
{
    const QAbstractItemModel* model = DBGrid1->model();
    // Columns beyond those recorded by fitColumns are left alone.
    for (int column = 0; column < model->columnCount() && std::size_t(column) < m_fittedWidths.size(); ++column) {
        const int fitted = m_fittedWidths[std::size_t(column)];
        if (DBGrid1->columnWidth(column) != fitted)
            continue; // sized by the user
        const int needed = fittedWidth(column, firstRow, lastRow);
        // Columns only ever widen here, never narrow.
        if (needed > fitted)
            setFittedWidth(column, needed);
    }
}

void LookupDialog::setFittedWidth(int column, int width)
{
    m_fittedWidths[std::size_t(column)] = width;
    DBGrid1->setColumnWidth(column, width);
}

void LookupDialog::reopenWith(const QStringList& lines)
{
    DataSource1->clear();
    // openQuery clears the model again before opening, so this order is safe.
    Query->setSql(lines);
    openQuery();
}

void LookupDialog::closeQuery()
{
    DataSource1->clear();
    Query->close();
}

int LookupDialog::currentRow() const
{
    if (DataSource1->rowCount() == 0)
        return -1;
    const QModelIndex current = DBGrid1->currentIndex();
    // When rows exist but no cell is current, row 0 counts as current, matching selectFirstRow.
    return current.isValid() ? current.row() : 0;
}

void LookupDialog::selectFirstRow()
{
    const QAbstractItemModel* model = DBGrid1->model();
    if (model->rowCount() == 0)
        return;
    int column = 0;
    // The first visible column is used, falling back to column 0 when every column is hidden.
    while (column < model->columnCount() && DBGrid1->isColumnHidden(column))
        ++column;
    DBGrid1->setCurrentIndex(model->index(0, column < model->columnCount() ? column : 0));
}

QVariant LookupDialog::currentRowValue(int resultField) const
{
    const int row = currentRow();
    if (row < 0)
        return QVariant();
    // The field number counts from 1; 1 is DataSource1's first column. An empty result returns
    // nothing before this check is made.
    if (resultField < 1 || resultField > DataSource1->columnCount())
        throw std::out_of_range("Field index out of range");
    return DataSource1->value(row, resultField - 1);
}

// QDialog::exec() would wait for ever when the show handler closed the
// window: its loop starts only after the show. This loop never starts then,
// and any hiding of the window ends it.
int LookupDialog::execModal()
{
    const bool wasShowModal = testAttribute(Qt::WA_ShowModal);
    // The window is shown modal for this call, and the previous setting is restored afterwards.
    setAttribute(Qt::WA_ShowModal, true);
    // The result is reset so that a window hidden without done reports 0, never Accepted.
    setResult(0);
    QEventLoop loop;
    m_modalLoop = &loop;
    // A result deferred by an earlier call cannot leak into this one.
    m_closeAfterShow.reset();
    const auto restore = qScopeGuard([this, wasShowModal] {
        m_modalLoop = nullptr;
        setAttribute(Qt::WA_ShowModal, wasShowModal);
    });
    show();
    // A close that done deferred during the show handler is carried out now that the show has
    // returned.
    if (const std::optional<int> closing = std::exchange(m_closeAfterShow, std::nullopt))
        QDialog::done(*closing);
    // A window already hidden skips the loop, so the call returns at once.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    return result();
}

void LookupDialog::done(int result)
{
    // While FormShow runs inside execModal, the result is only recorded. Hiding the window during
    // its own show would otherwise leave execModal waiting.
    if (m_showing && m_modalLoop) {
        setResult(result);
        m_closeAfterShow = result;
        return;
    }
    QDialog::done(result);
}

void LookupDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Every hide, whether through done, close or anything else, ends the modal loop.
    if (!visible && m_modalLoop)
        m_modalLoop->exit();
}

QVariant LookupDialog::runModal(int resultField)
{
    // Only an accepted window reads the chosen row; a cancelled one gives a null variant.
    if (execModal() != QDialog::Accepted)
        return QVariant();
    return currentRowValue(resultField);
}

void LookupDialog::gridDoubleClicked()
{
    DBGrid1DblClick(DBGrid1);
}

void LookupDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Installing twice keeps one filter, so controls added since the last
    // show are simply taken in.
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);
    // m_showing is true only while FormShow runs, and the guard clears it even on early exit.
    m_showing = true;
    const auto shown = qScopeGuard([this] { m_showing = false; });
    platform::ui::runGuarded(this, [this] { FormShow(this); });
}

bool LookupDialog::runMenuShortcut(QWidget* focused, const QKeyEvent& event)
{
    int key = event.key();
    // Keypad Enter is read as Return and the keypad modifier is dropped, so one menu shortcut
    // covers both keys.
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    // Lone modifier keys never match a shortcut.
    if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_Meta)
        return false;
    const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(key)));
    // The nearest control with a menu holding an enabled matching item wins. The walk stops at the
    // dialog, so widgets above it are never searched.
    for (QWidget* control = focused; control; control = control->parentWidget()) {
        if (QMenu* menu = m_popupMenus.value(control)) {
            for (QAction* item : menu->actions()) {
                if (!item->isSeparator() && item->isEnabled() && item->shortcut() == pressed) {
                    item->trigger();
                    return true;
                }
            }
        }
        if (control == this)
            break;
    }
    return false;
}

void LookupDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys reaching the dialog itself match only the menu registered for the dialog.
    if (runMenuShortcut(this, *event))
        return;
    switch (event->key()) {
    case Qt::Key_Escape: // only the menus close the window or confirm
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepting these keys stops QDialog from rejecting on Escape or pressing a default button
        // on Return.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    // Only widgets of this window are handled, so filters left on widgets moved elsewhere do
    // nothing.
    if (control && control->window() == this) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A matched key is consumed and never reaches the focused control.
            if (runMenuShortcut(control, *key))
                return true;
        } else if (event->type() == QEvent::MouseButtonDblClick && control == DBGrid1->viewport()) {
            // A double click on the grid's cells confirms the window; the event still goes on to
            // the grid.
            platform::ui::runGuarded(DBGrid1, [this] { gridDoubleClicked(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lookup
