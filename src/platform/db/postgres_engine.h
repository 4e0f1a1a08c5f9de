#pragma once

#include "engine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
class QSqlDatabase;

// The server engine: what the data layer needs of a PostgreSQL connection
// beyond Qt's driver. Statements run through libpq on the connection Qt's
// QPSQL driver opened (the host's or the library's own); the host database
// itself carries the Oracle-compatible functions (dual, ora_user,
// ora_to_char, ora_set_role) and the host's routines.
namespace platform::db::postgres {

// The PGconn behind an open QPSQL connection. Throws DbError when the
// connection is not open or is not PostgreSQL.
PGconn* nativeHandle(const QSqlDatabase& db);
bool isPostgres(const QSqlDatabase& db);
// True when the connection to the server has been lost.
bool isBroken(PGconn* conn);

struct ResultDeleter {
    void operator()(PGresult* result) const;
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct ConnectionCloser {
    void operator()(PGconn* conn) const;
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

// A connection of the process's own (tools, tests), in UTF-8. Throws
// DbError with libpq's message, which never holds the password.
Connection connect(const QString& conninfo);

// Runs SQL text (one statement or several, no parameters). Throws DbError.
void exec(PGconn* conn, const QString& sql);
// Runs one statement with text parameters ($1, $2, ...; a null string
// binds NULL) and returns its result. Throws DbError.
Result query(PGconn* conn, const QString& sql, const QStringList& values = {});
// The first column of the first row as text; a null string when there is
// no row or the value is NULL.
QString scalar(PGconn* conn, const QString& sql, const QStringList& values = {});

// The server's message for a failed statement (its primary text, then its
// detail), or libpq's when there is no result.
QString errorMessage(const PGresult* result, PGconn* conn);

// A conninfo ("key=value ..." or a postgresql:// URI) as its keywords and
// values, in libpq's order. Throws DbError when it is malformed; the
// message never quotes the text (it may hold a password).
QList<QPair<QString, QString>> parseConninfo(const QString& conninfo);
// The same connection with one keyword set, or without some keywords, in
// the "key='value' ..." form.
QString withOption(const QString& conninfo, const QString& key, const QString& value);
QString withoutOptions(const QString& conninfo, const QStringList& keys);

// Sets a QPSQL connection's host, port, database name and other options
// from a conninfo. The conninfo's user and password are left out: they are
// the connection's own settings.
void configure(QSqlDatabase& db, const QString& conninfo);

// The role a user name logs in as. Oracle's unquoted user names ignore
// case; PostgreSQL's roles are created in lower case.
QString roleName(const QString& user);

// Makes the user the session's application user, the one USER
// (ora_user()) returns, in upper case as Oracle gives it.
void setSessionUser(PGconn* conn, const QString& user);

} // namespace platform::db::postgres

namespace platform::db {

// The server engine behind a connection object: it logs in with the
// conninfo of SERVER NAME and the user's login role, reads rows through
// server-side cursors and keeps a failure inside the host's transaction to
// itself.
class PostgresEngine final : public Engine {
public:
    PostgresEngine();

    void logIn(QSqlDatabase& db, const QString& serverName, const QString& user, const QString& password) override;
    void attach(const QSqlDatabase&) override {}
    void release(const QSqlDatabase&) noexcept override {}
    // True when an open QPSQL connection has lost its server (Qt's driver
    // then reports it closed).
    bool isLost(const QSqlDatabase& db) const override;

    std::unique_ptr<Cursor> openCursor(const QSqlDatabase& db, const dialect::Statement& statement) override;
    void runForEffect(const QSqlDatabase& db, const dialect::Translation& translation, const Params& params) override;
};

} // namespace platform::db
