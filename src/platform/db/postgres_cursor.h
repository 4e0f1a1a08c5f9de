#pragma once

#include "cursor.h"
#include "dialect.h"
#include "postgres_engine.h"

#include <QSqlDatabase>
#include <vector>

namespace platform::db {

// A statement on the server, read through a cursor of its own on the
// server: DECLARE ... NO SCROLL CURSOR WITH HOLD, then FETCH in batches, so
// the client never holds more than one batch, and other statements can run
// on the same connection between two reads (a grid that fetches as it
// scrolls, a lookup opened meanwhile). WITH HOLD keeps the cursor beyond
// the statement's own transaction in autocommit mode; the server keeps
// what it has computed, not the client.
//
// Values are bound as text with no declared type, so the server infers each
// parameter's type from where it stands, as Oracle converts; an empty
// string binds NULL, a whole float binds as an integer ("2", as Oracle
// prints it, so it matches a text column holding "2"), a date in full
// ("YYYY-MM-DD HH:MM:SS"), bytes as bytea.
//
// Fields: numeric, float and bigint read as Float (Oracle's NUMBER), int2
// and int4 as Integer, date and timestamp as DateTime, bytea as Blob, a
// table column of type text as Memo (the host's CLOB), other text as
// String. Column names are as the server gives them (unquoted names in
// lower case); Query's field lookup ignores case.
class PostgresCursor final : public Cursor {
public:
    PostgresCursor(const QSqlDatabase& db, const dialect::Statement& statement);
    ~PostgresCursor() override;
    PostgresCursor(const PostgresCursor&) = delete;
    PostgresCursor& operator=(const PostgresCursor&) = delete;

    void execute(const Params& params) override;
    bool fetch() override;
    void rewind() override;

    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int column) const override;
    FieldType columnType(int column) const override;

    bool isNull(int column) const override;
    double asDouble(int column) const override;
    qint64 asInt64(int column) const override;
    QString asText(int column) const override;
    QByteArray asBytes(int column) const override;
    bool onRow() const override { return m_onRow; }

    // Bound values of a statement, kept for a new run.
    struct Binding {
        std::vector<QByteArray> values;
        std::vector<bool> isNull;
        std::vector<unsigned int> types; // 0: the server infers it
        std::vector<int> formats;        // 0 text, 1 binary
    };
    static Binding bind(const dialect::Statement& statement, const Params& params);

private:
    struct Column {
        QString name;
        FieldType type;
        bool isDate;
        bool isBytea;
    };

    void declare();
    void closeOnServer() noexcept;
    bool connectionStillOurs() const;
    void checkConnection() const;
    void fetchBatch(int rows);
    const char* value(int column) const;

    QSqlDatabase m_db; // a copy: tells whether the connection is still open
    PGconn* m_conn;
    int m_backendPid; // the session's server process
    dialect::Statement m_statement;
    QByteArray m_name;
    Binding m_binding;
    bool m_declared = false;
    postgres::Result m_batch;
    int m_batchRows = 0;
    int m_row = -1;
    bool m_lastBatch = false;
    bool m_onRow = false;
    std::vector<Column> m_columns;
};

// Runs a statement for its effect on the server (no cursor). Throws DbError.
void runOnPostgres(PGconn* conn, const dialect::Statement& statement, const Params& params);

} // namespace platform::db
