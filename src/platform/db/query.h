#pragma once

#include "field.h"
#include "param.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform::db {

class Cursor;
class Database;

// A statement on a database alias: its text is a list of lines, its
// parameters are named, and its rows are read forward as they come (First
// after moving on runs the statement again). Every failure throws DbError
// with the database's message.
class Query {
public:
    explicit Query(const QString& databaseName = QStringLiteral("Data_Base"));
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setDatabaseName(const QString& alias);
    QString databaseName() const { return m_databaseName; }

    // Statement lines. Every change closes the query and re-reads the
    // parameter names, keeping values of names that stay.
    const QStringList& sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    void setSqlText(const QString& text); // split at line breaks
    void clearSql();
    void addSql(const QString& line);
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    Params& params() { return m_params; }
    Param& paramByName(const QString& name) { return m_params.byName(name); }

    void open();
    void execSql();
    void close();
    bool active() const { return m_cursor != nullptr; }

    void first();
    void next();
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_empty; }

    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int index);
    Field* findField(const QString& name);
    // Throws DbError "Field 'x' not found" when missing.
    Field& fieldByName(const QString& name);

private:
    Database& resolveDatabase();
    void buildFields();
    void statementChanged();

    QString m_databaseName;
    QStringList m_sql;
    Params m_params;
    QPointer<Database> m_database;
    std::unique_ptr<Cursor> m_cursor;
    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_eof = true;
    bool m_empty = true;
    bool m_movedPastFirst = false;
};

} // namespace platform::db
