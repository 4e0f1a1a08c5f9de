#include "sqlite_engine.h"

#include "db_error.h"
#include "sqlite_cursor.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform::db::sqlite {

namespace {

// Process-wide registry keyed by name; adding an existing name replaces the earlier extension.
// prepareConnection applies the entries in key order.
QMap<QString, Extension>& extensions()
{
    static QMap<QString, Extension> registry;
    return registry;
}

// Enough to register the same function again with null callbacks, which is how SQLite deletes it;
// deletion must match the name, the argument count and the text encoding used when it was created.
struct RegisteredFunction {
    sqlite3* db;
    QByteArray name;
    int nArg;
    int encoding;
};

// Shared by all connections; each record carries its handle so one connection's cleanup leaves the
// others' records alone.
std::vector<RegisteredFunction>& registeredFunctions()
{
    static std::vector<RegisteredFunction> functions;
    return functions;
}

// A prepared statement released in every case.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindText(int index, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when this method returns.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindVariant(int index, const QVariant& value)
    {
        // Only Double, Int and LongLong keep a numeric storage class; any other type, such as a
        // bool, is stored as its toString text.
        if (!value.isValid() || value.isNull())
            sqlite3_bind_null(m_stmt, index);
        else if (value.typeId() == QMetaType::Double)
            sqlite3_bind_double(m_stmt, index, value.toDouble());
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        else
            bindText(index, value.toString());
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    QString text(int column) const
    {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return t ? QString::fromUtf8(t) : QString();
    }
    QVariant value(int column) const
    {
        // Maps the current row's storage class back to a QVariant; a blob falls to the default
        // branch and comes back as text.
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qlonglong>(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, column);
        case SQLITE_NULL:
            return QVariant();
        default:
            return text(column);
        }
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A TEMP table lives in the connection's temp schema, so each connection has its own copy; IF NOT
// EXISTS makes repeat calls no-ops, which lets every session accessor call this first.
void ensureSessionTable(sqlite3* db)
{
    exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ora_session_state"
                            " (name TEXT PRIMARY KEY, value)"));
}

QString hashPassword(const QString& salt, const QString& password)
{
    // Digest of the UTF-8 bytes "salt:password", returned as 64 lowercase hex characters; salt
    // "ab" and password "x" hash the bytes "ab:x".
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + QLatin1Char(':') + password).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

QString newSalt()
{
    // 16 bytes, each drawn from 0 to 255 by the system generator, become a 32-character hex salt.
    QByteArray bytes(16, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // ORs the XOR of every byte pair, so the loop covers every byte wherever the first mismatch
    // falls. It reads b at each index of a, so b must be at least as long; checkPassword compares
    // the sizes first.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool checkPassword(sqlite3* db, const char* sql, const QString& name, const QString& password)
{
    Statement st(db, sql);
    // Names are stored upper-cased, so "scott" finds "SCOTT"; the password itself is not
    // case-folded.
    st.bindText(1, name.toUpper());
    // An unknown name returns false just as a wrong password does, so callers cannot tell the two
    // apart.
    if (!st.step())
        return false;
    // Compare whole digests so the time taken says nothing of the password.
    const QByteArray expected = st.text(1).toLatin1();
    // The query must select the salt as column 0 and the stored digest as column 1.
    const QByteArray actual = hashPassword(st.text(0), password).toLatin1();
    return expected.size() == actual.size() && constantTimeEquals(expected, actual);
}

} // namespace

bool isSqlite(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

sqlite3* nativeHandle(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen())
        throw DbError(QStringLiteral("The database connection is not open"));
    if (!isSqlite(db))
        throw DbError(QStringLiteral("The database connection is not an embedded (SQLite) connection"));
    // Qt's SQLite driver exposes its native handle in a QVariant whose type name is "sqlite3*";
    // the name is checked before the pointer is cast out of it.
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The database connection has no SQLite handle"));
    sqlite3* raw = *static_cast<sqlite3* const*>(handle.data());
    // A null pointer inside the QVariant is reported the same way as a closed connection.
    if (!raw)
        throw DbError(QStringLiteral("The database connection is not open"));
    return raw;
}

void exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    // sqlite3_exec runs each statement in the text in turn and stops at the first failure; the
    // message it allocates is copied before sqlite3_free releases it.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DbError(message);
    }
}

void addExtension(const QString& name, Extension extension)
{
    // Affects only connections prepared afterwards; a connection prepared earlier sees it when
    // prepareConnection runs on it again.
    extensions().insert(name, std::move(extension));
}

namespace {

// SQL function ora_user(): the session's "user" value, or NULL before any log-in. A DbError
// becomes an SQL error because an exception must not unwind through SQLite's C code.
void oraUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    try {
        const QVariant user = sessionValue(sqlite3_context_db_handle(ctx), QStringLiteral("user"));
        if (user.isNull()) {
            sqlite3_result_null(ctx);
            return;
        }
        const QByteArray utf8 = user.toString().toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } catch (const DbError& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

QString argText(sqlite3_value* value)
{
    // sqlite3_value_text renders numbers as text; an SQL NULL yields a null pointer and so a null
    // QString.
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return t ? QString::fromUtf8(t) : QString();
}

// SET ROLE r IDENTIFIED BY p: the role's password is checked; the error names
// the role, never the password.
void oraSetRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The function is registered with two arguments, so argv[0] (role) and argv[1] (password) are
    // always present; the role is upper-cased to match the catalog key.
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const QString role = argText(argv[0]).toUpper();
    try {
        if (!checkPassword(db, "SELECT salt, password_hash FROM ora_roles WHERE role = ?1", role,
                           argText(argv[1]))) {
            const QByteArray message =
                QStringLiteral("ORA-01979: missing or invalid password for role '%1'").arg(role).toUtf8();
            sqlite3_result_error(ctx, message.constData(), int(message.size()));
            return;
        }
        // Enables the role under the key "role." plus its name, e.g. "role.ADMIN" = 1; nothing in
        // this code removes it, so it lasts as long as the connection.
        setSessionValue(db, QStringLiteral("role.") + role, 1);
        sqlite3_result_null(ctx);
    } catch (const DbError& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

} // namespace

void prepareConnection(sqlite3* db)
{
    // LIKE compares case-sensitively; the busy timeout waits up to 5000 ms on a locked database
    // before SQLITE_BUSY is returned.
    exec(db, QStringLiteral("PRAGMA case_sensitive_like = ON"));
    exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    sqlite3_busy_timeout(db, 5000);
    // "x" names a column, as in Oracle, never a string: an unknown quoted
    // name must fail rather than compare or sort by a constant.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    ensureSessionTable(db);
    registerOracleFunctions(db);
    // Registered through createFunction rather than SQLite directly so unprepareConnection can
    // find them again.
    createFunction(db, "ora_user", 0, SQLITE_UTF8, nullptr, oraUser, nullptr, nullptr, nullptr);
    // SQLITE_DIRECTONLY lets ora_set_role be called only from top-level SQL, never from a trigger
    // or a view.
    createFunction(db, "ora_set_role", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, oraSetRole, nullptr, nullptr,
                   nullptr);
    // DUAL lives in the connection's temp schema so read-only files work too.
    exec(db, QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS dual AS SELECT 'X' AS dummy"));
    // Extensions run last, once the built-in functions and DUAL exist.
    for (const Extension& extension : std::as_const(extensions()))
        extension(db);
}

bool isPrepared(sqlite3* db)
{
    // The functions tell, not the session table: taking a preparation back
    // removes the functions and leaves the table (its values are the
    // session's), so a connection prepared once and released again would
    // otherwise pass for prepared without a single function.
    sqlite3_stmt* probe = nullptr;
    // Compiling is enough: the statement fails with "no such function" when either ora_user or
    // decode (from registerOracleFunctions) is missing, so both sets are checked.
    const int rc = sqlite3_prepare_v2(db, "SELECT ora_user(), decode(1, 1, 1)", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    return rc == SQLITE_OK;
}

int createFunction(sqlite3* db, const char* name, int nArg, int flags, void* userData,
                   void (*xFunc)(sqlite3_context*, int, sqlite3_value**),
                   void (*xStep)(sqlite3_context*, int, sqlite3_value**), void (*xFinal)(sqlite3_context*),
                   void (*xDestroy)(void*))
{
    const int rc = sqlite3_create_function_v2(db, name, nArg, flags, userData, xFunc, xStep, xFinal, xDestroy);
    if (rc == SQLITE_OK) {
        // Only the encoding bits are recorded, since the other flags, such as SQLITE_DIRECTONLY,
        // are not part of the key SQLite deletes by.
        const int encoding = flags & (SQLITE_UTF8 | SQLITE_UTF16LE | SQLITE_UTF16BE | SQLITE_UTF16);
        auto& functions = registeredFunctions();
        // Running prepareConnection twice on the same handle registers the same name and arity
        // again, but keeps a single record.
        const bool known = std::any_of(functions.begin(), functions.end(), [&](const RegisteredFunction& f) {
            return f.db == db && f.name == name && f.nArg == nArg;
        });
        if (!known)
            functions.push_back({db, QByteArray(name), nArg, encoding});
    }
    return rc;
}

void unprepareConnection(sqlite3* db)
{
    auto& functions = registeredFunctions();
    for (const RegisteredFunction& f : functions)
        if (f.db == db)
            sqlite3_create_function_v2(db, f.name.constData(), f.nArg, f.encoding, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    // The handle's records are dropped once its functions are deleted, so a later preparation
    // starts a fresh list.
    std::erase_if(functions, [db](const RegisteredFunction& f) { return f.db == db; });
}

void installCatalog(sqlite3* db)
{
    // Created in the main schema, not temp, so users and roles persist in the file; existing
    // tables and rows are left as they are.
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ora_users"
                            " (username TEXT PRIMARY KEY, salt TEXT NOT NULL, password_hash TEXT NOT NULL)"));
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ora_roles"
                            " (role TEXT PRIMARY KEY, salt TEXT NOT NULL, password_hash TEXT NOT NULL)"));
}

namespace {
void storeSecret(sqlite3* db, const char* sql, const QString& name, const QString& password)
{
    // A fresh salt on every call, so two users with the same password store different digests.
    const QString salt = newSalt();
    Statement st(db, sql);
    st.bindText(1, name.toUpper());
    st.bindText(2, salt);
    st.bindText(3, hashPassword(salt, password));
    st.step();
}
} // namespace

void createUser(sqlite3* db, const QString& user, const QString& password)
{
    storeSecret(db, "INSERT OR REPLACE INTO ora_users (username, salt, password_hash) VALUES (?1, ?2, ?3)", user,
                password);
}

void createRole(sqlite3* db, const QString& role, const QString& password)
{
    storeSecret(db, "INSERT OR REPLACE INTO ora_roles (role, salt, password_hash) VALUES (?1, ?2, ?3)", role,
                password);
}

void logIn(sqlite3* db, const QString& user, const QString& password)
{
    // Any DbError from the lookup, such as a missing ora_users table, counts as a wrong password,
    // so callers only ever see ORA-01017.
    bool valid = false;
    try {
        valid = checkPassword(db, "SELECT salt, password_hash FROM ora_users WHERE username = ?1", user, password);
    } catch (const DbError&) {
        valid = false; // no user catalog: nobody can log in
    }
    if (!valid)
        throw DbError(QStringLiteral("ORA-01017: invalid username/password; logon denied"));
    // Stored upper-cased, as in the catalog; ora_user() returns this value.
    setSessionValue(db, QStringLiteral("user"), user.toUpper());
}

QVariant sessionValue(sqlite3* db, const QString& name)
{
    ensureSessionTable(db);
    Statement st(db, "SELECT value FROM temp.ora_session_state WHERE name = ?1");
    st.bindText(1, name);
    // A missing name and a stored NULL both come back as an invalid QVariant.
    return st.step() ? st.value(0) : QVariant();
}

void setSessionValue(sqlite3* db, const QString& name, const QVariant& value)
{
    ensureSessionTable(db);
    // INSERT OR REPLACE on the primary key overwrites any earlier value of the same name.
    Statement st(db, "INSERT OR REPLACE INTO temp.ora_session_state (name, value) VALUES (?1, ?2)");
    st.bindText(1, name);
    st.bindVariant(2, value);
    st.step();
}

} // namespace platform::db::sqlite

namespace platform::db {

namespace {

// Steps until SQLITE_DONE and discards any rows so the statement's effect completes; the cursor's
// destructor finalizes it, even when fetch throws.
void runStatement(const QSqlDatabase& db, const dialect::Statement& statement, const Params& params)
{
    SqliteCursor cursor(db, statement.sql);
    cursor.execute(params);
    while (cursor.fetch()) {
    }
}

void runText(const QSqlDatabase& db, const QString& sql)
{
    runStatement(db, dialect::Statement{.sql = sql}, Params());
}

} // namespace

SqliteEngine::SqliteEngine() : Engine(QStringLiteral("QSQLITE"), dialect::Target::SQLite) {}

void SqliteEngine::logIn(QSqlDatabase& db, const QString& serverName, const QString& user, const QString& password)
{
    // A missing path or a directory is refused here instead of being passed to the driver.
    if (!QFileInfo(serverName).isFile())
        throw DbError(QStringLiteral("Unable to open the database file '%1'").arg(serverName));
    db.setDatabaseName(serverName);
    open(db);
    sqlite3* handle = sqlite::nativeHandle(db);
    // The order is open, take the handle, prepare, then check the password; a failed log-in throws
    // with the connection already prepared and m_prepared set.
    prepare(handle);
    sqlite::logIn(handle, user, password);
}

void SqliteEngine::prepare(sqlite3* handle)
{
    m_prepared = handle; // first, so that a preparation that fails half way is taken back too
    sqlite::prepareConnection(handle);
}

// A host on the embedded engine normally prepares its connection itself;
// when it has not, this engine does and takes it back on release.
void SqliteEngine::attach(const QSqlDatabase& db)
{
    sqlite3* handle = sqlite::nativeHandle(db);
    // A connection already prepared, by the host or by another copy of this code, is left alone
    // and m_prepared stays as it was.
    if (sqlite::isPrepared(handle))
        return;
    try {
        prepare(handle);
    } catch (...) {
        // m_prepared was set before preparing, so release removes whatever functions were
        // registered before the failure.
        release(db);
        throw;
    }
}

void SqliteEngine::release(const QSqlDatabase& db) noexcept
{
    // Clearing m_prepared first makes a second release a no-op.
    sqlite3* handle = std::exchange(m_prepared, nullptr);
    if (!handle || !db.isOpen())
        return;
    try {
        // Functions are removed only while the connection still sits on the handle this engine
        // prepared.
        if (sqlite::nativeHandle(db) == handle)
            sqlite::unprepareConnection(handle); // nothing may point into code about to be unloaded
    } catch (const DbError&) {
        // No handle behind the connection any more: nothing to take back.
    }
}

std::unique_ptr<Cursor> SqliteEngine::openCursor(const QSqlDatabase& db, const dialect::Statement& statement)
{
    return std::make_unique<SqliteCursor>(db, statement.sql);
}

void SqliteEngine::runForEffect(const QSqlDatabase& db, const dialect::Translation& translation, const Params& params)
{
    // Statements outside a block run one by one; a failure stops at that statement and earlier
    // effects remain.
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
            // ROLLBACK TO undoes the block's statements but leaves the savepoint open, so RELEASE
            // must follow to remove it.
            runText(db, QStringLiteral("ROLLBACK TO ven111_block"));
            runText(db, QStringLiteral("RELEASE ven111_block"));
        } catch (const DbError&) {
            // The block's own error is the one to report.
        }
        throw;
    }
    // On success RELEASE folds the block into the enclosing transaction, or commits it when the
    // savepoint started the transaction itself.
    runText(db, QStringLiteral("RELEASE ven111_block"));
}

} // namespace platform::db
