/*
 * Builds a throwaway SQLite file in a temporary directory from the caller's SQL, gives it the
 * embedded engine's connection preparation, and hands it to a Database aliased "Data_Base" as an
 * attached handle. The destructor undoes this in reverse order: the Database goes before the
 * connection it points at, and the connection is closed and released before its name is removed.
 */
#pragma once

// A small SQLite database built from the test's own SQL, prepared as the
// embedded engine prepares its connections and attached as "Data_Base".

#include "platform/db/database.h"
#include "platform/db/sqlite_engine.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

class SqlFixture {
public:
    SqlFixture(const QString& connectionName, const QString& sql) : m_name(connectionName)
    {
        host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        host.setDatabaseName(dir.filePath(QStringLiteral("fixture.db")));
        if (!dir.isValid() || !host.open())
            throw std::runtime_error("cannot open the fixture database");
        sqlite3* handle = platform::db::sqlite::nativeHandle(host);
        platform::db::sqlite::prepareConnection(handle);
        platform::db::sqlite::exec(handle, sql);
        database = std::make_unique<platform::db::Database>();
        database->setAliasName(QStringLiteral("Data_Base"));
        database->setHandle(&host);
    }

    ~SqlFixture()
    {
        database.reset();
        host.close();
        // Dropping this copy first means removeDatabase finds no handle still using the name.
        host = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    SqlFixture(const SqlFixture&) = delete;
    SqlFixture& operator=(const SqlFixture&) = delete;

    QString filePath(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QSqlDatabase host;
    std::unique_ptr<platform::db::Database> database;

private:
    QString m_name;
};
