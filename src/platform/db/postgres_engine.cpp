/*
 * Gives the data layer direct libpq access to the PostgreSQL connection that Qt's QPSQL driver
 * holds, and builds the engine's login and statement-execution logic on top of it. nativeHandle
 * takes the PGconn out of the driver's handle variant; exec, query and scalar run SQL on it and
 * turn failures into DbError with the server's message. Connection strings are parsed with libpq
 * and written back as quoted key=value text, both for standalone connections and for the Qt
 * driver's options. PostgresEngine logs in in a fixed order (options, role, password, open,
 * session user) and wraps statements run for their effect in a transaction or savepoint.
 */
#include "postgres_engine.h"

#include "db_error.h"
#include "postgres_cursor.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>

#include <vector>

namespace platform::db::postgres {

namespace {

// Quotes a value for the key='value' form, escaping backslashes before quotes so that an inserted
// quote escape is not escaped again: a'b becomes 'a\'b'.
QString quotedValue(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString joinConninfo(const QList<QPair<QString, QString>>& options)
{
    QStringList parts;
    for (const auto& [key, value] : options)
        parts << key + QLatin1Char('=') + quotedValue(value);
    return parts.join(QLatin1Char(' '));
}

} // namespace

bool isPostgres(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

// The variant's type name is checked before its data is cast, so a handle from another driver is
// never read as a PGconn pointer. A null pointer inside a valid handle means the driver has no
// open connection.
PGconn* nativeHandle(const QSqlDatabase& db)
{
    if (!isPostgres(db))
        throw DbError(QStringLiteral("The database connection is not a PostgreSQL connection"));
    if (!db.isValid() || !db.isOpen())
        throw DbError(QStringLiteral("The connection to the database server is closed or was lost"));
    const QVariant handle = db.driver()->handle();
    // Qt names the type by the struct ("pg_conn*") or by libpq's typedef.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        throw DbError(QStringLiteral("The database connection has no PostgreSQL handle"));
    PGconn* raw = *static_cast<PGconn* const*>(handle.data());
    if (!raw)
        throw DbError(QStringLiteral("The database connection is not open"));
    return raw;
}

bool isBroken(PGconn* conn)
{
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

// These deleters let Result and Connection unique_ptrs free libpq objects with libpq's own
// functions.
void ResultDeleter::operator()(PGresult* result) const
{
    PQclear(result);
}

void ConnectionCloser::operator()(PGconn* conn) const
{
    PQfinish(conn);
}

// The server's structured fields come first, with the detail appended on a new line. Without them,
// such as for a null result or a lost connection, libpq's connection message is used, trimmed of
// its trailing newline, and a fixed text is used when that is empty too.
QString errorMessage(const PGresult* result, PGconn* conn)
{
    if (result) {
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        if (primary && *primary) {
            QString message = QString::fromUtf8(primary);
            const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
            if (detail && *detail)
                message += QLatin1Char('\n') + QString::fromUtf8(detail);
            return message;
        }
    }
    const QString text = QString::fromUtf8(conn ? PQerrorMessage(conn) : "").trimmed();
    return text.isEmpty() ? QStringLiteral("The database server gave no message") : text;
}

QList<QPair<QString, QString>> parseConninfo(const QString& conninfo)
{
    char* error = nullptr;
    // libpq fills error with an allocated message on failure; it is freed and not shown, so the
    // connection text never appears in the exception.
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        throw DbError(QStringLiteral("The PostgreSQL connection string is malformed"));
    }
    QList<QPair<QString, QString>> result;
    // PQconninfoParse returns an entry for every keyword libpq knows, ending with a null keyword;
    // only the entries that were given a value are kept.
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (option->val)
            result.append({QString::fromUtf8(option->keyword), QString::fromUtf8(option->val)});
    }
    PQconninfoFree(options);
    return result;
}

// Replaces the value of a keyword that is present, or appends it otherwise. The result is always
// written back in the quoted key='value' form, even when the input was a URI.
QString withOption(const QString& conninfo, const QString& key, const QString& value)
{
    QList<QPair<QString, QString>> options = parseConninfo(conninfo);
    bool replaced = false;
    for (auto& option : options) {
        if (option.first == key) {
            option.second = value;
            replaced = true;
        }
    }
    if (!replaced)
        options.append({key, value});
    return joinConninfo(options);
}

QString withoutOptions(const QString& conninfo, const QStringList& keys)
{
    QList<QPair<QString, QString>> options = parseConninfo(conninfo);
    options.removeIf([&keys](const QPair<QString, QString>& option) { return keys.contains(option.first); });
    return joinConninfo(options);
}

Connection connect(const QString& conninfo)
{
    // client_encoding is forced to UTF8 over any given value, because all text in and out of this
    // code is converted with toUtf8 and fromUtf8.
    const QByteArray text = withOption(conninfo, QStringLiteral("client_encoding"), QStringLiteral("UTF8")).toUtf8();
    Connection conn(PQconnectdb(text.constData()));
    if (!conn)
        throw DbError(QStringLiteral("Cannot connect to the database server: out of memory"));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw DbError(QStringLiteral("Cannot connect to the database server: %1")
                          .arg(QString::fromUtf8(PQerrorMessage(conn.get())).trimmed()));
    // Notices ("drop cascades to ...", "role is already a member") are no
    // business of a tool's output.
    PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);
    return conn;
}

void exec(PGconn* conn, const QString& sql)
{
    const Result result(PQexec(conn, sql.toUtf8().constData()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    // Unlike query, an empty query string is accepted here, so SQL holding only whitespace or
    // comments is not treated as an error.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throw DbError(errorMessage(result.get(), conn));
}

Result query(PGconn* conn, const QString& sql, const QStringList& values)
{
    std::vector<QByteArray> storage;
    std::vector<const char*> pointers;
    // Reserving the vector up front means push_back never reallocates storage during the loop, so
    // each pointer taken from storage.back() stays valid until PQexecParams runs.
    storage.reserve(size_t(values.size()));
    for (const QString& value : values) {
        storage.push_back(value.toUtf8());
        pointers.push_back(value.isNull() ? nullptr : storage.back().constData());
    }
    // Null types, lengths and formats make every parameter text with a type the server infers, and
    // the last argument asks for text results.
    Result result(PQexecParams(conn, sql.toUtf8().constData(), int(values.size()), nullptr, pointers.data(), nullptr,
                               nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw DbError(errorMessage(result.get(), conn));
    return result;
}

QString scalar(PGconn* conn, const QString& sql, const QStringList& values)
{
    const Result result = query(conn, sql, values);
    // Returns a null QString for no row, no column or SQL NULL, and an empty but non-null string
    // for an empty value, so callers can tell them apart with isNull.
    if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0 || PQgetisnull(result.get(), 0, 0))
        return QString();
    return QString::fromUtf8(PQgetvalue(result.get(), 0, 0), PQgetlength(result.get(), 0, 0));
}

void configure(QSqlDatabase& db, const QString& conninfo)
{
    QStringList options;
    // Host, port and dbname go to the matching QSqlDatabase setters, user and password are dropped
    // because logIn sets them itself, and every other keyword is passed through as a quoted
    // connect option.
    for (const auto& [key, value] : parseConninfo(conninfo)) {
        if (key == QLatin1String("host"))
            db.setHostName(value);
        else if (key == QLatin1String("port"))
            db.setPort(value.toInt());
        else if (key == QLatin1String("dbname"))
            db.setDatabaseName(value);
        else if (key != QLatin1String("user") && key != QLatin1String("password"))
            options << key + QLatin1Char('=') + quotedValue(value);
    }
    // Qt's driver reads ';' as the separator of its options.
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

QString roleName(const QString& user)
{
    // Whitespace is removed and case is lowered, so " Ana " logs in as the role "ana".
    return user.trimmed().toLower();
}

void setSessionUser(PGconn* conn, const QString& user)
{
    // With is_local false the setting lasts for the whole session rather than just the current
    // transaction. upper is applied by the server to the trimmed name passed as $1.
    query(conn, QStringLiteral("SELECT set_config('tarco.usuario', upper($1), false)"), {user.trimmed()});
}

} // namespace platform::db::postgres

namespace platform::db {

PostgresEngine::PostgresEngine() : Engine(QStringLiteral("QPSQL"), dialect::Target::PostgreSQL) {}

// setSessionUser must come after open, because nativeHandle throws on a connection that is not
// open. It receives the user as typed, not the lowered role name.
void PostgresEngine::logIn(QSqlDatabase& db, const QString& serverName, const QString& user, const QString& password)
{
    // SERVER NAME is a libpq conninfo ("host=... port=... dbname=..." or a
    // postgresql:// URI); its user and password never count.
    postgres::configure(db, serverName);
    db.setUserName(postgres::roleName(user));
    db.setPassword(password);
    open(db);
    postgres::setSessionUser(postgres::nativeHandle(db), user);
}

// Reports false when there is no driver or no handle, so only a connection that has a PGconn and
// reports CONNECTION_BAD counts as lost.
bool PostgresEngine::isLost(const QSqlDatabase& db) const
{
    if (!db.isValid() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    PGconn* conn = handle.isValid() ? *static_cast<PGconn* const*>(handle.data()) : nullptr;
    return conn && postgres::isBroken(conn);
}

std::unique_ptr<Cursor> PostgresEngine::openCursor(const QSqlDatabase& db, const dialect::Statement& statement)
{
    return std::make_unique<PostgresCursor>(db, statement);
}

// On the server a failed statement spoils the whole transaction around it.
// Inside the host's transaction each run gets a savepoint, so a failure
// undoes only that run, as in Oracle; outside one, a block gets a
// transaction of its own and a single statement commits by itself.
void PostgresEngine::runForEffect(const QSqlDatabase& db, const dialect::Translation& translation,
                                  const Params& params)
{
    PGconn* conn = postgres::nativeHandle(db);
    // Any state other than idle, including an already failed transaction, counts as being inside
    // the host's transaction.
    const bool insideTransaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
    const bool ownTransaction = !insideTransaction && translation.kind == dialect::Translation::Kind::Block;
    // Outside a transaction, a statement that is not a block runs directly, each statement
    // committing by itself.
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
            // Both commands go in one exec: after ROLLBACK TO, the savepoint still exists, so
            // RELEASE removes it and the next run can create it again by the same name.
            postgres::exec(conn, ownTransaction ? QStringLiteral("ROLLBACK")
                                                : QStringLiteral("ROLLBACK TO ven111_block; RELEASE ven111_block"));
        } catch (const DbError&) {
            // The statement's own error is the one to report.
        }
        throw;
    }
    postgres::exec(conn, ownTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ven111_block"));
}

} // namespace platform::db
