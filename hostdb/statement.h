#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace hostdb {

// A prepared statement of the C API, finalized in every case. Errors throw
// platform::db::DbError with SQLite's own message.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, qint64(value)); }
    Statement& bind(int index, double value);
    // An empty or null text binds NULL, as Oracle stores it.
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, const char* text) { return bind(index, QString::fromUtf8(text)); }
    // Text already in UTF-8; empty binds NULL.
    Statement& bindUtf8(int index, const QByteArray& text);
    Statement& bindBlob(int index, const QByteArray& bytes);
    Statement& bindNull(int index);
    // Null, integer, double, text; anything else as text.
    Statement& bindVariant(int index, const QVariant& value);

    // True while a row is available; false when done.
    bool step();
    // Runs an insert/update to its end and makes the statement ready again.
    void run();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QVariant value(int column) const;

private:
    [[noreturn]] void fail() const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// An owned connection, closed in every case.
struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Opens (and with create, creates) a database file. Throws DbError.
Connection openConnection(const QString& path, bool create);

// The first column of the first row of a query, or a null QVariant.
QVariant scalar(sqlite3* db, const char* sql);

} // namespace hostdb
