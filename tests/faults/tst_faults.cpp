// Database faults met by the VEN111 window, its lookup, its exports and the
// library's entry points, on a demo host database large enough that the
// report reads its rows over many steps (about 1,100 lines, 46 pages): the
// file locked by another process, read-only, missing, a view or a table
// gone, and the connection dropped while a report generates or a lookup
// searches (on the embedded engine the host closes its connection; on a
// PostgreSQL server the session's backend is terminated). Each fault reaches
// the error handling with a readable message, the window works again once
// the fault is cleared, and no session row or file is lost or left
// half-written.
//
// The lock is held by a real second process: this binary started again as
//   tst_faults --hold-lock FILE
// which opens the file with SQLite, begins an exclusive transaction, prints
// "locked" and keeps the transaction until a line arrives on its standard
// input (or the input closes).

#include "common/file_tools.h"
#include "common/host_fixture.h"
#include "common/pdf_tools.h"
#include "common/pg_server.h"
#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "framework/toolbar.h"
#include "framework/u_preview.h"
#include "host/library.h"
#include "host/u_erro.h"
#include "hostdb/postgres_database.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/query_model.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/postgres_engine.h"
#include "platform/db/query.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_viewer.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"
#include "platform/ui/language_dispatcher.h"
#include "reports/ven111/u_rcomissoes_faturamento_liquidacao.h"
#include "reports/ven111/ven111_run.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using Window = TF_RComissoesFaturamentoLiquidacao;

namespace {

const QString kReplaceQuestion =
    QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
// How the server's connection reports its end: the server's own words, or
// the data layer's once the connection is known to be gone.
const QString kServerGone = QStringLiteral(
    "terminating connection|closed the connection|no connection|connection is not open|closed or was lost");
const QString kLockedMessage =
    QStringLiteral("O registro está sendo alterado por outro usuário. Aguarde alguns instantes e tente novamente.");

QString demoPassword()
{
    return platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey());
}

// ---- The second process -------------------------------------------------

// What the binary does when started with --hold-lock FILE.
int holdLock(const char* file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::printf("failed: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, &error) != SQLITE_OK) {
        std::printf("failed: %s\n", error ? error : "?");
        sqlite3_free(error);
        sqlite3_close(db);
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
        // the test went away: let go all the same
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Another process holding an exclusive transaction on a database file.
class LockingProcess {
public:
    explicit LockingProcess(const QString& file)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), file});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(60000))
            m_answer = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~LockingProcess() { release(); }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    bool holds() const { return m_answer == QLatin1String("locked"); }
    QString answer() const { return m_answer; }

    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("release\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
    }

private:
    QProcess m_process;
    QString m_answer;
};

// ---- The host's side ------------------------------------------------------

// The host's open connection on a database file, logged in as ADMIN with
// company 1 current, as a host holds it when it hands the session over. Its
// busy timeout is short, so a lock is reported quickly.
class HostConnection {
public:
    HostConnection(const QString& file, const QString& connectOptions = QString())
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(file);
        db.setConnectOptions(connectOptions);
        logIn();
    }

    ~HostConnection()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }

    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    // Opens the same connection object again (the library's copy of it
    // follows) and restores the session, as a host does after losing it.
    void logIn()
    {
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        sqlite3* handle = platform::db::sqlite::nativeHandle(db);
        platform::db::sqlite::prepareConnection(handle);
        platform::db::sqlite::logIn(handle, QStringLiteral("ADMIN"), demoPassword());
        sqlite3_busy_timeout(handle, 300);
        exec(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(1)"));
    }

    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }

    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return QVariant(QStringLiteral("<error: %1>").arg(q.lastError().text()));
        return q.value(0);
    }

    QSqlDatabase db;

private:
    static inline const QString kName = QStringLiteral("faults_host");
};

// A scalar read on a connection of its own, whatever the host's holds.
QVariant scalarOnFile(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QVariant value;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

void setJournalMode(const QString& file, const char* mode)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, (QByteArray("PRAGMA journal_mode = ") + mode).constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// ---- Driving the windows -------------------------------------------------

// Runs `act` inside the modal loop of the window `shown` names, once that
// window is up; never, when it does not show before this goes out of scope.
class InModalLoop {
public:
    InModalLoop(std::function<QWidget*()> shown, std::function<void()> act)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, shown = std::move(shown), act = std::move(act)] {
            QWidget* window = shown();
            if (!window || !window->isVisible()) {
                m_timer.start(0);
                return;
            }
            act();
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

// What reached the error window: its readable message and the raw one.
struct ShownError {
    QString message;
    QString technical;
};

// Closes the error window whenever it shows, noting what it showed.
class ErrorWindowWatch {
public:
    ErrorWindowWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (F_Erro && F_Erro->isVisible()) {
                seen.append({F_Erro->memoText(), F_Erro->sMensagemTecnica});
                F_Erro->SpeedButton1->click();
            }
        });
        m_timer.start(5);
    }

    QList<ShownError> seen;

private:
    QTimer m_timer;
};

// What a preview showed while it was open.
struct PreviewSeen {
    bool opened = false;
    bool complete = false; // the page-break pass reached the last line
    int pages = 0;
    QString status;
};

// A print dialog that prints to a PDF file.
class PrintToFileDialogs : public ScriptedDialogs {
public:
    QString file;
    bool printDialog(QPrinter& printer, QWidget*) override
    {
        printer.setOutputFileName(file);
        return printDialogAccepts;
    }
};

// Calls `fault` once, as the report's detail band is prepared for the first
// line at or after `row` in a pass that `when` accepts.
void faultAtLine(Window& window, qint64 row, std::function<bool()> when, std::function<void()> fault)
{
    platform::report::ReportDefinition definition = window.ppRelatorio->definition();
    auto before = definition.detail.beforePrint;
    auto done = std::make_shared<bool>(false);
    definition.detail.beforePrint = [=](platform::report::BandEvent& event) {
        if (!*done && event.row().index() >= row && when()) {
            *done = true;
            fault();
        }
        if (before)
            before(event);
    };
    window.ppRelatorio->setDefinition(std::move(definition));
}

// The file descriptors of this process open on `file` or its companions
// (journal, write-ahead log, shared memory).
int handlesOn(const QString& file)
{
    int count = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        count += fd.symLinkTarget().startsWith(QFileInfo(file).canonicalFilePath()) ? 1 : 0;
    return count;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A connection dropped and restored, on the engine of the case.
struct ConnectionFault {
    std::function<void()> drop;
    std::function<void()> restore;
};

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_demo; // the demo database as generated; each case works on a copy
    QString m_file; // the copy of the case
    int m_cases = 0;
    QDate m_firstEntry, m_lastEntry;
    std::unique_ptr<HostConnection> m_host;
    std::unique_ptr<PrintToFileDialogs> m_dialogs;
    std::unique_ptr<ErrorWindowWatch> m_errors;

    // The PostgreSQL host database, made once when a server is configured.
    std::unique_ptr<pgtest::TestDatabase> m_server;
    QSqlDatabase m_serverHost;

    platform::db::Database& database() { return *DataModule_Library->Database1; }

    void writeSessionRows(HostConnection& host, const QString& language)
    {
        host.exec(QStringLiteral("DELETE FROM tarco__tarco_session"));
        host.exec(QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) VALUES (?, ?, 1)"),
                  {QStringLiteral("*BDE*LANGUAGE"), language});
        host.exec(QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) VALUES (?, ?, 2)"),
                  {QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("1")});
    }

    static int activeLanguage() { return DataModule_Library->siLangDispatcher_Main->activeLanguage(); }

    static QString dbSyncError(QSqlDatabase& handle)
    {
        try {
            library::DBSync(&handle);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

    // The host (re)opens the case's file and the library works on its
    // connection, company 1 current.
    void openHost(const QString& connectOptions = QString())
    {
        database().setHandle(nullptr);
        m_host.reset();
        m_host = std::make_unique<HostConnection>(m_file, connectOptions);
        database().setHandle(&m_host->db);
    }

    std::unique_ptr<Window> shownWindow()
    {
        auto window = std::make_unique<Window>();
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the VEN111 window did not become active");
        setWholeYear(*window);
        return window;
    }

    void setWholeYear(Window& window) const
    {
        auto day = [](const QDate& d) { return platform::toTDateTime(QDateTime(d, QTime(0, 0))); };
        window.edtDataFatIni->setDate(day(m_firstEntry));
        window.edtDataFatFim->setDate(day(m_lastEntry));
    }

    // Clicks B_Visualiza; a preview that opens is left once its page-break
    // pass has ended (`whileOpen` runs then), and closed.
    static PreviewSeen preview(Window& window, const std::function<void(TF_Preview&)>& whileOpen = {})
    {
        PreviewSeen seen;
        InModalLoop inPreview([] { return F_Preview; }, [&] {
            TF_Preview* shown = F_Preview;
            seen.opened = true;
            platform::report::ReportViewer* viewer = shown->ppViewer1;
            // Closed in any case, so a failing check never leaves the test waiting.
            if (!QTest::qWaitFor([viewer] { return !viewer->isBusy(); }, 120000))
                qWarning("the report's pages were still being counted");
            seen.complete = viewer->report()->isLaidOut();
            seen.pages = viewer->pageCount();
            seen.status = shown->L_Status->text();
            if (whileOpen)
                whileOpen(*shown);
            QTest::mouseClick(shown->B_Sair, Qt::LeftButton);
        });
        QTest::mouseClick(window.B_Visualiza, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return seen;
    }

    // Everything the user was told: the error window's messages and the
    // plain message boxes.
    QStringList reported() const
    {
        QStringList texts;
        for (const ShownError& e : m_errors->seen)
            texts << QStringLiteral("[erro] %1 | %2").arg(e.message, e.technical);
        for (const auto& m : m_dialogs->messages)
            texts << m.text;
        return texts;
    }

    void answer(const QList<platform::ui::DialogButton>& buttons)
    {
        m_dialogs->answers.clear();
        for (platform::ui::DialogButton button : buttons)
            m_dialogs->answers.enqueue(button);
    }

    void forgetReported()
    {
        m_errors->seen.clear();
        m_dialogs->messages.clear();
    }

    // True when exactly one fault was reported, and its texts match.
    bool reportedOnce(const QRegularExpression& technical, const QString& message = QString()) const
    {
        if (m_errors->seen.size() + m_dialogs->messages.size() != 1)
            return false;
        if (!m_errors->seen.isEmpty())
            return technical.match(m_errors->seen.first().technical).hasMatch()
                && (message.isNull() || m_errors->seen.first().message == message);
        return technical.match(m_dialogs->messages.first().text).hasMatch()
            && m_dialogs->messages.first().type == platform::ui::MessageType::Error;
    }

    // Runs SQL (several statements allowed) on the host's connection.
    void runOnHost(const QString& sql)
    {
        platform::db::sqlite::exec(platform::db::sqlite::nativeHandle(m_host->db), sql);
    }

    // Renames a table away (or back), leaving the views that read it as
    // they are, so they fail until it is back.
    static QString renamed(const QString& table, bool away)
    {
        const QString kept = table + QStringLiteral("_guardada");
        return QStringLiteral("PRAGMA legacy_alter_table = ON; ALTER TABLE %1 RENAME TO %2; "
                              "PRAGMA legacy_alter_table = OFF")
            .arg(away ? table : kept, away ? kept : table);
    }

    // ---- The engines' connection faults -------------------------------

    // The host closes its connection while the library may be reading on
    // it, and opens it again.
    ConnectionFault embeddedFault()
    {
        return {[this] { m_host->db.close(); }, [this] { m_host->logIn(); }};
    }

    void connectServerHost()
    {
        closeServerHost();
        m_serverHost = m_server->openQt(QStringLiteral("faults_server_host"),
                                        platform::db::postgres::roleName(QStringLiteral("ADMIN")), demoPassword());
        platform::db::postgres::setSessionUser(platform::db::postgres::nativeHandle(m_serverHost),
                                               QStringLiteral("ADMIN"));
        database().setHandle(&m_serverHost);
        DataModule_Library->SetEmpresa(1);
    }

    void closeServerHost()
    {
        if (!m_serverHost.isValid())
            return;
        m_serverHost.close();
        m_serverHost = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("faults_server_host"));
    }

    // The server ends the session's backend (and waits until it is gone);
    // the host then opens its connection again and restores its session.
    ConnectionFault serverFault()
    {
        auto drop = [this] {
            const int backend = PQbackendPID(platform::db::postgres::nativeHandle(m_serverHost));
            const platform::db::postgres::Connection admin = m_server->connect();
            platform::db::postgres::exec(admin.get(),
                                         QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(backend));
        };
        auto restore = [this] {
            m_serverHost.close();
            if (!m_serverHost.open())
                throw std::runtime_error("the server host could not log in again");
            platform::db::postgres::setSessionUser(platform::db::postgres::nativeHandle(m_serverHost),
                                                   QStringLiteral("ADMIN"));
            platform::db::postgres::exec(platform::db::postgres::nativeHandle(m_serverHost),
                                         QStringLiteral("SELECT tarco.pkg_tarco__set_empresa(1)"));
        };
        return {drop, restore};
    }

    // The case's engine: "embedded" or "server" (skips without a server).
    ConnectionFault connectionFault(const QString& engine)
    {
        if (engine == QLatin1String("embedded"))
            return embeddedFault();
        if (pgtest::serverConninfo().isEmpty())
            return {};
        if (!m_server) {
            m_server = std::make_unique<pgtest::TestDatabase>(QStringLiteral("faults"));
            hostdb::postgres::createDatabase(m_server->conninfo(), demoOptions());
        }
        connectServerHost();
        return serverFault();
    }

    static hostdb::DemoOptions demoOptions()
    {
        hostdb::DemoOptions options;
        options.size = 10;
        options.commissionEntries = 50000;
        return options;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        hostdb::install();
        m_demo = m_dir.filePath(QStringLiteral("demo.db"));
        hostdb::createDatabase(m_demo, demoOptions());
        auto entryDate = [this](const char* aggregate) {
            return QDate::fromString(
                scalarOnFile(m_demo, QStringLiteral("SELECT substr(%1(data), 1, 10) FROM tarco_fin__conta_corrente_agente")
                                         .arg(QLatin1String(aggregate)))
                    .toString(),
                Qt::ISODate);
        };
        m_firstEntry = entryDate("min");
        m_lastEntry = entryDate("max");
        QVERIFY(m_firstEntry.isValid() && m_lastEntry.isValid());
        library::StartUp();
    }

    void cleanupTestCase()
    {
        database().setHandle(nullptr);
        library::LibExit();
        closeServerHost();
        m_server.reset();
    }

    // Each case: a fresh copy of the demo database, the host on it, the
    // session handed over.
    void init()
    {
        m_dialogs = std::make_unique<PrintToFileDialogs>();
        m_dialogs->file = m_dir.filePath(QStringLiteral("printed.pdf"));
        m_errors = std::make_unique<ErrorWindowWatch>();
        m_file = m_dir.filePath(QStringLiteral("case%1.db").arg(++m_cases));
        QVERIFY(QFile::copy(m_demo, m_file));
        m_host = std::make_unique<HostConnection>(m_file);
        writeSessionRows(*m_host, QStringLiteral("1"));
        const QString error = dbSyncError(m_host->db);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        DataModule_Library->SetEmpresa(1);
    }

    void cleanup()
    {
        database().setHandle(nullptr);
        m_host.reset();
        m_errors.reset();
        m_dialogs.reset();
        const int handles = handlesOn(m_file);
        for (const QString& name : filesIn(m_dir.path()))
            if (name.startsWith(QFileInfo(m_file).fileName()))
                QFile::remove(m_dir.filePath(name));
        QCOMPARE(F_Preview, nullptr);
        QVERIFY(!F_Erro->isVisible());
        // Nothing holds the case's file once the host has closed it.
        QCOMPARE(handles, 0);
    }

    // ---- A file locked by another process ----------------------------------

    void lockedByAnotherProcess_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<bool>("readsBlocked");
        // The demo database's own mode: readers go on while another process
        // writes, only writers wait.
        QTest::newRow("write-ahead log") << QByteArray("WAL") << false;
        // A rollback journal: an exclusive transaction keeps readers out too.
        QTest::newRow("rollback journal") << QByteArray("DELETE") << true;
    }
    void lockedByAnotherProcess()
    {
        QFETCH(QByteArray, journal);
        QFETCH(bool, readsBlocked);
        database().setHandle(nullptr);
        m_host.reset();
        setJournalMode(m_file, journal.constData());
        openHost();
        const auto window = shownWindow();
        writeSessionRows(*m_host, QStringLiteral("3"));

        LockingProcess lock(m_file);
        QVERIFY2(lock.holds(), qPrintable(lock.answer()));

        // The preview: the report reads, so only a lock that keeps readers
        // out stops it, with the database's reason in the error window.
        const PreviewSeen locked = preview(*window);
        QCOMPARE(locked.opened, !readsBlocked);
        if (readsBlocked)
            QVERIFY2(reportedOnce(QRegularExpression(QStringLiteral("database is locked")), kLockedMessage),
                     qPrintable(reported().join(QLatin1Char('\n'))));
        else
            QVERIFY2(locked.complete && locked.pages > 1 && reported().isEmpty(),
                     qPrintable(reported().join(QLatin1Char('\n'))));
        forgetReported();

        // DBSync cannot take the session rows over: the error goes back to
        // the host, the rows stay for a later call, the language is kept.
        const QString error = dbSyncError(m_host->db);
        QVERIFY2(error.contains(QStringLiteral("database is locked")), qPrintable(error));
        QCOMPARE(activeLanguage(), 1);
        lock.release();
        QCOMPARE(m_host->scalar(QStringLiteral("SELECT count(*) FROM tarco__tarco_session WHERE name LIKE '*BDE*%'")),
                 QVariant(2));

        // Once the other process lets go, both work again.
        const PreviewSeen after = preview(*window);
        QVERIFY(after.opened && after.complete && after.pages > 1);
        QVERIFY2(dbSyncError(m_host->db).isEmpty(), "DBSync after the lock");
        QCOMPARE(activeLanguage(), 3);
        QCOMPARE(m_host->scalar(QStringLiteral("SELECT count(*) FROM tarco__tarco_session")), QVariant(0));
        QVERIFY2(reported().isEmpty(), qPrintable(reported().join(QLatin1Char('\n'))));
    }

    // ---- A read-only database ----------------------------------------------

    void readOnlyDatabase_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("opened read-only") << QStringLiteral("open flag");
        QTest::newRow("query_only") << QStringLiteral("pragma");
        QTest::newRow("file without write permission") << QStringLiteral("file mode");
    }
    void readOnlyDatabase()
    {
        QFETCH(QString, how);
        writeSessionRows(*m_host, QStringLiteral("2")); // written before the database became read-only
        if (how == QLatin1String("file mode")) {
            if (::geteuid() == 0)
                QSKIP("Root writes to a file whatever its permission bits, so no read-only file can be had as "
                      "root; the open flag and query_only cases stand for it");
            QVERIFY(QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        openHost(how == QLatin1String("open flag") ? QStringLiteral("QSQLITE_OPEN_READONLY") : QString());
        if (how == QLatin1String("pragma"))
            m_host->exec(QStringLiteral("PRAGMA query_only = ON"));

        // DBSync reads the rows but cannot delete them: the error goes back
        // to the host and the rows stay.
        const QString error = dbSyncError(m_host->db);
        QVERIFY2(error.contains(QStringLiteral("readonly database")), qPrintable(error));
        QCOMPARE(activeLanguage(), 1);
        QCOMPARE(scalarOnFile(m_file, QStringLiteral("SELECT count(*) FROM tarco__tarco_session")), QVariant("2"));

        // The report only reads: it previews and exports as usual.
        const auto window = shownWindow();
        const PreviewSeen seen = preview(*window);
        QVERIFY(seen.complete && seen.pages > 1);
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("ven111.pdf"));
        const QString xlsx = out.filePath(QStringLiteral("ven111.xlsx"));
        answer({platform::ui::DialogButton::No}); // no need to open the workbook
        window->exportar_excel2(*window->Q_Relatorio, xlsx);
        platform::ui::runGuarded(window.get(), [&] { window->exportar_pdf(*window->ppRelatorio, pdf); });
        QCOMPARE(pdfPages(pdf), seen.pages);
        QVERIFY(fileContents(xlsx).startsWith("PK"));
        QCOMPARE(m_errors->seen.size(), 0);
        QCOMPARE(m_dialogs->messages.size(), 2); // "Exportação concluída!" and "Relatório exportado com sucesso"
        QCOMPARE(m_dialogs->messages.last().text, QStringLiteral("Relatório exportado com sucesso"));
    }

    // ---- A missing database file -------------------------------------------

    void missingFileForTheLibrarysOwnLogIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folderInTheWay");
        QTest::newRow("no file") << QStringLiteral("gone.db") << false;
        QTest::newRow("no folder") << QStringLiteral("gone/host.db") << false;
        QTest::newRow("a folder at the path") << QStringLiteral("folder.db") << true;
    }
    void missingFileForTheLibrarysOwnLogIn()
    {
        QFETCH(QString, name);
        QFETCH(bool, folderInTheWay);
        QTemporaryDir where;
        const QString path = where.filePath(name);
        if (folderInTheWay)
            QVERIFY(QDir().mkpath(path));
        auto contents = [&where] {
            QStringList names;
            QDirIterator it(where.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                names << it.next();
            names.sort();
            return names;
        };
        const QStringList before = contents();

        // The library as loaded, before DBSync: its connection logs in by
        // itself from its parameter list, and errors get the platform's
        // default handling (the next case's DBSync installs the error window
        // again).
        database().setHandle(nullptr);
        database().setParams({QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=ADMIN"),
                              QStringLiteral("PASSWORD=") + demoPassword(), QStringLiteral("DEFAULT COMPANY=1")});
        platform::ui::Application::instance()->setOnException({});

        auto window = shownWindow(); // its show handler reads the companies
        QVERIFY2(reportedOnce(QRegularExpression(QRegularExpression::escape(path))),
                 qPrintable(reported().join(QLatin1Char('\n'))));
        QVERIFY(!reported().join(QLatin1Char('\n')).contains(demoPassword()));
        QCOMPARE(window->cmbEmpresa->count(), 0);
        QCOMPARE(database().state(), platform::db::Database::State::Closed);
        QCOMPARE(contents(), before); // no empty database, journal or folder made on the way

        // The database put in its place: the window shown again lists the
        // companies and previews.
        if (folderInTheWay)
            QVERIFY(QDir(path).removeRecursively());
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(m_demo, path));
        forgetReported();
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        setWholeYear(*window);
        QVERIFY(window->cmbEmpresa->count() > 0);
        QCOMPARE(database().state(), platform::db::Database::State::SelfOpened);
        const PreviewSeen seen = preview(*window);
        QVERIFY(seen.complete && seen.pages > 1);
        QVERIFY2(reported().isEmpty(), qPrintable(reported().join(QLatin1Char('\n'))));
        window.reset();
        database().close(); // the library's own session on the copy
    }

    // ---- A view or table gone ------------------------------------------------

    void objectMissingWhenTheReportRuns_data()
    {
        QTest::addColumn<QString>("hide");
        QTest::addColumn<QString>("restore");
        QTest::addColumn<QString>("missing");
        const QString view = QStringLiteral("tarco_ven__v_pedidos_faturados");
        QTest::newRow("the view it reads, dropped")
            << QStringLiteral("DROP VIEW %1").arg(view)
            << scalarOnFile(m_demo, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(view)).toString()
            << view;
        QTest::newRow("a table it reads, renamed") << renamed(QStringLiteral("tarco_fin__conta_corrente_agente"), true)
                                                   << renamed(QStringLiteral("tarco_fin__conta_corrente_agente"), false)
                                                   << QStringLiteral("tarco_fin__conta_corrente_agente");
    }
    void objectMissingWhenTheReportRuns()
    {
        QFETCH(QString, hide);
        QFETCH(QString, restore);
        QFETCH(QString, missing);
        const auto window = shownWindow();
        QVERIFY(preview(*window).complete); // the window has run the report before
        runOnHost(hide);

        const PreviewSeen failed = preview(*window);
        QVERIFY(!failed.opened);
        // The user reads which object is missing; the raw message stays in
        // the technical information.
        const QString readable = QStringLiteral("Tabela ou visão não encontrada no banco de dados (%1). Procure o suporte.")
                                     .arg(missing.toUpper().replace(QLatin1String("__"), QLatin1String(".")));
        QVERIFY2(reportedOnce(QRegularExpression(QStringLiteral("no such table: ") + missing), readable),
                 qPrintable(reported().join(QLatin1Char('\n'))));
        QCOMPARE(m_errors->seen.size(), 1);

        runOnHost(restore);
        forgetReported();
        const PreviewSeen again = preview(*window);
        QVERIFY(again.complete && again.pages > 1);
        QVERIFY2(reported().isEmpty(), qPrintable(reported().join(QLatin1Char('\n'))));
    }

    // ---- A host that never prepared its connection ----------------------------

    // A host that opens its connection with nothing but Qt's driver: the
    // hand-off attaches, detaches and attaches again, and the functions the
    // library registered must be there after it, for statements of every
    // kind, the error window's readable message and the report.
    void connectionTheHostNeverPrepared()
    {
        database().setHandle(nullptr);
        m_host.reset();
        const QString name = QStringLiteral("faults_plain_host");
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        const auto closePlain = qScopeGuard([&] {
            database().setHandle(nullptr);
            plain.close();
            plain = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        });
        plain.setDatabaseName(m_file);
        QVERIFY(plain.open());
        QVERIFY(QSqlQuery(plain).exec(QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) "
                                                     "VALUES ('*BDE*LANGUAGE', '3', 1)")));
        const QString error = dbSyncError(plain);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(activeLanguage(), 3);

        // A block, a query, a command and a role enabled by its password.
        DataModule_Library->SetEmpresa(2);
        platform::db::Query q;
        q.setSqlText(QStringLiteral("select decode(tarco.pkg_tarco.get_empresa, 2, 'dois', 'outra') || '/' || "
                                    "to_char(1.5) x, user u from dual"));
        q.open();
        QCOMPARE(q.field(0).asString(), QStringLiteral("dois/1.5"));
        QVERIFY(q.field(1).isNull()); // nobody logged in through the engine
        q.setSqlText(QStringLiteral("update tarco_fis.empresa set cidade = upper(cidade) || '' where codigo_empresa = 2"));
        q.execSql();
        q.setSqlText(QStringLiteral("SET ROLE TARCO_USER IDENTIFIED BY ")
                     + platform::DeploymentSettings::value(platform::DeploymentSettings::rolePasswordKey()));
        q.execSql();

        // The error window reads the database's own text for an error.
        q.setSqlText(QStringLiteral("insert into tarco_fis.empresa (codigo_empresa, razao_social) values (1, 'X')"));
        try {
            q.execSql();
            QFAIL("a second company 1 was accepted");
        } catch (const platform::db::DbError& e) {
            F_Erro->Translate(nullptr, e);
        }
        QTRY_COMPARE(m_errors->seen.size(), 1);
        QVERIFY2(m_errors->seen.first().message.startsWith(QStringLiteral("Registro já cadastrado")),
                 qPrintable(m_errors->seen.first().message + QStringLiteral(" | ") + m_errors->seen.first().technical));
        forgetReported();

        // The report gives the rows it gives on a prepared connection.
        const auto reportRows = [this] {
            ven111::ReportFilters filters;
            filters.company = 1;
            filters.startDate = platform::toTDateTime(QDateTime(m_firstEntry, QTime(0, 0)));
            filters.endDate = platform::toTDateTime(QDateTime(m_firstEntry.addMonths(2), QTime(0, 0)));
            const std::unique_ptr<platform::db::Query> relatorio = ven111::openReportQuery(filters);
            return ven111::writeReportPdf(*relatorio, ven111::HeaderTexts(), m_dir.filePath(QStringLiteral("plain.pdf")));
        };
        const ven111::PdfResult onPlain = reportRows();
        QVERIFY(onPlain.rows > 0 && onPlain.pages > 1);
        openHost();
        const ven111::PdfResult onPrepared = reportRows();
        QCOMPARE(onPlain.rows, onPrepared.rows);
        QCOMPARE(onPlain.pages, onPrepared.pages);
        QVERIFY2(reported().isEmpty(), qPrintable(reported().join(QLatin1Char('\n'))));
    }

    // ---- Faults while the lookup searches -------------------------------------

    void lookupSearchAfterAFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("raw"); // the database's words for it
        QTest::newRow("a table it reads, renamed") << QStringLiteral("table")
                                                   << QStringLiteral("no such table: tarco_ven__equipe_venda_usuario");
        QTest::newRow("the host closed its connection") << QStringLiteral("embedded")
                                                        << QStringLiteral("connection is not open");
        QTest::newRow("the server ended the session") << QStringLiteral("server") << kServerGone;
    }
    void lookupSearchAfterAFault()
    {
        QFETCH(QString, fault);
        QFETCH(QString, raw);
        const QString table = QStringLiteral("tarco_ven__equipe_venda_usuario");
        const ConnectionFault broken = fault == QLatin1String("table")
            ? ConnectionFault{[&] { runOnHost(renamed(table, true)); }, [&] { runOnHost(renamed(table, false)); }}
            : connectionFault(fault);
        if (!broken.drop)
            QSKIP("No PostgreSQL server configured (VEN111_PG_CONNINFO)");
        const QString name =
            scalarOnFile(m_demo, QStringLiteral("SELECT descricao FROM tarco_ven__equipe_venda WHERE codigo_equipe_venda = '1'"))
                .toString();
        const auto window = shownWindow();

        bool opened = false, openAfterFault = false, faultReported = false;
        int rowsAfterFault = -1;
        QString faultTexts;
        InModalLoop inLookup([] { return F_PesquisaGlobal5; }, [&] {
            TF_PesquisaGlobal5& dialog = *F_PesquisaGlobal5;
            opened = true;
            broken.drop();
            dialog.Word_Search->setText(name);
            QTest::mouseClick(dialog.B_Localiza, Qt::LeftButton);
            openAfterFault = dialog.isVisible();
            rowsAfterFault = dialog.DataSource1->rowCount();
            faultReported = reportedOnce(QRegularExpression(raw));
            faultTexts = reported().join(QLatin1Char('\n'));
            forgetReported();

            broken.restore();
            QTest::mouseClick(dialog.B_Localiza, Qt::LeftButton); // one team: chosen at once
            if (dialog.isVisible())
                dialog.reject();
        });
        QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);

        QVERIFY(opened);
        QVERIFY2(faultReported, qPrintable(faultTexts));
        QVERIFY(openAfterFault);
        QCOMPARE(rowsAfterFault, 0);
        QCOMPARE(window->edtEquipeVenda->text(), QStringLiteral("1"));
        QCOMPARE(window->lnlEquipeVenda->text(), name);
        QVERIFY2(reported().isEmpty(), qPrintable(reported().join(QLatin1Char('\n'))));
    }

    // ---- The connection dropped while the report generates ------------------

    void connectionDroppedWhileTheReportGenerates_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("raw");
        QTest::newRow("embedded: the host closes its connection")
            << QStringLiteral("embedded") << QStringLiteral("connection is not open");
        QTest::newRow("server: the session's backend ends") << QStringLiteral("server") << kServerGone;
    }
    void connectionDroppedWhileTheReportGenerates()
    {
        QFETCH(QString, engine);
        QFETCH(QString, raw);
        const ConnectionFault fault = connectionFault(engine);
        if (!fault.drop)
            QSKIP("No PostgreSQL server configured (VEN111_PG_CONNINFO)");
        const auto window = shownWindow();
        // A few pages into the page-break pass, past the first batch of rows
        // a server hands over.
        Window* w = window.get();
        faultAtLine(*window, 150, [w] { return !w->ppRelatorio->isLaidOut(); }, fault.drop);

        bool faultReported = false, printReported = false;
        QString faultTexts, printTexts;
        const PreviewSeen failed = preview(*window, [&](TF_Preview& shown) {
            faultReported = reportedOnce(QRegularExpression(raw));
            faultTexts = reported().join(QLatin1Char('\n'));
            forgetReported();
            // The host is back while the preview is still open; printing
            // from it needs the rows again, from a session that is gone.
            fault.restore();
            QTest::mouseClick(shown.B_Imprime, Qt::LeftButton);
            printReported = reportedOnce(QRegularExpression(QStringLiteral("connection is not open")));
            printTexts = reported().join(QLatin1Char('\n'));
            forgetReported();
        });
        QVERIFY(failed.opened);
        QVERIFY2(faultReported, qPrintable(faultTexts));
        // What was laid out stays in view, never as the whole report.
        QVERIFY(!failed.complete);
        QVERIFY2(failed.status.startsWith(QStringLiteral("O relatório não pôde ser gerado até o fim")),
                 qPrintable(failed.status));
        QVERIFY2(printReported, qPrintable(printTexts));
        QVERIFY(!QFile::exists(m_dialogs->file));

        // A new run reads on the host's new session.
        const PreviewSeen again = preview(*window);
        QVERIFY(again.complete && again.pages > failed.pages);
        QCOMPARE(again.status, QStringLiteral("Página 1 de %1").arg(again.pages));
        QVERIFY2(reported().isEmpty(), qPrintable(reported().join(QLatin1Char('\n'))));
    }

    // ---- The connection dropped while exporting ------------------------------

    void connectionDroppedWhileExporting_data() { connectionDroppedWhileTheReportGenerates_data(); }
    void connectionDroppedWhileExporting()
    {
        QFETCH(QString, engine);
        QFETCH(QString, raw);
        const ConnectionFault fault = connectionFault(engine);
        if (!fault.drop)
            QSKIP("No PostgreSQL server configured (VEN111_PG_CONNINFO)");
        const auto window = shownWindow();
        QVERIFY(preview(*window).complete);

        // Files of an earlier export, which the user agrees to replace.
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("ven111.pdf"));
        const QString xlsx = out.filePath(QStringLiteral("ven111.xlsx"));
        for (const QString& file : {pdf, xlsx}) {
            QFile earlier(file);
            QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier export") > 0);
        }
        const QStringList files = filesIn(out.path());

        // The PDF: a run of its own (the changed definition dropped the
        // pages of the preview's), and the connection goes while that run
        // reads its rows. (Once a run has read them, its pages need the
        // connection no more.)
        Window* w = window.get();
        faultAtLine(*window, 500, [w] { return !w->ppRelatorio->isLaidOut(); }, fault.drop);
        answer({platform::ui::DialogButton::Yes}); // replace the file
        platform::ui::runGuarded(window.get(), [&] { window->exportar_pdf(*window->ppRelatorio, pdf); });
        QVERIFY(!m_dialogs->messages.isEmpty());
        QCOMPARE(m_dialogs->messages.takeFirst().text, kReplaceQuestion);
        QVERIFY2(reportedOnce(QRegularExpression(raw)), qPrintable(reported().join(QLatin1Char('\n'))));
        forgetReported();

        // The spreadsheet, with the connection still gone.
        window->exportar_excel2(*window->Q_Relatorio, xlsx);
        QCOMPARE(reported(), QStringList{QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado "
                                                        "o programa: Office ou OpenOffice.")});
        forgetReported();
        QCOMPARE(filesIn(out.path()), files); // nothing half-written beside them
        QCOMPARE(fileContents(pdf), QByteArray("earlier export"));
        QCOMPARE(fileContents(xlsx), QByteArray("earlier export"));

        // The host back, a new run: both exports replace the files.
        fault.restore();
        const PreviewSeen seen = preview(*window);
        QVERIFY(seen.complete);
        answer({platform::ui::DialogButton::Yes, platform::ui::DialogButton::No});
        platform::ui::runGuarded(window.get(), [&] { window->exportar_pdf(*window->ppRelatorio, pdf); });
        window->exportar_excel2(*window->Q_Relatorio, xlsx);
        QCOMPARE(m_errors->seen.size(), 0);
        QCOMPARE(pdfPages(pdf), seen.pages);
        QVERIFY(fileContents(xlsx).startsWith("PK"));
        QCOMPARE(filesIn(out.path()), files);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2]);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
