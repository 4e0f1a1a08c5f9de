#pragma once

// A temporary embedded database for a benchmark: opened and prepared as the
// library's connections are; attach() makes it the "Data_Base" connection
// once the benchmark has filled it.

#include "platform/db/database.h"
#include "platform/db/sqlite_engine.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <stdexcept>

class BenchDatabase {
public:
    BenchDatabase()
    {
        host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        host.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        if (!dir.isValid() || !host.open())
            throw std::runtime_error("cannot open the benchmark database");
        handle = platform::db::sqlite::nativeHandle(host);
        platform::db::sqlite::prepareConnection(handle);
    }

    ~BenchDatabase()
    {
        database.close();
        host.close();
    }

    void attach()
    {
        database.setAliasName(QStringLiteral("Data_Base"));
        database.setHandle(&host);
    }

    QTemporaryDir dir;
    QSqlDatabase host;
    sqlite3* handle = nullptr;
    platform::db::Database database;
};
