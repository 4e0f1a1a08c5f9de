/*
 * Wraps SQLite's C API for the host's own code. Statement prepares its SQL in the constructor,
 * takes chained bind calls, and then step() or run() executes it; the column accessors read the
 * current row. Every failure throws DbError with the connection's sqlite3_errmsg text. Connection
 * is a unique_ptr that closes the handle with sqlite3_close_v2, and scalar() reads one value
 * through a temporary Statement.
 */
#include "statement.h"

#include "platform/db/db_error.h"

#include <sqlite3.h>

namespace hostdb {

using platform::db::DbError;

Statement::Statement(sqlite3* db, const char* sql) : m_db(db)
{
    // On failure sqlite3_prepare_v2 leaves m_stmt null, and the destructor does not run for a
    // constructor that throws, so nothing is left to finalize.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail();
}

Statement::~Statement()
{
    // sqlite3_finalize accepts a null statement as a no-op.
    sqlite3_finalize(m_stmt);
}

void Statement::fail() const
{
    throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

Statement& Statement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail();
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        fail();
    return *this;
}

Statement& Statement::bind(int index, const QString& text)
{
    // Both a null QString and an empty one bind NULL.
    if (text.isEmpty())
        return bindNull(index);
    return bindUtf8(index, text.toUtf8());
}

Statement& Statement::bindUtf8(int index, const QByteArray& text)
{
    if (text.isEmpty())
        return bindNull(index);
    if (sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& bytes)
{
    // Only a null QByteArray binds NULL; an empty, non-null one binds a zero-length blob.
    if (bytes.isNull())
        return bindNull(index);
    if (sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail();
    return *this;
}

// All integer types are bound as 64-bit integers, floats and doubles as doubles, and byte arrays
// as blobs. Anything else goes through toString: a bool true, for example, binds the text "true".
Statement& Statement::bindVariant(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return bind(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bindBlob(index, value.toByteArray());
    default:
        return bind(index, value.toString());
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is read before the reset, so the reset cannot replace it. The reset leaves the
    // statement ready to be stepped again.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw DbError(message);
}

void Statement::run()
{
    // Any rows produced are discarded. The reset keeps the current bindings, so the statement can
    // run again with them.
    while (step()) { }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QVariant Statement::value(int column) const
{
    // Dispatches on the storage class of the current row's value. Integers become qlonglong, and
    // the default case covers text.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(int64(column));
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column));
    }
    case SQLITE_NULL:
        return QVariant();
    default:
        return text(column);
    }
}

void ConnectionCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

Connection openConnection(const QString& path, bool create)
{
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // sqlite3_open_v2 can return a handle even when it fails, so the handle is wrapped before the
    // check. If no handle was returned, the message comes from the result code.
    Connection db(raw); // closed even when the open failed
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    return db;
}

QVariant scalar(sqlite3* db, const char* sql)
{
    Statement st(db, sql);
    // Only the first row is read; no row gives a null QVariant. The statement is finalized when
    // the function returns.
    return st.step() ? st.value(0) : QVariant();
}

} // namespace hostdb
