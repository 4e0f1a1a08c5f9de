#pragma once

// A fresh demo host database in a temporary folder and a host connection
// logged in on it, as a host holds it before it hands the session over.

#include "hostdb/database.h"
#include "hostdb/routines.h"
#include "platform/core/settings.h"
#include "platform/db/sqlite_engine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

class HostFixture {
public:
    // A small demo (3000 commission entries) unless told; 0 gives the full
    // demo the reference host writes its report from.
    explicit HostFixture(const QString& connectionName = QStringLiteral("host"), qint64 commissionEntries = 3000)
        : m_name(connectionName)
    {
        hostdb::install();
        path = dir.filePath(QStringLiteral("host.db"));
        hostdb::DemoOptions options;
        if (commissionEntries > 0)
            options.commissionEntries = commissionEntries;
        hostdb::createDatabase(path, options);
    }

    ~HostFixture() { disconnect(); }

    // Opens the host's connection and logs the user in.
    void connect(const QString& user = QStringLiteral("ADMIN"))
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        sqlite3* handle = platform::db::sqlite::nativeHandle(db);
        platform::db::sqlite::prepareConnection(handle);
        platform::db::sqlite::logIn(handle, user,
                                    platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey()));
    }

    void disconnect()
    {
        if (!db.isValid())
            return;
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Runs SQLite SQL on the host's connection; fails the test on error.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (const QVariant& v : values)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return QVariant(QStringLiteral("<error: %1>").arg(q.lastError().text()));
        return q.value(0);
    }

    QTemporaryDir dir;
    QString path;
    QSqlDatabase db;

private:
    QString m_name;
};
