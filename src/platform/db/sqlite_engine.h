#pragma once

#include "engine.h"

#include <QString>
#include <QVariant>
#include <functional>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;
class QSqlDatabase;

// The embedded engine: what the data layer adds to every SQLite connection so
// that Oracle statements, a per-session user and the host's stored routines
// work there. Nothing here knows the host's own objects; those come in as
// extensions.
namespace platform::db::sqlite {

// The sqlite3 handle behind an open QSQLITE connection. Throws DbError when
// the connection is not open or is not SQLite.
sqlite3* nativeHandle(const QSqlDatabase& db);
bool isSqlite(const QSqlDatabase& db);

// Code a host database installs on every connection (its stored routines).
using Extension = std::function<void(sqlite3*)>;
void addExtension(const QString& name, Extension extension);

// Pragmas (case-sensitive LIKE, busy timeout, foreign keys), the Oracle
// compatibility functions, the session state and every extension. Safe to
// run more than once on the same connection.
void prepareConnection(sqlite3* db);

// Registers decode, to_char, to_number, ora_concat (dialect.cpp's companions)
// and Unicode-aware upper and lower in place of SQLite's ASCII-only ones.
void registerOracleFunctions(sqlite3* db);

// True when the connection has the engine's functions (registered by this
// code or by another copy of it in the process, such as the host's).
bool isPrepared(sqlite3* db);

// sqlite3_create_function_v2, remembering what this copy of the code
// registered on the connection so unprepareConnection can take it back. A
// plug-in that prepared a host's connection must not leave functions behind
// that point into code about to be unloaded.
int createFunction(sqlite3* db, const char* name, int nArg, int flags, void* userData,
                   void (*xFunc)(sqlite3_context*, int, sqlite3_value**),
                   void (*xStep)(sqlite3_context*, int, sqlite3_value**),
                   void (*xFinal)(sqlite3_context*), void (*xDestroy)(void*));
// Removes every function this copy of the code registered on the connection.
void unprepareConnection(sqlite3* db);

// --- the engine's catalog of users and roles (Oracle's own dictionary) -----

// Creates the catalog tables when missing (ora_users, ora_roles).
void installCatalog(sqlite3* db);
// Adds or replaces a user or a role; the password is kept salted and hashed.
void createUser(sqlite3* db, const QString& user, const QString& password);
void createRole(sqlite3* db, const QString& role, const QString& password);

// Checks the user's password and makes him the session's user (USER).
// Throws DbError "ORA-01017: invalid username/password; logon denied".
void logIn(sqlite3* db, const QString& user, const QString& password);

// --- per-session state (one SQLite connection = one session) --------------
// Kept in a TEMP table, so it is per connection and shared by every copy of
// this code loaded into the process.
QVariant sessionValue(sqlite3* db, const QString& name);
void setSessionValue(sqlite3* db, const QString& name, const QVariant& value);

// Runs one statement for its effect; throws DbError with SQLite's message.
void exec(sqlite3* db, const QString& sql);

} // namespace platform::db::sqlite

namespace platform::db {

// The embedded engine behind a connection object: a file of its own opened
// by path, or a host's connection, which it prepares (functions, session
// state, the host's routines) unless the host has, and leaves as it found
// it when the connection object lets go of it.
class SqliteEngine final : public Engine {
public:
    SqliteEngine();

    void logIn(QSqlDatabase& db, const QString& serverName, const QString& user, const QString& password) override;
    void attach(const QSqlDatabase& db) override;
    void release(const QSqlDatabase& db) noexcept override;
    bool isLost(const QSqlDatabase&) const override { return false; }

    std::unique_ptr<Cursor> openCursor(const QSqlDatabase& db, const dialect::Statement& statement) override;
    void runForEffect(const QSqlDatabase& db, const dialect::Translation& translation, const Params& params) override;

private:
    void prepare(sqlite3* handle);

    sqlite3* m_prepared = nullptr; // the session whose functions this engine registered
};

} // namespace platform::db
