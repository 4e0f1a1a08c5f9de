#pragma once

#include "framework/keys.h"
#include "framework/toolbar.h"

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QAction;
class QEventLoop;
class QFrame;
class QLineEdit;
class QMenu;
class QTableView;
class QVBoxLayout;

namespace platform::db { class Query; }

namespace lookup {

class QueryModel;

// The hourglass while an action runs; the default cursor comes back when it
// ends, however it ends.
class HourglassCursor {
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

// What the three generations of the lookup dialog share: the white toolbar
// strip of the host family's windows with B_OK and B_Cancela; the read-only
// grid DBGrid1 over the query `Query` (through DataSource1, which reads rows
// as the grid needs them); the popup menu PopupMenu1 (F3 search, Enter
// confirm, Esc cancel); the search panel Panel1 with the search box
// Word_Search; the modal run that returns a column of the current row; and
// the keyboard rule of the platform's menus: a key goes first to the popup
// menu of the focused control, then to those of its parents up to the
// window, and only then to the control itself (whose keyDown handlers see
// what no popup menu took). Esc and Enter do nothing
// else by themselves (no reject, no default button).
//
// A show handler may close the window at once (a first search that leaves a
// single row confirms it): the closing then takes effect as soon as the
// window is up, and the modal run returns without waiting for the user.
class LookupDialog : public QDialog {
    Q_OBJECT
public:
    ~LookupDialog() override;

    std::unique_ptr<platform::db::Query> Query;
    QueryModel* DataSource1 = nullptr;
    framework::KeyedTableView* DBGrid1 = nullptr;

    framework::ToolbarPanel* Panel_ToolBar = nullptr; // with Panel_TopToolBar and Bevel_Panel
    QWidget* ToolBar2 = nullptr;
    framework::SpeedButton* B_OK = nullptr;
    framework::SpeedButton* B_Cancela = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* N1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;

    // The search panel below the toolbar, with the search box and the menu
    // that gives Enter to the search. Each generation lays the panel out.
    QFrame* Panel1 = nullptr;
    framework::KeyedLineEdit* Word_Search = nullptr;
    QMenu* PopupMenu2 = nullptr;

    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    virtual void FormShow(QObject* Sender) = 0;

    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    // Every window takes its component name and its caption; the search
    // item of PopupMenu1 is captioned per generation.
    LookupDialog(const QString& componentName, const QString& searchItemCaption, QWidget* parent);

    // The generation's search button, run as a programmatic click: the
    // handler runs even while the button is disabled, and an abort inside
    // it unwinds the whole triggering action.
    virtual void clickSearchButton() = 0;
    // Runs after each successful open of the grid's query; by default it
    // fits the columns to what they show.
    virtual void afterOpen();
    // A double click in the grid's cells; by default it confirms.
    virtual void gridDoubleClicked();

    // Clicks the search button, then puts the focus in the grid (what
    // Enter does in the search panel).
    void searchThenFocusGrid();
    QAction* addMenuItem(QMenu* menu, const QString& componentName, const QString& caption,
                         const QKeySequence& shortcut);
    // The control's popup menu: shown on right click, and its shortcuts
    // answer keys pressed in the control or in any control inside it.
    void setPopupMenu(QWidget* control, QMenu* menu);

    void placeCentred();

    // Shows the grid through another model over DataSource1 (same rows, in
    // the same order), keeping the row indicator in step with it.
    void setGridModel(QAbstractItemModel* model);
    // Widths from the titles and the rows read so far (each at most a
    // readable maximum); rows read later widen them as they arrive.
    void fitColumns();

    // Opens Query on the statement it holds and shows its first rows with
    // the first row current. Errors reach the caller with the grid empty.
    void openQuery();
    // Replaces the statement (which closes the query) and opens it again.
    void reopenWith(const QStringList& lines);
    // Closes the query and empties the grid.
    void closeQuery();

    // The grid's current row, or -1 when the grid is empty.
    int currentRow() const;
    void selectFirstRow();
    // The 1-based column of the current row; Null when the grid is empty.
    // Throws std::out_of_range for a column the statement does not have.
    QVariant currentRowValue(int resultField) const;

    // Shows the window modally and returns its modal result.
    int execModal();
    // Shows the window modally; on OK the 1-based column of the current
    // row, otherwise Null.
    QVariant runModal(int resultField);

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGrid();
    void buildPopupMenu1(const QString& searchItemCaption);
    void buildSearchPanel();
    bool runMenuShortcut(QWidget* focused, const QKeyEvent& event);
    int fittedWidth(int column, int firstRow, int lastRow) const;
    void widenForRows(int firstRow, int lastRow);
    void setFittedWidth(int column, int width);

    QVBoxLayout* m_layout = nullptr;
    QHash<QWidget*, QMenu*> m_popupMenus;
    std::vector<int> m_fittedWidths; // per column, as fitColumns left it
    QEventLoop* m_modalLoop = nullptr;
    bool m_showing = false;                // inside the show handler
    std::optional<int> m_closeAfterShow; // a closing asked for there
};

} // namespace lookup
