/*
 * Reads a server-side query through its own named cursor and binds parameters for both cursor
 * queries and statements run only for their effect. The flow is execute (bind, then declare), then
 * fetch, then the typed readers. execute binds the parameters, declare opens the cursor with
 * DECLARE and fetches a first small batch, fetch steps through the batch held in m_batch and pulls
 * larger batches as needed, and the typed readers decode the current row of that batch. rewind
 * closes the cursor and declares it again with the stored binding. Before each server call,
 * connectionStillOurs checks that the host's connection and its server process are still the ones
 * the cursor was declared on.
 */
#include "postgres_cursor.h"

#include "db_error.h"
#include "platform/core/datetime.h"

#include <QLocale>
#include <atomic>
#include <cmath>
#include <libpq-fe.h>

namespace platform::db {

namespace {

// Type OIDs of the server's catalog (pg_type) that decide a field's type.
enum TypeOid : Oid {
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

// The first rows come quickly for a lookup grid; the later batches are
// larger so a long read makes few round trips.
constexpr int kFirstBatch = 100;
constexpr int kLaterBatch = 1000;

// Maps a result column's type OID to the host's field type; a text OID becomes Memo only when
// PQftable shows the column comes straight from a table, so computed text stays String. Any OID
// not listed, such as varchar, falls to String.
FieldType fieldType(Oid type, bool tableColumn)
{
    switch (type) {
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
    case Int8Oid: // count(*) and sums: Oracle's NUMBER
        return FieldType::Float;
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return FieldType::Integer;
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
        return FieldType::DateTime;
    case ByteaOid:
        return FieldType::Blob;
    case TextOid:
        return tableColumn ? FieldType::Memo : FieldType::String;
    default:
        return FieldType::String;
    }
}

// Whole values print with no fraction: 2.0 gives "2" and 2.5 gives "2.5". The 9.0e15 limit stays
// below 2^53, where a double still holds every integer exactly, so the qint64 conversion cannot
// lose digits; larger or fractional values use the shortest round-tripping text.
QByteArray numberText(double value)
{
    if (std::trunc(value) == value && std::fabs(value) < 9.0e15)
        return QByteArray::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// The atomic counter gives every cursor in the process a distinct name, even when cursors are
// created from several threads, so two open cursors on one connection never collide on the server.
QByteArray cursorName()
{
    static std::atomic<quint64> next {0};
    return "ven111_c" + QByteArray::number(++next);
}

void checkCommand(const postgres::Result& result, PGconn* conn)
{
    // A null result, which libpq returns when it runs out of memory, counts as a fatal error, so
    // the message is then taken from the connection.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw DbError(postgres::errorMessage(result.get(), conn));
}

postgres::Result run(PGconn* conn, const QByteArray& sql, const PostgresCursor::Binding& binding)
{
    const int count = int(binding.values.size());
    // values and lengths line up with the binding by index. A NULL parameter passes a null
    // pointer, and the length matters only for the binary (bytea) entries.
    std::vector<const char*> values(binding.values.size());
    std::vector<int> lengths(binding.values.size());
    for (int i = 0; i < count; ++i) {
        values[size_t(i)] = binding.isNull[size_t(i)] ? nullptr : binding.values[size_t(i)].constData();
        lengths[size_t(i)] = int(binding.values[size_t(i)].size());
    }
    postgres::Result result(PQexecParams(conn, sql.constData(), count, binding.types.data(), values.data(),
                                         lengths.data(), binding.formats.data(), 0));
    checkCommand(result, conn);
    return result;
}

} // namespace

// Fills the four parallel vectors in the order libpq receives parameters: first the statement's
// fixed values, then one entry for each name in parameterOrder. A name that appears twice in
// parameterOrder adds its value twice. A missing or unbound parameter throws before anything is
// sent.
PostgresCursor::Binding PostgresCursor::bind(const dialect::Statement& statement, const Params& params)
{
    Binding binding;
    auto add = [&binding](QByteArray value, bool null, Oid type = 0, int format = 0) {
        binding.values.push_back(std::move(value));
        binding.isNull.push_back(null);
        binding.types.push_back(type);
        binding.formats.push_back(format);
    };
    for (const QString& value : statement.fixedValues)
        add(value.toUtf8(), value.isNull());
    for (const QString& name : statement.parameterOrder) {
        const Param* p = params.find(name);
        if (!p || !p->isBound())
            throw DbError(QStringLiteral("No value for parameter '%1'").arg(name));
        if (p->isNull()) {
            add(QByteArray(), true);
            continue;
        }
        switch (p->dataType()) {
        case FieldType::Float:
            add(numberText(p->value().toDouble()), false);
            break;
        case FieldType::Integer:
            add(QByteArray::number(p->value().toLongLong()), false);
            break;
        case FieldType::DateTime:
            add(toIsoText(p->value().toDouble()).toLatin1(), false);
            break;
        case FieldType::Blob:
            // Bytes are sent with the bytea type and the binary format, so libpq passes them
            // unescaped and uses their length, and embedded zero bytes survive.
            add(p->value().toByteArray(), false, ByteaOid, 1);
            break;
        default: {
            // Oracle treats an empty string as NULL.
            const QByteArray text = p->value().toString().toUtf8();
            // Because an empty text binds NULL, a parameter set to "" matches no row through "="
            // on the server.
            add(text, text.isEmpty());
        }
        }
    }
    return binding;
}

PostgresCursor::PostgresCursor(const QSqlDatabase& db, const dialect::Statement& statement)
    : m_db(db), m_conn(postgres::nativeHandle(db)), m_backendPid(PQbackendPID(m_conn)), m_statement(statement),
      m_name(cursorName())
{
}

PostgresCursor::~PostgresCursor()
{
    closeOnServer();
}

// The checks run in order: the QSqlDatabase copy must still be open before nativeHandle is asked,
// and nativeHandle may throw, which here means the connection is not ours.
bool PostgresCursor::connectionStillOurs() const
{
    try {
        // A new connection may get the freed one's address: its server
        // process tells them apart.
        return m_db.isOpen() && postgres::nativeHandle(m_db) == m_conn && PQbackendPID(m_conn) == m_backendPid
               && !postgres::isBroken(m_conn);
    } catch (const DbError&) {
        return false;
    }
}

// Forgets the current batch and row first, so fetch returns false afterwards even when no cursor
// was declared. CLOSE is sent only on the same live session, and its result is discarded, which
// keeps this callable from the destructor.
void PostgresCursor::closeOnServer() noexcept
{
    m_batch.reset();
    m_onRow = false;
    if (!m_declared)
        return;
    m_declared = false;
    if (connectionStillOurs()) // a failed CLOSE (an aborted transaction took the cursor) needs nothing more
        postgres::Result(PQexec(m_conn, QByteArray("CLOSE " + m_name).constData()));
}

void PostgresCursor::checkConnection() const
{
    // The host may have closed its connection (libpq has freed the PGconn)
    // or opened it again on a new one since this cursor began: the session
    // its rows came from is gone either way.
    if (!connectionStillOurs())
        throw DbError(QStringLiteral("The database connection is not open: the session this statement ran on "
                                     "has ended"));
}

// Declares the cursor with the binding stored by execute, so rewind can declare it again without
// the parameters, then loads the first batch of kFirstBatch rows.
void PostgresCursor::declare()
{
    checkConnection();
    const QByteArray sql = "DECLARE " + m_name + " NO SCROLL CURSOR WITH HOLD FOR " + m_statement.sql.toUtf8();
    run(m_conn, sql, m_binding);
    m_declared = true;
    m_lastBatch = false;
    fetchBatch(kFirstBatch);
}

// m_batch is reset before anything can throw, so a failed FETCH leaves no batch and later fetch
// calls return false. Columns are described once, from the first batch; they stay across rewind
// and execute because the statement does not change. A batch shorter than requested marks the end:
// asking for 100 rows and getting 37 sets m_lastBatch.
void PostgresCursor::fetchBatch(int rows)
{
    m_batch.reset();
    checkConnection();
    const QByteArray sql = "FETCH FORWARD " + QByteArray::number(rows) + " FROM " + m_name;
    postgres::Result batch(PQexec(m_conn, sql.constData()));
    checkCommand(batch, m_conn);
    if (m_columns.empty()) {
        for (int i = 0; i < PQnfields(batch.get()); ++i) {
            const Oid type = PQftype(batch.get(), i);
            m_columns.push_back({QString::fromUtf8(PQfname(batch.get(), i)),
                                 fieldType(type, PQftable(batch.get(), i) != InvalidOid),
                                 type == DateOid || type == TimestampOid || type == TimestampTzOid,
                                 type == ByteaOid});
        }
    }
    m_batchRows = PQntuples(batch.get());
    m_lastBatch = m_batchRows < rows;
    m_row = -1;
    m_batch = std::move(batch);
}

void PostgresCursor::execute(const Params& params)
{
    // Closes any previous cursor first, because a new DECLARE with the same name would fail while
    // the old cursor is still open.
    closeOnServer();
    m_binding = bind(m_statement, params);
    declare();
}

void PostgresCursor::rewind()
{
    closeOnServer();
    declare();
}

// With a first batch of 100 rows, the call that would move past row 99 fetches up to 1000 more
// rows and resets m_row to -1. If that batch is empty, m_lastBatch becomes true and the call
// returns false, leaving m_row at the batch size.
bool PostgresCursor::fetch()
{
    if (!m_batch) {
        m_onRow = false;
        return false;
    }
    if (m_row + 1 >= m_batchRows && !m_lastBatch)
        fetchBatch(kLaterBatch);
    if (m_row + 1 >= m_batchRows) {
        m_row = m_batchRows;
        m_onRow = false;
        return false;
    }
    ++m_row;
    m_onRow = true;
    return true;
}

QString PostgresCursor::columnName(int column) const
{
    return m_columns.at(size_t(column)).name;
}

FieldType PostgresCursor::columnType(int column) const
{
    return m_columns.at(size_t(column)).type;
}

// Reads the current row of the current batch. The caller must be on a row, because nothing here
// checks m_onRow.
const char* PostgresCursor::value(int column) const
{
    return PQgetvalue(m_batch.get(), m_row, column);
}

bool PostgresCursor::isNull(int column) const
{
    // Off a row, every column reads as NULL.
    return !m_onRow || PQgetisnull(m_batch.get(), m_row, column) != 0;
}

// Dates are parsed from their truncated text and give 0 when parsing fails. Other values convert
// from the raw text, where unparsable text also yields 0.
double PostgresCursor::asDouble(int column) const
{
    const Column& c = m_columns.at(size_t(column));
    if (c.isDate) {
        TDateTime value = 0;
        return tryStrToDateTime(asText(column), value) ? value : 0;
    }
    return QByteArray::fromRawData(value(column), PQgetlength(m_batch.get(), m_row, column)).toDouble();
}

qint64 PostgresCursor::asInt64(int column) const
{
    bool ok = false;
    const QByteArray text = QByteArray::fromRawData(value(column), PQgetlength(m_batch.get(), m_row, column));
    const qint64 whole = text.toLongLong(&ok);
    // A value that is not a whole number goes through asDouble and is rounded: "12.6" becomes 13.
    return ok ? whole : qint64(std::llround(asDouble(column)));
}

QString PostgresCursor::asText(int column) const
{
    QString text = QString::fromUtf8(value(column), PQgetlength(m_batch.get(), m_row, column));
    // "YYYY-MM-DD HH:MM:SS" as the embedded engine keeps dates: fractions of
    // a second and a time zone are dropped.
    if (m_columns.at(size_t(column)).isDate && text.size() > 19)
        text.truncate(19);
    return text;
}

QByteArray PostgresCursor::asBytes(int column) const
{
    const char* text = value(column);
    if (!m_columns.at(size_t(column)).isBytea)
        return QByteArray(text, PQgetlength(m_batch.get(), m_row, column));
    size_t length = 0;
    // bytea arrives in its escaped text form. PQunescapeBytea allocates the decoded bytes, which
    // are copied into the QByteArray and then released with PQfreemem.
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
    if (!raw)
        throw DbError(QStringLiteral("Out of memory reading a binary field"));
    QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(length));
    PQfreemem(raw);
    return bytes;
}

// Uses the same binding rules as a cursor query but with no cursor, so the statement's whole
// result comes back at once and is then discarded.
void runOnPostgres(PGconn* conn, const dialect::Statement& statement, const Params& params)
{
    run(conn, statement.sql.toUtf8(), PostgresCursor::bind(statement, params));
}

} // namespace platform::db
