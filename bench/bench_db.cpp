// bench_db ROWS: reads ROWS rows forward through the query object and
// through the raw SQLite API in one run, doing the same conversions (numbers
// to double, texts to QString, dates to the library's date-time), and prints
// one "name: value" line per figure.

#include "bench_database.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// Both reads run this one statement, ordered by id, so they see the rows in the same order and
// their checksums can be compared exactly.
const char* const kSelect = "select id, valor, nome, data from leitura order by id";

// ru_maxrss is the process's peak resident size so far (kilobytes on Linux), so it never falls;
// the printed figures are differences between peaks, not current use.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void fill(sqlite3* db, qint64 rows)
{
    using platform::db::sqlite::exec;
    exec(db, QStringLiteral("CREATE TABLE leitura (id NUMBER, valor NUMBER, nome VARCHAR2(40), data DATE)"));
    // Synchronous writes off and one transaction keep the fill quick; none of it is timed.
    exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
    exec(db, QStringLiteral("BEGIN"));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO leitura VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    // Each row is computed from i: valor repeats every 1000 rows as (i % 1000) / 7, the name takes
    // 997 variants, and the date cycles through 365 days from 45000 plus half a day, stored as ISO
    // text.
    for (qint64 i = 1; i <= rows; ++i) {
        const QByteArray name = "Representante " + QByteArray::number(i % 997);
        const QByteArray date = platform::toIsoText(45000 + double(i % 365) + 0.5).toUtf8();
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_double(insert, 2, double(i % 1000) / 7.0);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as name and date are destroyed at the end
        // of each iteration.
        sqlite3_bind_text(insert, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Resetting lets the one prepared insert be stepped again; the next iteration rebinds all
        // four parameters.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, QStringLiteral("COMMIT"));
}

// The checksum folds every converted value, so neither read can skip a conversion, and the two
// results can be checked against each other.
struct Result {
    double seconds = 0;
    double checksum = 0;
    qint64 rows = 0;
};

Result readRaw(sqlite3* db)
{
    Result r;
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The id is read as a double, as asFloat reads it in readQuery, so both sums add identical
        // values.
        const double id = sqlite3_column_double(stmt, 0);
        const double valor = sqlite3_column_double(stmt, 1);
        const QString nome = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                                               sqlite3_column_bytes(stmt, 2));
        platform::TDateTime data = 0;
        platform::tryIsoToDateTime(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)),
                                                     sqlite3_column_bytes(stmt, 3)),
                                   data);
        r.checksum += id + valor + double(nome.size()) + data;
        ++r.rows;
    }
    sqlite3_finalize(stmt);
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    return r;
}

Result readQuery()
{
    Result r;
    QElapsedTimer timer;
    timer.start();
    // The query finds its connection by the alias "Data_Base", which bench.attach() sets before
    // this runs.
    platform::db::Query query(QStringLiteral("Data_Base"));
    query.setSqlText(QString::fromLatin1(kSelect));
    query.open();
    // The field references are taken once, outside the row loop, and read again after each next().
    platform::db::Field& id = query.field(0);
    platform::db::Field& valor = query.field(1);
    platform::db::Field& nome = query.field(2);
    platform::db::Field& data = query.field(3);
    for (; !query.eof(); query.next()) {
        r.checksum += id.asFloat() + valor.asFloat() + double(nome.asString().size()) + data.asDateTime();
        ++r.rows;
    }
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // With no argument a million rows are used; text that is not a number converts to 0 and is
    // rejected below.
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_db ROWS\n");
        return 2;
    }
    BenchDatabase bench;
    sqlite3* handle = bench.handle;
    // The fill goes through the raw handle before attach, outside both timings.
    fill(handle, rows);
    bench.attach();

    // The raw read runs first; since ru_maxrss is a peak, the query's growth counts only memory
    // beyond the raw read's peak.
    const long rssBefore = peakRssKb();
    const Result raw = readRaw(handle);
    const long rssAfterRaw = peakRssKb();
    const Result layered = readQuery();
    const long rssAfterQuery = peakRssKb();
    // Comparing doubles exactly holds because both reads add the same values in the same order.
    if (raw.rows != rows || layered.rows != rows || raw.checksum != layered.checksum) {
        std::fprintf(stderr, "the two reads disagree\n");
        return 1;
    }
    std::printf("rows: %lld\n", static_cast<long long>(rows));
    std::printf("raw_sqlite_seconds: %.3f\n", raw.seconds);
    std::printf("query_seconds: %.3f\n", layered.seconds);
    // Above 1 means the query layer is slower: 0.60 s against 0.40 s prints 1.50.
    std::printf("ratio_query_to_raw: %.2f\n", layered.seconds / raw.seconds);
    std::printf("peak_rss_before_reads_kb: %ld\n", rssBefore);
    std::printf("peak_rss_growth_raw_kb: %ld\n", rssAfterRaw - rssBefore);
    std::printf("peak_rss_growth_query_kb: %ld\n", rssAfterQuery - rssAfterRaw);
    return 0;
}
