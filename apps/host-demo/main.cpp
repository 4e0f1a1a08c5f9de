// Reference host: opens the host database (creating the demo database file
// when missing; a server's is made with "ven111 demo-db --pg"), logs a user
// in, writes the session rows, loads the plug-in with dlopen and calls its
// entry points in the order a host must.

#include "host_session.h"
#include "hostdb/database.h"
#include "hostdb/routines.h"
#include "main_window.h"
#include "plugin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <exception>
#include <stdexcept>

namespace {

// Holds everything the command line decides: the session's options, the plug-in to load and
// whether to skip the window.
struct Options {
    HostOptions host;
    QString pluginPath;
    bool headless = false;
};

QString defaultDatabasePath()
{
    // Follows the XDG rule: with XDG_DATA_HOME unset and a home of /home/u, the file is
    // /home/u/.local/share/ven111/demo.db.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/ven111/demo.db");
}

// Where a host installed beside the plug-in finds it: in its own folder,
// else in the library folder of the installation it belongs to (the build
// tree links the plug-in beside the program). Never a path of the machine it
// was built on.
QString installedPluginPath()
{
    const QString fileName = QStringLiteral("libven111.so");
    const QDir programFolder(QCoreApplication::applicationDirPath());
    // Tried in order: the program's own folder, then the folder reached from it by the
    // build-defined relative path VEN111_BIN_TO_LIB. The first existing file wins.
    const QStringList candidates{programFolder.filePath(fileName),
                                 QDir::cleanPath(programFolder.filePath(QStringLiteral(VEN111_BIN_TO_LIB)))
                                     + QLatin1Char('/') + fileName};
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    // When neither file exists, the message names both places so the user can pass --plugin.
    throw std::runtime_error(QStringLiteral("the plug-in is neither at %1 nor at %2 (give its path with --plugin)")
                                 .arg(candidates.at(0), candidates.at(1))
                                 .toStdString());
}

Options parseOptions(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference host of the VEN111 plug-in"));
    parser.addHelpOption();
    // Each option carries its default, so parser.value returns that default when the option is
    // absent.
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Host database file."), QStringLiteral("file"),
                                defaultDatabasePath());
    const QCommandLineOption pg(QStringLiteral("pg"),
                                QStringLiteral("Host database on a PostgreSQL server instead (libpq conninfo or URI;"
                                               " the user and password come from --user and --password)."),
                                QStringLiteral("conninfo"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User to log in."), QStringLiteral("name"),
                                  QStringLiteral("ADMIN"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Password (default: the demo password of the settings)."),
                                      QStringLiteral("password"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("1 Portuguese, 2 Spanish, 3 English."), QStringLiteral("n"),
                                      QStringLiteral("1"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Current company."),
                                     QStringLiteral("code"), QStringLiteral("1"));
    const QCommandLineOption plugin(
        QStringLiteral("plugin"),
        QStringLiteral("Path of libven111.so (default: beside this program, else in its installation's library "
                       "folder)."),
        QStringLiteral("path"));
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("No window: report what the hand-off did and exit."));
    parser.addOptions({db, pg, user, password, language, company, plugin, headless});
    // process prints the help or an argument error and ends the program itself, so the code below
    // only sees accepted arguments.
    parser.process(app);

    Options options;
    options.host.databasePath = parser.value(db);
    options.host.serverConninfo = parser.value(pg);
    options.host.user = parser.value(user);
    options.host.password = parser.value(password);
    options.host.language = parser.value(language).toInt();
    options.host.company = parser.value(company).toDouble();
    // The installed plug-in is looked for only without --plugin, so its absence throws only then;
    // the exception reaches main.
    options.pluginPath = parser.isSet(plugin) ? parser.value(plugin) : installedPluginPath();
    options.headless = parser.isSet(headless);
    return options;
}

QString languageOfPlugin()
{
    // Finds a plug-in object by its object name among the application's children and reads two
    // dynamic properties from it; without that object the language shows as "?".
    const QObject* dispatcher = qApp->findChild<QObject*>(QStringLiteral("siLangDispatcher_Main"));
    if (!dispatcher)
        return QStringLiteral("?");
    return QStringLiteral("%1 (%2)").arg(dispatcher->property("activeLanguage").toInt())
        .arg(dispatcher->property("activeLanguageName").toString());
}

QString handOffSummary(HostSession& session)
{
    // The company is read back from the session rather than taken from the options, so the summary
    // shows what the database holds.
    const int company = session.currentCompany();
    return QStringLiteral("Session hand-off done.\n"
                          "  language: %1\n"
                          "  company:  %2 %3\n"
                          "  user:     %4\n"
                          "  session rows left for the plug-in: %5")
        .arg(languageOfPlugin())
        .arg(company)
        .arg(session.companyName(company), session.currentUser())
        .arg(session.markedRowsLeft());
}

int run(QApplication& app, const Options& options)
{
    QTextStream out(stdout);
    hostdb::install();
    // Only a file host is created on demand; a server database must already exist. mkpath creates
    // any missing parent folders first.
    if (options.host.serverConninfo.isEmpty() && !QFileInfo::exists(options.host.databasePath)) {
        QDir().mkpath(QFileInfo(options.host.databasePath).absolutePath());
        out << "Creating the demo database at " << options.host.databasePath << " ...\n" << Qt::flush;
        hostdb::createDatabase(options.host.databasePath, hostdb::DemoOptions{});
    }
    // The session rows are written before the plug-in is loaded and synced, so they already exist
    // when DBSync runs.
    HostSession session(options.host);
    session.writeSessionRows(session.standardParameters());

    // Declared after session, so the plug-in is unloaded before the connection it was given is
    // closed.
    Plugin plugin(options.pluginPath);
    plugin.dbSync(session.connection());
    const QString summary = handOffSummary(session);
    out << "Plug-in: " << options.pluginPath << "\n"
        << "Database: " << session.location() << "\n" << summary << "\n" << Qt::flush;
    if (options.headless) {
        // libExit runs at most once, so the unload done by Plugin's destructor will not repeat it.
        plugin.libExit();
        return 0;
    }
    MainWindow window(plugin, summary);
    window.show();
    // exec returns when the window closes; libExit then runs while the plug-in is still loaded and
    // the window still exists.
    const int rc = app.exec();
    plugin.libExit();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("host-demo"));
    try {
        // Any std::exception from parsing or running is printed and turns into exit status 1.
        return run(app, parseOptions(app));
    } catch (const std::exception& e) {
        QTextStream(stderr) << "host-demo: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}
