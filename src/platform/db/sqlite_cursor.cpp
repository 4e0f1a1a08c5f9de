#include "sqlite_cursor.h"

#include "db_error.h"
#include "sqlite_engine.h"

#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <sqlite3.h>

namespace platform::db {

namespace {

FieldType typeFromDeclaration(const char* declared)
{
    if (!declared)
        return FieldType::Unknown;
    const QByteArray d = QByteArray(declared).toUpper();
    if (d.contains("DATE") || d.contains("TIMESTAMP"))
        return FieldType::DateTime;
    if (d.contains("CLOB") || d == "LONG" || d.contains("TEXT"))
        return FieldType::Memo;
    if (d.contains("CHAR"))
        return FieldType::String;
    if (d.contains("BLOB") || d.contains("RAW"))
        return FieldType::Blob;
    if (d == "INTEGER" || d == "INT" || d == "BIGINT" || d == "SMALLINT")
        return FieldType::Integer;
    if (d.contains("NUMBER") || d.contains("NUMERIC") || d.contains("FLOAT") || d.contains("REAL")
        || d.contains("DOUBLE") || d.contains("DECIMAL"))
        return FieldType::Float;
    return FieldType::Unknown;
}

// Oracle keeps a NUMBER in decimal: a sum of amounts is exactly the sum of
// their digits, where the embedded engine adds binary doubles and gives
// 600.5999999999999 for 100.1 + 200.2 + 300.3. A double holds 15 significant
// decimal digits faithfully, so the value read is the nearest double of its
// first 15 digits: the decimal the engine meant.
double atFifteenDigits(double value)
{
    if (!std::isfinite(value) || (std::trunc(value) == value && std::fabs(value) < 1e15))
        return value; // whole numbers of up to 15 digits are exact already
    std::array<char, 32> digits{};
    const auto written =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::scientific, 14);
    double rounded = value;
    std::from_chars(digits.data(), written.ptr, rounded);
    return rounded;
}

bool looksLikeIsoDateTime(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    return iso.match(text).hasMatch();
}

} // namespace

SqliteCursor::SqliteCursor(const QSqlDatabase& connection, const QString& sql)
    : m_connection(connection), m_db(sqlite::nativeHandle(connection))
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail();
    if (!m_stmt) // only blanks or comments
        throw DbError(QStringLiteral("Empty statement"));
    m_columnCount = sqlite3_column_count(m_stmt);
    m_types.reserve(size_t(m_columnCount));
    for (int i = 0; i < m_columnCount; ++i)
        m_types.push_back(typeFromDeclaration(sqlite3_column_decltype(m_stmt, i)));
}

SqliteCursor::~SqliteCursor()
{
    sqlite3_finalize(m_stmt);
    // A handle the host's driver let go of (see the class): nobody else will
    // ever close it.
    if (!connectionStillOurs() && !sqlite3_next_stmt(m_db, nullptr)) {
        sqlite::unprepareConnection(m_db);
        sqlite3_close(m_db);
    }
}

void SqliteCursor::fail() const
{
    throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

bool SqliteCursor::connectionStillOurs() const
{
    try {
        return sqlite::nativeHandle(m_connection) == m_db;
    } catch (const DbError&) {
        return false;
    }
}

void SqliteCursor::checkConnection() const
{
    if (!connectionStillOurs())
        throw DbError(QStringLiteral("The database connection is not open: the session this statement ran on "
                                     "has ended"));
}

void SqliteCursor::bind(const Params& params)
{
    sqlite3_clear_bindings(m_stmt);
    const int count = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(m_stmt, i);
        const QString name = rawName ? QString::fromUtf8(rawName + 1) : QString::number(i);
        const Param* p = params.find(name);
        if (!p || !p->isBound())
            throw DbError(QStringLiteral("No value for parameter '%1'").arg(name));
        int rc = SQLITE_OK;
        if (p->isNull()) {
            rc = sqlite3_bind_null(m_stmt, i);
        } else {
            switch (p->dataType()) {
            case FieldType::Float: {
                // A whole number goes in as an integer, so it matches a text
                // column holding the number ('10' = 10) as Oracle's implicit
                // conversion does; 10.0 would not.
                const double value = p->value().toDouble();
                const bool whole = std::trunc(value) == value && std::fabs(value) < 9.0e15;
                rc = whole ? sqlite3_bind_int64(m_stmt, i, qint64(value)) : sqlite3_bind_double(m_stmt, i, value);
                break;
            }
            case FieldType::Integer:
                rc = sqlite3_bind_int64(m_stmt, i, p->value().toLongLong());
                break;
            case FieldType::DateTime: {
                const QByteArray iso = toIsoText(p->value().toDouble()).toUtf8();
                rc = sqlite3_bind_text(m_stmt, i, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
                break;
            }
            case FieldType::Blob: {
                const QByteArray bytes = p->value().toByteArray();
                rc = sqlite3_bind_blob(m_stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Oracle treats an empty string as NULL.
                const QByteArray text = p->value().toString().toUtf8();
                rc = text.isEmpty() ? sqlite3_bind_null(m_stmt, i)
                                    : sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()),
                                                        SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            fail();
    }
}

void SqliteCursor::execute(const Params& params)
{
    checkConnection();
    sqlite3_reset(m_stmt);
    m_onRow = false;
    bind(params);
}

bool SqliteCursor::fetch()
{
    // Only whether it is still open, for every row; a handle swapped under
    // a running statement is caught at the next run.
    if (!m_connection.isOpen())
        checkConnection();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        return true;
    }
    m_onRow = false;
    if (rc == SQLITE_DONE)
        return false;
    // The step's own error text; reset so the statement can be run again.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw DbError(message);
}

void SqliteCursor::rewind()
{
    checkConnection();
    sqlite3_reset(m_stmt);
    m_onRow = false;
}

QString SqliteCursor::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

FieldType SqliteCursor::columnType(int column) const
{
    FieldType& type = m_types[size_t(column)];
    if (type != FieldType::Unknown || !m_onRow)
        return type == FieldType::Unknown ? FieldType::String : type;
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        type = FieldType::Float; // an Oracle NUMBER expression
        break;
    case SQLITE_BLOB:
        type = FieldType::Blob;
        break;
    case SQLITE_TEXT:
        type = looksLikeIsoDateTime(asText(column)) ? FieldType::DateTime : FieldType::String;
        break;
    default:
        return FieldType::String; // undecided until a value shows up
    }
    return type;
}

bool SqliteCursor::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

double SqliteCursor::asDouble(int column) const
{
    const double value = sqlite3_column_double(m_stmt, column);
    return sqlite3_column_type(m_stmt, column) == SQLITE_FLOAT ? atFifteenDigits(value) : value;
}

qint64 SqliteCursor::asInt64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqliteCursor::asText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray SqliteCursor::asBytes(int column) const
{
    const void* data = sqlite3_column_blob(m_stmt, column);
    return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

} // namespace platform::db
