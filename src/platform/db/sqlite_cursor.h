#pragma once

#include "cursor.h"

#include <QSqlDatabase>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::db {

// A statement on the embedded engine, stepped straight through the SQLite
// API so rows stream with no copy beyond what a field read asks for.
//
// The statement lives on a connection that is usually the host's. A host
// that closes its connection (to open it again, or for good) while the
// statement is open ends the session the rows came from: Qt's driver then
// fails to close the SQLite handle, which the statement still holds
// (sqlite3_close refuses while statements are open), and lets go of it all
// the same. The cursor then refuses to go on ("The database connection is
// not open"), and the last statement on such a handle closes it, so neither
// the handle nor its file stays open for the rest of the process.
//
// A floating-point value reads as the nearest double of its first 15
// significant digits, as a NUMBER the engine summed in binary would hold
// in Oracle (no 600.5999999999999 for 600.6).
class SqliteCursor final : public Cursor {
public:
    SqliteCursor(const QSqlDatabase& connection, const QString& sql);
    ~SqliteCursor() override;

    void execute(const Params& params) override;
    bool fetch() override;
    void rewind() override;

    int columnCount() const override { return m_columnCount; }
    QString columnName(int column) const override;
    FieldType columnType(int column) const override;

    bool isNull(int column) const override;
    double asDouble(int column) const override;
    qint64 asInt64(int column) const override;
    QString asText(int column) const override;
    QByteArray asBytes(int column) const override;
    bool onRow() const override { return m_onRow; }

private:
    void bind(const Params& params);
    [[noreturn]] void fail() const;
    // True while the connection is open on the handle the statement holds.
    bool connectionStillOurs() const;
    void checkConnection() const;

    QSqlDatabase m_connection; // a copy: tells whether the host still holds the handle
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_columnCount = 0;
    bool m_onRow = false;
    // Declared types decide at once; expression columns by the first value.
    mutable std::vector<FieldType> m_types;
};

} // namespace platform::db
