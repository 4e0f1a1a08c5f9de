#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

struct sqlite3;

namespace hostdb {

// What the demo database holds. The same options always give the same
// content (apart from the salted password hashes).
struct DemoOptions {
    quint32 seed = 1;
    // Scale of the master data: sales teams, regions, agents, customers,
    // price tables, accounting postings; and the least number of orders.
    int size = 1;
    // Commission entries in the agents' current account; the orders, invoices
    // and titles behind them grow with this number.
    qint64 commissionEntries = 200000;
    // The entries fall within the year that starts on this day.
    QDate firstDay = QDate(2024, 1, 1);
    // Replace an existing file (on a server: the host's schemas) instead of
    // refusing.
    bool overwrite = false;
    // PostgreSQL: give the demo users (roles of the whole cluster) the demo
    // password. Tests that share a server with others leave them alone.
    bool setLoginPasswords = true;
};

// Creates the host's tables, views and indexes in an empty database.
void createSchema(sqlite3* db);

// Creates a new host database file with the engine's user catalog, the role
// TARCO_USER (its password from the deployment settings), the demo users
// (the demo password from the deployment settings) and the demo data, in WAL
// journal mode. Refuses an existing file unless options.overwrite. Throws
// platform::db::DbError.
void createDatabase(const QString& path, const DemoOptions& options);

// Row count of each of the host's tables, by table name, in name order.
QList<QPair<QString, qint64>> tableRowCounts(sqlite3* db);

} // namespace hostdb
