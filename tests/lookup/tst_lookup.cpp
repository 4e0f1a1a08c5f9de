// The lookup dialogs on a small table of their own, driven inside their
// modal loops with real key presses and mouse clicks: the search per
// operator and case mode, values that go into the pattern as typed, the
// single-match pick, the title-click sort, ROWID columns, the keys, what a
// dialog keeps between lookups, errors, and the start-up order.

#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "host/library.h"
#include "lookup/pesquisa_global.h"
#include "lookup/pesquisa_global2.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/query_model.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "platform/ui/application.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <sqlite3.h>

namespace {

// CODIGO, NOME, ORDEM (ORDEM runs against CODIGO, so ordering by it
// reverses the table's own order).
struct Item {
    // A row of the test table: its CODIGO and its NOME, where a null NOME stands for a row whose
    // name is NULL in the database.
    int codigo;
    const char* nome;
};
// Each name is there for a case in the searches: names that differ only in case or accents (90,
// 100, 110), a quote (30), % and _ against a literal letter in the same place (40/50, 60/70), a
// backslash against a letter (130/140), comment text (80), the rewrite's marker text (150, 160),
// and one NULL name (120), which no LIKE on NOME matches. ORDEM is filled as 200 - CODIGO, so 10
// gets 190 and 160 gets 40.
const Item kItems[] = {
    {10, "Ana Souza"},
    {20, "ANTONIO LIMA"},
    {30, "Bruno d'Ávila"},
    {40, "Carla 50% Off"},
    {50, "Carla 50x Off"},
    {60, "Dado_Novo"},
    {70, "DadoXNovo"},
    {80, "Eva -- fim */"},
    {90, "joão pessoa"},
    {100, "JOÃO PESSOA"},
    {110, "João Pessoa"},
    {120, nullptr},
    {130, "Pasta C:\\dados_1"},
    {140, "Pasta C:Xdados_1"},
    {150, "Nota /* Clausula ORDER BY */ a"},
    {160, "Nota /* Clausula ORDER BY */ b"},
};

// The statement most tests open, with its columns in the order kCodigo, kNome and kOrdem count
// them.
const QString kSelectItems = QStringLiteral("SELECT CODIGO, NOME, ORDEM FROM lk_item");
// Header sections count from 0, so clickTitle is given these minus one.
constexpr int kCodigo = 1, kNome = 2, kOrdem = 3; // 1-based, as callers count

// The three case modes, handed through test data as ints and turned into radio buttons by
// caseModeButton.
enum Mode { Maiusculas, Minusculas, Identico };

// Codes in the table's own order. With withNullName false, 120 is left out, which is what a LIKE
// on NOME returns; allCodes().mid(1) drops only 10, and it keeps 120 because "<>" compares CODIGO,
// which is never null.
QList<int> allCodes(bool withNullName = true)
{
    QList<int> codes;
    for (const Item& item : kItems) {
        if (item.nome || withNullName)
            codes << item.codigo;
    }
    return codes;
}

// Takes the list by value and returns the copy reversed: the order a sort on ORDEM ascending
// gives, since ORDEM falls as CODIGO rises.
QList<int> reversed(QList<int> codes)
{
    std::reverse(codes.begin(), codes.end());
    return codes;
}

// The table on a database of its own, on the alias every query names.
class LookupDatabase {
public:
    // Opens a file in a temporary folder under the connection name "lookup", creates and fills
    // lk_item, and only then hands the open connection to the library under its alias. Any failure
    // is fatal, since no test can run without the table.
    LookupDatabase()
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lookup"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("lookup.db")));
        if (!db.open())
            qFatal("cannot open the test database");
        // The library's own preparation of the SQLite connection, run before the first statement
        // so that the CREATE and every later query run on a connection prepared as the library
        // prepares its own.
        platform::db::sqlite::prepareConnection(handle());
        platform::db::sqlite::exec(handle(),
                                   QStringLiteral("CREATE TABLE lk_item (codigo NUMBER, nome VARCHAR2(60), ordem NUMBER)"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO lk_item VALUES (?, ?, ?)"));
        for (const Item& item : kItems) {
            insert.addBindValue(item.codigo);
            // A missing name is bound as a null QString variant, so the row gets a NULL in NOME
            // rather than an empty string; the row stays out of every LIKE on NOME.
            insert.addBindValue(item.nome ? QVariant(QString::fromUtf8(item.nome)) : QVariant(QMetaType(QMetaType::QString)));
            // ORDEM = 200 - CODIGO: 10 → 190 and 160 → 40, so an ascending ORDEM gives the table's
            // rows from last to first.
            insert.addBindValue(200 - item.codigo);
            if (!insert.exec())
                qFatal("cannot fill the test table");
        }
        // The dialogs' queries reach the table through this alias; the Database holds a pointer to
        // db, which is why the destructor detaches it before closing.
        connection.setAliasName(QStringLiteral("Data_Base"));
        connection.setHandle(&db);
    }
    // Detaches the alias, closes, and drops this object's copy of the QSqlDatabase before
    // removeDatabase; Qt warns that the connection is still in use when a copy of it is alive.
    ~LookupDatabase()
    {
        connection.setHandle(nullptr);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("lookup"));
    }

    // The sqlite3 connection under db, for the authorizer and the library's SQLite helpers.
    sqlite3* handle() const { return platform::db::sqlite::nativeHandle(db); }

    // Public, so tests can run their own queries on the same connection (the count after an
    // invalid statement).
    QSqlDatabase db;
    platform::db::Database connection;

private:
    // Holds the database file; it is removed after the destructor's body has closed the
    // connection.
    QTemporaryDir m_dir;
};

// While it lives, the database refuses every statement that reads.
class RejectingDatabase {
public:
    // Installs refuse as the connection's authorizer for this object's lifetime and removes it
    // again in the destructor; copying is deleted so only one object ever clears it.
    explicit RejectingDatabase(sqlite3* db) : m_db(db) { sqlite3_set_authorizer(m_db, &refuse, nullptr); }
    ~RejectingDatabase() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }
    RejectingDatabase(const RejectingDatabase&) = delete;
    RejectingDatabase& operator=(const RejectingDatabase&) = delete;

private:
    // The SQLite authorizer callback: only SQLITE_SELECT is denied, so any statement that reads
    // fails when prepared with SQLite's "not authorized" error, while the other actions stay
    // allowed.
    static int refuse(void*, int action, const char*, const char*, const char*, const char*)
    {
        return action == SQLITE_SELECT ? SQLITE_DENY : SQLITE_OK;
    }
    sqlite3* m_db;
};

// Counts the Show events of the object it filters, letting the event through each time; a count of
// 0 proves a window was never shown.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// Runs `act` once the dialog's modal loop runs, then closes what is still
// open, so a failing check never leaves a test waiting.
void inModalLoop(QDialog& dialog, const std::function<void()>& act)
{
    // The timer has the dialog as context and fires only once the event loop runs, which is the
    // dialog's own modal loop once Open has shown it. act is copied into the lambda because the
    // caller's std::function may be gone by then; a QVERIFY that fails returns from act alone, and
    // the reject below still ends the loop.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        act();
        if (dialog.isVisible())
            dialog.reject();
    });
}

// Until the grid has asked for the rows it shows (it reads them lazily,
// once it is laid out), as a user's first key press would find it.
void waitForTheGrid(const lookup::LookupDialog& dialog)
{
    // QTRY_VERIFY processes events while it retries, so the grid gets its layout and fetches; more
    // than two rows means more than the open read itself.
    QTRY_VERIFY(dialog.DataSource1->rowCount() > 2);
}

// Every row the grid can show, read as the grid reads them.
QList<int> codesInGrid(const lookup::LookupDialog& dialog, int column = 0)
{
    // Fetches until the model has nothing more, so the result holds the whole result set and not
    // only the rows the grid happened to show.
    lookup::QueryModel* model = dialog.DataSource1;
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QList<int> codes;
    for (int row = 0; row < model->rowCount(); ++row)
        codes << model->value(row, column).toInt();
    return codes;
}

// Ctrl+End in the grid until the last row has been read, as a user reaches
// the end of a long result.
void scrollToTheEnd(const lookup::LookupDialog& dialog)
{
    // At most 100 presses with a short wait after each, so a grid that stops fetching ends the
    // loop and the QVERIFY below reports it.
    for (int press = 0; press < 100 && dialog.DataSource1->canFetchMore(QModelIndex()); ++press) {
        QTest::keyClick(dialog.DBGrid1, Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(5);
    }
    QVERIFY(!dialog.DataSource1->canFetchMore(QModelIndex()));
}

// Any mode other than the two named ones falls back to the upper-case button.
QRadioButton* caseModeButton(lookup::WordSearchDialog& dialog, int mode)
{
    switch (mode) {
    case Minusculas:
        return dialog.RadioMinuscula;
    case Identico:
        return dialog.RadioIdentico;
    default:
        return dialog.RadioMaiuscula;
    }
}

// The case mode is clicked with the mouse so the radio button's own handlers run; the operator
// list counts from 0 while positions count from 1, so position 3 (Contendo) is index 2.
void prepareSearch(lookup::WordSearchDialog& dialog, int mode, int operatorPosition, const QString& text)
{
    QTest::mouseClick(caseModeButton(dialog, mode), Qt::LeftButton);
    dialog.ComboBox2->setCurrentIndex(operatorPosition - 1);
    dialog.Word_Search->setText(text);
    // The focus matters to checkSearch, which compares where it ends up after the search.
    dialog.Word_Search->setFocus(); // where the user typed it
}

void clickTitle(QTableView* grid, int column)
{
    // The middle of the section, in the header viewport's coordinates; sectionViewportPosition
    // takes the header's scroll into account.
    QHeaderView* header = grid->horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
}

// The dialog's statement comes back as a list of lines; this counts the lines that begin a clause,
// so a rewrite that stacked two WHERE lines would count 2.
int linesStartingWith(const QStringList& lines, const QString& start)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
}

// What a search left behind while the window stayed open.
struct SearchOutcome {
    // The delta of the model's row counter across the key press.
    qint64 rowsRead = 0; // by the search itself, before the grid asks for more
    bool open = false;
    QList<int> codes;
    // -2 is not a row and not Qt's -1 for no current index, so a value never set cannot pass as
    // either.
    int currentRow = -2;
    QWidget* focus = nullptr;
};

} // namespace

class TestLookup : public QObject {
    Q_OBJECT

private:
    // One database for the whole test case; each test gets a fresh Application so error handling
    // and cursors start clean.
    std::unique_ptr<LookupDatabase> m_db;
    std::unique_ptr<platform::ui::Application> m_app;
    // Filled by the Application's exception handler; tests that expect no error check it is empty.
    QStringList m_errors; // what reached the application's error handling

    // Open on the items with the search panel; `act` runs inside.
    QVariant openItems(TF_PesquisaGlobal5& dialog, int defaultField, int defaultOperator,
                       const std::function<void()>& act, const QString& sql = kSelectItems,
                       int resultField = kCodigo, pgStyle style = pgWordSearch, const QString& orderField = {})
    {
        // Open blocks in the modal loop, so act is scheduled before the call and runs inside it;
        // Open's result is what the checks see.
        inModalLoop(dialog, act);
        // Open's argument order differs from this helper's: statement, result field, default
        // field, default operator, style, order field.
        return dialog.Open(sql, resultField, defaultField, defaultOperator, style, orderField);
    }

    // Types the search, presses Enter in the search box, and checks the
    // outcome: one row closes the window with it, more rows stay listed
    // with the first current and the focus in the search box, none leave
    // the grid empty with the focus in the grid.
    void checkSearch(int field, int operatorPosition, int mode, const QString& text, const QList<int>& expected)
    {
        // A new dialog per search, so nothing carried over from an earlier lookup affects the
        // outcome.
        TF_PesquisaGlobal5 dialog;
        SearchOutcome outcome;
        const QVariant result = openItems(dialog, field, operatorPosition, [&] {
            prepareSearch(dialog, mode, operatorPosition, text);
            // The rows read are counted around the Enter press alone, leaving out what the grid
            // fetches later as it lays out.
            const qint64 readBefore = dialog.DataSource1->rowsRead();
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            outcome.rowsRead = dialog.DataSource1->rowsRead() - readBefore;
            outcome.open = dialog.isVisible();
            if (outcome.open) {
                outcome.codes = codesInGrid(dialog);
                outcome.currentRow = dialog.DBGrid1->currentIndex().row();
                outcome.focus = dialog.focusWidget();
            }
        });
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        // Two rows are enough to tell one match from several, so a search never reads more than
        // that itself, however large its result is.
        QVERIFY(outcome.rowsRead <= 2); // the single-match pick, whatever the result's size
        if (expected.size() == 1) {
            QVERIFY(!outcome.open);
            // The dialog gives numbers back as doubles, so a search for "70" with "=" closes with
            // 70.0.
            QCOMPARE(result, QVariant(double(expected.first())));
            return;
        }
        QVERIFY(outcome.open);
        // While the window is open nothing has been chosen, so Open has not returned yet and its
        // eventual result after the reject is null.
        QVERIFY(result.isNull());
        QCOMPARE(outcome.codes, expected);
        if (expected.isEmpty()) {
            // With no rows left the focus goes to the grid; with several it stays in the search
            // box on row 0.
            QCOMPARE(outcome.focus, dialog.DBGrid1);
        } else {
            QCOMPARE(outcome.currentRow, 0);
            QCOMPARE(outcome.focus, dialog.Word_Search);
        }
    }

private slots:
    // The database outlives every test, so the rows inserted once serve all of them.
    void initTestCase() { m_db = std::make_unique<LookupDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }

    void init()
    {
        m_errors.clear();
        // A new Application for each test, with its exception handler writing each message into
        // m_errors instead of showing it.
        m_app = std::make_unique<platform::ui::Application>();
        m_app->setOnException([this](QObject*, const std::exception& e) { m_errors << QString::fromUtf8(e.what()); });
    }
    void cleanup()
    {
        // Destroying the Application after each test; an override cursor still set would mean a
        // search or sort left its wait cursor behind.
        m_app.reset();
        QVERIFY(!QApplication::overrideCursor()); // the hourglass always goes
    }

    // Positions: 1 Iniciado, 2 Finalizado, 3 Contendo, 4 =, 5 <, 6 <=, 7 >, 8 >=, 9 <>. Upper and
    // lower modes fold case on both sides and across accents ("joão" finds 90, 100, 110); Identico
    // keeps it ("ana" misses "Ana Souza"). The comparisons on CODIGO order as numbers: "> 140"
    // gives 150 and 160 but not 20.
    void searchPerOperatorAndCaseMode_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("operatorPosition");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("Iniciado") << kNome << 1 << int(Maiusculas) << "an" << QList<int>{10, 20};
        QTest::newRow("Finalizado") << kNome << 2 << int(Maiusculas) << "OFF" << QList<int>{40, 50};
        QTest::newRow("Contendo, upper case over accents")
            << kNome << 3 << int(Maiusculas) << "joão" << QList<int>{90, 100, 110};
        QTest::newRow("Contendo, lower case over accents")
            << kNome << 3 << int(Minusculas) << "JOÃO P" << QList<int>{90, 100, 110};
        QTest::newRow("Contendo, identical") << kNome << 3 << int(Identico) << "joão" << QList<int>{90};
        QTest::newRow("identical keeps the case") << kNome << 1 << int(Identico) << "ana" << QList<int>{};
        QTest::newRow("= trims the value") << kNome << 4 << int(Maiusculas) << "  ana souza " << QList<int>{10};
        // Upper mode applies to a numeric column too and still finds the single row 70, so the
        // dialog closes with it.
        QTest::newRow("= on a number through Upper") << kCodigo << 4 << int(Maiusculas) << "70" << QList<int>{70};
        QTest::newRow("<") << kCodigo << 5 << int(Identico) << "30" << QList<int>{10, 20};
        QTest::newRow("<=") << kCodigo << 6 << int(Identico) << "20" << QList<int>{10, 20};
        QTest::newRow(">") << kCodigo << 7 << int(Identico) << "140" << QList<int>{150, 160};
        QTest::newRow(">=") << kCodigo << 8 << int(Identico) << "150" << QList<int>{150, 160};
        // Every code but 10, 120 included: the NULL is in NOME, not in the compared CODIGO.
        QTest::newRow("<>") << kCodigo << 9 << int(Identico) << "10" << allCodes().mid(1);
        QTest::newRow("no match") << kNome << 3 << int(Maiusculas) << "zzz" << QList<int>{};
    }
    // Each data row runs one full lookup through checkSearch.
    void searchPerOperatorAndCaseMode()
    {
        QFETCH(int, field);
        QFETCH(int, operatorPosition);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        checkSearch(field, operatorPosition, mode, text, expected);
    }

    // The value goes into the pattern as typed: its quotes doubled, its
    // wildcards left to work as wildcards, anything else literal.
    void searchValueGoesIntoThePatternAsTyped_data()
    {
        QTest::addColumn<int>("operatorPosition");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("single quote") << 3 << int(Maiusculas) << "d'á" << QList<int>{30};
        // "%50%%" as a pattern: the typed % is still a wildcard, so "50x Off" is found beside "50%
        // Off".
        QTest::newRow("percent sign") << 3 << int(Identico) << "50%" << QList<int>{40, 50};
        QTest::newRow("percent sign alone") << 3 << int(Identico) << "%" << allCodes(false);
        QTest::newRow("percent sign, Iniciado") << 1 << int(Identico) << "Carla 50%" << QList<int>{40, 50};
        QTest::newRow("percent sign joining two words") << 1 << int(Maiusculas) << "%pessoa" << QList<int>{90, 100, 110};
        // The typed _ stands for any one character: "Dado_Novo" and "DadoXNovo" both match.
        QTest::newRow("underscore") << 3 << int(Identico) << "o_N" << QList<int>{60, 70};
        QTest::newRow("underscore alone") << 3 << int(Identico) << "_" << allCodes(false);
        QTest::newRow("underscore, Finalizado") << 2 << int(Identico) << "_1" << QList<int>{130, 140};
        // The backslash is literal, not an escape: "C:\dados_1" matches, "C:Xdados_1" does not,
        // although _ still matches any character after "dados".
        QTest::newRow("backslash beside a wildcard") << 3 << int(Identico) << "\\dados_" << QList<int>{130};
        QTest::newRow("backslash alone") << 3 << int(Identico) << ":\\" << QList<int>{130};
        QTest::newRow("line comment and comment end") << 3 << int(Identico) << "-- fim */" << QList<int>{80};
        // The quotes are doubled, so the whole text is one literal that no name contains, and the
        // condition never widens to every row.
        QTest::newRow("quotes that try to end the literal")
            << 3 << int(Identico) << "x' OR '1'='1" << QList<int>{};
        QTest::newRow("= with quotes") << 4 << int(Identico) << "' OR NOME IS NOT NULL --" << QList<int>{};
        // The marker text in a value is searched like any text and finds both notes.
        QTest::newRow("the marker text") << 3 << int(Identico) << "/* Clausula ORDER BY */" << QList<int>{150, 160};
    }
    void searchValueGoesIntoThePatternAsTyped()
    {
        QFETCH(int, operatorPosition);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        checkSearch(kNome, operatorPosition, mode, text, expected);
    }

    // Sort, search and sort again on the same dialog, with each grid read after each step. Sort on
    // ORDEM gives the reversed table; "carla" then gives 50, 40 in ORDEM order (50 has ORDEM 150,
    // 40 has 160); a second click on CODIGO keeps ascending; the last search keeps the ORDEM order
    // (110, 100, 90).
    void searchAndSortKeepEachOther()
    {
        TF_PesquisaGlobal5 dialog;
        QList<QList<int>> seen;
        QStringList statement;
        openItems(dialog, kNome, 1, [&] {
            auto search = [&](const QString& text) {
                prepareSearch(dialog, Maiusculas, 3, text);
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
                seen << codesInGrid(dialog);
            };
            auto sort = [&](int column) {
                clickTitle(dialog.DBGrid1, column - 1);
                seen << codesInGrid(dialog);
            };
            sort(kOrdem);
            search(QStringLiteral("carla"));
            sort(kCodigo);
            sort(kCodigo);
            sort(kOrdem);
            search(QStringLiteral("pessoa"));
            statement = dialog.Query->sql();
        });
        QVERIFY(m_errors.isEmpty());
        // Six lists, one per step above, in the order the steps ran.
        const QList<QList<int>> expected{reversed(allCodes()), {50, 40}, {40, 50}, {40, 50}, {50, 40}, {110, 100, 90}};
        QCOMPARE(seen, expected);
        // The caller's statement stays whole inside a subquery, with one WHERE line and one ORDER
        // BY line however many searches and sorts came before.
        QCOMPARE(linesStartingWith(statement, QStringLiteral("WHERE ")), 1);
        QCOMPARE(linesStartingWith(statement, QStringLiteral("ORDER BY ")), 1);
        QCOMPARE(statement.last(), QStringLiteral("ORDER BY \"ORDEM\""));
        QCOMPARE(statement.first(), QStringLiteral("SELECT * FROM ("));
        QCOMPARE(statement.at(1), kSelectItems);
    }

    // The caller's statement has the WHERE marker inside a string literal and the ORDER BY marker
    // in a comment; neither may be taken for the place to add a clause.
    void markersInTheCallersStatementMisleadNothing()
    {
        const QString sql = QStringLiteral("SELECT CODIGO, NOME, ORDEM FROM lk_item "
                                           "WHERE NOME <> '/* Clausula WHERE */' /* Clausula ORDER BY */ AND 1 = 1");
        TF_PesquisaGlobal5 dialog;
        QList<QList<int>> seen;
        QStringList statement;
        openItems(
            dialog, kNome, 1,
            [&] {
                prepareSearch(dialog, Maiusculas, 1, QStringLiteral("carla"));
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
                seen << codesInGrid(dialog);
                clickTitle(dialog.DBGrid1, kOrdem - 1);
                seen << codesInGrid(dialog);
                statement = dialog.Query->sql();
            },
            sql);
        QVERIFY(m_errors.isEmpty());
        // "carla" finds 40 and 50, and the ORDEM sort reverses them, as on the plain statement.
        QCOMPARE(seen, (QList<QList<int>>{{40, 50}, {50, 40}}));
        // The caller's text comes back unchanged as the subquery's line.
        QCOMPARE(statement.at(1), sql);
    }

    // A first search on the marker text itself, then a second search: the marker appears once as a
    // line of the statement, and only one WHERE line is left.
    void markerTextInAValueStaysText()
    {
        TF_PesquisaGlobal5 dialog;
        QList<int> codes;
        QStringList statement;
        openItems(dialog, kNome, 3, [&] {
            prepareSearch(dialog, Identico, 3, QStringLiteral("/* Clausula WHERE */"));
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            prepareSearch(dialog, Maiusculas, 1, QStringLiteral("carla"));
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            codes = codesInGrid(dialog);
            statement = dialog.Query->sql();
        });
        QCOMPARE(codes, (QList<int>{40, 50}));
        QCOMPARE(statement.count(QStringLiteral("/* Clausula WHERE */")), 1);
        QCOMPARE(statement.count(QStringLiteral("/* Clausula ORDER BY */")), 1);
        QCOMPARE(linesStartingWith(statement, QStringLiteral("WHERE ")), 1);
    }

    // A 100,000-row statement opened on field 1 with >= (position 8) in the single style, to count
    // what the grid reads.
    void theGridReadsOnlyTheRowsItShows()
    {
        const QString numbers = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                               "WHERE x < 100000) SELECT x AS N FROM n");
        TF_PesquisaGlobal5 dialog;
        qint64 readAtFirstSight = 0, readAfterScrolling = 0;
        openItems(
            dialog, 1, 8,
            [&] {
                waitForTheGrid(dialog);
                readAtFirstSight = dialog.DataSource1->rowsRead();
                // Ctrl+End goes to the last row read so far, which makes the model fetch the next
                // batch.
                QTest::keyClick(dialog.DBGrid1, Qt::Key_End, Qt::ControlModifier); // the last row read so far
                QTRY_VERIFY(dialog.DataSource1->rowsRead() > readAtFirstSight);
                readAfterScrolling = dialog.DataSource1->rowsRead();
            },
            numbers, 1, pgSingle);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(readAtFirstSight > 0);
        // At first sight: the two rows the open reads plus at most one batch.
        QVERIFY(readAtFirstSight <= 2 + lookup::QueryModel::batchSize); // the open's two rows, a batch
        QVERIFY(readAfterScrolling > readAtFirstSight);
        // Well under the 100,000 rows: Ctrl+End fetched batches, not the whole result.
        QVERIFY(readAfterScrolling < 1000);
    }

    // Every column is wide enough for the values of the rows read so far,
    // as they arrive and after a search, up to a readable maximum; a column
    // the user sized stays so while rows arrive; the field list is as wide
    // as its entries.
    void columnsFitTheirValuesAsRowsArrive()
    {
        // Texts that grow with the row: later batches need wider columns.
        const QString sql = QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) "
            "SELECT x \"Código\", substr('%1', 1, x / 16 + 1) \"Nome Fantasia\", "
            "'R' || x \"Razão Social\" FROM n").arg(QString(40, QLatin1Char('W')));
        TF_PesquisaGlobal5 dialog;
        QStringList cut;
        int widthAtFirstSight = 0, userWidth = -1;
        bool fieldListFits = false;
        // A cut cell is one whose text plus a 6-pixel margin is wider than its column while the
        // column is still under the 250-pixel maximum; the skipped column is the one the user
        // sized.
        const auto checkFit = [&](const QString& when, int skippedColumn = -1) {
            const QAbstractItemModel* model = dialog.DBGrid1->model();
            const QFontMetrics metrics(dialog.DBGrid1->font());
            for (int column = 0; column < model->columnCount(); ++column) {
                const int width = dialog.DBGrid1->columnWidth(column);
                for (int row = 0; row < model->rowCount() && column != skippedColumn; ++row) {
                    const QString text = model->index(row, column).data().toString();
                    if (metrics.horizontalAdvance(text) + 6 > width && width < 250) // 250: the readable maximum
                        cut << when + QLatin1Char(':') + text;
                }
            }
        };
        openItems(
            dialog, 2, 3,
            [&] {
                waitForTheGrid(dialog); // more rows than the open read
                checkFit(QStringLiteral("first sight"));
                widthAtFirstSight = dialog.DBGrid1->columnWidth(1);
                scrollToTheEnd(dialog);
                checkFit(QStringLiteral("scrolled"));
                // Field 2 is "Razão Social"; Iniciado with "R2" keeps R2, R20..R29 and R200..R299,
                // 111 rows.
                dialog.ComboBox1->setCurrentIndex(2); // "Razão Social"
                prepareSearch(dialog, Maiusculas, 1, QStringLiteral("R2")); // rows 2, 20..29, 200..299
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
                waitForTheGrid(dialog);
                checkFit(QStringLiteral("searched"));
                // The field list is at least as wide as its size hint, and the hint is wider than
                // its "Nome Fantasia" entry.
                fieldListFits = dialog.ComboBox1->width() >= dialog.ComboBox1->sizeHint().width()
                    && dialog.ComboBox1->sizeHint().width()
                        > QFontMetrics(dialog.ComboBox1->font()).horizontalAdvance(QStringLiteral("Nome Fantasia"));

                prepareSearch(dialog, Maiusculas, 3, QStringLiteral("R")); // every row again
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
                waitForTheGrid(dialog);
                // The user narrows column 1 to 30 pixels; later batches must leave that width
                // alone.
                dialog.DBGrid1->horizontalHeader()->resizeSection(1, 30); // the user narrows it
                scrollToTheEnd(dialog);
                checkFit(QStringLiteral("user sized"), 1);
                userWidth = dialog.DBGrid1->columnWidth(1);
            },
            sql);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY(widthAtFirstSight > 0);
        QVERIFY(fieldListFits);
        QCOMPARE(userWidth, 30);
        QVERIFY(m_errors.isEmpty());
    }

    // to_number fails on row 150 only when that row is fetched, which happens in the model while
    // the grid scrolls, not in a search or sort handler.
    void aRowThatCannotBeReadEndsTheGridThere()
    {
        // Row 150 fails in the database (ORA-01722) only when the grid
        // scrolls down to it, out of the handlers' reach.
        const QString numbers = QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000) "
            "SELECT to_number(CASE WHEN x = 150 THEN 'abc' ELSE to_char(x) END) AS N FROM n");
        TF_PesquisaGlobal5 dialog;
        int rows = 0;
        bool more = true, open = false;
        openItems(
            dialog, 1, 8,
            [&] {
                waitForTheGrid(dialog);
                // Up to ten Ctrl+End presses, stopping once an error has reached the application.
                for (int tries = 0; tries < 10 && m_errors.isEmpty(); ++tries) {
                    QTest::keyClick(dialog.DBGrid1, Qt::Key_End, Qt::ControlModifier);
                    QCoreApplication::processEvents();
                }
                rows = dialog.DataSource1->rowCount();
                more = dialog.DataSource1->canFetchMore(QModelIndex());
                open = dialog.isVisible();
            },
            numbers, 1, pgSingle);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().contains(QStringLiteral("ORA-01722")));
        // Rows 1 to 149 stay readable and the model reports nothing more to fetch, with the dialog
        // still open.
        QCOMPARE(rows, 149); // the rows before it stay
        QVERIFY(!more);
        QVERIFY(open);
    }

    // The aliases hold doubled quotes; the field list shows them unquoted and searches and sorts
    // still name the columns right.
    void quotedColumnNames()
    {
        const QString sql =
            QStringLiteral("SELECT CODIGO, NOME AS \"Apelido \"\"X\"\"\", ORDEM AS \"Ordem \"\"Y\"\"\" FROM lk_item");
        TF_PesquisaGlobal5 dialog;
        QList<QList<int>> seen;
        QString listed;
        openItems(
            dialog, kNome, 1,
            [&] {
                listed = dialog.ComboBox1->currentText();
                prepareSearch(dialog, Maiusculas, 1, QStringLiteral("carla"));
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
                seen << codesInGrid(dialog);
                clickTitle(dialog.DBGrid1, kOrdem - 1);
                seen << codesInGrid(dialog);
            },
            sql);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        QCOMPARE(listed, QStringLiteral("Apelido \"X\""));
        QCOMPARE(seen, (QList<QList<int>>{{40, 50}, {50, 40}}));
    }

    // defaultField counts the ROWID column too. With ROWID first, field 3 is NOME; on CODIGO,
    // ROWID, NOME, field 1 is CODIGO. A default on the ROWID, past the end or at 0 leaves no field
    // selected.
    void rowidColumnsStayOutOfSight_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("defaultField");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("rowidColumn");
        QTest::newRow("first") << "SELECT ROWID, CODIGO, NOME FROM lk_item" << 3 << "NOME" << 0;
        QTest::newRow("between") << "SELECT CODIGO, ROWID, NOME FROM lk_item" << 3 << "NOME" << 1;
        QTest::newRow("last") << "SELECT CODIGO, NOME, ROWID FROM lk_item" << 2 << "NOME" << 2;
        QTest::newRow("before the default") << "SELECT CODIGO, ROWID, NOME FROM lk_item" << 1 << "CODIGO" << 1;
        QTest::newRow("named in lower case") << "SELECT CODIGO, NOME, ROWID AS \"rowid\" FROM lk_item" << 2 << "NOME"
                                             << 2;
        QTest::newRow("default on the ROWID") << "SELECT ROWID, CODIGO, NOME FROM lk_item" << 1 << "" << 0;
        QTest::newRow("default outside the list") << "SELECT ROWID, CODIGO, NOME FROM lk_item" << 9 << "" << 0;
        QTest::newRow("default before the list") << "SELECT ROWID, CODIGO, NOME FROM lk_item" << 0 << "" << 0;
    }
    void rowidColumnsStayOutOfSight()
    {
        QFETCH(QString, sql);
        QFETCH(int, defaultField);
        QFETCH(QString, selected);
        QFETCH(int, rowidColumn);
        TF_PesquisaGlobal5 dialog;
        QStringList listed;
        QString current;
        QList<bool> hiddenAtOpen, hiddenAfterSort;
        auto hiddenColumns = [&] {
            QList<bool> hidden;
            for (int c = 0; c < dialog.DataSource1->columnCount(); ++c)
                hidden << dialog.DBGrid1->isColumnHidden(c);
            return hidden;
        };
        openItems(
            dialog, defaultField, 3,
            [&] {
                for (int i = 0; i < dialog.ComboBox1->count(); ++i)
                    listed << dialog.ComboBox1->itemText(i);
                current = dialog.ComboBox1->currentText();
                hiddenAtOpen = hiddenColumns();
                // The title clicked is never the ROWID one, and the sort must not show the hidden
                // column again.
                clickTitle(dialog.DBGrid1, rowidColumn == 0 ? 1 : 0);
                hiddenAfterSort = hiddenColumns();
            },
            sql);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(listed.size(), 2);
        QVERIFY(!listed.contains(QStringLiteral("ROWID"), Qt::CaseInsensitive));
        QCOMPARE(current, selected);
        QList<bool> expectedHidden{false, false, false};
        expectedHidden[rowidColumn] = true;
        QCOMPARE(hiddenAtOpen, expectedHidden);
        QCOMPARE(hiddenAfterSort, expectedHidden);
    }

    // Result field 1 is the ROWID. Identico "LIMA" with Contendo leaves only ANTONIO LIMA, the
    // second row inserted, so the single-match pick closes with its ROWID, 2.
    void theRowidCountsForTheResult()
    {
        TF_PesquisaGlobal5 dialog;
        const QVariant result = openItems(
            dialog, 3, 3,
            [&] {
                prepareSearch(dialog, Identico, 3, QStringLiteral("LIMA"));
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            },
            QStringLiteral("SELECT ROWID, CODIGO, NOME FROM lk_item"), 1);
        QCOMPARE(result.toLongLong(), 2); // ANTONIO LIMA went in second
    }

    // The search is typed but not run: F3 anywhere runs it (40, 50 listed), Enter runs it only in
    // the search box, Enter elsewhere confirms the first row of the unsearched grid (10.0), and
    // Esc closes with nothing.
    void keysOfTheWindow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QVariant>("result");
        const QList<int> carla{40, 50};
        QTest::newRow("Enter in the search box searches") << "Word_Search" << int(Qt::Key_Return) << true << carla
                                                          << QVariant();
        QTest::newRow("F3 in the grid searches") << "DBGrid1" << int(Qt::Key_F3) << true << carla << QVariant();
        QTest::newRow("F3 in the field list searches") << "ComboBox1" << int(Qt::Key_F3) << true << carla
                                                       << QVariant();
        QTest::newRow("F3 in the search box searches") << "Word_Search" << int(Qt::Key_F3) << true << carla
                                                       << QVariant();
        QTest::newRow("Enter in the grid confirms") << "DBGrid1" << int(Qt::Key_Return) << false << QList<int>{}
                                                    << QVariant(10.0);
        QTest::newRow("keypad Enter in the grid confirms") << "DBGrid1" << int(Qt::Key_Enter) << false
                                                           << QList<int>{} << QVariant(10.0);
        QTest::newRow("Enter in the operator list confirms") << "ComboBox2" << int(Qt::Key_Return) << false
                                                             << QList<int>{} << QVariant(10.0);
        QTest::newRow("Enter on a case mode confirms") << "RadioIdentico" << int(Qt::Key_Return) << false
                                                       << QList<int>{} << QVariant(10.0);
        QTest::newRow("Esc in the search box cancels") << "Word_Search" << int(Qt::Key_Escape) << false
                                                       << QList<int>{} << QVariant();
        QTest::newRow("Esc in the grid cancels") << "DBGrid1" << int(Qt::Key_Escape) << false << QList<int>{}
                                                 << QVariant();
    }
    // After the key, the grid is read only if the window is still open.
    void keysOfTheWindow()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(bool, stillOpen);
        QFETCH(QList<int>, rows);
        QFETCH(QVariant, result);
        TF_PesquisaGlobal5 dialog;
        bool open = false;
        QList<int> codes;
        const QVariant returned = openItems(dialog, kNome, 1, [&] {
            prepareSearch(dialog, Maiusculas, 1, QStringLiteral("carla"));
            QWidget* target = dialog.findChild<QWidget*>(control);
            QVERIFY(target);
            QTest::keyClick(target, Qt::Key(key));
            open = dialog.isVisible();
            if (open)
                codes = codesInGrid(dialog);
        });
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(open, stillOpen);
        QCOMPARE(codes, rows);
        QCOMPARE(returned, result);
    }

    void closingWithoutConfirmingGivesNull_data()
    {
        // 0 clicks Cancela, 1 presses Esc, 2 closes the window.
        QTest::addColumn<int>("how"); // 0 Cancela, 1 Esc, 2 the window closed
        QTest::newRow("Cancela") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("window closed") << 2;
    }
    // A row is made current with Down first, so the null result comes from how the window was left
    // and not from an empty selection.
    void closingWithoutConfirmingGivesNull()
    {
        QFETCH(int, how);
        TF_PesquisaGlobal5 dialog;
        int current = -1;
        const QVariant result = openItems(dialog, kNome, 1, [&] {
            waitForTheGrid(dialog);
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
            current = dialog.DBGrid1->currentIndex().row();
            if (how == 0)
                QTest::mouseClick(dialog.B_Cancela, Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape);
            else
                dialog.close();
        });
        QCOMPARE(current, 1); // a row was current all the same
        QVERIFY(result.isNull());
        // Null and also invalid: a default QVariant, not a null value of some type.
        QVERIFY(!result.isValid());
    }

    // The result field is NOME here, so the double click on row 2 returns the name of 30.
    void confirmingChoosesTheCurrentRow()
    {
        TF_PesquisaGlobal5 dialog;
        // Double click on the third row.
        QVariant result = openItems(
            dialog, kNome, 1,
            [&] {
                waitForTheGrid(dialog);
                const QRect cell = dialog.DBGrid1->visualRect(dialog.DataSource1->index(2, 1));
                QTest::mouseDClick(dialog.DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            },
            kSelectItems, kNome);
        QCOMPARE(result, QVariant(QStringLiteral("Bruno d'Ávila")));

        // The OK button after a search that left several rows and a move
        // down: the row the user moved to.
        result = openItems(dialog, kNome, 3, [&] {
            prepareSearch(dialog, Maiusculas, 3, QStringLiteral("pessoa"));
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            waitForTheGrid(dialog);
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
            QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
        });
        QCOMPARE(result, QVariant(100.0));
    }

    // "zzz" leaves the grid empty; Enter there still closes the window, with a null result.
    void confirmingAnEmptyGridGivesNull()
    {
        TF_PesquisaGlobal5 dialog;
        bool closedByEnter = false;
        const QVariant result = openItems(dialog, kNome, 3, [&] {
            prepareSearch(dialog, Maiusculas, 3, QStringLiteral("zzz"));
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
            closedByEnter = !dialog.isVisible();
        });
        QVERIFY(closedByEnter);
        QVERIFY(result.isNull());
    }

    // Clearing the text disables the search button, yet F3 still searches: Contendo with an empty
    // value matches every non-null name.
    void emptySearchTextStillSearches()
    {
        TF_PesquisaGlobal5 dialog;
        bool buttonEnabled = true;
        QList<int> codes;
        openItems(dialog, kNome, 3, [&] {
            dialog.Word_Search->clear();
            buttonEnabled = dialog.B_Localiza->isEnabled();
            QTest::keyClick(dialog.DBGrid1, Qt::Key_F3);
            codes = codesInGrid(dialog);
        });
        QVERIFY(!buttonEnabled);
        QCOMPARE(codes, allCodes(false)); // every row whose name is not null
    }

    // The single style: no search panel, no search button, the search menu item disabled and the
    // focus in the grid. The order field is given with spaces and comes back trimmed and quoted in
    // the ORDER BY.
    void singleStyleShowsTheGridAlone()
    {
        TF_PesquisaGlobal5 dialog;
        bool panelShown = true, buttonShown = true, searchItemEnabled = true;
        QWidget* focus = nullptr;
        QStringList before, after;
        QList<int> codes;
        const QVariant result = openItems(
            dialog, kNome, 3,
            [&] {
                panelShown = dialog.Panel1->isVisible();
                buttonShown = dialog.B_Localiza->isVisible();
                searchItemEnabled = dialog.Pesquisar1->isEnabled();
                focus = dialog.focusWidget();
                codes = codesInGrid(dialog);
                before = dialog.Query->sql();
                QTest::keyClick(dialog.DBGrid1, Qt::Key_F3);
                after = dialog.Query->sql();
                waitForTheGrid(dialog);
                QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
                // Down then Enter picks the second row in ORDEM order, 150, so the NOME returned
                // is its note.
                QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
            },
            kSelectItems, kNome, pgSingle, QStringLiteral("  ORDEM "));
        QVERIFY(!panelShown);
        QVERIFY(!buttonShown);
        QVERIFY(!searchItemEnabled);
        QCOMPARE(focus, dialog.DBGrid1);
        QCOMPARE(codes, reversed(allCodes()));
        QCOMPARE(before.last(), QStringLiteral("ORDER BY \"ORDEM\""));
        QCOMPARE(after, before); // F3 did nothing
        QCOMPARE(result, QVariant(QStringLiteral("Nota /* Clausula ORDER BY */ a")));
        // The query is closed once Open returns.
        QVERIFY(!dialog.Query->active());
    }

    // The first lookup only types and moves the window; the second reads what it finds at show.
    void stateCarriesOverToTheNextLookup()
    {
        TF_PesquisaGlobal5 dialog;
        openItems(dialog, kNome, 3, [&] {
            prepareSearch(dialog, Minusculas, 3, QStringLiteral("lima"));
            dialog.move(300, 200);
        });
        QString text, selected, listedOperator;
        bool lowerCase = false, buttonEnabled = false, tagSet = false;
        QWidget* focus = nullptr;
        QPoint place;
        const QVariant result = openItems(dialog, kNome, 2, [&] {
            text = dialog.Word_Search->text();
            selected = dialog.Word_Search->selectedText();
            lowerCase = dialog.RadioMinuscula->isChecked();
            buttonEnabled = dialog.B_Localiza->isEnabled();
            // Tag is 1 on the second lookup.
            tagSet = dialog.Tag == 1;
            listedOperator = dialog.ComboBox2->currentText();
            focus = dialog.focusWidget();
            place = dialog.pos();
            // Contendo; F3 then runs Lower(NOME) LIKE '%lima%', whose one row closes the dialog
            // with 20.0.
            dialog.ComboBox2->setCurrentIndex(2); // Contendo
            QTest::keyClick(dialog.Word_Search, Qt::Key_F3);
        });
        QCOMPARE(text, QStringLiteral("lima"));
        // The carried-over text shows selected, so the user's first key press replaces it.
        QCOMPARE(selected, QStringLiteral("lima")); // typing replaces it
        QVERIFY(lowerCase);
        QVERIFY(buttonEnabled);
        QVERIFY(tagSet);
        QCOMPARE(listedOperator, QStringLiteral("Finalizado")); // Open sets the operator anew
        QCOMPARE(focus, dialog.Word_Search);
        QCOMPARE(place, QPoint(300, 200));
        QCOMPARE(result, QVariant(20.0)); // Lower(NOME) LIKE '%lima%'
    }

    // A search and a sort each refused by the authorizer, each followed by a search that works,
    // with the state recorded after every step.
    void rejectedSearchOrSortLeavesTheDialogUsable()
    {
        TF_PesquisaGlobal5 dialog;
        struct Step {
            int errors;
            int rows;
            int columns;
            bool queryOpen;
        };
        QList<Step> steps;
        QList<int> finalCodes;
        bool open = false;
        auto record = [&] {
            steps << Step{int(m_errors.size()), dialog.DataSource1->rowCount(), dialog.DataSource1->columnCount(),
                          dialog.Query->active()};
        };
        openItems(dialog, kNome, 1, [&] {
            prepareSearch(dialog, Maiusculas, 1, QStringLiteral("carla"));
            {
                // Refusal lasts only for this one key press; the authorizer goes when the block
                // ends.
                RejectingDatabase refusing(m_db->handle());
                QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            }
            record();
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            record();
            {
                RejectingDatabase refusing(m_db->handle());
                clickTitle(dialog.DBGrid1, kOrdem - 1);
            }
            record();
            // This search runs the ORDEM sort refused above, now part of the statement.
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return); // the sort is in the statement now
            record();
            finalCodes = codesInGrid(dialog);
            open = dialog.isVisible();
        });
        QCOMPARE(steps.size(), 4);
        // Refused: reported, the grid empty, the query closed.
        QCOMPARE(steps[0].errors, 1);
        QCOMPARE(steps[0].rows, 0);
        QCOMPARE(steps[0].columns, 0);
        QVERIFY(!steps[0].queryOpen);
        QCOMPARE(steps[1].errors, 1);
        QCOMPARE(steps[1].rows, 2);
        QCOMPARE(steps[2].errors, 2);
        QCOMPARE(steps[2].rows, 0);
        QVERIFY(!steps[2].queryOpen);
        QCOMPARE(steps[3].errors, 2);
        QVERIFY(open);
        // The working search finds carla's two rows in ORDEM order, 50 before 40.
        QCOMPARE(finalCodes, (QList<int>{50, 40}));
        // SQLite's own message for the authorizer's refusal reached the handler.
        QVERIFY(m_errors.first().contains(QStringLiteral("not authorized")));
    }

    // Each statement is invalid in a different way; the last one tries to close the subquery the
    // dialog wraps around it and add a DELETE.
    void invalidStatementRaisesBeforeTheWindowShows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("unknown table") << "SELECT X FROM lk_inexistente";
        QTest::newRow("unterminated literal") << "SELECT 'x FROM lk_item";
        QTest::newRow("not a query") << "DELETE FROM lk_item";
        QTest::newRow("two statements") << "SELECT 1 FROM lk_item); DELETE FROM lk_item; SELECT (1";
    }
    void invalidStatementRaisesBeforeTheWindowShows()
    {
        QFETCH(QString, sql);
        TF_PesquisaGlobal5 dialog;
        ShowCounter counter;
        dialog.installEventFilter(&counter);
        // Called directly with no scripted act, since the exception must come out of Open before
        // any modal loop starts.
        QVERIFY_THROWS_EXCEPTION(platform::db::DbError, dialog.Open(sql, 1, 2, 3, pgWordSearch, QString()));
        QCOMPARE(counter.shows, 0);
        QVERIFY(!dialog.Query->active());
        QCOMPARE(dialog.DataSource1->rowCount(), 0);
        QSqlQuery count(m_db->db);
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM lk_item")) && count.next());
        // Every row is still in the table, so neither DELETE ran.
        QCOMPARE(count.value(0).toInt(), int(std::size(kItems)));
    }

    // Result field 4 is past the statement's three columns; confirming the first row with Enter
    // makes Open throw std::out_of_range, and the query is closed afterwards.
    void resultFieldOutsideTheStatementRaises()
    {
        TF_PesquisaGlobal5 dialog;
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, openItems(
                                                        dialog, kNome, 3,
                                                        [&] { QTest::keyClick(dialog.DBGrid1, Qt::Key_Return); },
                                                        kSelectItems, 4));
        QVERIFY(!dialog.Query->active());
    }

    // Predicado trims the value, doubles its quotes, keeps % _ and backslash as typed, and ends
    // with a space.
    void predicadoBuildsLiteralComparisons_data()
    {
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Contendo") << "Contendo" << " ab " << "LIKE '%ab%' ";
        QTest::newRow("Iniciado") << "Iniciado" << "ab" << "LIKE 'ab%' ";
        QTest::newRow("Finalizado") << "Finalizado" << "ab" << "LIKE '%ab' ";
        QTest::newRow("quote doubled") << "=" << "d'a" << "= 'd''a' ";
        QTest::newRow("wildcards as typed") << "Contendo" << "5%_\\" << "LIKE '%5%_\\%' ";
        QTest::newRow("comparison keeps wildcards") << ">=" << "5%" << ">= '5%' ";
    }
    void predicadoBuildsLiteralComparisons()
    {
        QFETCH(QString, operador);
        QFETCH(QString, valor);
        QFETCH(QString, expected);
        TF_PesquisaGlobal5 dialog;
        QCOMPARE(dialog.Predicado(operador, valor), expected);
    }

    // --- the previous generation --------------------------------------

    void secondGenerationListsAndSearchesWithoutPicking()
    {
        TF_PesquisaGlobal2 dialog;
        QString operatorText;
        QStringList listed;
        bool rowidHidden = true, buttonEnabled = false, openAfterClick = false;
        QList<int> afterClick, afterEnter;
        QWidget* focusAfterEnter = nullptr;
        QTimer::singleShot(0, &dialog, [&] {
            operatorText = dialog.ComboBox2->currentText();
            for (int i = 0; i < dialog.ComboBox1->count(); ++i)
                listed << dialog.ComboBox1->itemText(i);
            rowidHidden = dialog.DBGrid1->isColumnHidden(0);
            dialog.Word_Search->clear();
            buttonEnabled = dialog.B_Pesquisa->isEnabled();
            dialog.Word_Search->setText(QStringLiteral("lima"));
            QTest::mouseClick(dialog.B_Pesquisa, Qt::LeftButton);
            openAfterClick = dialog.isVisible();
            afterClick = codesInGrid(dialog, 1);
            dialog.Word_Search->setText(QStringLiteral("pessoa"));
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            // Enter in the search box searches and moves the focus to the grid.
            afterEnter = codesInGrid(dialog, 1);
            focusAfterEnter = dialog.focusWidget();
            // Enter in the grid confirms the current row, 90, whose CODIGO (field 2) is the
            // result.
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
            if (dialog.isVisible())
                dialog.reject();
        });
        // Open's fourth argument is 1, yet the operator list shows Contendo.
        const QVariant result =
            dialog.Open(QStringLiteral("SELECT ROWID, CODIGO, NOME FROM lk_item"), 2, 3, 1, pgWordSearch);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(operatorText, QStringLiteral("Contendo"));
        QCOMPARE(listed, (QStringList{QStringLiteral("ROWID"), QStringLiteral("CODIGO"), QStringLiteral("NOME")}));
        QVERIFY(!rowidHidden);
        QVERIFY(buttonEnabled);
        QVERIFY(openAfterClick); // one row, and nothing picked
        QCOMPARE(afterClick, QList<int>{20});
        QCOMPARE(afterEnter, (QList<int>{90, 100, 110}));
        QCOMPARE(focusAfterEnter, dialog.DBGrid1);
        QCOMPARE(result, QVariant(90.0));
    }

    // --- the first generation -----------------------------------------

    void firstGenerationFillsTheParameter_data()
    {
        QTest::addColumn<QString>("modeButton");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("Conteúdo") << "RadioConteudo" << "lima" << QList<int>{20};
        QTest::newRow("Iniciado por") << "RadioIniciado" << "carla" << QList<int>{40, 50};
        QTest::newRow("Finalizado por, trimmed") << "RadioFinalizado" << " pessoa " << QList<int>{90, 100, 110};
        QTest::newRow("a quote") << "RadioConteudo" << "d'á" << QList<int>{30};
    }
    void firstGenerationFillsTheParameter()
    {
        QFETCH(QString, modeButton);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        TF_PesquisaGlobal dialog;
        dialog.Query->setSqlText(QStringLiteral("SELECT CODIGO, NOME, ORDEM FROM lk_item WHERE Upper(NOME) LIKE :WordSearch"));
        dialog.ResultField = kNome;
        dialog.WordSearch = true;
        QList<int> atShow, afterSearch;
        QWidget *focusAtShow = nullptr, *focusAfterSearch = nullptr;
        QTimer::singleShot(0, &dialog, [&] {
            atShow = codesInGrid(dialog);
            focusAtShow = dialog.focusWidget();
            QTest::mouseClick(dialog.findChild<QRadioButton*>(modeButton), Qt::LeftButton);
            dialog.Word_Search->setText(text);
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
            afterSearch = codesInGrid(dialog);
            focusAfterSearch = dialog.focusWidget();
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
            if (dialog.isVisible())
                dialog.reject();
        });
        // At show the empty search lists every non-null name, with the focus in the search box.
        const QVariant result = dialog.Open();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(atShow, allCodes(false)); // the empty search at show
        QCOMPARE(focusAtShow, dialog.Word_Search);
        QCOMPARE(afterSearch, expected);
        QCOMPARE(focusAfterSearch, dialog.DBGrid1);
        // The search leaves the expected rows and Enter confirms the first of them; GetResults
        // gives every column of that row and null past the last.
        const int chosen = expected.first();
        QCOMPARE(result, dialog.GetResults(kNome));
        QCOMPARE(dialog.GetResults(kCodigo), QVariant(double(chosen)));
        QCOMPARE(dialog.GetResults(kOrdem), QVariant(double(200 - chosen)));
        QVERIFY(dialog.GetResults(4).isNull());
        QVERIFY(!dialog.Query->active());
    }

    // A confirmed lookup first, then a second with a :WordSearch parameter: Esc in the search box
    // leaves the window open, while F3 and Esc in the grid act.
    void firstGenerationKeysWorkInTheGridOnly()
    {
        TF_PesquisaGlobal dialog;
        dialog.Query->setSqlText(kSelectItems);
        dialog.ResultField = kCodigo;
        dialog.WordSearch = false;
        // A confirmed lookup first, so that GetResults has a row to keep.
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(dialog.DBGrid1, Qt::Key_Return); });
        QCOMPARE(dialog.Open(), QVariant(10.0));

        dialog.Query->setSqlText(kSelectItems + QStringLiteral(" WHERE Upper(NOME) LIKE :WordSearch"));
        dialog.WordSearch = true;
        bool openAfterEscInSearchBox = false;
        QList<int> afterF3;
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClick(dialog.Word_Search, Qt::Key_Escape);
            openAfterEscInSearchBox = dialog.isVisible();
            dialog.Word_Search->setText(QStringLiteral("lima"));
            QTest::keyClick(dialog.DBGrid1, Qt::Key_F3);
            afterF3 = codesInGrid(dialog);
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape);
            if (dialog.isVisible())
                dialog.reject();
        });
        QVERIFY(dialog.Open().isNull());
        QVERIFY(openAfterEscInSearchBox);
        QCOMPARE(afterF3, QList<int>{20});
        // The cancelled lookup leaves GetResults on the row confirmed in the first, Ana Souza.
        QCOMPARE(dialog.GetResults(kNome), QVariant(QStringLiteral("Ana Souza"))); // kept from the confirmed one
    }

    // Three clicks on ORDEM alternate ascending and descending (reversed, as is, reversed); a
    // click on another column starts ascending again.
    void ordenaPorColunaAlternatesTheDirection()
    {
        TF_PesquisaGlobal dialog;
        dialog.Query->setSqlText(kSelectItems + QStringLiteral(" WHERE Upper(NOME) LIKE :WordSearch"));
        dialog.WordSearch = true;
        QList<QList<int>> seen;
        QStringList statement;
        QTimer::singleShot(0, &dialog, [&] {
            for (int column : {kOrdem, kOrdem, kOrdem, kCodigo}) {
                clickTitle(dialog.DBGrid1, column - 1);
                seen << codesInGrid(dialog);
            }
            statement = dialog.Query->sql();
            dialog.reject();
        });
        dialog.Open();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        const QList<int> named = allCodes(false);
        // Named rows only, since the statement filters with :WordSearch.
        QCOMPARE(seen, (QList<QList<int>>{reversed(named), named, reversed(named), named}));
        QCOMPARE(statement.size(), 1);
        // The column as the database names it (SQLite: as the table declares it).
        QVERIFY(statement.first().endsWith(QStringLiteral(" order by \"CODIGO\" ASC /* ORDER ASC */"), Qt::CaseInsensitive));
        QCOMPARE(statement.first().count(QStringLiteral("order by")), 1);
        QVERIFY(statement.first().contains(QStringLiteral(" where Upper(NOME) LIKE :WordSearch order by")));
    }

    // The subquery's "order by" comes first, so the rewrite cuts there and the new statement
    // fails; the user gets "Erro no filtro!", the original statement comes back, and nothing
    // reaches the exception handler.
    void ordenaPorColunaPutsBackAFailingStatement()
    {
        ScriptedDialogs dialogs;
        TF_PesquisaGlobal dialog;
        // The first "order by" belongs to the subquery, so the rewrite cuts
        // the statement in the wrong place.
        const QString sql = QStringLiteral("SELECT * FROM (SELECT CODIGO, NOME, ORDEM FROM lk_item ORDER BY CODIGO)");
        dialog.Query->setSqlText(sql);
        QStringList statement;
        QList<int> codes;
        QTimer::singleShot(0, &dialog, [&] {
            clickTitle(dialog.DBGrid1, kOrdem - 1);
            statement = dialog.Query->sql();
            codes = codesInGrid(dialog);
            dialog.reject();
        });
        dialog.Open();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.first().type, platform::ui::MessageType::Error);
        QCOMPARE(dialogs.messages.first().text, QStringLiteral("Erro no filtro!"));
        QVERIFY(m_errors.isEmpty()); // and nothing more: the action ends silently
        QCOMPARE(statement, QStringList{sql});
        // The original statement has no WHERE, so the grid still lists every row, 120 included.
        QCOMPARE(codes, allCodes());
    }

    // --- start-up ---------------------------------------------------------

    void startUpCreatesTheLookupsBeforeTheDataModule()
    {
        // The library creates its own application object at start-up.
        m_app.reset(); // the library makes its own
        library::StartUp();
        QVERIFY(F_PesquisaGlobal && F_PesquisaGlobal2 && F_PesquisaGlobal5 && DataModule_Library);
        QCOMPARE(F_PesquisaGlobal5->objectName(), QStringLiteral("F_PesquisaGlobal5"));
        QVERIFY(!F_PesquisaGlobal5->isVisible());
        QStringList released;
        for (QObject* shared : std::initializer_list<QObject*>{F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5,
                                                               DataModule_Library}) {
            // Each connection captures the name while the object is still whole, so the handler
            // records it in the order of destruction.
            connect(shared, &QObject::destroyed, this,
                    [&released, name = shared->objectName()] { released << name; });
        }
        library::LibExit();
        QCOMPARE(released, (QStringList{QStringLiteral("F_PesquisaGlobal"), QStringLiteral("F_PesquisaGlobal2"),
                                        QStringLiteral("F_PesquisaGlobal5"), QStringLiteral("DataModule_Library")}));
        QVERIFY(!F_PesquisaGlobal && !F_PesquisaGlobal2 && !F_PesquisaGlobal5 && !DataModule_Library);
    }
};

// Creates the application the widgets need and runs every private slot in order, with init and
// cleanup around each.
QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
