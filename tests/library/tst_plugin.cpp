// The plug-in as a host drives it: loaded with dlopen, session rows written,
// DBSync, LibExit, and the host's connection still its own afterwards; a
// host that calls in from another thread, and one that unloads the plug-in
// without LibExit (this binary again, in that host's part:
//   tst_plugin --unload-without-libexit PLUGIN).

#include "common/host_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTimer>
#include <dlfcn.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {
using DBSyncFn = void (*)(void*, void*, void*);
using ReportFn = void (*)(void*, bool);
using LibExitFn = void (*)();

// The plug-in hides its symbols: its windows are reached through Qt's
// object tree, by their component names.
QWidget* visibleTopLevel(const QString& name)
{
    // Returns the first visible top-level window with that object name, or null when none is
    // showing.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// Runs `act` once the top-level window `name` shows (inside its modal
// loop); never, when it does not show before this goes out of scope.
class WhenShown {
public:
    // A zero-interval single-shot timer checks on each pass of the running event loop and re-arms
    // itself until the window appears, so `act` runs at most once. The timer is a member and the
    // lambda captures `this`, so destroying the object stops the polling, and the object must stay
    // where it was built.
    WhenShown(const QString& name, std::function<void(QWidget*)> act)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, name, act = std::move(act)] {
            if (QWidget* window = visibleTopLevel(name))
                act(window);
            else
                m_timer.start(0);
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

// Types into a field as the user does and leaves it with Tab.
void typeAndLeave(QWidget* window, const QString& field, const QString& text)
{
    auto* edit = window->findChild<QLineEdit*>(field);
    // QVERIFY2 returns from this void function on failure, so a missing field skips the typing.
    QVERIFY2(edit, qPrintable(field));
    edit->setFocus(Qt::TabFocusReason);
    // Selecting all and pressing Delete clears the old text, so the typed text replaces it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // Tab moves focus on, which triggers the field's leave handling, for example the lookups that
    // fill the name labels.
    QTest::keyClick(edit, Qt::Key_Tab);
}

// A host that loads the plug-in, hands its session over, opens the report
// modeless and unloads the plug-in without LibExit, then ends as any Qt
// program ends. Returns the host's exit status.
int unloadWithoutLibExit(int argc, char** argv)
{
    // Runs in a child process, because the plug-in stays loaded after this unload and its
    // leftovers would spoil the main test process. argv[2] is the plug-in path.
    QApplication app(argc, argv);
    HostFixture host(QStringLiteral("unloading_host"));
    host.connect();
    void* plugin = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", dlerror());
        // Exit code 10 means the plug-in could not be loaded; 11 means dlclose reported failure.
        return 10;
    }
    reinterpret_cast<DBSyncFn>(dlsym(plugin, "DBSync"))(nullptr, &host.db, nullptr);
    reinterpret_cast<ReportFn>(dlsym(plugin, "Ex_F_RComissoesFaturamentoLiquidacao"))(nullptr, false);
    // Lets the modeless report window show before the unload.
    QCoreApplication::processEvents();
    if (dlclose(plugin) != 0)
        return 11;
    QCoreApplication::processEvents();
    return 0; // the host's QApplication goes now, and with it what the plug-in left
}
} // namespace

class TestPlugin : public QObject {
    Q_OBJECT

private:
    HostFixture m_host;
    void* m_plugin = nullptr;
    DBSyncFn m_dbSync = nullptr;
    LibExitFn m_libExit = nullptr;

    static QString pluginPath() { return qEnvironmentVariable("VEN111_PLUGIN"); }

    // Replaces every session row. n_value counts from 1 in list order, so the rows are read back
    // in the order given.
    void writeSessionRows(const QList<QPair<QString, QVariant>>& rows)
    {
        m_host.exec(QStringLiteral("DELETE FROM tarco__tarco_session"));
        int order = 0;
        for (const auto& [name, value] : rows)
            m_host.exec(QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) VALUES (?, ?, ?)"),
                        {name, value, ++order});
    }

    int activeLanguage() const
    {
        const QObject* dispatcher = qApp->findChild<QObject*>(QStringLiteral("siLangDispatcher_Main"));
        // Answers -1 when no dispatcher object exists, as after LibExit.
        return dispatcher ? dispatcher->property("activeLanguage").toInt() : -1;
    }

    // Exceptions thrown by DBSync reach the caller as std::exception; their text is returned, and
    // an empty string means success.
    QString dbSyncError(void* handle)
    {
        try {
            m_dbSync(nullptr, handle, nullptr);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        m_host.connect();
        QVERIFY2(!pluginPath().isEmpty(), "VEN111_PLUGIN is not set");
        m_plugin = dlopen(pluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_plugin, dlerror());
        m_dbSync = reinterpret_cast<DBSyncFn>(dlsym(m_plugin, "DBSync"));
        m_libExit = reinterpret_cast<LibExitFn>(dlsym(m_plugin, "LibExit"));
        QVERIFY(m_dbSync && m_libExit);
        QVERIFY(dlsym(m_plugin, "Ex_F_RComissoesFaturamentoLiquidacao"));
        // Start-up ran at load: the data module exists, the language is 1.
        QVERIFY(qApp->findChild<QObject*>(QStringLiteral("DataModule_Library")));
        // Loading alone runs start-up: the data module is created under the application and the
        // language starts at 1.
        QCOMPARE(activeLanguage(), 1);
    }

    void exportsOnlyTheThreeEntryPoints()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), pluginPath()});
        QVERIFY(nm.waitForFinished());
        QStringList defined;
        // Lines of "nm -D --defined-only" read "address type name". Lines with three fields supply
        // the name, and the sorted names must be exactly the three entry points.
        for (const QString& line : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() == 3)
                defined << parts[2];
        }
        defined.sort();
        QCOMPARE(defined, (QStringList{QStringLiteral("DBSync"), QStringLiteral("Ex_F_RComissoesFaturamentoLiquidacao"),
                                       QStringLiteral("LibExit")}));
    }

    // An invalid QVariant means no LANGUAGE row is written. A missing, empty or non-numeric value
    // falls back to language 1.
    void dbSyncTakesOverTheSessionRows_data()
    {
        QTest::addColumn<QVariant>("language"); // invalid: no LANGUAGE row
        QTest::addColumn<int>("expected");
        QTest::newRow("Spanish") << QVariant(QStringLiteral("2")) << 2;
        QTest::newRow("English") << QVariant(QStringLiteral("3")) << 3;
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 1;
        QTest::newRow("missing") << QVariant() << 1;
        QTest::newRow("empty") << QVariant(QString()) << 1;
    }
    void dbSyncTakesOverTheSessionRows()
    {
        QFETCH(QVariant, language);
        QFETCH(int, expected);
        QList<QPair<QString, QVariant>> rows{{QStringLiteral("*BDE*SERVER NAME"), m_host.path},
                                             {QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("1")},
                                             {QStringLiteral("OUTRO PARAMETRO"), QStringLiteral("fica")}};
        if (language.isValid())
            rows.append({QStringLiteral("*BDE*LANGUAGE"), language});
        writeSessionRows(rows);

        const QString error = dbSyncError(&m_host.db);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(activeLanguage(), expected);
        // DBSync deletes every "*BDE*" row and leaves the other parameter in place.
        QCOMPARE(m_host.scalar(QStringLiteral("SELECT count(*) FROM tarco__tarco_session WHERE name LIKE '*BDE*%'")),
                 QVariant(0));
        QCOMPARE(m_host.scalar(QStringLiteral("SELECT c_value FROM tarco__tarco_session")), QVariant("fica"));
    }

    void secondDbSyncWithNoRowsFallsBackToPortuguese()
    {
        writeSessionRows({{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3")}});
        QVERIFY(dbSyncError(&m_host.db).isEmpty());
        QCOMPARE(activeLanguage(), 3);
        // A call with no marked rows resets the language to 1 instead of keeping 3.
        QVERIFY(dbSyncError(&m_host.db).isEmpty());
        QCOMPARE(activeLanguage(), 1);
    }

    void badHandlesAreRefusedWithAClearError()
    {
        QVERIFY(dbSyncError(nullptr).contains(QStringLiteral("null")));
        QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("never_opened"));
        QVERIFY(dbSyncError(&closed).contains(QStringLiteral("not an open connection")));
        // The handle is dropped before removeDatabase, because Qt warns when a connection is
        // removed while a QSqlDatabase still refers to it.
        closed = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("never_opened"));
    }

    void failingSessionTableTravelsToTheHost()
    {
        writeSessionRows({{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2")}});
        // A delete that fails: the rows stay, the language is not switched.
        m_host.exec(QStringLiteral("CREATE TRIGGER recusa_delete BEFORE DELETE ON tarco__tarco_session "
                                   "BEGIN SELECT RAISE(ABORT, 'ORA-00054: resource busy'); END"));
        // The trigger's abort text reaches the host as the DBSync error.
        QVERIFY(dbSyncError(&m_host.db).contains(QStringLiteral("ORA-00054")));
        QCOMPARE(m_host.scalar(QStringLiteral("SELECT count(*) FROM tarco__tarco_session")), QVariant(1));
        // The language stays at 1, as set by the last successful DBSync, and is not switched to
        // the waiting 2.
        QCOMPARE(activeLanguage(), 1);
        m_host.exec(QStringLiteral("DROP TRIGGER recusa_delete"));

        m_host.exec(QStringLiteral("ALTER TABLE tarco__tarco_session RENAME TO sessao_guardada"));
        QVERIFY(dbSyncError(&m_host.db).contains(QStringLiteral("no such table")));
        m_host.exec(QStringLiteral("ALTER TABLE sessao_guardada RENAME TO tarco__tarco_session"));

        // The row stored at the start is still there, so this call applies language 2.
        QVERIFY(dbSyncError(&m_host.db).isEmpty()); // and the library works again
        QCOMPARE(activeLanguage(), 2);
    }

    // Each entry point refuses a call from another thread than the host's
    // user-interface thread before it does anything.
    void entryPointsRefuseOtherThreads_data()
    {
        QTest::addColumn<QString>("entryPoint");
        QTest::newRow("DBSync") << QStringLiteral("DBSync");
        QTest::newRow("report") << QStringLiteral("Ex_F_RComissoesFaturamentoLiquidacao");
        QTest::newRow("LibExit") << QStringLiteral("LibExit");
    }
    void entryPointsRefuseOtherThreads()
    {
        QFETCH(QString, entryPoint);
        writeSessionRows({{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3")}});
        const int languageBefore = activeLanguage();
        // The entry point's address is taken by name and cast to its own signature in the lambda
        // below.
        void* address = dlsym(m_plugin, entryPoint.toLatin1().constData());
        QVERIFY(address);
        const std::function<void()> call = [&] {
            if (entryPoint == QLatin1String("DBSync"))
                reinterpret_cast<DBSyncFn>(address)(nullptr, &m_host.db, nullptr);
            else if (entryPoint == QLatin1String("LibExit"))
                reinterpret_cast<LibExitFn>(address)();
            else
                reinterpret_cast<ReportFn>(address)(nullptr, false);
        };

        QString refusal = QStringLiteral("<not refused>");
        std::thread other([&] {
            try {
                call();
            } catch (const std::logic_error& e) {
                // The refusal comes as std::logic_error; any other exception would end the
                // thread's run, and so the process.
                refusal = QString::fromUtf8(e.what());
            }
        });
        other.join();
        QVERIFY2(refusal.startsWith(entryPoint + QStringLiteral(" called from another thread than the host's "
                                                                "user-interface thread: refused")),
                 qPrintable(refusal));

        // Nothing was done: the session rows wait, no window, the library alive.
        QCOMPARE(m_host.scalar(QStringLiteral("SELECT count(*) FROM tarco__tarco_session")), QVariant(1));
        QCOMPARE(activeLanguage(), languageBefore);
        QVERIFY(!visibleTopLevel(QStringLiteral("F_RComissoesFaturamentoLiquidacao")));
        QVERIFY(qApp->findChild<QObject*>(QStringLiteral("DataModule_Library")));
        // The same call on the host's thread goes through.
        QVERIFY(dbSyncError(&m_host.db).isEmpty());
        QCOMPARE(activeLanguage(), 3);
    }

    // Unloading without LibExit is refused: the plug-in stays loaded until
    // the host ends, says so, and the host ends cleanly.
    void unloadWithoutLibExitLetsTheHostEndCleanly()
    {
        QProcess host;
        // This binary is started again in its unloading-host mode, with the plug-in path as its
        // third argument.
        host.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--unload-without-libexit"), pluginPath()});
        // The child may take up to 240 seconds.
        QVERIFY(host.waitForFinished(240000));
        const QString output = QString::fromLocal8Bit(host.readAllStandardError());
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QVERIFY2(host.exitCode() == 0, qPrintable(QStringLiteral("exit %1: %2").arg(host.exitCode()).arg(output)));
        // The plug-in's stderr must carry this notice about the refused unload.
        QVERIFY2(output.contains(QStringLiteral("Need call dxFinalize before free library!")), qPrintable(output));
    }

    void reportWindowFromFiltersToPreview()
    {
        writeSessionRows({{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("1")}});
        QVERIFY(dbSyncError(&m_host.db).isEmpty());
        // Company 1 is set as the host's current company before the report opens.
        m_host.exec(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(1)")); // the host's current company
        auto entryDate = [this](const char* aggregate) {
            // The first 10 characters of the stored value give the ISO date YYYY-MM-DD, so the
            // filters cover every entry.
            const QString sql = QStringLiteral("SELECT substr(%1(data), 1, 10) FROM tarco_fin__conta_corrente_agente");
            return QDate::fromString(m_host.scalar(sql.arg(QLatin1String(aggregate))).toString(), Qt::ISODate);
        };
        const QDate first = entryDate("min");
        const QDate last = entryDate("max");
        auto report = reinterpret_cast<ReportFn>(dlsym(m_plugin, "Ex_F_RComissoesFaturamentoLiquidacao"));
        QVERIFY(report && first.isValid() && last.isValid());

        // Any other dialog (a message, the error window) would wait for a
        // user: it is noted and closed.
        QStringList unexpected;
        QTimer watchdog;
        // Every 50 ms, any visible dialog other than the report or its preview is recorded as
        // "name:title" and rejected, so the modal loop never waits for a user.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                const QString name = widget->objectName();
                if (dialog && dialog->isVisible() && name != QLatin1String("F_RComissoesFaturamentoLiquidacao")
                    && name != QLatin1String("F_Preview")) {
                    unexpected << name + QLatin1Char(':') + dialog->windowTitle();
                    dialog->reject();
                }
            }
        });
        watchdog.start(50);

        QString caption, teamName, agentName;
        int pages = 0;
        bool previewOwnedByTheWindow = false;
        WhenShown inWindow(QStringLiteral("F_RComissoesFaturamentoLiquidacao"), [&](QWidget* window) {
            caption = window->windowTitle();
            // The fields are filled only once the window is active, so the typed keys reach it.
            if (QTest::qWaitForWindowActive(window)) {
                typeAndLeave(window, QStringLiteral("edtEquipeVenda"), QStringLiteral("10"));
                typeAndLeave(window, QStringLiteral("edtRep"), QStringLiteral("10"));
                typeAndLeave(window, QStringLiteral("edtDataFatIni"), first.toString(QStringLiteral("ddMMyyyy")));
                typeAndLeave(window, QStringLiteral("edtDataFatFim"), last.toString(QStringLiteral("ddMMyyyy")));
                // After Tab leaves the code fields, these labels show the names looked up for code
                // 10.
                teamName = window->findChild<QLabel*>(QStringLiteral("lnlEquipeVenda"))->text();
                agentName = window->findChild<QLabel*>(QStringLiteral("lblRep"))->text();

                // Built inside the window's callback, so it polls inside the preview's loop that
                // B_Visualiza starts, and it is destroyed when the callback returns.
                WhenShown inPreview(QStringLiteral("F_Preview"), [&](QWidget* preview) {
                    previewOwnedByTheWindow = preview->parentWidget() == window;
                    const QListView* thumbnails = preview->findChild<QListView*>(QStringLiteral("Thumbnails"));
                    // Closed in any case, so a failing check never leaves the test waiting.
                    if (QTest::qWaitFor([&] { return thumbnails->model()->rowCount() > 0; }, 60000))
                        pages = thumbnails->model()->rowCount();
                    QTest::mouseClick(preview->findChild<QAbstractButton*>(QStringLiteral("B_Sair")), Qt::LeftButton);
                });
                QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("B_Visualiza")), Qt::LeftButton);
            }
            // Clicked even when the window never became active, so the modal call below always
            // returns.
            QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("B_Sair")), Qt::LeftButton);
        });
        // Modal: this returns only after B_Sair closes the window, and every callback above runs
        // inside its loop.
        report(nullptr, true);

        QCOMPARE(unexpected, QStringList());
        QCOMPARE(caption, QStringLiteral("VEN111 - Relatório Análise Comissões Faturamento x Liquidação"));
        QCOMPARE(teamName, QStringLiteral("EQUIPE FOOD SERVICE"));
        QCOMPARE(agentName, QStringLiteral("Carlos Menezes Representações Ltda"));
        QVERIFY(previewOwnedByTheWindow);
        QVERIFY(pages > 0);
        // The modal window is destroyed, and its preview with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.begin(), windows.end(), [](const QWidget* w) {
            return w->objectName() == QLatin1String("F_RComissoesFaturamentoLiquidacao")
                || w->objectName() == QLatin1String("F_Preview");
        }));
    }

    void libExitLeavesTheHostConnectionOpen()
    {
        // A host whose connection the engine never prepared: the plug-in
        // prepares it, and takes back on release what it registered there,
        // so nothing points into the unloaded library afterwards.
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(m_host.path);
        QVERIFY(plain.open());
        QVERIFY(dbSyncError(&plain).isEmpty());

        m_libExit();
        QVERIFY(!qApp->findChild<QObject*>(QStringLiteral("DataModule_Library")));
        QVERIFY(!qApp->findChild<QObject*>(QStringLiteral("ven111_Application")));
        QCOMPARE(dlclose(m_plugin), 0);
        m_plugin = nullptr;
        QVERIFY(m_host.db.isOpen());
        // The demo database holds three companies.
        QCOMPARE(m_host.scalar(QStringLiteral("SELECT count(*) FROM tarco_fis__empresa")), QVariant(3));
        QCOMPARE(m_host.scalar(QStringLiteral("SELECT ora_user()")), QVariant("ADMIN"));

        QSqlQuery leftOver(plain);
        // Each function the plug-in registered now fails on `plain`, while an ordinary query still
        // runs.
        for (const char* call : {"ora_user()", "decode(1, 1, 2)", "tarco__pkg_tarco__get_empresa()"})
            QVERIFY2(!leftOver.exec(QStringLiteral("SELECT ") + QLatin1String(call)), call);
        QVERIFY(leftOver.exec(QStringLiteral("SELECT count(*) FROM tarco_fis__empresa")));
        // The query, the connection and the handle go first, so removeDatabase finds nothing still
        // using the connection.
        leftOver = QSqlQuery();
        plain.close();
        plain = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    }
};

int main(int argc, char** argv)
{
    // Exactly "--unload-without-libexit PLUGIN" runs the child host; any other arguments go to
    // QTest.
    if (argc == 3 && std::strcmp(argv[1], "--unload-without-libexit") == 0)
        return unloadWithoutLibExit(argc, argv);
    QApplication app(argc, argv);
    TestPlugin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plugin.moc"
