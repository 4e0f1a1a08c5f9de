#pragma once

// The PostgreSQL server the tests may run against: the administrator's
// conninfo in VEN111_PG_CONNINFO (scripts/pg-cluster.sh starts a private
// cluster and prints it). Without it the server's tests skip. Each test
// database is created fresh and dropped afterwards.

#include "platform/db/db_error.h"
#include "platform/db/postgres_engine.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QtTest>
#include <atomic>
#include <libpq-fe.h>

namespace pgtest {

inline QString serverConninfo()
{
    return qEnvironmentVariable("VEN111_PG_CONNINFO");
}

#define VEN111_SKIP_WITHOUT_SERVER()                                                                               \
    do {                                                                                                           \
        if (pgtest::serverConninfo().isEmpty())                                                                    \
            QSKIP("No PostgreSQL server configured (VEN111_PG_CONNINFO)");                                         \
    } while (false)

// A name no other test process picks at the same time.
inline QString uniqueName(const QString& prefix)
{
    static std::atomic<int> next {0};
    return QStringLiteral("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(++next);
}

// The administrator's role (the conninfo's user).
inline QString adminUser()
{
    for (const auto& [key, value] : platform::db::postgres::parseConninfo(serverConninfo()))
        if (key == QLatin1String("user"))
            return value;
    return QString();
}

// A fresh database, dropped (with any session still on it) when this goes.
class TestDatabase {
public:
    explicit TestDatabase(const QString& purpose) : m_name(uniqueName(QStringLiteral("ven111_") + purpose).toLower())
    {
        const platform::db::postgres::Connection admin = platform::db::postgres::connect(serverConninfo());
        platform::db::postgres::exec(admin.get(), QStringLiteral("CREATE DATABASE %1").arg(m_name));
        m_conninfo = platform::db::postgres::withOption(serverConninfo(), QStringLiteral("dbname"), m_name);
    }

    ~TestDatabase()
    {
        try {
            const platform::db::postgres::Connection admin = platform::db::postgres::connect(serverConninfo());
            platform::db::postgres::exec(admin.get(),
                                         QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (const platform::db::DbError& e) {
            qWarning("could not drop the test database: %s", e.what());
        }
    }

    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& name() const { return m_name; }
    // The administrator's conninfo for this database.
    const QString& conninfo() const { return m_conninfo; }
    // The same without user and password: what a SERVER NAME holds.
    QString serverName() const
    {
        return platform::db::postgres::withoutOptions(m_conninfo, {QStringLiteral("user"), QStringLiteral("password")});
    }

    platform::db::postgres::Connection connect() const { return platform::db::postgres::connect(m_conninfo); }

    // A Qt connection (QPSQL) to this database, as the given role, or as the
    // administrator.
    QSqlDatabase openQt(const QString& connectionName, const QString& user = QString(),
                        const QString& password = QString()) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        platform::db::postgres::configure(db, m_conninfo);
        db.setUserName(user.isEmpty() ? adminUser() : user);
        db.setPassword(password);
        if (!db.open())
            throw platform::db::DbError(db.lastError().text());
        return db;
    }

private:
    QString m_name;
    QString m_conninfo;
};

} // namespace pgtest
