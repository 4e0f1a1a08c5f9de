// The data layer: aliases, the connection's three states, queries with
// statement lines, named parameters and typed fields, on a small fixture.

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform::db;

namespace {

const char* const kFixture = R"sql(
CREATE TABLE t_tipos (
  id NUMBER, valor NUMBER, inteiro INTEGER, data DATE, nome VARCHAR2(40), texto CLOB, dados BLOB);
INSERT INTO t_tipos VALUES (1, 1.5, 7, '2024-01-31 13:45:10', 'Ação', 'linha 1
linha 2', x'00ff10');
INSERT INTO t_tipos VALUES (2, -2, NULL, NULL, NULL, NULL, NULL);
INSERT INTO t_tipos VALUES (3, 10, 3, '2024-02-01 00:00:00', 'c', NULL, NULL);
CREATE TABLE t_log (msg VARCHAR2(20) NOT NULL);
)sql";

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    QSqlDatabase m_host;
    std::unique_ptr<Database> m_db;

    void openHost()
    {
        m_host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("host"));
        m_host.setDatabaseName(m_path);
        QVERIFY(m_host.open());
        sqlite::prepareConnection(sqlite::nativeHandle(m_host));
        sqlite::logIn(sqlite::nativeHandle(m_host), QStringLiteral("ana"), QStringLiteral("segredo-ana"));
    }

    QStringList selfLoginParams(const QString& password = QStringLiteral("segredo-ana")) const
    {
        return {QStringLiteral("SERVER NAME=") + m_path, QStringLiteral("USER NAME=ana"),
                QStringLiteral("PASSWORD=") + password, QStringLiteral("DEFAULT COMPANY=1")};
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("fixture.db"));
        QFile::remove(m_path);
        {
            auto setup = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            setup.setDatabaseName(m_path);
            QVERIFY(setup.open());
            sqlite3* h = sqlite::nativeHandle(setup);
            sqlite::installCatalog(h);
            sqlite::createUser(h, QStringLiteral("ana"), QStringLiteral("segredo-ana"));
            sqlite::exec(h, QString::fromUtf8(kFixture));
            setup.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        openHost();
        m_db = std::make_unique<Database>();
        m_db->setAliasName(QStringLiteral("Data_Base"));
    }

    void cleanup()
    {
        m_db.reset();
        m_host.close();
        m_host = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("host"));
    }

    void aliasResolvesInAnyCase_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::newRow("as written") << "Data_Base";
        QTest::newRow("lower") << "data_base";
        QTest::newRow("upper") << "DATA_BASE";
    }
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
        QVERIFY(QSqlQuery(m_host).exec(QStringLiteral("CREATE TEMP TABLE so_aqui (x NUMBER)")));
        m_db->setHandle(&m_host);
        QCOMPARE(m_db->state(), Database::State::Attached);
        Query q;
        q.setSqlText(QStringLiteral("select count(*) n, user u from so_aqui"));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("U")).asString(), QStringLiteral("ANA"));

        m_db->close();
        QCOMPARE(m_db->state(), Database::State::Closed);
        QVERIFY(!q.active()); // closing the connection closes its queries
        QVERIFY(m_host.isOpen());
        QVERIFY(QSqlQuery(m_host).exec(QStringLiteral("select * from so_aqui")));

        m_db->setHandle(&m_host);
        m_db->setHandle(nullptr); // detaching
        QCOMPARE(m_db->state(), Database::State::Closed);
        QVERIFY(m_host.isOpen());
    }

    void paramsCanBeReplacedOnlyWithoutHandle()
    {
        m_db->setParams({QStringLiteral("A=1")});
        m_db->setHandle(&m_host);
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->setParams({QStringLiteral("B=2")}));
        QCOMPARE(m_db->params(), QStringList{QStringLiteral("A=1")});
        m_db->setHandle(nullptr);
        m_db->setParams({QStringLiteral("language=2"), QStringLiteral("LANGUAGE=3"), QStringLiteral("X=a=b")});
        QCOMPARE(m_db->paramValue(QStringLiteral("Language")), QStringLiteral("2")); // first line counts
        QCOMPARE(m_db->paramValue(QStringLiteral("x")), QStringLiteral("a=b"));
        QVERIFY(m_db->paramValue(QStringLiteral("missing")).isEmpty());
    }

    void handleThatIsNotOpenIsRefused()
    {
        QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("closed"));
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->setHandle(&closed));
        QCOMPARE(m_db->state(), Database::State::Closed);
        closed = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("closed"));
    }

    void closedConnectionLogsInByItself()
    {
        int afterConnectRuns = 0;
        m_db->afterConnect = [&](Database& db) {
            ++afterConnectRuns;
            QCOMPARE(db.state(), Database::State::SelfOpened);
        };
        m_db->setParams(selfLoginParams());
        Query q;
        q.setSqlText(QStringLiteral("select user u from dual"));
        q.open();
        QCOMPARE(q.field(0).asString(), QStringLiteral("ANA"));
        QCOMPARE(m_db->state(), Database::State::SelfOpened);
        q.open();
        QCOMPARE(afterConnectRuns, 1);
        m_db->close();
        QCOMPARE(m_db->state(), Database::State::Closed);
    }

    void failedLogInNamesNoPassword()
    {
        m_db->setParams(selfLoginParams(QStringLiteral("senha-errada-123")));
        Query q;
        q.setSqlText(QStringLiteral("select 1 from dual"));
        try {
            q.open();
            QFAIL("a wrong password logged in");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains(QStringLiteral("ORA-01017")));
            QVERIFY(!e.message().contains(QStringLiteral("senha-errada-123")));
        }
        QCOMPARE(m_db->state(), Database::State::Closed);
    }

    void afterConnectFailureFailsTheQueryButLeavesTheConnectionOpen()
    {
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
        q.setSql({QStringLiteral("select id from t_tipos"),
                  QStringLiteral(" where id = decode(:ID, 0, id, :id) or id = :1 -- :nao_e_parametro"),
                  QStringLiteral("   and nome <> ':tampouco' order by id")});
        QCOMPARE(q.params().count(), 2);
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
        QCOMPARE(q.params().count(), 1);
        q.open();
        QCOMPARE(q.field(0).asInteger(), 1);
    }

    void typedFieldsReadAsTheOldEngineDid()
    {
        platform::formatSettings().decimalSeparator = QLatin1Char(',');
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(QStringLiteral("select id, valor, inteiro, data, nome, texto, dados, valor * 2 dobro"
                                    " from t_tipos order by id"));
        q.open();
        QCOMPARE(q.fieldCount(), 8);
        QCOMPARE(q.fieldByName(QStringLiteral("VALOR")).dataType(), FieldType::Float);
        QCOMPARE(q.fieldByName(QStringLiteral("inteiro")).dataType(), FieldType::Integer);
        QCOMPARE(q.fieldByName(QStringLiteral("data")).dataType(), FieldType::DateTime);
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).dataType(), FieldType::String);
        QCOMPARE(q.fieldByName(QStringLiteral("texto")).dataType(), FieldType::Memo);
        QCOMPARE(q.fieldByName(QStringLiteral("dados")).dataType(), FieldType::Blob);
        QCOMPARE(q.fieldByName(QStringLiteral("dobro")).dataType(), FieldType::Float);
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).fieldName(), QStringLiteral("nome"));
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).displayLabel(), QStringLiteral("nome"));

        QCOMPARE(q.fieldByName(QStringLiteral("valor")).asString(), QStringLiteral("1,5"));
        QCOMPARE(q.fieldByName(QStringLiteral("valor")).asInteger(), 2); // rounds half to even
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Ação"));
        QCOMPARE(q.fieldByName(QStringLiteral("texto")).asString(), QStringLiteral("linha 1\nlinha 2"));
        QCOMPARE(q.fieldByName(QStringLiteral("dados")).asBytes(), QByteArray("\x00\xff\x10", 3));
        const double expected = platform::toTDateTime(QDateTime(QDate(2024, 1, 31), QTime(13, 45, 10)));
        QCOMPARE(q.fieldByName(QStringLiteral("data")).asDateTime(), expected);
        QCOMPARE(q.fieldByName(QStringLiteral("data")).asString(), QStringLiteral("31/01/2024 13:45:10"));
        QCOMPARE(q.fieldByName(QStringLiteral("data")).asVariant(),
                 QVariant(QDateTime(QDate(2024, 1, 31), QTime(13, 45, 10))));
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("nome")).asFloat());
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("nao_existe")));

        q.next();
        for (const char* name : {"inteiro", "data", "nome", "texto", "dados"}) {
            const Field& f = q.fieldByName(QString::fromLatin1(name));
            QVERIFY2(f.isNull(), name);
            QVERIFY(f.asString().isEmpty());
            QCOMPARE(f.asFloat(), 0.0);
            QVERIFY(!f.asVariant().isValid());
        }
        QCOMPARE(q.fieldByName(QStringLiteral("valor")).asString(), QStringLiteral("-2"));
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
        q.first();
        QVERIFY(!q.eof());
        QCOMPARE(q.field(0).asInteger(), 1);

        q.setSqlText(QStringLiteral("select id from t_tipos where 1 = 0"));
        q.open();
        QVERIFY(q.isEmpty());
        QVERIFY(q.eof());
    }

    void execSqlAndBlocks()
    {
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(QStringLiteral("insert into t_log (msg) values (:m)"));
        q.paramByName(QStringLiteral("m")).setAsString(QStringLiteral("um"));
        q.execSql();
        // Oracle's empty string is Null: the NOT NULL column refuses it, with
        // the database's own message.
        q.paramByName(QStringLiteral("m")).setAsString(QString());
        try {
            q.execSql();
            QFAIL("an empty string was stored");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("NOT NULL")), qPrintable(e.message()));
        }
        q.setSqlText(QStringLiteral("delete t_log where msg = 'um'"));
        q.execSql();
        q.setSqlText(QStringLiteral("select count(*) from t_log"));
        q.open();
        QCOMPARE(q.field(0).asInteger(), 0);
        // A block runs all or nothing.
        q.setSqlText(QStringLiteral("BEGIN insert into t_log (msg) values ('a'); "
                                    "insert into t_log (msg) values (''); END;"));
        QVERIFY_THROWS_EXCEPTION(DbError, q.execSql());
        q.setSqlText(QStringLiteral("BEGIN insert into t_log (msg) values ('a'); "
                                    "insert into t_log (msg) values ('b'); END;"));
        q.execSql();
        q.setSqlText(QStringLiteral("select count(*) from t_log"));
        q.open();
        QCOMPARE(q.field(0).asInteger(), 2);
        QVERIFY_THROWS_EXCEPTION(DbError, [&] {
            q.setSqlText(QStringLiteral("delete t_log"));
            q.open(); // no rows to read
        }());
    }

    void statementErrorsCarryTheDatabaseMessage()
    {
        m_db->setHandle(&m_host);
        Query q;
        q.setSqlText(QStringLiteral("select nada from tabela_que_nao_existe"));
        try {
            q.open();
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("no such table")), qPrintable(e.message()));
        }
        QVERIFY(!q.active());
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
