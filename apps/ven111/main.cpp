// ven111: the project's command-line runner.
//
//   ven111 demo-db --db PATH [--seed N] [--size N] [--entries N] [--from YYYY-MM-DD] [--force]
//       creates a host database with demo data and prints where and what it holds.
//   ven111 demo-db --pg CONNINFO [same options]
//       the same host database on a PostgreSQL server, in the (existing)
//       database the conninfo names, with the same content for the same options.
//   ven111 report --db FILE | --pg CONNINFO --empresa N [--equipe TEXT] [--agente N]
//                 --de dd/mm/yyyy --ate dd/mm/yyyy [--user NAME] [--pdf FILE] [--csv FILE] [--xlsx FILE]
//       the VEN111 report without a window (report_command.h).

#include "hostdb/database.h"
#include "hostdb/demo_data.h"
#include "hostdb/postgres_database.h"
#include "hostdb/statement.h"

#include "platform/core/settings.h"
#include "platform/db/postgres_engine.h"

#include "console.h"
#include "report_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <exception>
#include <memory>
#include <optional>

namespace {

// Prints the problem, if there is one, and then the help text to stderr; 2 is the exit status for
// bad arguments.
int usage(const QCommandLineParser& parser, const QString& problem)
{
    if (!problem.isEmpty())
        err() << "ven111: " << problem << Qt::endl;
    err() << parser.helpText();
    return 2;
}

// Returns nullopt for text that is not a whole number or is below least. With least 0, "-3" and
// "x" both fail, while "7" gives 7.
std::optional<qint64> wholeNumber(const QString& text, qint64 least)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < least)
        return std::nullopt;
    return value;
}

// One object holds the options, so demoDb registers and readDemoOptions reads the very same
// QCommandLineOption instances.
struct DemoDbOptions {
    QCommandLineOption db {QStringLiteral("db"), QStringLiteral("The database file to create."),
                           QStringLiteral("path")};
    QCommandLineOption pg {QStringLiteral("pg"),
                           QStringLiteral("A PostgreSQL database to fill instead (libpq conninfo or URI)."),
                           QStringLiteral("conninfo")};
    QCommandLineOption seed {QStringLiteral("seed"), QStringLiteral("Seed of the generator (default 1)."),
                             QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption size {QStringLiteral("size"), QStringLiteral("Scale of the master data (default 1)."),
                             QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption entries {QStringLiteral("entries"),
                                QStringLiteral("Commission entries to generate (default 200000)."), QStringLiteral("n"),
                                QStringLiteral("200000")};
    QCommandLineOption from {QStringLiteral("from"),
                             QStringLiteral("First day of the year the entries fall in (default 2024-01-01)."),
                             QStringLiteral("yyyy-mm-dd"), QStringLiteral("2024-01-01")};
    QCommandLineOption force {QStringLiteral("force"),
                              QStringLiteral("Replace an existing file (on a server: the host's schemas).")};
};

// Reads the demo-db options; a message when one is wrong.
QString readDemoOptions(const QCommandLineParser& parser, const DemoDbOptions& o, hostdb::DemoOptions& options)
{
    const std::optional<qint64> seed = wholeNumber(parser.value(o.seed), 0);
    const std::optional<qint64> size = wholeNumber(parser.value(o.size), 1);
    const std::optional<qint64> entries = wholeNumber(parser.value(o.entries), 0);
    const QDate from = QDate::fromString(parser.value(o.from), Qt::ISODate);
    // The checks run in this order and the first failure becomes the message. 4294967295 is the
    // largest quint32, so an accepted seed fits options.seed.
    if (!seed || *seed > 0xFFFFFFFFLL)
        return QStringLiteral("--seed takes a whole number from 0 to 4294967295");
    if (!size || *size > 1000)
        return QStringLiteral("--size takes a whole number from 1 to 1000");
    if (!entries || *entries > 100000000)
        return QStringLiteral("--entries takes a whole number from 0 to 100000000");
    if (!from.isValid())
        return QStringLiteral("--from takes a date written yyyy-mm-dd");
    // The range checks above keep these narrowing casts exact.
    options.seed = quint32(*seed);
    options.size = int(*size);
    options.commissionEntries = *entries;
    options.firstDay = from;
    options.overwrite = parser.isSet(o.force);
    return QString();
}

void printSummary(const QString& where, const QList<QPair<QString, qint64>>& counts,
                  const hostdb::DemoOptions& options, double seconds)
{
    out() << "Created " << where << " in " << QString::number(seconds, 'f', 1) << " s" << Qt::endl;
    out() << "  seed " << options.seed << ", size " << options.size << ", entries from "
          << options.firstDay.toString(Qt::ISODate) << Qt::endl;
    for (const auto& [table, count] : counts)
        out() << "  " << table.leftJustified(44, QLatin1Char('.')) << ' ' << count << Qt::endl;
    out() << "Users: " << hostdb::demo::userNames().join(QStringLiteral(", ")) << Qt::endl;
    // Only the settings key and the settings file are printed, never the password itself.
    out() << "Their password is the setting " << platform::DeploymentSettings::demoPasswordKey() << " in "
          << platform::DeploymentSettings::filePath() << Qt::endl;
}

int demoDb(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates a host database with demo data."));
    parser.addHelpOption();
    const DemoDbOptions o;
    parser.addOptions({o.db, o.pg, o.seed, o.size, o.entries, o.from, o.force});
    // Unlike process, parse does not exit, so parse errors go through usage and return 2.
    if (!parser.parse(arguments))
        return usage(parser, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText();
        return 0;
    }
    // Equal isSet values mean both options or neither were given. In either case, or with any
    // positional argument, the call is refused.
    if (parser.isSet(o.db) == parser.isSet(o.pg) || !parser.positionalArguments().isEmpty())
        return usage(parser, QStringLiteral("demo-db needs either --db PATH or --pg CONNINFO, and no other arguments"));

    hostdb::DemoOptions options;
    const QString problem = readDemoOptions(parser, o, options);
    if (!problem.isEmpty())
        return usage(parser, problem);

    QElapsedTimer timer;
    timer.start();
    // The timer covers only the creation; the row counts are read afterwards on a separate
    // connection.
    if (parser.isSet(o.pg)) {
        const QString conninfo = parser.value(o.pg);
        hostdb::postgres::createDatabase(conninfo, options);
        const double seconds = double(timer.elapsed()) / 1000.0;
        const platform::db::postgres::Connection conn = platform::db::postgres::connect(conninfo);
        // The summary never shows a password the conninfo may carry.
        const QString where = platform::db::postgres::withoutOptions(conninfo, {QStringLiteral("password")});
        printSummary(QStringLiteral("the host database in \"%1\"").arg(where),
                     hostdb::postgres::tableRowCounts(conn.get()), options, seconds);
        return 0;
    }
    const QString path = parser.value(o.db);
    hostdb::createDatabase(path, options);
    const double seconds = double(timer.elapsed()) / 1000.0;
    const hostdb::Connection db = hostdb::openConnection(path, false);
    printSummary(QFileInfo(path).absoluteFilePath() + QStringLiteral(" (WAL journal)"),
                 hostdb::tableRowCounts(db.get()), options, seconds);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The report lays text out with the system's fonts, which need a GUI
    // application; it never opens a window.
    const bool guiCommand = argc > 1 && qstrcmp(argv[1], "report") == 0;
    // Set before QGuiApplication is constructed, since the platform is chosen at that point; a
    // value the user already set is kept.
    if (guiCommand && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (guiCommand)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ven111"));
    const QStringList arguments = QCoreApplication::arguments();
    // value(1) gives an empty string when no command is given, which falls through to the usage
    // text.
    const QString command = arguments.value(1);
    try {
        if (command == QLatin1String("demo-db"))
            return demoDb(QStringList {arguments.first()} + arguments.mid(2));
        if (command == QLatin1String("report"))
            return reportCommand(QStringList {arguments.first()} + arguments.mid(2));
    } catch (const std::exception& e) {
        // An exception from either command prints its message and exits with 1.
        err() << "ven111: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    err() << "usage: ven111 demo-db --db PATH | --pg CONNINFO [--seed N] [--size N] [--entries N]"
             " [--from YYYY-MM-DD] [--force]\n"
             "       ven111 report --db FILE | --pg CONNINFO --empresa N [--equipe TEXT] [--agente N]"
             " --de dd/mm/yyyy --ate dd/mm/yyyy [--user NAME] [--pdf FILE] [--csv FILE] [--xlsx FILE]"
          << Qt::endl;
    // An unknown or missing command gives exit status 2, as for bad arguments.
    return 2;
}
