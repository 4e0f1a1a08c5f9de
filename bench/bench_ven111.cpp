// bench_ven111 DB [--pg CONNINFO]: the VEN111 report as the runner makes it
// (`ven111 report ... --pdf`: checks, report query, layout and PDF) against
// the report query alone (opened and every row read), in one run, on the
// demo host database DB: company 1, all teams and agents, the whole of 2024.
// A DB that does not exist is created first with 1,000,000 commission
// entries (as `ven111 demo-db --db DB --entries 1000000` would), and the
// benchmark then starts afresh so the figures do not carry the creation.
// With --pg the same runs on that PostgreSQL database too; a database
// without the host's schemas is filled the same way (the conninfo's user
// must be allowed to create roles). Users log in as ADMIN with the demo
// password of the deployment settings.
//
// Prints one "name: value" line per figure (pg_ before the server's):
//   entries, report_rows, pages, query_seconds, report_seconds,
//   report_to_query_ratio (aim: below 1.5), query_peak_rss_mb (after the
//   query alone), peak_rss_mb (after the report too), pdf_kb. The server's
//   peak figures are the process's, so they include the embedded run.

#include "hostdb/database.h"
#include "hostdb/postgres_database.h"
#include "hostdb/routines.h"
#include "platform/db/db_error.h"
#include "platform/db/postgres_engine.h"
#include "platform/db/query.h"
#include "reports/ven111/ven111_run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kEntries = 1000000;

double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

hostdb::DemoOptions demoOptions()
{
    hostdb::DemoOptions options;
    options.commissionEntries = kEntries;
    return options;
}

// True when the file or the server's database had to be filled.
bool createWhenMissing(const QString& file, const QString& conninfo)
{
    bool created = false;
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "bench_ven111: creating %s with %lld entries...\n", qPrintable(file),
                     static_cast<long long>(kEntries));
        hostdb::createDatabase(file, demoOptions());
        created = true;
    }
    if (!conninfo.isEmpty()) {
        namespace pg = platform::db::postgres;
        const pg::Connection admin = pg::connect(conninfo);
        if (pg::scalar(admin.get(), QStringLiteral("select count(*) from pg_namespace where nspname = 'tarco_fin'"))
            == QLatin1String("0")) {
            std::fprintf(stderr, "bench_ven111: filling the server's database with %lld entries...\n",
                         static_cast<long long>(kEntries));
            hostdb::postgres::createDatabase(conninfo, demoOptions());
            created = true;
        } else {
            hostdb::postgres::setDemoPasswords(conninfo, demoOptions());
        }
    }
    return created;
}

ven111::RunRequest yearOfCompanyOne(const QString& pdf)
{
    ven111::RunRequest request;
    request.company = 1;
    request.startDate = QDate(2024, 1, 1);
    request.endDate = QDate(2024, 12, 31);
    request.pdfFile = pdf;
    return request;
}

qint64 scalarCount(const QString& sql)
{
    platform::db::Query query;
    query.setSqlText(sql);
    query.open();
    return query.field(0).asInteger();
}

// The report query alone: opened with the run's parameters, every column
// of every row read. Returns the rows.
qint64 readReportQuery(const ven111::ReportFilters& filters)
{
    const std::unique_ptr<platform::db::Query> query = ven111::openReportQuery(filters);
    qint64 rows = 0;
    for (; !query->eof(); query->next(), ++rows)
        for (int c = 0; c < query->fieldCount(); ++c)
            (void)query->field(c).asVariant();
    return rows;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void bench(const ven111::SessionOptions& where, const char* prefix)
{
    const ven111::RunSession session(where);
    QTemporaryDir dir;
    const ven111::RunRequest request = yearOfCompanyOne(dir.filePath(QStringLiteral("ven111.pdf")));
    const ven111::PreparedRun prepared = ven111::prepareRun(request);

    readReportQuery(prepared.filters); // warms the caches both runs read through
    QElapsedTimer timer;
    timer.start();
    const qint64 rows = readReportQuery(prepared.filters);
    const double querySeconds = seconds(timer);
    const double queryRss = peakRssMb();

    timer.restart();
    const ven111::RunResult result = ven111::runReport(request);
    const double reportSeconds = seconds(timer);

    const qint64 entries = scalarCount(QStringLiteral("select count(*) from tarco_fin.conta_corrente_agente"));
    std::printf("%sentries: %lld\n", prefix, static_cast<long long>(entries));
    std::printf("%sreport_rows: %lld\n", prefix, static_cast<long long>(rows));
    std::printf("%spages: %d\n", prefix, result.pages);
    std::printf("%squery_seconds: %.3f\n", prefix, querySeconds);
    std::printf("%sreport_seconds: %.3f\n", prefix, reportSeconds);
    std::printf("%sreport_to_query_ratio: %.3f\n", prefix, reportSeconds / querySeconds);
    std::printf("%squery_peak_rss_mb: %.1f\n", prefix, queryRss);
    std::printf("%speak_rss_mb: %.1f\n", prefix, peakRssMb());
    std::printf("%spdf_kb: %.1f\n", prefix, double(QFileInfo(request.pdfFile).size()) / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the PDF's fonts
    const QStringList arguments = QCoreApplication::arguments();
    const bool withServer = arguments.size() == 4 && arguments.at(2) == QLatin1String("--pg");
    if (arguments.size() != 2 && !withServer) {
        std::fprintf(stderr, "usage: bench_ven111 DB [--pg CONNINFO]\n");
        return 2;
    }
    ven111::SessionOptions embedded;
    embedded.databaseFile = arguments.at(1);
    ven111::SessionOptions server;
    server.serverConninfo = withServer ? arguments.at(3) : QString();

    try {
        hostdb::install();
        if (createWhenMissing(embedded.databaseFile, server.serverConninfo)) {
            // Start again, so the peak memory is the benchmark's alone.
            std::fflush(nullptr);
            execv("/proc/self/exe", argv);
            std::perror("bench_ven111: restarting");
            return 1;
        }
        bench(embedded, "");
        if (withServer)
            bench(server, "pg_");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ven111: %s\n", e.what());
        return 1;
    }
    return 0;
}
