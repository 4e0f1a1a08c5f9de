// bench_xlsx ROWS OUT.xlsx: exports ROWS rows x 8 columns of a query to
// OUT.xlsx through the report windows' writer, and writes the same cells with
// a bare libxlsxwriter loop over the raw SQLite rows, in one run. Prints one
// "name: value" line per figure.

#include "bench_database.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "platform/xlsx/xlsx_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

namespace {

// Both paths run this query, so they read the same eight columns in the same id order. The loops
// in bareLoop index these columns by position, 0 to 7.
const char* const kSelect = "select id, valor, quantidade, peso, data, nome, cidade, codigo from exportar order by id";

// ru_maxrss is the process's peak resident size, which never decreases. A later difference
// therefore shows only memory used beyond every earlier peak.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void fill(sqlite3* db, qint64 rows)
{
    using platform::db::sqlite::exec;
    // Runs before any timer, so creating and filling the table is not part of either measured
    // time.
    exec(db, QStringLiteral("CREATE TABLE exportar (id NUMBER, valor NUMBER, quantidade NUMBER, peso NUMBER,"
                            " data DATE, nome VARCHAR2(40), cidade VARCHAR2(40), codigo VARCHAR2(10))"));
    // Durability is switched off and all inserts share one transaction, which keeps the fill fast
    // for large ROWS.
    exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
    exec(db, QStringLiteral("BEGIN"));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO exportar VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &insert, nullptr);
    for (qint64 i = 1; i <= rows; ++i) {
        // Dates cycle through 365 consecutive day values starting at 45000, and the text columns
        // repeat through modulo. Example: for i = 10001, valor is 1/3, quantidade 1, peso 251.25,
        // nome "Cliente 3", cidade "Cidade 10", codigo "1".
        const QByteArray date = platform::toIsoText(45000 + double(i % 365)).toUtf8();
        const QByteArray name = "Cliente " + QByteArray::number(i % 4999);
        const QByteArray city = "Cidade " + QByteArray::number(i % 97);
        const QByteArray code = QByteArray::number(i % 1000);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_double(insert, 2, double(i % 10000) / 3.0);
        sqlite3_bind_double(insert, 3, double(i % 50));
        sqlite3_bind_double(insert, 4, double(i % 700) * 1.25);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the QByteArrays
        // are destroyed at the end of each iteration.
        sqlite3_bind_text(insert, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, city.constData(), int(city.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Reset lets the same prepared statement be stepped again for the next row; all eight
        // values are bound again anyway.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, QStringLiteral("COMMIT"));
}

// The same cells with libxlsxwriter alone: numbers, dates as numbers with a
// date format, texts as strings.
double bareLoop(sqlite3* db, const QByteArray& path)
{
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes rows out as it goes, so they must arrive in
    // increasing row order, which the loop below keeps.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Relatório");
    lxw_format* dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "dd/mm/yyyy hh:mm:ss");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr);
    // Column names are available right after prepare, so the header in row 0 is written before the
    // first step.
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(stmt, c), nullptr);
    // Data starts at row 1, below the header, and the loop ends when stepping stops yielding a
    // row.
    for (lxw_row_t row = 1; sqlite3_step(stmt) == SQLITE_ROW; ++row) {
        for (int c = 0; c < 4; ++c)
            worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(stmt, c), nullptr);
        platform::TDateTime date = 0;
        platform::tryIsoToDateTime(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4))),
                                   date);
        // Dates go in as numbers with dateFormat, so the spreadsheet shows them as date and time.
        worksheet_write_number(sheet, row, 4, date, dateFormat);
        for (int c = 5; c < 8; ++c)
            worksheet_write_string(sheet, row, lxw_col_t(c), reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                   nullptr);
    }
    sqlite3_finalize(stmt);
    workbook_close(workbook);
    // The time includes workbook_close, which finishes writing the file.
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Non-numeric ROWS gives 0 from toLongLong, and the check below rejects it.
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench.xlsx");
    // With the header in row 0, the last data row index equals ROWS, so ROWS must stay below
    // LXW_ROW_MAX.
    if (rows <= 0 || rows >= LXW_ROW_MAX) {
        std::fprintf(stderr, "usage: bench_xlsx ROWS OUT.xlsx (ROWS below %d)\n", LXW_ROW_MAX);
        return 2;
    }
    BenchDatabase bench;
    sqlite3* handle = bench.handle;
    fill(handle, rows);
    bench.attach();

    const long rssBefore = peakRssKb();
    // The bare workbook goes to bench.dir, so only OUT is left for the export.
    const double bare = bareLoop(handle, QFile::encodeName(bench.dir.filePath(QStringLiteral("bare.xlsx"))));
    const long rssAfterBare = peakRssKb();

    QElapsedTimer timer;
    // This time covers opening the query as well as the export, just as the bare loop's time
    // includes its own prepare and stepping.
    timer.start();
    platform::db::Query query(QStringLiteral("Data_Base"));
    query.setSqlText(QString::fromLatin1(kSelect));
    query.open();
    platform::xlsx::XlsxWriter writer;
    writer.exportQuery(query, out);
    const double exported = double(timer.nsecsElapsed()) / 1e9;
    const long rssAfterExport = peakRssKb();

    std::printf("rows: %lld\n", static_cast<long long>(rows));
    std::printf("columns: 8\n");
    std::printf("bare_libxlsxwriter_seconds: %.3f\n", bare);
    std::printf("export_seconds: %.3f\n", exported);
    std::printf("ratio_export_to_bare: %.2f\n", exported / bare);
    std::printf("peak_rss_before_kb: %ld\n", rssBefore);
    std::printf("peak_rss_growth_bare_kb: %ld\n", rssAfterBare - rssBefore);
    // Measured against the peak after the bare loop, so this is 0 unless the export needs more
    // memory than the bare loop did.
    std::printf("peak_rss_growth_export_kb: %ld\n", rssAfterExport - rssAfterBare);
    std::printf("output: %s\n", qPrintable(out));
    query.close();
    return 0;
}
