/*
 * Maps Qt driver names to engine objects and holds the steps they share: translating Oracle text
 * with a translator built for the engine's target and the shared catalog, and opening a connection
 * with the driver's own error text. The Oracle engine only logs in.
 */
#include "engine.h"

#include "cursor.h"
#include "db_error.h"
#include "postgres_engine.h"
#include "sqlite_engine.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace platform::db {

namespace {

// A site's own Oracle driver: the statements are Oracle's already, so they
// pass through as written. This build reads rows only from the embedded
// engine and the server.
class OracleEngine final : public Engine {
public:
    OracleEngine() : Engine(QStringLiteral("QOCI"), dialect::Target::Oracle) {}

    // The server name goes in as the database name.
    void logIn(QSqlDatabase& db, const QString& serverName, const QString& user, const QString& password) override
    {
        db.setDatabaseName(serverName); // the TNS name
        db.setUserName(user);
        db.setPassword(password);
        open(db);
    }
    // Attach and release do nothing, and the connection is never reported lost.
    void attach(const QSqlDatabase&) override {}
    void release(const QSqlDatabase&) noexcept override {}
    bool isLost(const QSqlDatabase&) const override { return false; }

    // Reading rows or running statements through this engine always throws.
    std::unique_ptr<Cursor> openCursor(const QSqlDatabase&, const dialect::Statement&) override { unsupported(); }
    void runForEffect(const QSqlDatabase&, const dialect::Translation&, const Params&) override { unsupported(); }

private:
    [[noreturn]] void unsupported() const
    {
        throw DbError(QStringLiteral("Driver '%1' is not supported by this build").arg(qtDriver()));
    }
};

} // namespace

Engine::Engine(QString qtDriver, dialect::Target target)
    : m_qtDriver(std::move(qtDriver)), m_translator(target, Catalog::instance())
{
}

Engine::~Engine() = default;

// Matches exact, case-sensitive names; any other throws.
std::unique_ptr<Engine> Engine::forQtDriver(const QString& qtDriver)
{
    if (qtDriver == QLatin1String("QSQLITE"))
        return std::make_unique<SqliteEngine>();
    if (qtDriver == QLatin1String("QPSQL"))
        return std::make_unique<PostgresEngine>();
    if (qtDriver == QLatin1String("QOCI"))
        return std::make_unique<OracleEngine>();
    throw DbError(QStringLiteral("Unsupported database driver '%1'").arg(qtDriver));
}

QString Engine::qtDriverFor(const QString& driverParameter)
{
    // Trimmed and compared in upper case; any value not matched here, an empty one included, maps
    // to SQLite.
    const QString d = driverParameter.trimmed().toUpper();
    if (d == QLatin1String("POSTGRESQL") || d == QLatin1String("QPSQL") || d == QLatin1String("POSTGRES"))
        return QStringLiteral("QPSQL");
    return QStringLiteral("QSQLITE");
}

std::shared_ptr<const dialect::Translation> Engine::translate(const QString& oracleText)
{
    return m_translator.translate(oracleText);
}

void Engine::open(QSqlDatabase& db)
{
    if (db.open())
        return;
    // The engine's own message is preferred; when it is blank, the full Qt error text is used.
    const QString reason = db.lastError().databaseText().trimmed();
    throw DbError(QStringLiteral("Cannot log in to the database: %1").arg(reason.isEmpty() ? db.lastError().text()
                                                                                            : reason));
}

} // namespace platform::db
