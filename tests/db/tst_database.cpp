// The data layer: aliases, the connection's three states, queries with
// statement lines, named parameters and typed fields, on a small fixture.
// Every case runs on the embedded engine and, when a server is configured
// (VEN111_PG_CONNINFO), again on PostgreSQL.

#include "common/pg_server.h"
#include "common/test_classes.h"

#include "hostdb/postgres_database.h"
#include "lookup/lookup_statement.h"
#include "platform/core/settings.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform::db;

namespace {

// Chooses which fixture init() builds and which engine-specific messages a case expects; main
// creates one test object per value.
enum class EngineUnderTest { SQLite, PostgreSQL };

// The embedded engine's fixture in Oracle-style types. The PostgreSQL fixture below holds the same
// rows, so each case expects one result on both engines. t_numeros and t_nomes each end with a
// NULL row that no lookup search is expected to return.
const char* const kSqliteFixture = R"sql(
CREATE TABLE t_tipos (
  id NUMBER, valor NUMBER, inteiro INTEGER, data DATE, nome VARCHAR2(40), texto CLOB, dados BLOB);
INSERT INTO t_tipos VALUES (1, 1.5, 7, '2024-01-31 13:45:10', 'Ação', 'linha 1
linha 2', x'00ff10');
INSERT INTO t_tipos VALUES (2, -2, NULL, NULL, NULL, NULL, NULL);
INSERT INTO t_tipos VALUES (3, 10, 3, '2024-02-01 00:00:00', 'c', NULL, NULL);
CREATE TABLE t_log (msg VARCHAR2(20) NOT NULL);
CREATE TABLE t_codigos (codigo VARCHAR2(10));
INSERT INTO t_codigos VALUES ('2'), ('10');
CREATE TABLE t_numeros (codigo NUMBER);
INSERT INTO t_numeros VALUES (1), (2.5), (10), (15), (100), (120), (NULL);
CREATE TABLE t_nomes (codigo NUMBER, nome VARCHAR2(40));
INSERT INTO t_nomes VALUES (1, 'Pasta C:\dados_1'), (2, 'Pasta C:Xdados_1'), (3, 'Carla 50% Off'), (4, 'Carla 50x Off'),
  (5, 'SUL'), (6, 'Norte Sul'), (7, NULL);
)sql";

// Same tables and rows as the embedded fixture, in native PostgreSQL types. The blob is written in
// bytea hex form, giving the three bytes 00 ff 10 that typedFieldsReadAsTheOldEngineDid reads
// back.
const char* const kPostgresFixture = R"sql(
CREATE TABLE t_tipos (
  id numeric, valor numeric, inteiro integer, data timestamp(0), nome varchar(40), texto text, dados bytea);
INSERT INTO t_tipos VALUES (1, 1.5, 7, '2024-01-31 13:45:10', 'Ação', 'linha 1
linha 2', '\x00ff10');
INSERT INTO t_tipos VALUES (2, -2, NULL, NULL, NULL, NULL, NULL);
INSERT INTO t_tipos VALUES (3, 10, 3, '2024-02-01 00:00:00', 'c', NULL, NULL);
CREATE TABLE t_log (msg varchar(20) NOT NULL);
CREATE TABLE t_codigos (codigo varchar(10));
INSERT INTO t_codigos VALUES ('2'), ('10');
CREATE TABLE t_numeros (codigo numeric);
INSERT INTO t_numeros VALUES (1), (2.5), (10), (15), (100), (120), (NULL);
CREATE TABLE t_nomes (codigo numeric, nome varchar(40));
INSERT INTO t_nomes VALUES (1, 'Pasta C:\dados_1'), (2, 'Pasta C:Xdados_1'), (3, 'Carla 50% Off'), (4, 'Carla 50x Off'),
  (5, 'SUL'), (6, 'Norte Sul'), (7, NULL);
)sql";

// A fresh fixture database on one engine and the user "ana" on it.
class Fixture {
public:
    // The fixture is owned through std::unique_ptr<Fixture>, so resetting it runs the derived
    // destructor, the one that drops the PostgreSQL role.
    virtual ~Fixture() = default;
    // The host's connection, logged in as ana.
    virtual QSqlDatabase openHost(const QString& connectionName) = 0;
    virtual QStringList serverParams() const = 0; // DRIVER and SERVER NAME
    virtual QString userName() const = 0;         // as a log-in names ana
    // The same password creates the user and logs in, so selfLoginParams() without arguments
    // yields parameters that succeed.
    QString password() const { return QStringLiteral("segredo-ana"); }
};

// Builds the fixture file once, inside its own temporary directory. The directory, and so the
// file, lives exactly as long as the fixture.
class SqliteFixture final : public Fixture {
public:
    SqliteFixture()
    {
        m_path = m_dir.filePath(QStringLiteral("fixture.db"));
        {
            // A separate short-lived connection sets up the file. It is scoped so its handle is
            // destroyed before removeDatabase, which otherwise finds the name still in use.
            auto setup = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            setup.setDatabaseName(m_path);
            if (!setup.open())
                throw DbError(setup.lastError().text());
            sqlite3* h = sqlite::nativeHandle(setup);
            // The catalog and the user are installed before the tables, as the PostgreSQL fixture
            // runs its compatibility script before its tables.
            sqlite::installCatalog(h);
            sqlite::createUser(h, userName(), password());
            sqlite::exec(h, QString::fromUtf8(kSqliteFixture));
            setup.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }

    QSqlDatabase openHost(const QString& connectionName) override
    {
        QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        host.setDatabaseName(m_path);
        if (!host.open())
            throw DbError(host.lastError().text());
        // Every host connection gets the same preparation and logs in as ana, so statements on it
        // report her as the user.
        sqlite::prepareConnection(sqlite::nativeHandle(host));
        sqlite::logIn(sqlite::nativeHandle(host), userName(), password());
        return host;
    }

    // Only the file path is given, with no DRIVER line, unlike the PostgreSQL fixture.
    QStringList serverParams() const override { return {QStringLiteral("SERVER NAME=") + m_path}; }
    QString userName() const override { return QStringLiteral("ana"); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The compatibility objects of the host script, the fixture tables, and a
// login role of this run's own (roles belong to the whole cluster).
class PostgresFixture final : public Fixture {
public:
    // On the test server's database named "db", runs as admin: the compatibility script, the
    // fixture tables, then a uniquely named login role that may read and change every table in
    // public.
    PostgresFixture() : m_database(QStringLiteral("db")), m_role(pgtest::uniqueName(QStringLiteral("ven111_ana")))
    {
        const postgres::Connection admin = m_database.connect();
        postgres::exec(admin.get(), hostdb::postgres::compatibilityScript());
        postgres::exec(admin.get(), QString::fromUtf8(kPostgresFixture));
        postgres::exec(admin.get(), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(m_role, password()));
        postgres::exec(admin.get(), QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public"
                                                   " TO %1")
                                        .arg(m_role));
    }

    // Roles outlive the database, so each run removes its own. DROP OWNED BY comes first because
    // it revokes the role's grants, which would otherwise block DROP ROLE.
    ~PostgresFixture() override
    {
        // A failure here is only logged, because an exception leaving a destructor would end the
        // whole run.
        try {
            const postgres::Connection admin = m_database.connect();
            postgres::exec(admin.get(), QStringLiteral("DROP OWNED BY %1").arg(m_role));
            postgres::exec(admin.get(), QStringLiteral("DROP ROLE %1").arg(m_role));
        } catch (const DbError& e) {
            qWarning("could not drop the test role: %s", e.what());
        }
    }

    QSqlDatabase openHost(const QString& connectionName) override
    {
        // Logs in over Qt as the run's role, then passes that role to setSessionUser on the same
        // native handle.
        QSqlDatabase host = m_database.openQt(connectionName, m_role, password());
        postgres::setSessionUser(postgres::nativeHandle(host), m_role);
        return host;
    }

    QStringList serverParams() const override
    {
        // Unlike the embedded fixture, this names the driver, so a self-opened Database reaches
        // the server.
        return {QStringLiteral("DRIVER=POSTGRESQL"), QStringLiteral("SERVER NAME=") + m_database.serverName()};
    }
    QString userName() const override { return m_role; }

    // Exposes the server so droppedSelfOpenedSessionLogsInAgain can open an admin connection and
    // end a session.
    const pgtest::TestDatabase& database() const { return m_database; }

private:
    pgtest::TestDatabase m_database;
    QString m_role;
};

// Case-insensitive patterns, for SERVER NAME lines and for database messages whose case differs
// between engines.
QRegularExpression caseless(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

// There is one instance per engine. QtTest runs init() before each case and cleanup() after it, so
// every case gets a new fixture, host connection and Database.
class TestDatabase : public QObject {
    Q_OBJECT

public:
    explicit TestDatabase(EngineUnderTest engine) : m_engine(engine) {}

private:
    EngineUnderTest m_engine;
    // Owns the fixture database. It is reset last in cleanup() because the host connection uses
    // its file or server.
    std::unique_ptr<Fixture> m_fixture;
    // The host's connection. Cases either attach it with setHandle or leave it unused to test self
    // log-in.
    QSqlDatabase m_host;
    // Registered under "Data_Base", the alias that Query objects built without an alias are
    // expected to use.
    std::unique_ptr<Database> m_db;

    bool onServer() const { return m_engine == EngineUnderTest::PostgreSQL; }

    // Parameters for a Database that logs in by itself: the fixture's server lines, then the user
    // name, the given password and company 1. failedLogIn passes a wrong password here.
    QStringList selfLoginParams(const QString& password) const
    {
        return m_fixture->serverParams()
               + QStringList{QStringLiteral("USER NAME=") + m_fixture->userName(),
                             QStringLiteral("PASSWORD=") + password, QStringLiteral("DEFAULT COMPANY=1")};
    }
    QStringList selfLoginParams() const { return selfLoginParams(m_fixture->password()); }

    // The error a statement fails with on this engine.
    // Runs `statement` as a lookup runs it, searching `column`, and
    // compares the codes (its first column) found.
    void lookupFinds(const QString& statement, const QString& column, const QString& operador, const QString& valor,
                     int mode, const QList<double>& expected)
    {
        // Attaches the host so the lookup query runs in ana's session on the fixture.
        m_db->setHandle(&m_host);
        // Wraps the statement with CODIGO as its code column, then puts the search condition for
        // the column, operator, value and case mode into those lines.
        QStringList lines = lookup::wrappedStatement(statement, QStringLiteral("CODIGO"));
        lookup::replaceCondition(lines, lookup::searchCondition(column, operador, valor, lookup::CaseMode(mode)));
        Query q;
        q.setSql(lines);
        // Any error fails the case and shows the database message, instead of escaping as an
        // exception.
        const QString error = errorOf(q);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QList<double> found;
        // Codes are read as floats because t_numeros holds 2.5. QCOMPARE checks their order as
        // well as their content.
        for (; !q.eof(); q.next())
            found << q.field(0).asFloat();
        QCOMPARE(found, expected);
    }

    // Returns the database message a statement fails with, or empty on success. open picks open()
    // for statements that return rows and execSql() for the others. Only DbError is caught, so any
    // other exception still fails the case.
    QString errorOf(Query& q, bool open = true)
    {
        try {
            open ? q.open() : q.execSql();
        } catch (const DbError& e) {
            return e.message();
        }
        return QString();
    }

private slots:
    // Lets VEN111_SKIP_WITHOUT_SERVER skip the whole server class before any init() tries to build
    // a PostgreSQL fixture.
    void initTestCase()
    {
        if (onServer())
            VEN111_SKIP_WITHOUT_SERVER();
    }

    void init()
    {
        // A new fixture per case, so rows written by one case never reach the next.
        if (onServer())
            m_fixture = std::make_unique<PostgresFixture>();
        else
            m_fixture = std::make_unique<SqliteFixture>();
        m_host = m_fixture->openHost(QStringLiteral("host"));
        m_db = std::make_unique<Database>();
        // The Database starts unattached, and each case chooses setHandle or setParams itself.
        m_db->setAliasName(QStringLiteral("Data_Base"));
    }

    void cleanup()
    {
        // Teardown runs in reverse. The Database may still point at m_host, and the host copy must
        // be released before removeDatabase. The fixture goes last because it holds the file or
        // role the connection uses.
        m_db.reset();
        m_host.close();
        m_host = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("host"));
        m_fixture.reset();
    }

    void aliasResolvesInAnyCase_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::newRow("as written") << "Data_Base";
        QTest::newRow("lower") << "data_base";
        QTest::newRow("upper") << "DATA_BASE";
    }
    // One registered Database is found under any letter case of its alias, and an unknown alias
    // finds none. A Query naming an unknown alias is built without complaint and fails only when
    // opened.
    void aliasResolvesInAnyCase()
    {
        QFETCH(QString, alias);
        QCOMPARE(Database::findByAlias(alias), m_db.get());
        QVERIFY(Database::findByAlias(QStringLiteral("Other")) == nullptr);
        Query q(QStringLiteral("Other"));
        q.setSqlText(QStringLiteral("select 1 from dual"));
        QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    }

    void attachedRunsOnTheHostSessionAndNeverClosesIt()
    {
        // A TEMP table exists only in the session that made it.
        QVERIFY(QSqlQuery(m_host).exec(QStringLiteral("CREATE TEMP TABLE so_aqui (x INTEGER)")));
        // Attaching takes the host's open session instead of opening another one, as reading the
        // TEMP table proves.
        m_db->setHandle(&m_host);
        QCOMPARE(m_db->state(), Database::State::Attached);
        Query q;
        q.setSqlText(QStringLiteral("select count(*) n, user u from so_aqui"));
        q.open();
        // Oracle-style USER reports the log-in name in upper case.
        QCOMPARE(q.fieldByName(QStringLiteral("U")).asString(), m_fixture->userName().toUpper());

        // Closing an attached Database lets go of the session and closes its queries, but the host
        // connection stays open and its TEMP table still answers.
        m_db->close();
        QCOMPARE(m_db->state(), Database::State::Closed);
        QVERIFY(!q.active()); // closing the connection closes its queries
        QVERIFY(m_host.isOpen());
        QVERIFY(QSqlQuery(m_host).exec(QStringLiteral("select * from so_aqui")));

        // Attaching and then passing nullptr detaches without closing the host either.
        m_db->setHandle(&m_host);
        m_db->setHandle(nullptr); // detaching
        QCOMPARE(m_db->state(), Database::State::Closed);
        QVERIFY(m_host.isOpen());
    }

    void paramsCanBeReplacedOnlyWithoutHandle()
    {
        // Parameters can be set with no handle. Once a handle is attached they cannot be replaced,
        // and the refused call leaves the old list as it was.
        m_db->setParams({QStringLiteral("A=1")});
        m_db->setHandle(&m_host);
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->setParams({QStringLiteral("B=2")}));
        QCOMPARE(m_db->params(), QStringList{QStringLiteral("A=1")});
        m_db->setHandle(nullptr);
        // Keys match without case, and the value is everything after the first '=': "X=a=b" gives
        // "a=b". Of language=2 and LANGUAGE=3 the first wins, and an absent key reads as empty.
        m_db->setParams({QStringLiteral("language=2"), QStringLiteral("LANGUAGE=3"), QStringLiteral("X=a=b")});
        QCOMPARE(m_db->paramValue(QStringLiteral("Language")), QStringLiteral("2")); // first line counts
        QCOMPARE(m_db->paramValue(QStringLiteral("x")), QStringLiteral("a=b"));
        QVERIFY(m_db->paramValue(QStringLiteral("missing")).isEmpty());
    }

    void handleThatIsNotOpenIsRefused()
    {
        // A connection added with the host's driver but never opened. setHandle refuses it and the
        // state stays Closed.
        QSqlDatabase closed = QSqlDatabase::addDatabase(m_host.driverName(), QStringLiteral("closed"));
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->setHandle(&closed));
        QCOMPARE(m_db->state(), Database::State::Closed);
        // Cleared before removeDatabase so the name is no longer in use.
        closed = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("closed"));
    }

    void closedConnectionLogsInByItself()
    {
        // afterConnect must run once per log-in, in state SelfOpened. The second open() reuses the
        // session, so the count stays at 1.
        int afterConnectRuns = 0;
        m_db->afterConnect = [&](Database& db) {
            ++afterConnectRuns;
            QCOMPARE(db.state(), Database::State::SelfOpened);
        };
        // No handle, only parameters: the first open() logs in as the fixture user.
        m_db->setParams(selfLoginParams());
        Query q;
        q.setSqlText(QStringLiteral("select user u from dual"));
        q.open();
        QCOMPARE(q.field(0).asString(), m_fixture->userName().toUpper());
        QCOMPARE(m_db->state(), Database::State::SelfOpened);
        q.open();
        QCOMPARE(afterConnectRuns, 1);
        m_db->close();
        QCOMPARE(m_db->state(), Database::State::Closed);
    }

    // A host hands the session over without the password; the log-in then
    // takes the deployment setting.
    void selfLogInWithoutPasswordTakesTheDeploymentSetting()
    {
        // The password goes only into the deployment settings file. The guard removes it on every
        // exit, including a failed QCOMPARE that returns early.
        const QString key = QStringLiteral("database/password");
        QSettings(platform::DeploymentSettings::filePath(), QSettings::IniFormat).setValue(key, m_fixture->password());
        const auto forget = qScopeGuard(
            [&] { QSettings(platform::DeploymentSettings::filePath(), QSettings::IniFormat).remove(key); });
        // Server and user name are given without a PASSWORD line, so the log-in can only succeed
        // through the setting written above.
        m_db->setParams(m_fixture->serverParams() + QStringList{QStringLiteral("USER NAME=") + m_fixture->userName()});
        Query q;
        q.setSqlText(QStringLiteral("select user u from dual"));
        q.open();
        QCOMPARE(q.field(0).asString(), m_fixture->userName().toUpper());
    }

    // Two failures: a wrong password on the right server, and the same parameters with the server
    // name pointing nowhere.
    void failedLogInIsReadableAndNamesNoPassword_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("wrong password") << false;
        QTest::newRow("no server there") << true;
    }
    void failedLogInIsReadableAndNamesNoPassword()
    {
        QFETCH(bool, serverDown);
        const QString wrong = QStringLiteral("senha-errada-123");
        QStringList params = selfLoginParams(wrong);
        if (serverDown) {
            // A conninfo or file path that cannot exist. The anchored, caseless pattern replaces
            // only the whole SERVER NAME line and keeps the others.
            const QString nowhere = onServer() ? QStringLiteral("host=/nonexistent/ven111 port=5999 dbname=x")
                                               : QStringLiteral("/nonexistent/ven111/host.db");
            params.replaceInStrings(caseless(QStringLiteral("^SERVER NAME=.*$")),
                                    QStringLiteral("SERVER NAME=") + nowhere);
        }
        m_db->setParams(params);
        Query q;
        q.setSqlText(QStringLiteral("select 1 from dual"));
        const QString message = errorOf(q);
        QVERIFY2(!message.isEmpty(), "the log-in succeeded");
        // The message must carry the engine's reason but never the password that was typed.
        QVERIFY2(!message.contains(wrong), qPrintable(message));
        QString expected;
        // The expected fragment per engine and failure: the missing socket path on the server, the
        // unopenable file on SQLite, the server's authentication message, or ORA-01017 on the
        // embedded engine.
        if (serverDown)
            expected = onServer() ? QStringLiteral("No such file or directory") : QStringLiteral("Unable to open");
        else
            expected = onServer() ? QStringLiteral("password authentication failed") : QStringLiteral("ORA-01017");
        QVERIFY2(message.contains(expected), qPrintable(message));
        // A failed log-in leaves no half-open session behind.
        QCOMPARE(m_db->state(), Database::State::Closed);
    }

    void afterConnectFailureFailsTheQueryButLeavesTheConnectionOpen()
    {
        // A failing hook surfaces through the query that caused the log-in, while the session it
        // ran in stays SelfOpened.
        m_db->afterConnect = [](Database&) { throw DbError(QStringLiteral("ORA-06550: pacote ausente")); };
        m_db->setParams(selfLoginParams());
        Query q;
        q.setSqlText(QStringLiteral("select 1 from dual"));
        QVERIFY_THROWS_EXCEPTION(DbError, q.open());
        QCOMPARE(m_db->state(), Database::State::SelfOpened);
    }

    void parametersAreNamedWithoutCase()
    {
        m_db->setHandle(&m_host);
        Query q;
        // :ID and :id are one parameter and :1 is another. The name after -- and the one inside
        // quotes are not counted, which gives 2.
        q.setSql({QStringLiteral("select id from t_tipos"),
                  QStringLiteral(" where id = decode(:ID, 0, id, :id) or id = :1 -- :nao_e_parametro"),
                  QStringLiteral("   and nome <> ':tampouco' order by id")});
        QCOMPARE(q.params().count(), 2);
        // Set through a third spelling. With 3, decode(3, 0, id, 3) is 3, so the first test picks
        // id 3, and once :1 is '1' the second picks id 1: ids 1 and 3.
        q.paramByName(QStringLiteral("Id")).setAsFloat(3);
        QVERIFY_THROWS_EXCEPTION(DbError, q.open()); // :1 has no value
        q.paramByName(QStringLiteral("1")).setAsString(QStringLiteral("1"));
        q.open();
        QStringList ids;
        for (; !q.eof(); q.next())
            ids << q.field(0).asString();
        QCOMPARE(ids, (QStringList{QStringLiteral("1"), QStringLiteral("3")}));

        // Changing the text keeps the values of names that stay.
        q.setSqlText(QStringLiteral("select count(*) from t_tipos where id = :id"));
        // Only :id remains, and it kept the value 3, so exactly one row counts.
        QCOMPARE(q.params().count(), 1);
        q.open();
        QCOMPARE(q.field(0).asInteger(), 1);
    }

    // Values reach the engine as Oracle converts them: a whole float as an
    // integer (it matches a text column holding the number), an empty
    // string as NULL, a date with its time.
    void valuesBindAsOracleConvertsThem_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        // t_codigos holds '2' and '10' as text. The float 2.0, bound as the whole number 2,
        // matches '2' once, and the string "10" matches once. An empty string is NULL, so ':v is
        // null' counts both rows.
        const QString code = QStringLiteral("select count(*) from t_codigos where codigo = :v");
        QTest::newRow("whole float against text") << code << QVariant(2.0) << 1;
        QTest::newRow("text against text") << code << QVariant(QStringLiteral("10")) << 1;
        QTest::newRow("empty string is null") << QStringLiteral("select count(*) from t_codigos where :v is null")
                                              << QVariant(QString()) << 2;
        QTest::newRow("fraction against a number") << QStringLiteral("select count(*) from t_tipos where valor = :v")
                                                   << QVariant(1.5) << 1;
        // Row 1 is stamped 13:45:10 on that date, so between the same value twice matches only if
        // the time is bound along with the date.
        QTest::newRow("date with its time")
            << QStringLiteral("select count(*) from t_tipos where data between :v and :v")
            << QVariant(QDateTime(QDate(2024, 1, 31), QTime(13, 45, 10))) << 1;
    }
    void valuesBindAsOracleConvertsThem()
    {
        QFETCH(QString, sql);
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(sql);
        Param& v = q.paramByName(QStringLiteral("v"));
        // Each QVariant type goes to its own Param setter, so the conversion under test is the
        // setter's. Dates go in as TDateTime doubles through platform::toTDateTime.
        if (value.typeId() == QMetaType::Double)
            v.setAsFloat(value.toDouble());
        else if (value.typeId() == QMetaType::QDateTime)
            v.setAsDateTime(platform::toTDateTime(value.toDateTime()));
        else
            v.setAsString(value.toString());
        q.open();
        QCOMPARE(q.field(0).asInteger(), expected);
    }

    // A lookup's search on a numeric column: where the condition takes the
    // number as text (Upper, Lower, LIKE) it is compared as the text Oracle
    // writes for it; alone against a literal it is compared as a number.
    void lookupSearchOnANumericColumn_data()
    {
        QTest::addColumn<QString>("operador");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QList<double>>("expected");
        using lookup::CaseMode;
        // Every operator runs once per case mode. Upper and Lower take the number as text, while
        // as it is compares it as a number.
        const QList<std::pair<CaseMode, const char*>> modes{
            {CaseMode::Maiusculas, "Upper"}, {CaseMode::Minusculas, "Lower"}, {CaseMode::Identico, "as it is"}};
        for (const auto& [mode, name] : modes) {
            const bool asText = mode != CaseMode::Identico;
            // Rows are named by mode, operator and value, for example "Upper < 2".
            auto row = [&](const char* operador, const char* valor, const QList<double>& expected) {
                QTest::addRow("%s %s %s", name, operador, valor) << operador << int(mode) << valor << expected;
            };
            // Prefix, suffix and containment are textual in every mode. Starting with 1 gives 1,
            // 10, 15, 100 and 120; ending in 0 gives 10, 100 and 120; containing 5 gives 2.5 and
            // 15. The NULL row matches none of them.
            row("Iniciado", "1", {1, 10, 15, 100, 120});
            row("Finalizado", "0", {10, 100, 120});
            row("Contendo", "5", {2.5, 15});
            row("=", "10", {10});
            // As text, "1", "10", "15", "100" and "120" all sort before "2", and "2.5" sorts after
            // it. As numbers, only 1 is below 2.
            row("<", "2", asText ? QList<double>{1, 10, 15, 100, 120} : QList<double>{1});
            row("<=", "2.5", asText ? QList<double>{1, 2.5, 10, 15, 100, 120} : QList<double>{1, 2.5});
            // As text, "2.5", "15" and "120" sort after "100", while "10" is a prefix of it and
            // sorts before. As numbers, only 120 exceeds 100.
            row(">", "100", asText ? QList<double>{2.5, 15, 120} : QList<double>{120});
            // As text, "100" and "120" sort before "15" because their second digit is lower.
            row(">=", "15", asText ? QList<double>{2.5, 15} : QList<double>{15, 100, 120});
            row("<>", "10", {1, 2.5, 15, 100, 120});
        }
    }
    void lookupSearchOnANumericColumn()
    {
        QFETCH(QString, operador);
        QFETCH(int, mode);
        QFETCH(QString, valor);
        QFETCH(QList<double>, expected);
        // Searches the CODIGO column of t_numeros, aliased in quotes so the name keeps that case.
        lookupFinds(QStringLiteral("SELECT codigo \"CODIGO\" FROM t_numeros"), QStringLiteral("CODIGO"), operador,
                    valor, mode, expected);
    }

    // A lookup's search value goes into the LIKE pattern as typed: its
    // wildcards work as wildcards, and a backslash is an ordinary character,
    // as Oracle's LIKE has no escape character.
    void lookupSearchTakesWildcardsAsTyped_data()
    {
        QTest::addColumn<QString>("operador");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QList<double>>("expected");
        using lookup::CaseMode;
        // Upper on %sul finds SUL and Norte Sul, so the typed percent works as a wildcard.
        QTest::newRow("percent sign typed before a word")
            << "Iniciado" << int(CaseMode::Maiusculas) << "%sul" << QList<double>{5, 6};
        // 50% matches both '50% Off' and '50x Off', the percent being a wildcard, not a literal
        // sign.
        QTest::newRow("percent sign in the value") << "Contendo" << int(CaseMode::Identico) << "50%" << QList<double>{3, 4};
        // The underscore matches the backslash in row 1 and the X in row 2.
        QTest::newRow("underscore") << "Finalizado" << int(CaseMode::Identico) << "C:_dados_1" << QList<double>{1, 2};
        // The C++ literal gives :\d. The backslash matches itself, and only row 1 contains one.
        QTest::newRow("backslash") << "Contendo" << int(CaseMode::Identico) << ":\\d" << QList<double>{1};
        // \%1 is a backslash, then any text, then 1. Row 1 has a backslash followed later by 1,
        // and row 2 has no backslash.
        QTest::newRow("backslash before a wildcard") << "Contendo" << int(CaseMode::Identico) << "\\%1" << QList<double>{1};
        // The quotes stay inside the value. No name equals it, so nothing comes back, rather than
        // every row.
        QTest::newRow("quote") << "=" << int(CaseMode::Identico) << "x' or 'a'='a" << QList<double>{};
    }
    void lookupSearchTakesWildcardsAsTyped()
    {
        QFETCH(QString, operador);
        QFETCH(int, mode);
        QFETCH(QString, valor);
        QFETCH(QList<double>, expected);
        lookupFinds(QStringLiteral("SELECT codigo \"CODIGO\", nome \"NOME\" FROM t_nomes"), QStringLiteral("NOME"),
                    operador, valor, mode, expected);
    }

    void typedFieldsReadAsTheOldEngineDid()
    {
        // Comma decimals make valor read as "1,5", showing that asString follows formatSettings.
        platform::formatSettings().decimalSeparator = QLatin1Char(',');
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(QStringLiteral("select id, valor, inteiro, data, nome, texto, dados, valor * 2 dobro"
                                    " from t_tipos order by id"));
        q.open();
        // Eight columns, including the computed dobro, which types as Float like the NUMBER
        // columns.
        QCOMPARE(q.fieldCount(), 8);
        QCOMPARE(q.fieldByName(QStringLiteral("VALOR")).dataType(), FieldType::Float);
        QCOMPARE(q.fieldByName(QStringLiteral("inteiro")).dataType(), FieldType::Integer);
        QCOMPARE(q.fieldByName(QStringLiteral("data")).dataType(), FieldType::DateTime);
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).dataType(), FieldType::String);
        QCOMPARE(q.fieldByName(QStringLiteral("texto")).dataType(), FieldType::Memo);
        QCOMPARE(q.fieldByName(QStringLiteral("dados")).dataType(), FieldType::Blob);
        QCOMPARE(q.fieldByName(QStringLiteral("dobro")).dataType(), FieldType::Float);
        // Names and labels keep the case written in the select list, although lookup by name
        // ignores case.
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).fieldName(), QStringLiteral("nome"));
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).displayLabel(), QStringLiteral("nome"));

        QCOMPARE(q.fieldByName(QStringLiteral("valor")).asString(), QStringLiteral("1,5"));
        QCOMPARE(q.fieldByName(QStringLiteral("valor")).asInteger(), 2); // rounds half to even
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Ação"));
        QCOMPARE(q.fieldByName(QStringLiteral("texto")).asString(), QStringLiteral("linha 1\nlinha 2"));
        // The blob comes back as exactly three bytes, the zero byte included.
        QCOMPARE(q.fieldByName(QStringLiteral("dados")).asBytes(), QByteArray("\x00\xff\x10", 3));
        // The date reads three ways: as a TDateTime double, as a dd/MM/yyyy hh:mm:ss string, and
        // as a QDateTime variant.
        const double expected = platform::toTDateTime(QDateTime(QDate(2024, 1, 31), QTime(13, 45, 10)));
        QCOMPARE(q.fieldByName(QStringLiteral("data")).asDateTime(), expected);
        QCOMPARE(q.fieldByName(QStringLiteral("data")).asString(), QStringLiteral("31/01/2024 13:45:10"));
        QCOMPARE(q.fieldByName(QStringLiteral("data")).asVariant(),
                 QVariant(QDateTime(QDate(2024, 1, 31), QTime(13, 45, 10))));
        // Reading text as a float, or asking for an absent column, throws instead of returning
        // zero.
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("nome")).asFloat());
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("nao_existe")));

        // Row 2 has every column but id and valor NULL, and each reads as empty, zero and an
        // invalid variant.
        q.next();
        for (const char* name : {"inteiro", "data", "nome", "texto", "dados"}) {
            const Field& f = q.fieldByName(QString::fromLatin1(name));
            QVERIFY2(f.isNull(), name);
            QVERIFY(f.asString().isEmpty());
            QCOMPARE(f.asFloat(), 0.0);
            QVERIFY(!f.asVariant().isValid());
        }
        // valor -2 prints without a decimal part.
        QCOMPARE(q.fieldByName(QStringLiteral("valor")).asString(), QStringLiteral("-2"));
    }

    // A number reads as Oracle's NUMBER holds it: decimal sums without the
    // binary remainder the embedded engine's doubles leave (600.6, not
    // 600.5999999999999), to the last of its 15 significant digits.
    void numbersReadAsOracleHoldsThem_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("expected");
        // In doubles 0.1 + 0.2 is 0.30000000000000004. The field must give the double nearest to
        // 0.3.
        QTest::newRow("tenths added") << "0.1 + 0.2" << 0.3;
        QTest::newRow("negative") << "-0.1 - 0.2" << -0.3;
        QTest::newRow("ten tenths") << "0.1+0.1+0.1+0.1+0.1+0.1+0.1+0.1+0.1+0.1" << 1.0;
        QTest::newRow("amounts summed")
            << "(select sum(valor) from (select 100.1 valor from dual union all select 200.2 from dual "
               "union all select 300.3 from dual))"
            << 600.6;
        QTest::newRow("fifteen digits kept") << "123456789.012345 + 0" << 123456789.012345;
        // A whole number of fifteen digits stays exact, so adding 1 gives 123456789012346.
        QTest::newRow("a whole number of fifteen digits") << "123456789012345 + 1" << 123456789012346.0;
        QTest::newRow("a small fraction") << "0.000000123 * 3" << 0.000000369;
    }
    void numbersReadAsOracleHoldsThem()
    {
        QFETCH(QString, expression);
        QFETCH(double, expected);
        m_db->setHandle(&m_host);
        Query q;
        // The expression is spliced after select, aliased valor and read from dual.
        q.setSqlText(QStringLiteral("select ") + expression + QStringLiteral(" valor from dual"));
        q.open();
        // Exactly: QCOMPARE on doubles would forgive the remainder.
        const auto exact = [](double value) { return QString::number(value, 'g', 17); };
        // Both readers, asFloat and asVariant, must give the same exact value.
        QCOMPARE(exact(q.field(0).asFloat()), exact(expected));
        QCOMPARE(exact(q.field(0).asVariant().toDouble()), exact(expected));
    }

    void forwardReadingFirstRunsAgain()
    {
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(QStringLiteral("select id from t_tipos order by id"));
        q.open();
        QVERIFY(!q.isEmpty());
        q.next();
        q.next();
        QCOMPARE(q.field(0).asInteger(), 3);
        q.next();
        QVERIFY(q.eof());
        // After eof, first() brings back row 1, so reading does not end once the last row has
        // passed.
        q.first();
        QVERIFY(!q.eof());
        QCOMPARE(q.field(0).asInteger(), 1);

        // An empty result is both isEmpty and eof as soon as it is opened.
        q.setSqlText(QStringLiteral("select id from t_tipos where 1 = 0"));
        q.open();
        QVERIFY(q.isEmpty());
        QVERIFY(q.eof());
    }

    // A grid reads as it scrolls while other statements run on the same
    // connection; every row still comes, in order, across the server's
    // batches.
    void openQueriesLeaveTheConnectionFree()
    {
        m_db->setHandle(&m_host);
        // 2500 rows, inserted in one batch into a TEMP table of the host session.
        const int rows = 2500;
        QVERIFY(QSqlQuery(m_host).exec(QStringLiteral("CREATE TEMP TABLE numeros (n INTEGER)")));
        QSqlQuery fill(m_host);
        QVERIFY(fill.prepare(QStringLiteral("INSERT INTO numeros (n) VALUES (?)")));
        QVariantList values;
        for (int i = 1; i <= rows; ++i)
            values << i;
        fill.addBindValue(values);
        QVERIFY(fill.execBatch());

        Query grid;
        grid.setSqlText(QStringLiteral("select n from numeros order by n"));
        grid.open();
        Query other;
        other.setSqlText(QStringLiteral("insert into t_log (msg) values (:m)"));
        qint64 sum = 0;
        int read = 0;
        // Every 700th row, an insert runs on the same connection in the middle of the read. The
        // grid must still see every n from 1 to 2500, in order.
        for (; !grid.eof(); grid.next()) {
            QCOMPARE(grid.field(0).asInteger(), ++read);
            sum += grid.field(0).asInteger();
            if (read % 700 == 0) {
                other.paramByName(QStringLiteral("m")).setAsString(QString::number(read));
                other.execSql();
            }
        }
        QCOMPARE(read, rows);
        // The sum of 1 to 2500 is 2500 * 2501 / 2 = 3126250, which fails if any row is lost or
        // repeated.
        QCOMPARE(sum, qint64(rows) * (rows + 1) / 2);
        other.setSqlText(QStringLiteral("select count(*) from t_log"));
        other.open();
        // Inserts happen at rows 700, 1400 and 2100, and 2500 / 700 truncates to 3.
        QCOMPARE(other.field(0).asInteger(), rows / 700);
    }

    void serverKeepsTheRowsNotTheClient()
    {
        if (!onServer())
            QSKIP("the embedded engine steps through its file");
        m_db->setHandle(&m_host);
        Query grid;
        grid.setSqlText(QStringLiteral("select id from t_tipos order by id"));
        grid.open();
        Query cursors;
        // Held cursors open on the server, counted through pg_cursors by a query that is itself
        // one of them.
        cursors.setSqlText(QStringLiteral("select count(*) from pg_cursors where is_holdable"));
        cursors.open();
        QCOMPARE(cursors.field(0).asInteger(), 2); // the grid's and this one's own
        // Closing the grid drops its cursor on the server.
        grid.close();
        cursors.open();
        QCOMPARE(cursors.field(0).asInteger(), 1);
    }

    void execSqlAndBlocks()
    {
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(QStringLiteral("insert into t_log (msg) values (:m)"));
        q.paramByName(QStringLiteral("m")).setAsString(QStringLiteral("um"));
        // The insert of 'um' succeeds, and then an empty string is bound to the same parameter.
        q.execSql();
        // Oracle's empty string is Null: the NOT NULL column refuses it, with
        // the database's own message.
        q.paramByName(QStringLiteral("m")).setAsString(QString());
        const QString refused = errorOf(q, false);
        // The pattern asks only for "not" and "null" with any character between them, which fits
        // each engine's wording.
        QVERIFY2(refused.contains(caseless(QStringLiteral("not.null"))), qPrintable(refused));
        // Oracle-style DELETE without FROM.
        q.setSqlText(QStringLiteral("delete t_log where msg = 'um'"));
        q.execSql();
        q.setSqlText(QStringLiteral("select count(*) from t_log"));
        q.open();
        QCOMPARE(q.field(0).asInteger(), 0);
        // A block runs all or nothing.
        q.setSqlText(QStringLiteral("BEGIN insert into t_log (msg) values ('a'); "
                                    "insert into t_log (msg) values (''); END;"));
        // The second insert's empty string is NULL, so the whole block fails and its first 'a' is
        // undone too. The count of 2 after the next block shows that.
        QVERIFY_THROWS_EXCEPTION(DbError, q.execSql());
        q.setSqlText(QStringLiteral("BEGIN insert into t_log (msg) values ('a'); "
                                    "insert into t_log (msg) values ('b'); END;"));
        q.execSql();
        q.setSqlText(QStringLiteral("select count(*) from t_log"));
        q.open();
        QCOMPARE(q.field(0).asInteger(), 2);
        // open() on a statement that returns no rows is an error, not an empty result.
        QVERIFY_THROWS_EXCEPTION(DbError, [&] {
            q.setSqlText(QStringLiteral("delete t_log"));
            q.open(); // no rows to read
        }());
    }

    // Inside a transaction of the host's, a failing statement undoes only
    // itself, as in Oracle; the host's transaction goes on.
    void failureInsideTheHostsTransactionUndoesOnlyItself()
    {
        m_db->setHandle(&m_host);
        // A transaction the host starts itself, outside the Database.
        QVERIFY(m_host.transaction());
        Query q;
        q.setSqlText(QStringLiteral("insert into t_log (msg) values (:m)"));
        q.paramByName(QStringLiteral("m")).setAsString(QStringLiteral("antes"));
        q.execSql();
        q.setSqlText(QStringLiteral("BEGIN insert into t_log (msg) values ('x'); insert into t_log (msg) values (''); "
                                    "END;"));
        // The block's 'x' is undone along with it, and the NULL insert fails on its own. 'antes'
        // and 'depois' remain for the commit, which gives 2.
        QVERIFY_THROWS_EXCEPTION(DbError, q.execSql());
        q.setSqlText(QStringLiteral("insert into t_log (msg) values (NULL)"));
        QVERIFY_THROWS_EXCEPTION(DbError, q.execSql());
        q.setSqlText(QStringLiteral("insert into t_log (msg) values ('depois')"));
        q.execSql();
        QVERIFY(m_host.commit());
        q.setSqlText(QStringLiteral("select count(*) from t_log"));
        q.open();
        QCOMPARE(q.field(0).asInteger(), 2);
    }

    void statementErrorsCarryTheDatabaseMessage()
    {
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(QStringLiteral("select nada from tabela_que_nao_existe"));
        // The message comes from the engine: "does not exist" on the server, "no such table" on
        // SQLite. The query is left inactive.
        const QString message = errorOf(q);
        const QString expected = onServer() ? QStringLiteral("relation \"tabela_que_nao_existe\" does not exist")
                                            : QStringLiteral("no such table");
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY(!q.active());
    }

    // A session of its own that the server drops: the query in flight fails
    // with a readable message, the next one logs in again.
    void droppedSelfOpenedSessionLogsInAgain()
    {
        if (!onServer())
            QSKIP("an embedded database has no server to lose");
        m_db->setParams(selfLoginParams());
        Query q;
        // pg_backend_pid identifies the server process behind the self-opened session.
        q.setSqlText(QStringLiteral("select pg_backend_pid() pid from dual"));
        q.open();
        const QString pid = q.field(0).asString();
        q.close();
        const auto& server = static_cast<PostgresFixture&>(*m_fixture).database();
        const postgres::Connection admin = server.connect();
        // A separate admin connection ends that session, and 't' is the server's true for a
        // backend it signalled.
        QCOMPARE(postgres::scalar(admin.get(), QStringLiteral("select pg_terminate_backend(%1)").arg(pid)),
                 QStringLiteral("t"));

        // The next open on the dead session fails with a message mentioning termination or the
        // connection.
        const QString lost = errorOf(q);
        QVERIFY2(!lost.isEmpty(), "the dropped session still answered");
        QVERIFY2(lost.contains(caseless(QStringLiteral("terminat|connection"))), qPrintable(lost));
        // Opening again logs in anew: a different backend pid, and the state is still SelfOpened.
        q.open();
        QVERIFY(q.field(0).asString() != pid);
        QCOMPARE(m_db->state(), Database::State::SelfOpened);
    }
};

int main(int argc, char* argv[])
{
    // A QCoreApplication serves QtTest and QSettings without widgets.
    QCoreApplication app(argc, argv);
    const QString settings = QDir::temp().filePath(QStringLiteral("tst_database_%1.ini").arg(app.applicationPid()));
    // Unless VEN111_SETTINGS is already set, the run uses a settings file named by its process id
    // in the temp directory, so concurrent runs do not share one.
    if (qEnvironmentVariableIsEmpty("VEN111_SETTINGS"))
        qputenv("VEN111_SETTINGS", settings.toUtf8());
    // The same cases run on both engines. testclasses::run sends test functions named on the
    // command line to the class that has them, and runs both classes when none are named.
    TestDatabase embedded(EngineUnderTest::SQLite);
    TestDatabase server(EngineUnderTest::PostgreSQL);
    return testclasses::run({&embedded, &server}, argc, argv);
}

#include "tst_database.moc"
