#pragma once

#include "dialect.h"

#include <QString>
#include <memory>

class QSqlDatabase;

namespace platform::db {

class Cursor;
class Params;

// Everything the data layer knows of one database engine: how to log in,
// what a session needs before the library's statements run on it, how
// statements run and read, when the connection is gone, and the dialect its
// statements are translated into. A connection object holds one, chosen
// from the Qt driver of the connection it runs on, so a new engine is one
// new implementation and one line in forQtDriver.
//
// An engine belongs to one connection object and keeps what belongs to that
// connection: the translations of the statements run on it, and what it
// registered on a session so it can take it back.
class Engine {
public:
    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine behind a Qt driver: QSQLITE (embedded), QPSQL (server),
    // QOCI (statements pass through as written). Throws DbError for any
    // other driver.
    static std::unique_ptr<Engine> forQtDriver(const QString& qtDriver);
    // The Qt driver for a connection's DRIVER parameter; the embedded engine
    // unless it names PostgreSQL.
    static QString qtDriverFor(const QString& driverParameter);

    const QString& qtDriver() const { return m_qtDriver; }
    dialect::Target target() const { return m_translator.target(); }

    // Opens `db` (a connection of qtDriver()) on the database SERVER NAME
    // names and makes `user` the session's user. Throws DbError with the
    // engine's reason; the caller closes `db` afterwards.
    virtual void logIn(QSqlDatabase& db, const QString& serverName, const QString& user,
                       const QString& password) = 0;
    // Readies a host's open connection for the library's statements.
    virtual void attach(const QSqlDatabase& db) = 0;
    // Takes back whatever logIn or attach added to the connection, before
    // the connection is closed or left to its host.
    virtual void release(const QSqlDatabase& db) noexcept = 0;
    // True when the connection's session is gone for good (a server that
    // dropped it); an embedded database never loses its session.
    virtual bool isLost(const QSqlDatabase& db) const = 0;

    // The statement in this engine's dialect, translated once per distinct
    // text. The result is the caller's to keep.
    std::shared_ptr<const dialect::Translation> translate(const QString& oracleText);

    // A prepared statement that returns rows, read forward.
    virtual std::unique_ptr<Cursor> openCursor(const QSqlDatabase& db, const dialect::Statement& statement) = 0;
    // Runs a command or a block for its effect. A block runs all or
    // nothing; inside a transaction of the host's a failure undoes only the
    // failed run (a savepoint), as in Oracle, and the host's transaction
    // goes on.
    virtual void runForEffect(const QSqlDatabase& db, const dialect::Translation& translation,
                              const Params& params) = 0;

protected:
    Engine(QString qtDriver, dialect::Target target);

    // Opens the configured connection; throws DbError "Cannot log in to the
    // database: <the driver's reason>".
    static void open(QSqlDatabase& db);

private:
    QString m_qtDriver;
    dialect::Translator m_translator;
};

} // namespace platform::db
