// bench_lookup ROWS: the current lookup dialog on a ROWS-row statement.
//   open_first_rows_cold_ms   the first Open of the process, until the grid has
//                             painted a viewport full of rows
//   open_first_rows_ms        the same for a later Open
//   open_rows_read            rows read from the query by then
//   search_single_match_ms    a search that leaves one row, until the window closed
//   search_single_match_rows_read   rows the search read (at most two)
//   search_many_matches_ms    a search that leaves every row, until its pick gave up
//   search_many_matches_rows_read   rows that search read before the grid took over
//   open_ordered_first_rows_ms     Open with an order column (the database sorts first)
// Prints one "name: value" line per figure.

#include "lookup/pesquisa_global5.h"
#include "lookup/query_model.h"
#include "platform/db/database.h"
#include "platform/db/sqlite_engine.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QKeyEvent>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

const QString kStatement = QStringLiteral("SELECT CODIGO, NOME, CIDADE FROM bench_cliente");

QByteArray clientName(qint64 code)
{
    return "Cliente " + QByteArray::number(code).rightJustified(8, '0');
}

void fill(sqlite3* db, qint64 rows)
{
    using platform::db::sqlite::exec;
    exec(db, QStringLiteral("CREATE TABLE bench_cliente (codigo NUMBER, nome VARCHAR2(40), cidade VARCHAR2(30))"));
    exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
    exec(db, QStringLiteral("BEGIN"));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO bench_cliente VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    for (qint64 code = 1; code <= rows; ++code) {
        const QByteArray name = clientName(code);
        const QByteArray city = "Cidade " + QByteArray::number(code % 500);
        sqlite3_bind_int64(insert, 1, code);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, city.constData(), int(city.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, QStringLiteral("COMMIT"));
}

// Calls `done` once the grid has painted its viewport full of rows (or all
// the rows there are).
class FirstRowsPainted : public QObject {
public:
    FirstRowsPainted(TF_PesquisaGlobal5& dialog, std::function<void()> done)
        : m_dialog(dialog), m_done(std::move(done))
    {
        m_dialog.DBGrid1->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_fired && viewportFull()) {
            m_fired = true;
            watched->removeEventFilter(this);
            // Measured once this paint is over.
            QTimer::singleShot(0, &m_dialog, m_done);
        }
        return false;
    }

private:
    bool viewportFull() const
    {
        const QTableView* grid = m_dialog.DBGrid1;
        if (m_dialog.DataSource1->rowCount() == 0)
            return false;
        return grid->rowAt(grid->viewport()->height() - 1) >= 0 || !m_dialog.DataSource1->canFetchMore(QModelIndex());
    }

    TF_PesquisaGlobal5& m_dialog;
    std::function<void()> m_done;
    bool m_fired = false;
};

struct Figure {
    double ms = 0;
    qint64 rowsRead = 0;
};

Figure timeFirstRows(TF_PesquisaGlobal5& dialog, const QString& orderField)
{
    Figure figure;
    QElapsedTimer timer;
    const qint64 readBefore = dialog.DataSource1->rowsRead();
    FirstRowsPainted painted(dialog, [&] {
        figure.ms = double(timer.nsecsElapsed()) / 1e6;
        figure.rowsRead = dialog.DataSource1->rowsRead() - readBefore;
        dialog.reject();
    });
    timer.start();
    dialog.Open(kStatement, 1, 2, 3, pgWordSearch, orderField);
    return figure;
}

// Types the text, presses Enter in the search box and measures until the
// search handler is over (the window closed, or the pick gave up).
Figure timeSearch(TF_PesquisaGlobal5& dialog, int operatorPosition, const QString& text, bool& closed)
{
    Figure figure;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.RadioMaiuscula->setChecked(true);
        dialog.ComboBox2->setCurrentIndex(operatorPosition - 1);
        dialog.Word_Search->setText(text);
        const qint64 readBefore = dialog.DataSource1->rowsRead();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog.Word_Search, &enter);
        figure.ms = double(timer.nsecsElapsed()) / 1e6;
        figure.rowsRead = dialog.DataSource1->rowsRead() - readBefore;
        closed = !dialog.isVisible();
        if (!closed)
            dialog.reject();
    });
    dialog.Open(kStatement, 1, 2, 3, pgWordSearch, QString());
    return figure;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    if (rows < 2) {
        std::fprintf(stderr, "usage: bench_lookup ROWS (at least 2)\n");
        return 2;
    }

    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
    if (!db.open())
        return 1;
    sqlite3* handle = platform::db::sqlite::nativeHandle(db);
    platform::db::sqlite::prepareConnection(handle);
    fill(handle, rows);

    int status = 0;
    {
        platform::db::Database connection;
        connection.setAliasName(QStringLiteral("Data_Base"));
        connection.setHandle(&db);
        platform::ui::Application library;
        library.setOnException([&status](QObject*, const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            status = 1;
        });
        TF_PesquisaGlobal5 dialog;

        const Figure cold = timeFirstRows(dialog, QString());
        const Figure open = timeFirstRows(dialog, QString());
        bool singleClosed = false, manyClosed = false;
        const Figure single = timeSearch(dialog, 4, QString::fromLatin1(clientName(rows / 2)), singleClosed);
        const Figure many = timeSearch(dialog, 1, QStringLiteral("cliente"), manyClosed);
        if (!singleClosed || manyClosed)
            status = 1;
        const Figure ordered = timeFirstRows(dialog, QStringLiteral("NOME"));

        std::printf("rows: %lld\n", static_cast<long long>(rows));
        std::printf("open_first_rows_cold_ms: %.1f\n", cold.ms);
        std::printf("open_first_rows_ms: %.1f\n", open.ms);
        std::printf("open_rows_read: %lld\n", static_cast<long long>(open.rowsRead));
        std::printf("search_single_match_ms: %.1f\n", single.ms);
        std::printf("search_single_match_closed: %s\n", singleClosed ? "yes" : "no");
        std::printf("search_single_match_rows_read: %lld\n", static_cast<long long>(single.rowsRead));
        std::printf("search_many_matches_ms: %.1f\n", many.ms);
        std::printf("search_many_matches_rows_read: %lld\n", static_cast<long long>(many.rowsRead));
        std::printf("open_ordered_first_rows_ms: %.1f\n", ordered.ms);
        connection.setHandle(nullptr);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return status;
}
