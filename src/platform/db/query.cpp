/*
 * Represents a host-side dataset that reads rows forward, one at a time, from a Cursor created by
 * the engine of a database looked up by alias. Changing the SQL closes the query and rebuilds its
 * parameter list from the new text; open translates the text, requires exactly one SELECT,
 * executes it and loads the first row. While open, the query is registered with its Database, and
 * close undoes every part of that state. Field objects read the current row through the cursor, so
 * they are valid only until the next close.
 */
#include "query.h"

#include "cursor.h"
#include "database.h"
#include "db_error.h"
#include "engine.h"

namespace platform::db {

Query::Query(const QString& databaseName) : m_databaseName(databaseName) {}

Query::~Query()
{
    close();
}

// Closes first so the query never stays registered with the old database's dataset list.
void Query::setDatabaseName(const QString& alias)
{
    close();
    m_databaseName = alias;
}

void Query::setSql(const QStringList& lines)
{
    m_sql = lines;
    statementChanged();
}

void Query::setSqlText(const QString& text)
{
    // Lines are split only on '\n', so a '\r' from Windows line endings stays at the end of each
    // line.
    setSql(text.split(QLatin1Char('\n')));
}

void Query::clearSql()
{
    m_sql.clear();
    statementChanged();
}

void Query::addSql(const QString& line)
{
    m_sql << line;
    statementChanged();
}

void Query::statementChanged()
{
    close();
    // Rebuilding from the new text keeps the parameter list in step with the SQL; how values
    // already set survive is up to the parameter list.
    m_params.rebuild(parameterNames(sqlText()));
}

Database& Query::resolveDatabase()
{
    Database* db = Database::findByAlias(m_databaseName);
    if (!db)
        throw DbError(QStringLiteral("Unknown database alias '%1'").arg(m_databaseName));
    return *db;
}

void Query::open()
{
    close();
    Database& db = resolveDatabase();
    const QSqlDatabase& connection = db.connection();
    Engine& engine = db.engine();
    const auto translation = engine.translate(sqlText());
    if (translation->kind != dialect::Translation::Kind::Select || translation->statements.size() != 1)
        throw DbError(QStringLiteral("Error creating cursor handle: the statement returns no rows"));
    // The cursor executes and reads its first row before it is stored, so an exception here leaves
    // the query closed and unregistered.
    std::unique_ptr<Cursor> cursor = engine.openCursor(connection, translation->statements.front());
    cursor->execute(m_params);
    const bool hasRow = cursor->fetch();
    m_cursor = std::move(cursor);
    buildFields();
    m_eof = !hasRow;
    m_empty = !hasRow;
    m_movedPastFirst = false;
    m_database = &db;
    db.registerDataSet(this);
}

void Query::execSql()
{
    close();
    Database& db = resolveDatabase();
    const QSqlDatabase& connection = db.connection();
    Engine& engine = db.engine();
    const auto translation = engine.translate(sqlText());
    // A translation of kind None runs nothing, so empty SQL is accepted silently.
    if (translation->kind != dialect::Translation::Kind::None)
        engine.runForEffect(connection, *translation, m_params);
}

void Query::close()
{
    if (m_database)
        m_database->unregisterDataSet(this);
    m_database = nullptr;
    m_fields.clear();
    m_cursor.reset();
    m_eof = true;
    m_empty = true;
}

void Query::buildFields()
{
    m_fields.clear();
    for (int i = 0; i < m_cursor->columnCount(); ++i)
        m_fields.push_back(std::make_unique<Field>(*m_cursor, i, m_cursor->columnName(i)));
}

// The cursor reads forward only, so returning to the first row declares the query again on the
// server. This happens only after next has moved past the first row; otherwise the current row is
// already the first.
void Query::first()
{
    if (!m_cursor)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_movedPastFirst) {
        m_cursor->rewind();
        m_eof = !m_cursor->fetch();
        m_movedPastFirst = false;
    }
}

void Query::next()
{
    if (!m_cursor)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_eof)
        return;
    m_eof = !m_cursor->fetch();
    m_movedPastFirst = true;
}

Field& Query::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("Field index out of range"));
    return *m_fields[size_t(index)];
}

// The first field matching the name in any case wins when names repeat.
Field* Query::findField(const QString& name)
{
    for (const auto& f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Query::fieldByName(const QString& name)
{
    if (Field* f = findField(name))
        return *f;
    throw DbError(QStringLiteral("Field '%1' not found").arg(name));
}

} // namespace platform::db
