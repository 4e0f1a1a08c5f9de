// bench_open_close [--runs N] [--entries N] [--plugin PATH] [--verbose]: the
// reference host's way with the plug-in, N times in one process (1000 by
// default): libven111.so loaded with dlopen, DBSync on a demo host database
// (N commission entries, 3000 by default), then VEN111 opened modally
// through its entry point and gone through from the host's event loop as a
// user does (period typed, B_Visualiza, the preview closed once its pages
// are counted, the window closed), one opening per turn of the loop, and
// LibExit at the end. The plug-in comes from --plugin, $VEN111_PLUGIN or
// the build tree (../src/libven111.so beside this program's folder).
//
// Prints one "name: value" line per figure: runs, pages_per_preview,
// previews_shown, unexpected_dialogs, seconds_per_run; rss_before_mb and
// heap_in_use_before_mb (after DBSync), rss_after_K_mb and
// heap_in_use_after_K_mb after runs 1, 10, 100 and every thousandth,
// rss_after_last_mb, rss_growth_after_100_kb_per_run and
// heap_growth_after_100_kb_per_run (resident memory is
// what the system sees; heap in use is what the allocator holds in live
// allocations); fds_before, fds_after_1, fds_after_last;
// toplevel_widgets_before, library_objects_before;
// toplevel_widgets_after_run_K and library_objects_after_run_K after runs
// 1, 10, 100 and 1000, after the last run and after every run whose figure
// differs from the run before (every run with --verbose), with their _min
// and _max over all runs; heap_in_use_after_pixmap_cache_clear_mb (Qt's
// process-wide pixmap cache emptied: what of the growth was Qt's cache of
// styled and scaled pixmaps); then library_objects_after_libexit,
// toplevel_widgets_after_libexit, dlclose (0: unloaded), fds_after_libexit,
// rss_after_libexit_mb and heap_in_use_after_libexit_mb.

#include "../tests/load/reference_host.h"
#include "hostdb/database.h"
#include "hostdb/routines.h"
#include "platform/core/settings.h"
#include "platform/db/sqlite_engine.h"

#include <QElapsedTimer>
#include <QPixmapCache>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <malloc.h>

namespace {

struct Options {
    int runs = 1000;
    qint64 entries = 3000;
    bool verbose = false;
    QString plugin;
};

Options parse(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--runs") && i + 1 < arguments.size())
            options.runs = std::max(1, arguments.at(++i).toInt());
        else if (a == QLatin1String("--entries") && i + 1 < arguments.size())
            options.entries = std::max<qint64>(1, arguments.at(++i).toLongLong());
        else if (a == QLatin1String("--verbose"))
            options.verbose = true;
    }
    options.plugin = reference_host::pluginPath(arguments);
    return options;
}

void print(const char* name, double value)
{
    std::printf("%s: %.10g\n", name, value);
}

void print(const QString& name, double value)
{
    print(qPrintable(name), value);
}

// What the process's heap holds in live allocations (glibc's count), as
// against resident memory, which also counts freed memory the allocator
// keeps.
double heapInUseMb()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

// The host's side: its connection, logged in as ADMIN with company 1
// current, and the session rows it leaves for DBSync.
QSqlDatabase openHost(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("host"));
    db.setDatabaseName(file);
    if (!db.open())
        throw std::runtime_error("cannot open the demo database");
    sqlite3* handle = platform::db::sqlite::nativeHandle(db);
    platform::db::sqlite::prepareConnection(handle);
    platform::db::sqlite::logIn(
        handle, QStringLiteral("ADMIN"),
        platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey()));
    platform::db::sqlite::exec(handle, QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(1)"));
    platform::db::sqlite::exec(handle, QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) "
                                                      "VALUES ('*BDE*LANGUAGE', '1', 1)"));
    return db;
}

QDate entryDate(const QSqlDatabase& db, const char* aggregate)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT substr(%1(data), 1, 10) FROM tarco_fin__conta_corrente_agente")
               .arg(QLatin1String(aggregate)));
    return q.next() ? QDate::fromString(q.value(0).toString(), Qt::ISODate) : QDate();
}

// A figure taken after every run: printed at the landmarks and whenever it
// changes, with its range at the end.
class Series {
public:
    Series(QString name, bool verbose) : m_name(std::move(name)), m_verbose(verbose) {}

    void add(int run, int lastRun, int value)
    {
        const bool landmark = run == 1 || run == 10 || run == 100 || run == 1000 || run == lastRun;
        if (m_verbose || landmark || value != m_previous)
            print(QStringLiteral("%1_after_run_%2").arg(m_name).arg(run), value);
        m_previous = value;
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
    }

    void printRange() const
    {
        print(m_name + QStringLiteral("_after_run_min"), m_min);
        print(m_name + QStringLiteral("_after_run_max"), m_max);
    }

private:
    QString m_name;
    bool m_verbose;
    int m_previous = -1;
    int m_min = std::numeric_limits<int>::max();
    int m_max = std::numeric_limits<int>::min();
};

class Loop {
public:
    Loop(const Options& options, reference_host::Plugin& plugin, QDate from, QDate to)
        : m_options(options), m_plugin(plugin), m_from(from), m_to(to),
          m_widgets(QStringLiteral("toplevel_widgets"), options.verbose),
          m_objects(QStringLiteral("library_objects"), options.verbose)
    {
    }

    // One opening per turn of the host's event loop, as a user's clicks
    // come; the figures are taken on the next turn, once the windows that
    // went have been deleted.
    void start()
    {
        m_time.start();
        QTimer::singleShot(0, [this] { runOnce(); });
    }

    int exitCode() const { return m_exitCode; }

private:
    void runOnce()
    {
        try {
            const reference_host::Opening seen = reference_host::openPreviewAndClose(m_plugin, m_from, m_to);
            m_previews += seen.previewShown ? 1 : 0;
            m_unexpected += int(seen.unexpected.size());
            if (m_pages < 0)
                m_pages = seen.pages;
            for (const QString& dialog : seen.unexpected)
                std::fprintf(stderr, "bench_open_close: run %d showed %s\n", m_run + 1, qPrintable(dialog));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_open_close: run %d failed: %s\n", m_run + 1, e.what());
            m_exitCode = 1;
            QCoreApplication::quit();
            return;
        }
        QTimer::singleShot(0, [this] { measure(); });
    }

    void measure()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++m_run;
        const qint64 rss = reference_host::residentKb();
        if (m_run == 1 || m_run == 10 || m_run == 100 || m_run % 1000 == 0) {
            print(QStringLiteral("rss_after_%1_mb").arg(m_run), mb(rss));
            print(QStringLiteral("heap_in_use_after_%1_mb").arg(m_run), heapInUseMb());
        }
        if (m_run == 1)
            print("fds_after_1", reference_host::openFileDescriptors());
        if (m_run == 100) {
            m_rssAfter100 = rss;
            m_heapAfter100 = heapInUseMb();
        }
        m_widgets.add(m_run, m_options.runs, reference_host::topLevelWidgets());
        m_objects.add(m_run, m_options.runs, reference_host::libraryObjects());
        if (m_run < m_options.runs) {
            QTimer::singleShot(0, [this] { runOnce(); });
            return;
        }
        finish(rss);
    }

    void finish(qint64 rss)
    {
        print("runs", m_run);
        print("pages_per_preview", m_pages);
        print("previews_shown", m_previews);
        print("unexpected_dialogs", m_unexpected);
        print("seconds_per_run", double(m_time.elapsed()) / 1000.0 / m_run);
        print("rss_after_last_mb", mb(rss));
        if (m_run > 100) {
            print("rss_growth_after_100_kb_per_run", double(rss - m_rssAfter100) / (m_run - 100));
            print("heap_growth_after_100_kb_per_run", (heapInUseMb() - m_heapAfter100) * 1024.0 / (m_run - 100));
        }
        print("fds_after_last", reference_host::openFileDescriptors());
        m_widgets.printRange();
        m_objects.printRange();
        QCoreApplication::quit();
    }

    const Options& m_options;
    reference_host::Plugin& m_plugin;
    QDate m_from, m_to;
    Series m_widgets;
    Series m_objects;
    QElapsedTimer m_time;
    int m_run = 0;
    int m_pages = -1;
    int m_previews = 0;
    int m_unexpected = 0;
    qint64 m_rssAfter100 = 0;
    double m_heapAfter100 = 0;
    int m_exitCode = 0;
};

int run(QApplication& app, const Options& options)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("host.db"));
    hostdb::install();
    hostdb::DemoOptions demo;
    demo.commissionEntries = options.entries;
    hostdb::createDatabase(file, demo);

    QSqlDatabase host = openHost(file);
    const QDate from = entryDate(host, "min");
    const QDate to = entryDate(host, "max");
    int exitCode = 0;
    {
        reference_host::Plugin plugin(options.plugin);
        plugin.dbSync(host);
        print("rss_before_mb", mb(reference_host::residentKb()));
        print("heap_in_use_before_mb", heapInUseMb());
        print("fds_before", reference_host::openFileDescriptors());
        print("toplevel_widgets_before", reference_host::topLevelWidgets());
        print("library_objects_before", reference_host::libraryObjects());

        Loop loop(options, plugin, from, to);
        loop.start();
        app.exec();
        exitCode = loop.exitCode();

        // What of the heap is Qt's process-wide pixmap cache (the style's
        // and the icons' pixmaps), as against the library's own.
        QPixmapCache::clear();
        print("heap_in_use_after_pixmap_cache_clear_mb", heapInUseMb());

        plugin.libExit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        print("library_objects_after_libexit", reference_host::libraryObjects());
        print("toplevel_widgets_after_libexit", reference_host::topLevelWidgets());
        print("dlclose", plugin.unload());
        print("fds_after_libexit", reference_host::openFileDescriptors());
        print("rss_after_libexit_mb", mb(reference_host::residentKb()));
        print("heap_in_use_after_libexit_mb", heapInUseMb());
    }
    host.close();
    host = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("host"));
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        return run(app, parse(QCoreApplication::arguments()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_open_close: %s\n", e.what());
        return 1;
    }
}
