#include "engine.h"

#include "db_error.h"
#include "postgres_cursor.h"
#include "postgres_engine.h"
#include "sqlite_cursor.h"
#include "sqlite_engine.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <libpq-fe.h>

namespace platform::db {

dialect::Target targetOf(const QSqlDatabase& db)
{
    const QString driver = db.driverName();
    if (driver == QLatin1String("QSQLITE"))
        return dialect::Target::SQLite;
    if (driver == QLatin1String("QPSQL"))
        return dialect::Target::PostgreSQL;
    if (driver == QLatin1String("QOCI"))
        return dialect::Target::Oracle;
    throw DbError(QStringLiteral("Unsupported database driver '%1'").arg(driver));
}

const dialect::Translation& translateFor(const QSqlDatabase& db, const QString& oracleText)
{
    static dialect::Translator sqlite(dialect::Target::SQLite, Catalog::instance());
    static dialect::Translator postgres(dialect::Target::PostgreSQL, Catalog::instance());
    static dialect::Translator oracle(dialect::Target::Oracle, Catalog::instance());
    switch (targetOf(db)) {
    case dialect::Target::SQLite:
        return sqlite.translate(oracleText);
    case dialect::Target::PostgreSQL:
        return postgres.translate(oracleText);
    case dialect::Target::Oracle:
        break;
    }
    return oracle.translate(oracleText);
}

std::unique_ptr<Cursor> prepareCursor(const QSqlDatabase& db, const dialect::Statement& statement)
{
    switch (targetOf(db)) {
    case dialect::Target::SQLite:
        return std::make_unique<SqliteCursor>(db, statement.sql);
    case dialect::Target::PostgreSQL:
        return std::make_unique<PostgresCursor>(db, statement);
    case dialect::Target::Oracle:
        break;
    }
    throw DbError(QStringLiteral("Driver '%1' is not supported by this build").arg(db.driverName()));
}

namespace {

void runStatement(const QSqlDatabase& db, const dialect::Statement& statement, const Params& params)
{
    const std::unique_ptr<Cursor> cursor = prepareCursor(db, statement);
    cursor->execute(params);
    while (cursor->fetch()) {
    }
}

void runText(const QSqlDatabase& db, const QString& sql)
{
    runStatement(db, dialect::Statement{.sql = sql}, Params());
}

void runOnSqlite(const QSqlDatabase& db, const dialect::Translation& translation, const Params& params)
{
    if (translation.kind != dialect::Translation::Kind::Block) {
        for (const dialect::Statement& statement : translation.statements)
            runStatement(db, statement, params);
        return;
    }
    // A savepoint nests inside a transaction the host may have open, and
    // starts one of its own otherwise.
    runText(db, QStringLiteral("SAVEPOINT ven111_block"));
    try {
        for (const dialect::Statement& statement : translation.statements)
            runStatement(db, statement, params);
    } catch (...) {
        try {
            runText(db, QStringLiteral("ROLLBACK TO ven111_block"));
            runText(db, QStringLiteral("RELEASE ven111_block"));
        } catch (const DbError&) {
            // The block's own error is the one to report.
        }
        throw;
    }
    runText(db, QStringLiteral("RELEASE ven111_block"));
}

// On the server a failed statement spoils the whole transaction around it.
// Inside the host's transaction each run gets a savepoint, so a failure
// undoes only that run, as in Oracle; outside one, a block gets a
// transaction of its own and a single statement commits by itself.
void runOnServer(const QSqlDatabase& db, const dialect::Translation& translation, const Params& params)
{
    PGconn* conn = postgres::nativeHandle(db);
    const bool insideTransaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
    const bool ownTransaction = !insideTransaction && translation.kind == dialect::Translation::Kind::Block;
    if (!insideTransaction && !ownTransaction) {
        for (const dialect::Statement& statement : translation.statements)
            runOnPostgres(conn, statement, params);
        return;
    }
    postgres::exec(conn, ownTransaction ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT ven111_block"));
    try {
        for (const dialect::Statement& statement : translation.statements)
            runOnPostgres(conn, statement, params);
    } catch (...) {
        try {
            postgres::exec(conn, ownTransaction ? QStringLiteral("ROLLBACK")
                                                : QStringLiteral("ROLLBACK TO ven111_block; RELEASE ven111_block"));
        } catch (const DbError&) {
            // The statement's own error is the one to report.
        }
        throw;
    }
    postgres::exec(conn, ownTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ven111_block"));
}

} // namespace

void runForEffect(const QSqlDatabase& db, const dialect::Translation& translation, const Params& params)
{
    if (translation.kind == dialect::Translation::Kind::None)
        return;
    if (targetOf(db) == dialect::Target::PostgreSQL)
        runOnServer(db, translation, params);
    else
        runOnSqlite(db, translation, params);
}

} // namespace platform::db
