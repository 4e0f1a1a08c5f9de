// The reference host opening and closing VEN111 again and again in one
// process, as bench_open_close does a thousand times, here under the
// sanitizers: each opening goes from the filters to the preview and back,
// and leaves nothing behind it (no window, no statement open on the host's
// connection, no file descriptor, no object of the library beyond those
// the first opening left, nothing drawn under new identities that Qt's
// pixmap cache would keep); LibExit then releases every object and window of
// the library, and the library unloads. LeakSanitizer checks the whole
// process at exit.

#include "common/host_fixture.h"
#include "load/reference_host.h"

#include <sqlite3.h>

namespace {

constexpr int kOpenings = 25;

int statementsOpen(sqlite3* connection)
{
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(connection, nullptr); s; s = sqlite3_next_stmt(connection, s))
        ++count;
    return count;
}

int visibleWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.begin(), windows.end(), [](const QWidget* w) { return w->isVisible(); }));
}

} // namespace

class TestLoad : public QObject {
    Q_OBJECT

private slots:
    void openingAndClosingLeavesNothingBehind()
    {
        HostFixture host;
        host.connect();
        host.exec(QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) VALUES (?, ?, 1)"),
                  {QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("1")});
        host.exec(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(1)"));
        auto entryDate = [&host](const char* aggregate) {
            const QString sql = QStringLiteral("SELECT substr(%1(data), 1, 10) FROM tarco_fin__conta_corrente_agente");
            return QDate::fromString(host.scalar(sql.arg(QLatin1String(aggregate))).toString(), Qt::ISODate);
        };
        const QDate first = entryDate("min");
        const QDate last = entryDate("max");
        QVERIFY(first.isValid() && last.isValid());
        sqlite3* connection = platform::db::sqlite::nativeHandle(host.db);
        const int widgetsOfTheHost = reference_host::topLevelWidgets();

        reference_host::Plugin plugin(reference_host::pluginPath(QCoreApplication::arguments()));
        plugin.dbSync(host.db);
        const int sharedWindows = reference_host::topLevelWidgets(); // lookups, error window, owner window
        int objects = -1;
        int descriptors = -1;
        QSet<qint64> identities;
        for (int opening = 1; opening <= kOpenings; ++opening) {
            const reference_host::Opening seen = reference_host::openPreviewAndClose(plugin, first, last);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(seen.windowShown && seen.previewShown, qPrintable(QString::number(opening)));
            QVERIFY2(seen.pages > 0, qPrintable(seen.previewStatus));
            QCOMPARE(seen.unexpected, QStringList());

            QCOMPARE(visibleWindows(), 0);
            QCOMPARE(reference_host::topLevelWidgets(), sharedWindows);
            QCOMPARE(statementsOpen(connection), 0);
            // The first opening may keep what it warms up (fonts, caches).
            if (opening == 1) {
                objects = reference_host::libraryObjects();
                descriptors = reference_host::openFileDescriptors();
            }
            QCOMPARE(reference_host::libraryObjects(), objects);
            QCOMPARE(reference_host::openFileDescriptors(), descriptors);
            // The style draws every opening under the same identities, so
            // Qt's pixmap cache finds what it drew before instead of adding
            // entries (Qt keeps the key of every entry ever made: new ones
            // in every opening would grow the process without end).
            if (opening == 1)
                identities = seen.styleIdentities;
            QVERIFY(!seen.styleIdentities.isEmpty());
            QCOMPARE(seen.styleIdentities, identities);
        }

        plugin.libExit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(reference_host::libraryObjects(), 0);
        QCOMPARE(reference_host::topLevelWidgets(), widgetsOfTheHost);
        QCOMPARE(statementsOpen(connection), 0);
        QCOMPARE(plugin.unload(), 0);
        QVERIFY(reference_host::openFileDescriptors() <= descriptors);
        // The host's connection is the host's again.
        QCOMPARE(host.scalar(QStringLiteral("SELECT ora_user()")), QVariant("ADMIN"));
    }
};

QTEST_MAIN(TestLoad)
#include "tst_load.moc"
