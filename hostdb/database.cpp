/*
 * Builds the host database. createDatabase makes room for the file and opens it in WAL mode. It
 * then fills it inside one transaction with the schema, the engine's role and users, the generated
 * demo data and the indexes, and runs ANALYZE after the commit. When any step fails the
 * transaction is rolled back, the connection is closed and the file and its -wal/-shm companions
 * are deleted. createSchema runs the same two scripts without any data. tableRowCounts lists the
 * tables whose names contain a double underscore and counts the rows of each one.
 */
#include "database.h"

#include "demo_data.h"
#include "resources.h"
#include "statement.h"

#include "platform/core/settings.h"
#include "platform/db/db_error.h"
#include "platform/db/sqlite_engine.h"

#include <QFile>
#include <QFileInfo>

namespace hostdb {

namespace engine = platform::db::sqlite;
using platform::db::DbError;

namespace {

void runScript(sqlite3* db, const QString& fileName)
{
    // Loads the named script from the resources, decodes it as UTF-8 and executes the whole text
    // in one exec call.
    engine::exec(db, QString::fromUtf8(sqlScript(fileName)));
}

void removeDatabaseFiles(const QString& path)
{
    // WAL mode leaves -wal and -shm files beside the main file. All three are removed so a new
    // file never meets a stale journal; absent files are skipped, and a file that exists but
    // cannot be removed throws.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw DbError(QStringLiteral("Cannot remove %1").arg(file));
    }
}

void makeRoomFor(const QString& path, bool overwrite)
{
    // A path that does not exist needs no room; an existing one is refused unless overwrite is
    // set, and then it is deleted with its companion files.
    if (!QFileInfo::exists(path))
        return;
    if (!overwrite)
        throw DbError(QStringLiteral("%1 already exists; it is not overwritten").arg(path));
    removeDatabaseFiles(path);
}

// The engine's own dictionary: the role the plug-ins enable and the users.
void createUsers(sqlite3* db)
{
    using platform::DeploymentSettings;
    engine::installCatalog(db);
    // Both passwords come from the deployment settings and are generated when absent. Every demo
    // user gets the same demo password.
    engine::createRole(db, QStringLiteral("TARCO_USER"),
                       DeploymentSettings::valueOrGenerate(DeploymentSettings::rolePasswordKey()));
    const QString password = DeploymentSettings::valueOrGenerate(DeploymentSettings::demoPasswordKey());
    for (const QString& user : demo::userNames())
        engine::createUser(db, user, password);
}

void fill(sqlite3* db, const DemoOptions& options)
{
    // Nothing survives a failed run, so the file need not be kept safe while
    // it is filled.
    engine::exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
    // Schema, users, data and indexes go in one transaction. The indexes are built after the rows
    // are in, so the bulk inserts do not have to maintain them.
    engine::exec(db, QStringLiteral("BEGIN"));
    try {
        runScript(db, QStringLiteral("schema.sql"));
        createUsers(db);
        demo::generate(db, options);
        runScript(db, QStringLiteral("indexes.sql"));
        engine::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            // The rollback can fail as well. Its error is swallowed so that the bare throw
            // rethrows the original exception.
            engine::exec(db, QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // The generation's own error is the one to report.
        }
        throw;
    }
    // Statistics for the query planner, so the report takes the date index.
    engine::exec(db, QStringLiteral("ANALYZE"));
}

} // namespace

void createSchema(sqlite3* db)
{
    runScript(db, QStringLiteral("schema.sql"));
    runScript(db, QStringLiteral("indexes.sql"));
}

void createDatabase(const QString& path, const DemoOptions& options)
{
    makeRoomFor(path, options.overwrite);
    try {
        // The connection lives only inside the try block, so it is closed before the catch deletes
        // the files.
        Connection db = openConnection(path, true);
        // The journal mode is set before fill opens its transaction, because SQLite cannot switch
        // into WAL mode inside one.
        engine::exec(db.get(), QStringLiteral("PRAGMA journal_mode = WAL"));
        fill(db.get(), options);
    } catch (...) {
        removeDatabaseFiles(path); // the connection is closed by now
        throw;
    }
}

QList<QPair<QString, qint64>> tableRowCounts(sqlite3* db)
{
    QStringList tables;
    {
        // The escaped LIKE matches names that contain a literal "__", such as tarco_fis__empresa,
        // and skips internal tables such as sqlite_stat1 that have only single underscores.
        Statement names(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE '%\\_\\_%' ESCAPE '\\'"
                            " ORDER BY name");
        // The block scope finishes the name query before any count query runs.
        while (names.step())
            tables << names.text(0);
    }
    QList<QPair<QString, qint64>> counts;
    for (const QString& table : tables) {
        // Doubling each double quote keeps any table name a valid quoted identifier in the count
        // query.
        const QString quoted = QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""));
        const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(quoted).toUtf8();
        counts.append({table, scalar(db, sql.constData()).toLongLong()});
    }
    return counts;
}

} // namespace hostdb
