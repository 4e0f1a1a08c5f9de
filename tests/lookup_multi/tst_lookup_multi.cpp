// The multi-select lookup dialog on a small table of customers, driven
// inside its modal loop with real key presses and mouse clicks: what Open
// returns in each mode, the marks and where they live, the situation boxes
// and the colours of the rows, the grid's column rules, the search, the
// parameter record's life, failures that return nothing, and start-up.

#include "common/host_fixture.h"
#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "host/library.h"
#include "lookup/bound_grid.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/pesquisa_global5_report.h"
#include "lookup/query_model.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/ui/application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

namespace {

// CODIGO, NOME, ATIVO (1 active), MARCADO (the initial mark some
// statements select as SEL), LIMITE (a number with a fraction or Null) and
// CADASTRO (a date).
const char* const kCreateTable = "CREATE TABLE lk_cliente (codigo NUMBER, nome VARCHAR2(60), ativo NUMBER, "
                                 "marcado NUMBER, limite NUMBER, cadastro DATE)";
// One row of lk_cliente, in the table's column order, which is also the order of the six
// placeholders in initTestCase's INSERT; an empty limite is stored as a database Null.
struct Cliente {
    int codigo;
    const char* nome;
    int ativo;
    int marcado;
    std::optional<double> limite;
    const char* cadastro;
};
// Seven rows whose codes run from 10 to 70 in steps of ten, which the code lists below depend on.
// Rows 40 and 50 differ only by "%" against "x", and rows 60 and 70 only by "_" against "X", so a
// search with those characters shows whether they act as wildcards. Row 30 carries a quote and an
// accented letter, and row 20 is marked with a Null LIMITE.
const Cliente kClientes[] = {
    {10, "Ana Souza", 1, 0, 1500.5, "2023-01-31 00:00:00"},
    {20, "Antonio Lima", 0, 1, std::nullopt, "2023-02-01 00:00:00"},
    {30, "Bruno d'Ávila", 1, 1, 200, "2023-03-15 00:00:00"},
    {40, "Carla 50% Off", 0, 0, 0.25, "2023-04-01 00:00:00"},
    {50, "Carla 50x Off", 1, 0, 10, "2023-05-01 00:00:00"},
    {60, "Dado_Novo", 1, 0, 10, "2023-06-01 00:00:00"},
    {70, "DadoXNovo", 0, 0, 10, "2023-07-01 00:00:00"},
};
// Codes grouped by ATIVO and by MARCADO, each in table order. They must be edited together with
// kClientes: with the rows above, kMarcados holds 20 and 30, and kAtivos holds 10, 30, 50 and 60.
const QList<int> kAtivos{10, 30, 50, 60};
const QList<int> kInativos{20, 40, 70};
const QList<int> kTodos{10, 20, 30, 40, 50, 60, 70};
const QList<int> kMarcados{20, 30};

// Multi-select statements: the marks from the table, or none; with the
// active flag last, or without it.
const QString kMarked = QStringLiteral("SELECT MARCADO AS SEL, CODIGO, NOME FROM lk_cliente");
const QString kUnmarked = QStringLiteral("SELECT 0 AS SEL, CODIGO, NOME FROM lk_cliente");
// Puts ATIVO after the displayed columns; the column tests show that this last column is hidden in
// the grid and left out of the field list.
const QString kMarkedWithFlag = QStringLiteral("SELECT MARCADO AS SEL, CODIGO, NOME, ATIVO FROM lk_cliente");
// Single selection.
const QString kSingle = QStringLiteral("SELECT CODIGO, NOME FROM lk_cliente");
// Single-selection statement with the flag as its last column, so it too is hidden.
const QString kSingleWithFlag = QStringLiteral("SELECT CODIGO, NOME, ATIVO FROM lk_cliente");

using Report = TF_PesquisaGlobal5Report;

// Parameters for one Open call. Brace initialisation such as {sql} or {sql, multi} depends on the
// members staying in this order. By default it is a multi-select call returning column 1, with an
// empty flag name so the dialog works the flag out from the statement.
struct Call {
    QString sql;
    bool multi = true;
    QVariant resultField = 1;
    QString activeFlag;
};

// What act() does inside the modal loop. None, Ok, DoubleClickRow, Enter and Esc end there. Each
// marking action (ClickCheckBox, SpaceOnRow, MarkAll, UnmarkAll, Invert) is followed by Return in
// the grid, which confirms what was marked.
enum class Action { None, Ok, DoubleClickRow, ClickCheckBox, SpaceOnRow, MarkAll, UnmarkAll, Invert, Enter, Esc };

// Turns codes into the text form Open returns; for example {20, 30} becomes {"20", "30"}.
QStringList texts(const QList<int>& codes)
{
    QStringList list;
    for (int code : codes)
        list << QString::number(code);
    return list;
}

// The column's value in every row of the result, read as the grid reads it.
QList<int> codesInGrid(Report& dialog)
{
    // Reads the data source model rather than the view, so hidden columns play no part and the row
    // order is the model's current order after any search.
    lookup::QueryModel* rows = dialog.DataSource1;
    QList<int> codes;
    const int codigo = rows->fieldIndex(QStringLiteral("CODIGO"));
    rows->forEachRow([&](int row) { codes << rows->value(row, codigo).toInt(); });
    return codes;
}

// Gives -1 when the code is not among the listed rows, because QList::indexOf returns that.
int rowOf(Report& dialog, int code)
{
    return int(codesInGrid(dialog).indexOf(code));
}

// Rows whose text the grid draws in red, asked of the drawing handler.
QList<int> redRows(Report& dialog)
{
    // The handler starts from a black-on-white canvas with no painter and an empty rect, for
    // column 1 of an unselected row. The font colour it leaves behind is what the grid would draw
    // with.
    QList<int> red;
    const QList<int> codes = codesInGrid(dialog);
    for (int row = 0; row < codes.size(); ++row) {
        lookup::GridCellCanvas canvas(nullptr, Qt::black, Qt::white);
        dialog.cxGrid1DBTableView1CustomDrawCell(dialog.cxGrid1, canvas, lookup::GridCellViewInfo{row, 1, false, {}});
        if (canvas.fontColor == QColor(Qt::red))
            red << codes.at(row);
        else if (canvas.fontColor != QColor(Qt::black))
            qWarning("an unselected row drawn neither black nor red");
    }
    return red;
}

// The combo box's entries in order, such as the field list that ComboBox1 offers.
QStringList listed(const QComboBox* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

// Where a click lands on the check box of a grid cell.
QPoint checkBoxCentre(QTableView* grid, const QModelIndex& cell)
{
    // Builds the same kind of style option a centred check-indicator item would get, so the style
    // computes where the indicator lies inside the cell. The click then hits the box itself rather
    // than the middle of the cell.
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    option.rect = grid->visualRect(cell);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.displayAlignment = Qt::AlignCenter;
    option.widget = grid;
    return grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid).center();
}

// Centre of a cell, in viewport coordinates, which is what the mouse helpers expect.
QPoint cellCentre(QTableView* grid, int row, int column)
{
    return grid->visualRect(grid->model()->index(row, column)).center();
}

// A library application object whose error handling records the errors
// that reach it.
struct RecordingApplication {
    // Each exception that reaches the application's handler is stored as its what() text. The
    // tests then expect either none or an exact count.
    RecordingApplication()
    {
        app.setOnException([this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    platform::ui::Application app;
    QStringList errors;
};

// The values the parameter record must hold whenever no call is in progress: right after
// construction, after Open returns by any path, and after a failure.
bool atDefaults(const TParametrosPesquisa& p)
{
    return p.Sql.isEmpty() && p.ResultField == QVariant(1) && p.DefaultField == QVariant(2)
        && p.DefaultOperator == QVariant(3) && p.nomeCampoAtivo.isEmpty() && p.Style == pgWordSearch
        && !p.utilizaMultiplasSelecao;
}

} // namespace

class TestLookupMulti : public QObject {
    Q_OBJECT

private:
    // Owns the test database, which is created once for the whole run in initTestCase.
    std::unique_ptr<HostFixture> m_host;
    // A Database aliased "Data_Base" on top of the fixture's handle. It is kept for the whole run
    // and detached before the fixture goes.
    std::unique_ptr<platform::db::Database> m_connection;
    // Recreated by init for every test, so errors() only ever holds that test's failures.
    std::optional<RecordingApplication> m_app;
    // Set by open(): whether the window came up with its modal loop running.
    bool m_loopRan = false;

    QStringList& errors() { return m_app->errors; }

    // Fills the parameters, calls Open and runs `act` once the window is up
    // (never later: a first search that confirms at once leaves it unrun).
    std::unique_ptr<QStringList> open(Report& dialog, const Call& call, const std::function<void()>& act = {})
    {
        // Cleared first so that a call which never shows the window leaves it false.
        m_loopRan = false;
        // The parameters are written before Open, because Open reads them.
        dialog.parametrosPesquisa.Sql = call.sql;
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = call.multi;
        dialog.parametrosPesquisa.ResultField = call.resultField;
        dialog.parametrosPesquisa.nomeCampoAtivo = call.activeFlag;
        // A zero-interval single-shot timer fires only once an event loop runs. If Open never
        // starts its modal loop, the timer is destroyed on return and `act` never runs.
        QTimer inLoop;
        inLoop.setSingleShot(true);
        // Connected with the dialog as context. Whatever `act` leaves open is rejected, so the
        // modal loop always ends and the test cannot hang.
        connect(&inLoop, &QTimer::timeout, &dialog, [this, &dialog, act] {
            m_loopRan = dialog.isVisible();
            if (act)
                act();
            if (dialog.isVisible())
                dialog.reject();
        });
        inLoop.start(0);
        // A null pointer stands for "nothing returned", which the tests print as "<nothing>".
        return dialog.Open();
    }

    void act(Report& dialog, Action action, int code)
    {
        // Waits, within the QTRY default timeout, until the statement has filled the model. Esc is
        // exempt because it needs no rows.
        QTRY_VERIFY(dialog.DataSource1->rowCount() > 0 || action == Action::Esc);
        // Code 0 means the first row, so row 0 is used directly without a lookup.
        const int row = code ? rowOf(dialog, code) : 0;
        QTableView* grid = dialog.cxGrid1;
        switch (action) {
        case Action::None:
            return;
        case Action::Ok:
            QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
            return;
        case Action::DoubleClickRow:
            // The first click of a double click makes the row current.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(grid, row, 2));
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(grid, row, 2));
            return;
        case Action::ClickCheckBox:
            // Aims at the indicator itself, since a click elsewhere in the cell need not toggle
            // it.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                              checkBoxCentre(grid, grid->model()->index(row, Report::grdColunSelecionado)));
            break;
        case Action::SpaceOnRow:
            // The grid needs focus and a current cell in the check column for Space to toggle that
            // cell's mark.
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(row, Report::grdColunSelecionado));
            QTest::keyClick(grid, Qt::Key_Space);
            break;
        case Action::MarkAll:
            QTest::mouseClick(dialog.b_SelecionarTodos, Qt::LeftButton);
            break;
        case Action::UnmarkAll:
            QTest::mouseClick(dialog.b_DesmarcarTodos, Qt::LeftButton);
            break;
        case Action::Invert:
            QTest::mouseClick(dialog.b_InverterSelecao, Qt::LeftButton);
            break;
        case Action::Enter:
            QTest::keyClick(grid, Qt::Key_Return);
            return;
        case Action::Esc:
            QTest::keyClick(grid, Qt::Key_Escape);
            return;
        }
        QTest::keyClick(grid, Qt::Key_Return); // confirm what the action marked
    }

    // At show only chkAtivos is checked, so one click on chkInativos checks both. That lists every
    // row, and the situation line becomes empty.
    void selectAllSituations(Report& dialog) { QTest::mouseClick(dialog.chkInativos, Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        // Table and rows are created once and only read by the tests. The tests expect exactly two
        // marked rows and seven rows in all at the end.
        m_host = std::make_unique<HostFixture>(QStringLiteral("lookup_multi"));
        m_host->connect();
        m_host->exec(QString::fromLatin1(kCreateTable));
        for (const Cliente& c : kClientes) {
            // A Null of type Double is bound for a missing limite, so the column receives a typed
            // Null rather than text.
            m_host->exec(QStringLiteral("INSERT INTO lk_cliente VALUES (?, ?, ?, ?, ?, ?)"),
                         {c.codigo, QString::fromUtf8(c.nome), c.ativo, c.marcado,
                          c.limite ? QVariant(*c.limite) : QVariant(QMetaType(QMetaType::Double)),
                          QString::fromLatin1(c.cadastro)});
        }
        // Kept for the whole run; cleanupTestCase clears the handle before the fixture that owns
        // it is released.
        m_connection = std::make_unique<platform::db::Database>();
        m_connection->setAliasName(QStringLiteral("Data_Base"));
        m_connection->setHandle(&m_host->db);
    }
    void cleanupTestCase()
    {
        // The handle is cleared first so the Database is released without pointing at a connection
        // that is about to go.
        m_connection->setHandle(nullptr);
        m_connection.reset();
        m_host.reset();
    }

    // A new application object, and with it an empty error list, for each test.
    void init() { m_app.emplace(); }
    void cleanup()
    {
        // The application object is dropped before the cursor check, whatever the test did.
        m_app.reset();
        QVERIFY(!QApplication::overrideCursor()); // the hourglass always goes
    }

    // --- what Open returns ---------------------------------------------

    void multiSelectReturnsTheMarkedRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("code"); // the row acted on
        QTest::addColumn<QStringList>("expected");
        // A single row makes Open confirm without showing the window, so act never runs and
        // wasOpen stays false.
        QTest::newRow("one row comes back unmarked")
            << "SELECT 0 AS SEL, CODIGO, NOME FROM lk_cliente WHERE CODIGO = 30" << int(Action::None) << 0
            << QStringList{"30"};
        // Several unmarked rows confirmed with OK return an empty list, not "nothing".
        QTest::newRow("several rows and no mark: an empty list") << kUnmarked << int(Action::Ok) << 0 << QStringList{};
        QTest::newRow("the statement's marks, in the rows' order")
            << kMarked << int(Action::Enter) << 0 << texts(kMarcados);
        QTest::newRow("double click adds the clicked row")
            << kMarked << int(Action::DoubleClickRow) << 40 << QStringList{"20", "30", "40"};
        // Double clicking an already marked row leaves the marks as they were, so the result is
        // still {"20", "30"}.
        QTest::newRow("double click on a marked row") << kMarked << int(Action::DoubleClickRow) << 30
                                                      << texts(kMarcados);
        QTest::newRow("clicking a check box marks") << kMarked << int(Action::ClickCheckBox) << 70
                                                    << QStringList{"20", "30", "70"};
        // Clicking the box on row 20 takes its mark away, leaving only 30.
        QTest::newRow("clicking a check box unmarks") << kMarked << int(Action::ClickCheckBox) << 20
                                                      << QStringList{"30"};
        QTest::newRow("space on the check box") << kMarked << int(Action::SpaceOnRow) << 10
                                                << QStringList{"10", "20", "30"};
        QTest::newRow("mark all") << kMarked << int(Action::MarkAll) << 0 << texts(kTodos);
        QTest::newRow("unmark all") << kMarked << int(Action::UnmarkAll) << 0 << QStringList{};
        // Inverting the marks {20, 30} leaves the other five codes, in row order.
        QTest::newRow("invert") << kMarked << int(Action::Invert) << 0 << QStringList{"10", "40", "50", "60", "70"};
        QTest::newRow("invert with no marks") << kUnmarked << int(Action::Invert) << 0 << texts(kTodos);
        // Esc returns no list at all, so the comparison uses the "<nothing>" placeholder.
        QTest::newRow("Esc: nothing") << kMarked << int(Action::Esc) << 0 << QStringList{"<nothing>"};
    }
    void multiSelectReturnsTheMarkedRows()
    {
        QFETCH(QString, sql);
        QFETCH(int, action);
        QFETCH(int, code);
        QFETCH(QStringList, expected);
        Report dialog;
        bool wasOpen = false;
        const auto result = open(dialog, {sql}, [&] {
            wasOpen = dialog.isVisible();
            act(dialog, Action(action), code);
        });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(QLatin1Char('\n'))));
        // Every action other than None is only reached once the window is up.
        QCOMPARE(wasOpen, action != int(Action::None)); // one row confirms at once
        QCOMPARE(result ? *result : QStringList{"<nothing>"}, expected);
        // The query is closed whichever way Open ends.
        QVERIFY(!dialog.Query->active());
        QVERIFY(atDefaults(dialog.parametrosPesquisa));
    }

    // After Mark All is confirmed, a second Open starts with no cached edits and the table still
    // holds two marked rows. The marks therefore live only in the dialog's model.
    void marksNeverReachTheDatabase()
    {
        Report dialog;
        int cachedEdits = 0;
        const auto result = open(dialog, {kMarked}, [&] {
            act(dialog, Action::MarkAll, 0);
        });
        QVERIFY(result);
        QCOMPARE(*result, texts(kTodos));
        open(dialog, {kMarked}, [&] {
            act(dialog, Action::None, 0);
            cachedEdits = dialog.DataSource1->cachedEdits();
        });
        QCOMPARE(cachedEdits, 0); // a new use starts from the statement's marks
        QCOMPARE(m_host->scalar(QStringLiteral("SELECT count(*) FROM lk_cliente WHERE marcado = 1")).toInt(), 2);
    }

    void markingKeepsTheCurrentRow()
    {
        Report dialog;
        int before = -1, after = -1;
        open(dialog, {kMarked}, [&] {
            QTRY_VERIFY(dialog.DataSource1->rowCount() > 0);
            // Two Down presses from row 0 make row 2 current. Inverting the marks must leave it
            // there.
            QTest::keyClick(dialog.cxGrid1, Qt::Key_Down);
            QTest::keyClick(dialog.cxGrid1, Qt::Key_Down);
            before = dialog.cxGrid1->currentIndex().row();
            QTest::mouseClick(dialog.b_InverterSelecao, Qt::LeftButton);
            after = dialog.cxGrid1->currentIndex().row();
        });
        QCOMPARE(before, 2);
        QCOMPARE(after, 2);
    }

    void marksVanishAfterASearch_data()
    {
        QTest::addColumn<bool>("bySituationBox");
        QTest::newRow("a search") << false;
        QTest::newRow("a click on a situation box") << true;
    }
    void marksVanishAfterASearch()
    {
        QFETCH(bool, bySituationBox);
        Report dialog;
        // The Mark All before the search is lost. The re-run statement brings back its own marks,
        // limited to the rows the new search lists: after searching "o" among the active rows only
        // 30 remains marked, while checking both situation boxes keeps {20, 30}.
        const auto result = open(dialog, {kMarkedWithFlag}, [&] {
            act(dialog, Action::MarkAll, 0);
            if (bySituationBox) {
                selectAllSituations(dialog);
            } else {
                dialog.Word_Search->setText(QStringLiteral("o"));
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            }
            QTest::keyClick(dialog.cxGrid1, Qt::Key_Return);
        });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(QLatin1Char('\n'))));
        QVERIFY(result);
        QCOMPARE(*result, bySituationBox ? texts(kMarcados) : QStringList{"30"}); // 20 is inactive
    }

    // In single mode 1 is the statement's first column. In multi mode 1 is the first column after
    // SEL and 0 is SEL itself, so "multi, 0" returns the SEL value of each marked row. Single mode
    // returns the current row, which is the first row, 10, since nothing moves it.
    void resultFieldCountsPerMode_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QVariant>("resultField");
        QTest::addColumn<QStringList>("expected");
        const QString single = QStringLiteral("SELECT CODIGO, NOME, LIMITE, CADASTRO FROM lk_cliente");
        const QString multi = QStringLiteral("SELECT MARCADO AS SEL, CODIGO, NOME, LIMITE, CADASTRO FROM lk_cliente");
        QTest::newRow("single, 1: the first column") << single << false << QVariant(1) << QStringList{"10"};
        QTest::newRow("multi, 1: the first column after SEL") << multi << true << QVariant(1) << texts(kMarcados);
        QTest::newRow("single, 2") << single << false << QVariant(2) << QStringList{"Ana Souza"};
        QTest::newRow("multi, 2") << multi << true << QVariant(2) << QStringList{"Antonio Lima", "Bruno d'Ávila"};
        // The expected texts show how values are turned into text: 1500.5 as "1500,5", the date as
        // "31/01/2023", and row 20's Null LIMITE as an empty string.
        QTest::newRow("a number with a fraction") << single << false << QVariant(3) << QStringList{"1500,5"};
        QTest::newRow("Null as an empty text") << multi << true << QVariant(3) << QStringList{"", "200"};
        QTest::newRow("a date") << single << false << QVariant(4) << QStringList{"31/01/2023"};
        QTest::newRow("multi, 0 is SEL itself") << multi << true << QVariant(0) << QStringList{"1", "1"};
        // Column numbers given as text are accepted like numbers.
        QTest::newRow("as text") << single << false << QVariant(QStringLiteral("2")) << QStringList{"Ana Souza"};
        // A failure while collecting leaves what was collected: nothing yet.
        QTest::newRow("single, past the last column") << single << false << QVariant(5) << QStringList{};
        QTest::newRow("multi, past the last column") << multi << true << QVariant(5) << QStringList{};
        QTest::newRow("Null") << single << false << QVariant() << QStringList{};
    }
    void resultFieldCountsPerMode()
    {
        QFETCH(QString, sql);
        QFETCH(bool, multi);
        QFETCH(QVariant, resultField);
        QFETCH(QStringList, expected);
        Report dialog;
        // Return in the grid confirms without moving the current row.
        const auto result = open(dialog, {sql, multi, resultField}, [&] { act(dialog, Action::Enter, 0); });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(QLatin1Char('\n'))));
        QVERIFY(result);
        QCOMPARE(*result, expected);
    }

    void singleSelectionReturnsTheChosenRow()
    {
        Report dialog;
        bool barShown = true, checkBoxShown = true;
        auto result = open(dialog, {kSingle, false}, [&] {
            // In single mode the multi-select bar and the check column are hidden while the window
            // is up.
            barShown = dialog.pnlMultiplasSelecao->isVisible();
            checkBoxShown = !dialog.cxGrid1->isColumnHidden(Report::grdColunSelecionado);
            act(dialog, Action::DoubleClickRow, 50);
        });
        QVERIFY(result);
        QCOMPARE(*result, QStringList{"50"});
        QVERIFY(!barShown);
        QVERIFY(!checkBoxShown);

        // A search that leaves nothing, then OK: the empty row's text.
        result = open(dialog, {kSingle, false}, [&] {
            dialog.Word_Search->setText(QStringLiteral("zzz"));
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            QTest::keyClick(dialog.cxGrid1, Qt::Key_Return);
        });
        QVERIFY(result);
        QCOMPARE(*result, QStringList{QString()});
    }

    // --- the situation boxes -------------------------------------------

    void situationBoxesAndRedRows_data()
    {
        QTest::addColumn<QStringList>("clicks"); // situation boxes clicked in turn
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("red");
        QTest::addColumn<QString>("situationLine");
        QTest::addColumn<int>("messages");
        // At show only chkAtivos is checked, so the active rows are listed, none is red, and the
        // last statement line restricts ATIVO to 1.
        QTest::newRow("at show: the active rows") << QStringList{} << kAtivos << QList<int>{} << " AND ATIVO = 1 " << 0;
        QTest::newRow("both: inactive rows red")
            << QStringList{"chkInativos"} << kTodos << kInativos << "" << 0;
        QTest::newRow("only Inativos: every row red")
            << QStringList{"chkInativos", "chkAtivos"} << kInativos << kInativos << " AND ATIVO = 0 " << 0;
        // Unchecking Ativos while Inativos is unchecked brings up the information message and
        // keeps the grid and the statement as they were.
        QTest::newRow("neither: the message, the grid as it was")
            << QStringList{"chkAtivos"} << kAtivos << QList<int>{} << " AND ATIVO = 1 " << 1;
        QTest::newRow("neither after Inativos")
            << QStringList{"chkInativos", "chkAtivos", "chkInativos"} << kInativos << kInativos << " AND ATIVO = 0 "
            << 1;
    }
    void situationBoxesAndRedRows()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, red);
        QFETCH(QString, situationLine);
        QFETCH(int, messages);
        // Records the message boxes the dialog raises instead of showing them.
        ScriptedDialogs dialogs;
        Report dialog;
        QList<int> listed, drawnRed;
        QStringList statement;
        bool panelShown = false;
        open(dialog, {kMarkedWithFlag}, [&] {
            panelShown = dialog.pnlAtivo->isVisible();
            for (const QString& box : clicks)
                QTest::mouseClick(dialog.findChild<QCheckBox*>(box), Qt::LeftButton);
            listed = codesInGrid(dialog);
            drawnRed = redRows(dialog);
            statement = dialog.Query->sql();
        });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(QLatin1Char('\n'))));
        QVERIFY(panelShown);
        QCOMPARE(listed, rows);
        QCOMPARE(drawnRed, red);
        // The query's statement is a list of seven lines. The first four wrap the caller's
        // statement as T, line four holds the search on NOME with the empty search text, and the
        // last line holds the situation condition, which is empty when both boxes are checked.
        QCOMPARE(statement.size(), 7);
        QCOMPARE(statement.mid(0, 4),
                 (QStringList{"SELECT T.*  FROM (", kMarkedWithFlag, ") T ", "/* Clausula WHERE */"}));
        QCOMPARE(statement.at(4), QStringLiteral("WHERE Upper(\"NOME\") LIKE '%%' "));
        QCOMPARE(statement.at(5), QStringLiteral("/* Clausula ORDER BY */"));
        QCOMPARE(statement.at(6), situationLine);
        QCOMPARE(dialogs.messages.size(), messages);
        if (messages) {
            QCOMPARE(dialogs.messages.first().type, platform::ui::MessageType::Information);
            QCOMPARE(dialogs.messages.first().text,
                     QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        }
    }

    // The first use ends with only Inativos checked. The next show starts again with Ativos
    // checked, Inativos unchecked and only the active rows.
    void situationBoxesResetAtEveryShow()
    {
        Report dialog;
        open(dialog, {kMarkedWithFlag}, [&] {
            QTest::mouseClick(dialog.chkInativos, Qt::LeftButton);
            QTest::mouseClick(dialog.chkAtivos, Qt::LeftButton);
        });
        bool ativos = false, inativos = true;
        QList<int> rows;
        open(dialog, {kMarkedWithFlag}, [&] {
            ativos = dialog.chkAtivos->isChecked();
            inativos = dialog.chkInativos->isChecked();
            rows = codesInGrid(dialog);
        });
        QVERIFY(ativos);
        QVERIFY(!inativos);
        QCOMPARE(rows, kAtivos);
    }

    void activeFlagFromTheStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("activeFlag"); // as the caller gives it
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<QString>("usedFlag");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("reported"); // errors
        QTest::newRow("no ATIVO: no panel, every row")
            << kUnmarked << "" << false << "" << kTodos << 0;
        // With no flag name given, a column named ATIVO in the statement, in any letter case, is
        // used as the flag.
        QTest::newRow("the ATIVO column") << kMarkedWithFlag << "" << true << "ATIVO" << kAtivos << 0;
        QTest::newRow("written in lower case")
            << "SELECT 0 AS SEL, codigo, nome, ativo FROM lk_cliente" << "" << true << "ATIVO" << kAtivos << 0;
        // INATIVO holds ATIVO: the filter is on, and the statement lacks the
        // column, so the searches that name it fail and are reported (the
        // one with both boxes checked names no column).
        QTest::newRow("ATIVO inside another word")
            << "SELECT 0 AS SEL, CODIGO, NOME FROM lk_cliente WHERE NOME <> 'INATIVO'" << "" << true << "ATIVO"
            << QList<int>{} << 2;
        // A name the caller gives is used as it stands. With MARCADO as SITUACAO, the rows listed
        // as active are 20 and 30.
        QTest::newRow("a flag column of another name")
            << "SELECT 0 AS SEL, CODIGO, NOME, MARCADO AS SITUACAO FROM lk_cliente" << "SITUACAO" << true << "SITUACAO"
            << kMarcados << 0;
    }
    void activeFlagFromTheStatement()
    {
        QFETCH(QString, sql);
        QFETCH(QString, activeFlag);
        QFETCH(bool, panelShown);
        QFETCH(QString, usedFlag);
        QFETCH(QList<int>, rows);
        QFETCH(int, reported);
        Report dialog;
        bool shown = !panelShown;
        QString flag;
        QList<int> listed, red;
        open(dialog, {sql, true, 1, activeFlag}, [&] {
            shown = dialog.pnlAtivo->isVisible();
            flag = dialog.parametrosPesquisa.nomeCampoAtivo;
            // Two clicks check and then uncheck Inativos, returning to the active rows only, which
            // is why no row is expected in red.
            QTest::mouseClick(dialog.chkInativos, Qt::LeftButton); // with the panel hidden it cannot be clicked
            QTest::mouseClick(dialog.chkInativos, Qt::LeftButton);
            listed = codesInGrid(dialog);
            red = redRows(dialog);
        });
        QCOMPARE(errors().size(), reported);
        for (const QString& error : std::as_const(errors()))
            QVERIFY2(error.contains(QStringLiteral("ATIVO")), qPrintable(error));
        QCOMPARE(shown, panelShown);
        QCOMPARE(flag, usedFlag);
        QCOMPARE(listed, rows);
        QCOMPARE(red, QList<int>{}); // the active rows only, or no panel at all
    }

    void selectedRowsAreWhiteOnDarkBlue_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("code");
        QTest::addColumn<QColor>("font");
        QTest::addColumn<QColor>("background");
        // The dark blue stands for a selected cell whatever the row's situation. Unselected rows
        // keep the white base, with red text only for inactive rows.
        const QColor darkBlue(10, 36, 106), base(Qt::white);
        QTest::newRow("selected active row") << true << 10 << QColor(Qt::white) << darkBlue;
        QTest::newRow("selected inactive row") << true << 20 << QColor(Qt::white) << darkBlue;
        QTest::newRow("active row") << false << 10 << QColor(Qt::black) << base;
        QTest::newRow("inactive row") << false << 20 << QColor(Qt::red) << base;
    }
    void selectedRowsAreWhiteOnDarkBlue()
    {
        QFETCH(bool, selected);
        QFETCH(int, code);
        QFETCH(QColor, font);
        QFETCH(QColor, background);
        Report dialog;
        QColor drawnFont, drawnBackground;
        QImage filled;
        open(dialog, {kMarkedWithFlag}, [&] {
            selectAllSituations(dialog);
            // A green 8-by-8 image shows whether the handler fills the cell: its centre pixel must
            // come out as the expected background.
            filled = QImage(8, 8, QImage::Format_RGB32);
            filled.fill(Qt::green);
            QPainter painter(&filled);
            lookup::GridCellCanvas canvas(&painter, Qt::black, QBrush(Qt::white));
            // Column 2 with a real rect and painter, unlike redRows, so the handler paints.
            dialog.cxGrid1DBTableView1CustomDrawCell(
                dialog.cxGrid1, canvas, lookup::GridCellViewInfo{rowOf(dialog, code), 2, selected, QRect(0, 0, 8, 8)});
            drawnFont = canvas.fontColor;
            drawnBackground = canvas.brush.color();
        });
        QCOMPARE(drawnFont, font);
        QCOMPARE(drawnBackground, background);
        QCOMPARE(filled.pixelColor(4, 4), background); // the handler fills the cell
    }

    // The grid as it reaches the screen: the current row on dark blue, the
    // inactive rows' text in red, the others' in black.
    void rowColoursOnScreen()
    {
        Report dialog;
        QImage shot;
        QRect current, active, inactive;
        open(dialog, {kMarkedWithFlag}, [&] {
            selectAllSituations(dialog);
            // Row 0, code 10, becomes current and so is drawn on dark blue.
            dialog.cxGrid1->setCurrentIndex(dialog.cxGrid1->model()->index(0, 2));
            auto cell = [&](int code) {
                return dialog.cxGrid1->visualRect(dialog.cxGrid1->model()->index(rowOf(dialog, code), 2));
            };
            current = cell(10);
            active = cell(30);
            inactive = cell(20);
            // A grab of the viewport, so the colours are checked on the pixels that actually reach
            // the screen.
            shot = dialog.cxGrid1->viewport()->grab().toImage();
        });
        auto count = [&](const QRect& rect, const std::function<bool(QColor)>& wanted) {
            int found = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    found += wanted(shot.pixelColor(x, y)) ? 1 : 0;
            return found;
        };
        // Text is antialiased, so red is checked with thresholds rather than exactly. More than
        // half of the current cell must be exactly dark blue.
        auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
        auto darkBlue = [](QColor c) { return c == QColor(10, 36, 106); };
        QVERIFY(!shot.isNull());
        QVERIFY(count(current, darkBlue) > current.width() * current.height() / 2);
        QVERIFY(count(inactive, reddish) > 0);
        QCOMPARE(count(active, reddish), 0);
        QCOMPARE(count(active, darkBlue), 0);
    }

    // --- the grid's columns --------------------------------------------

    void columnsFollowTheStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QStringList>("titles"); // of the visible columns, in order
        QTest::addColumn<QStringList>("fields");  // the field list
        QTest::addColumn<QString>("defaultField");
        QTest::addColumn<bool>("stretched");
        QTest::newRow("multi, flag last: the flag hidden")
            << kMarkedWithFlag << true << QStringList{"", "CODIGO", "NOME"} << QStringList{"CODIGO", "NOME"} << "NOME"
            << true;
        QTest::newRow("multi, flag not last: the last data column hidden")
            << "SELECT MARCADO AS SEL, CODIGO, ATIVO, NOME FROM lk_cliente" << true
            << QStringList{"", "CODIGO", "ATIVO"} << QStringList{"CODIGO", "NOME"} << "NOME" << true;
        QTest::newRow("single, flag last") << kSingleWithFlag << false << QStringList{"CODIGO", "NOME"}
                                           << QStringList{"CODIGO", "NOME"} << "NOME" << true;
        QTest::newRow("single, flag not last")
            << "SELECT CODIGO, ATIVO, NOME FROM lk_cliente" << false << QStringList{"CODIGO", "ATIVO"}
            << QStringList{"CODIGO", "NOME"} << "NOME" << true;
        QTest::newRow("multi without a flag") << kMarked << true << QStringList{"", "CODIGO", "NOME"}
                                              << QStringList{"CODIGO", "NOME"} << "NOME" << true;
        // In these rows the columns are stretched when at most three columns show, the check box
        // included, and left interactive at four or more.
        QTest::newRow("SEL counts for the widths")
            << "SELECT MARCADO AS SEL, CODIGO, NOME, LIMITE FROM lk_cliente" << true
            << QStringList{"", "CODIGO", "NOME", "LIMITE"} << QStringList{"CODIGO", "NOME", "LIMITE"} << "NOME"
            << false;
        QTest::newRow("single with four columns")
            << "SELECT CODIGO, NOME, LIMITE, CADASTRO FROM lk_cliente" << false
            << QStringList{"CODIGO", "NOME", "LIMITE", "CADASTRO"}
            << QStringList{"CODIGO", "NOME", "LIMITE", "CADASTRO"}
            << "NOME" << false;
        QTest::newRow("multi, nine data columns and the flag")
            << "SELECT MARCADO AS SEL, CODIGO AS C1, NOME AS C2, LIMITE AS C3, CADASTRO AS C4, CODIGO AS C5, "
               "CODIGO AS C6, CODIGO AS C7, CODIGO AS C8, CODIGO AS C9, ATIVO FROM lk_cliente"
            << true << QStringList{"", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"}
            << QStringList{"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"} << "C2" << false;
        // Ten columns in single mode: the grid shows only nine, yet all ten are offered in the
        // field list.
        QTest::newRow("single, ten columns")
            << "SELECT CODIGO AS C1, NOME AS C2, LIMITE AS C3, CADASTRO AS C4, CODIGO AS C5, CODIGO AS C6, "
               "CODIGO AS C7, CODIGO AS C8, CODIGO AS C9, CODIGO AS C10 FROM lk_cliente"
            << false << QStringList{"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"}
            << QStringList{"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"} << "C2" << false;
    }
    void columnsFollowTheStatement()
    {
        QFETCH(QString, sql);
        QFETCH(bool, multi);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, fields);
        QFETCH(QString, defaultField);
        QFETCH(bool, stretched);
        Report dialog;
        QStringList shownTitles, fieldList, shownAfterSearch;
        QString selected;
        QHeaderView::ResizeMode mode = QHeaderView::Custom;
        bool selWidthKept = false;
        // Counts only the grid's fixed column total, so columns beyond it never appear.
        auto visibleTitles = [&] {
            QStringList shown;
            for (int column = 0; column < Report::gridColumnCount; ++column) {
                if (!dialog.cxGrid1->isColumnHidden(column))
                    shown << dialog.cxGrid1->model()->headerData(column, Qt::Horizontal).toString();
            }
            return shown;
        };
        open(dialog, {sql, multi}, [&] {
            shownTitles = visibleTitles();
            fieldList = listed(dialog.ComboBox1);
            selected = dialog.ComboBox1->currentText();
            mode = dialog.cxGrid1->horizontalHeader()->sectionResizeMode(1);
            // In multi mode the check column keeps width 41; in single mode it stays hidden.
            selWidthKept = multi ? dialog.cxGrid1->columnWidth(Report::grdColunSelecionado) == 41
                                 : dialog.cxGrid1->isColumnHidden(Report::grdColunSelecionado);
            selectAllSituations(dialog);
            // A search rebuilds the grid, and the visible columns must stay the same.
            shownAfterSearch = visibleTitles();
        });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(QLatin1Char('\n'))));
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownAfterSearch, titles);
        QCOMPARE(fieldList, fields);
        QCOMPARE(selected, defaultField);
        QCOMPARE(mode, stretched ? QHeaderView::Stretch : QHeaderView::Interactive);
        QVERIFY(selWidthKept);
    }

    // With ATIVO third, the grid shows it and the hidden last column is NOME, yet the red rows
    // still follow ATIVO.
    void activeFlagColumnFollowsTheFlag()
    {
        // The flag not last: it shows in the grid and the hidden column
        // still holds it, so the colours follow it.
        Report dialog;
        QList<int> red;
        QStringList shownFlags;
        open(dialog, {QStringLiteral("SELECT MARCADO AS SEL, CODIGO, ATIVO, NOME FROM lk_cliente")}, [&] {
            selectAllSituations(dialog);
            red = redRows(dialog);
            for (int row = 0; row < dialog.cxGrid1->model()->rowCount(); ++row)
                shownFlags << dialog.cxGrid1DBTableView1->displayText(row, 2);
        });
        QCOMPARE(red, kInativos);
        // Column 2 shows each row's ATIVO value, in table order.
        QCOMPARE(shownFlags, (QStringList{"1", "0", "1", "0", "1", "1", "0"}));
    }

    // --- the search ----------------------------------------------------

    // The value goes into the pattern as typed, its quotes doubled and its
    // wildcards working as wildcards.
    void searchTakesTheValueAsTyped_data()
    {
        // A 1-based position in ComboBox2, so index position - 1 is set. The case mode is chosen
        // by the radio button's object name.
        QTest::addColumn<int>("operatorPosition");
        QTest::addColumn<QString>("caseMode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("rows"); // one row confirms at once
        QTest::newRow("single quote") << 3 << "RadioMaiuscula" << "d'á" << QList<int>{30};
        // "%" matches the "x" in row 50 as well as the literal "%" in row 40.
        QTest::newRow("percent sign") << 3 << "RadioIdentico" << "50%" << QList<int>{40, 50};
        QTest::newRow("underscore") << 3 << "RadioIdentico" << "o_N" << QList<int>{60, 70};
        // "_" alone matches any character, so all seven rows are listed.
        QTest::newRow("underscore alone") << 3 << "RadioIdentico" << "_" << kTodos;
        QTest::newRow("Iniciado, lower case") << 1 << "RadioMinuscula" << "CARLA" << QList<int>{40, 50};
        // The quotes are doubled, so the text is matched literally and matches no row.
        QTest::newRow("quotes that try to end the literal")
            << 3 << "RadioIdentico" << "x' OR '1'='1" << QList<int>{};
        // Leading and trailing spaces are trimmed before matching, so only row 70 is found.
        QTest::newRow("= trims") << 4 << "RadioMaiuscula" << "  dadoxnovo " << QList<int>{70};
    }
    void searchTakesTheValueAsTyped()
    {
        QFETCH(int, operatorPosition);
        QFETCH(QString, caseMode);
        QFETCH(QString, text);
        QFETCH(QList<int>, rows);
        Report dialog;
        bool stillOpen = false;
        QList<int> listed;
        QWidget* focus = nullptr;
        const auto result = open(dialog, {kUnmarked}, [&] {
            QTest::mouseClick(dialog.findChild<QRadioButton*>(caseMode), Qt::LeftButton);
            dialog.ComboBox2->setCurrentIndex(operatorPosition - 1);
            dialog.Word_Search->setText(text);
            dialog.Word_Search->setFocus(); // where the user typed it
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            stillOpen = dialog.isVisible();
            if (stillOpen) {
                listed = codesInGrid(dialog);
                focus = dialog.focusWidget();
            }
        });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(QLatin1Char('\n'))));
        // A search that leaves a single row confirms at once and returns it, unmarked, without any
        // further key.
        if (rows.size() == 1) {
            QVERIFY(!stillOpen);
            QVERIFY(result);
            QCOMPARE(*result, texts(rows)); // unmarked, and still chosen
            return;
        }
        QVERIFY(stillOpen);
        QCOMPARE(listed, rows);
        // The focus goes to the grid when the search leaves no rows, and otherwise stays in the
        // search box.
        QCOMPARE(focus, rows.isEmpty() ? static_cast<QWidget*>(dialog.cxGrid1) : dialog.Word_Search);
    }

    void keysOfTheWindow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<QStringList>("result");
        const QStringList nothing{"<nothing>"};
        // F3 searches from any control. Return searches only in the search box; anywhere else it
        // confirms.
        QTest::newRow("F3 in the grid searches") << "cxGrid1" << int(Qt::Key_F3) << true << nothing;
        QTest::newRow("F3 on a situation box searches") << "chkAtivos" << int(Qt::Key_F3) << true << nothing;
        QTest::newRow("Enter in the search box searches") << "Word_Search" << int(Qt::Key_Return) << true << nothing;
        // Return before any search confirms the statement's marks.
        QTest::newRow("Enter in the grid confirms") << "cxGrid1" << int(Qt::Key_Return) << false << texts(kMarcados);
        QTest::newRow("Enter on a situation box confirms") << "chkInativos" << int(Qt::Key_Return) << false
                                                           << texts(kMarcados);
        QTest::newRow("Esc cancels") << "Word_Search" << int(Qt::Key_Escape) << false << nothing;
    }
    void keysOfTheWindow()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(bool, stillOpen);
        QFETCH(QStringList, result);
        Report dialog;
        // Named open_ so it does not hide the member function open.
        bool open_ = false;
        QList<int> rows;
        const auto returned = open(dialog, {kMarked}, [&] {
            dialog.ComboBox2->setCurrentIndex(0); // Iniciado
            dialog.Word_Search->setText(QStringLiteral("carla"));
            QTest::keyClick(dialog.findChild<QWidget*>(control), Qt::Key(key));
            open_ = dialog.isVisible();
            if (open_)
                rows = codesInGrid(dialog);
        });
        QVERIFY(errors().isEmpty());
        QCOMPARE(open_, stillOpen);
        if (stillOpen)
            QCOMPARE(rows, (QList<int>{40, 50}));
        QCOMPARE(returned ? *returned : QStringList{"<nothing>"}, result);
    }

    // --- the parameter record ------------------------------------------

    void parametersGoBackToTheirDefaults_data()
    {
        // The same checks apply to each way the window can close.
        QTest::addColumn<int>("how"); // 0 OK, 1 Cancela, 2 the window closed
        QTest::newRow("confirmed") << 0;
        QTest::newRow("Cancela") << 1;
        QTest::newRow("window closed") << 2;
    }
    void parametersGoBackToTheirDefaults()
    {
        QFETCH(int, how);
        Report dialog;
        QVERIFY(atDefaults(dialog.parametrosPesquisa)); // from creation
        // While the window is open, DefaultField 1 selects CODIGO and DefaultOperator 4 selects
        // "=". Style changes too, and it must be back to its default afterwards.
        dialog.parametrosPesquisa.DefaultField = 1;
        dialog.parametrosPesquisa.DefaultOperator = 4;
        dialog.parametrosPesquisa.Style = pgSingle;
        bool keptWhileOpen = false;
        QString selectedField, selectedOperator;
        const auto result = open(dialog, {kMarked}, [&] {
            keptWhileOpen = dialog.parametrosPesquisa.Sql == kMarked && dialog.parametrosPesquisa.DefaultField == 1;
            selectedField = dialog.ComboBox1->currentText();
            selectedOperator = dialog.ComboBox2->currentText();
            if (how == 0)
                QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
            else if (how == 1)
                QTest::mouseClick(dialog.B_Cancela, Qt::LeftButton);
            else
                dialog.close();
        });
        QVERIFY(keptWhileOpen);
        QCOMPARE(selectedField, QStringLiteral("CODIGO"));
        QCOMPARE(selectedOperator, QStringLiteral("="));
        // Only OK returns a list; Cancela and closing the window return nothing.
        QCOMPARE(bool(result), how == 0);
        QVERIFY(atDefaults(dialog.parametrosPesquisa));
    }

    // --- failures: nothing, silently -----------------------------------

    void failuresReturnNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QVariant>("defaultField");
        // Each case makes Open return nothing before it shows anything.
        QTest::newRow("unknown table") << "SELECT X FROM lk_inexistente" << true << QVariant(2);
        QTest::newRow("not a query") << "DELETE FROM lk_cliente" << false << QVariant(2);
        QTest::newRow("empty statement") << "" << true << QVariant(2);
        // Eleven columns in single mode or twelve in multi mode are past what the grid holds, and
        // Open fails.
        QTest::newRow("single, eleven columns")
            << "SELECT CODIGO, NOME, ATIVO, MARCADO, LIMITE, CADASTRO, CODIGO, NOME, ATIVO, MARCADO, LIMITE "
               "FROM lk_cliente"
            << false << QVariant(2);
        QTest::newRow("multi, twelve columns")
            << "SELECT MARCADO AS SEL, CODIGO, NOME, ATIVO, MARCADO, LIMITE, CADASTRO, CODIGO, NOME, ATIVO, MARCADO, "
               "LIMITE FROM lk_cliente"
            << true << QVariant(2);
        // A DefaultField that is not a number fails as well.
        QTest::newRow("DefaultField not an integer") << kMarked << true << QVariant(QStringLiteral("NOME"));
    }
    void failuresReturnNothing()
    {
        QFETCH(QString, sql);
        QFETCH(bool, multi);
        QFETCH(QVariant, defaultField);
        ScriptedDialogs dialogs;
        Report dialog;
        // No finished() signal and no modal loop show that the window never came up.
        QSignalSpy closings(&dialog, &QDialog::finished);
        dialog.parametrosPesquisa.DefaultField = defaultField;
        const auto failed = open(dialog, {sql, multi});
        QVERIFY(!failed);
        QVERIFY(!m_loopRan); // never shown: neither a modal loop nor a closing
        QCOMPARE(closings.count(), 0);
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(errors().isEmpty());
        QVERIFY(atDefaults(dialog.parametrosPesquisa));
        QVERIFY(!dialog.Query->active());
        // The table still holds all seven rows after the DELETE case, so that statement did not
        // run.
        QCOMPARE(m_host->scalar(QStringLiteral("SELECT count(*) FROM lk_cliente")).toInt(), int(std::size(kClientes)));

        // The dialog serves the next call as usual.
        const auto next = open(dialog, {kMarked}, [&] { act(dialog, Action::Enter, 0); });
        QVERIFY(next);
        QCOMPARE(*next, texts(kMarcados));
    }

    void theNextOpenAfterCancelRunsOnTheDefaults()
    {
        ScriptedDialogs dialogs;
        Report dialog;
        // After Esc the parameters are back at their defaults.
        const auto cancelled = open(dialog, {kMarked}, [&] { QTest::keyClick(dialog.cxGrid1, Qt::Key_Escape); });
        QVERIFY(!cancelled);
        QSignalSpy closings(&dialog, &QDialog::finished);
        // With no parameters set, the statement is empty, and Open fails without showing anything,
        // raising a message or reporting an error.
        QVERIFY(!dialog.Open()); // no parameters: an empty statement
        QCOMPARE(closings.count(), 0);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(errors().isEmpty());
    }

    void aFailingSearchIsReported()
    {
        Report dialog;
        int errorsAfterSearch = -1, rowsAfterSearch = -1;
        const auto result = open(dialog, {kMarked}, [&] {
            // With no column chosen the search fails. The failure goes to the application's
            // handler once, and the grid is left empty.
            dialog.ComboBox1->setCurrentIndex(-1); // no column to search in
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            errorsAfterSearch = int(errors().size());
            rowsAfterSearch = dialog.DataSource1->rowCount();
            // Choosing a column and searching again fills the grid. Return then gives the
            // statement's marks.
            dialog.ComboBox1->setCurrentIndex(1);
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            QTest::keyClick(dialog.cxGrid1, Qt::Key_Return);
        });
        QCOMPARE(errorsAfterSearch, 1);
        QCOMPARE(rowsAfterSearch, 0);
        QVERIFY(result);
        QCOMPARE(*result, texts(kMarcados));
    }

    // --- start-up --------------------------------------------------------

    void startUpCreatesItFourth()
    {
        // The application object is dropped before StartUp, since the library makes its own.
        m_app.reset(); // the library makes its own
        library::StartUp();
        // StartUp leaves F_PesquisaGlobal5Report created, hidden and at its defaults.
        QVERIFY(F_PesquisaGlobal5Report);
        QCOMPARE(F_PesquisaGlobal5Report->objectName(), QStringLiteral("F_PesquisaGlobal5Report"));
        QVERIFY(!F_PesquisaGlobal5Report->isVisible());
        QVERIFY(atDefaults(F_PesquisaGlobal5Report->parametrosPesquisa));
        QStringList released;
        for (QObject* shared :
             std::initializer_list<QObject*>{F_PesquisaGlobal5, F_PesquisaGlobal5Report, DataModule_Library}) {
            // Each name is read when connecting, so the recording lambda does not touch the object
            // while it is being destroyed.
            connect(shared, &QObject::destroyed, this,
                    [&released, name = shared->objectName()] { released << name; });
        }
        library::LibExit();
        // LibExit releases the three shared objects in this order and then clears the report's
        // global pointer.
        QCOMPARE(released, (QStringList{QStringLiteral("F_PesquisaGlobal5"), QStringLiteral("F_PesquisaGlobal5Report"),
                                        QStringLiteral("DataModule_Library")}));
        QVERIFY(!F_PesquisaGlobal5Report);
    }
};

// QTEST_MAIN creates the application object and runs each private slot, with init and cleanup
// around every test.
QTEST_MAIN(TestLookupMulti)
#include "tst_lookup_multi.moc"
