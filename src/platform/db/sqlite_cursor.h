#pragma once

#include "cursor.h"

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::db {

// A statement on the embedded engine, stepped straight through the SQLite
// API so rows stream with no copy beyond what a field read asks for.
class SqliteCursor final : public Cursor {
public:
    SqliteCursor(sqlite3* db, const QString& sql);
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

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_columnCount = 0;
    bool m_onRow = false;
    // Declared types decide at once; expression columns by the first value.
    mutable std::vector<FieldType> m_types;
};

} // namespace platform::db
