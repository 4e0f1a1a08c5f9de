/*
 * Builds the host database on a PostgreSQL server and fills it with the demo data. createDatabase
 * refuses or drops existing host schemas, runs the embedded engine's generator into a throwaway
 * SQLite file, runs host.sql up to its bulk load marker, stores passwords, streams each table over
 * COPY in the fixed load order inside one transaction, then runs the rest of the script and a
 * VACUUM. CopyIn owns one COPY exchange, and no other command may run on the connection between
 * its constructor and finish. Any failure after generation rolls back and drops all five host
 * schemas before rethrowing.
 */
#include "postgres_database.h"

#include "demo_data.h"
#include "resources.h"
#include "statement.h"

#include "platform/core/settings.h"
#include "platform/db/db_error.h"
#include "platform/db/postgres_engine.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace hostdb::postgres {

namespace pg = platform::db::postgres;
using platform::db::DbError;

namespace {

const QString kCompatibilityEnd = QStringLiteral("-- ---- end of the Oracle compatibility objects ----");
const QString kBulkLoadPoint =
    QStringLiteral("-- ---- after a bulk load: keys between tables, indexes, trigger, routines ----");

// The script before and after the point where a bulk load fills the tables.
QPair<QString, QString> scriptAroundBulkLoad()
{
    // The marker line itself begins the second part, so what follows it runs only after COPY has
    // filled the tables.
    const QString whole = script();
    const qsizetype point = whole.indexOf(kBulkLoadPoint);
    if (point < 0)
        throw DbError(QStringLiteral("postgres/host.sql has lost its bulk load point"));
    return {whole.left(point), whole.mid(point)};
}

const char* const kSchemas[] = {"tarco", "tarco_fis", "tarco_ven", "tarco_fin", "tarco_rh"};

// The tables the demo fills, parents before children.
const char* const kLoadOrder[] = {
    "tarco_fis.empresa", "tarco.entidade", "tarco.usuario_empresa", "tarco_fis.plano_conta",
    "tarco_fis.lancamento_contabil", "tarco_rh.funcionario", "tarco_fin.regiao_venda",
    "tarco_fin.regiao_usuario", "tarco_fin.representante", "tarco_fin.regiao_representante",
    "tarco_fin.especie_comissao", "tarco_ven.parametros", "tarco_ven.equipe_venda",
    "tarco_ven.equipe_venda_usuario", "tarco_ven.equipe_venda_membro", "tarco_ven.tabela_preco",
    "tarco_ven.pedido", "tarco_ven.nota_fiscal", "tarco_fin.titulo_receber",
    "tarco_fin.conta_corrente_agente",
};

// The embedded engine's name of a table: tarco_fin.titulo_receber is
// tarco_fin__titulo_receber.
QString embeddedName(const QString& table)
{
    return QString(table).replace(QLatin1Char('.'), QLatin1String("__"));
}

bool holdsHostSchemas(PGconn* conn)
{
    // The array literal travels as one text parameter and the count comes back as text, so any
    // answer other than "0" means at least one of the five schemas exists.
    return pg::scalar(conn, QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ANY ($1::text[])"),
                      {QStringLiteral("{tarco,tarco_fis,tarco_ven,tarco_fin,tarco_rh}")})
           != QLatin1String("0");
}

void dropHostSchemas(PGconn* conn)
{
    QStringList schemas;
    for (const char* schema : kSchemas)
        schemas << QString::fromLatin1(schema);
    // One statement drops all five schemas; CASCADE also removes every object inside them and any
    // object elsewhere that depends on them.
    pg::exec(conn, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schemas.join(QStringLiteral(", "))));
}

// The demo data, written by the embedded engine's generator into a file of
// its own (the tables only: no indexes, users or routines are needed).
void generateEmbedded(const QString& path, const DemoOptions& options)
{
    const Connection db = openConnection(path, true);
    // The file lives in a temporary folder that is removed afterwards, so it needs neither a
    // journal nor synced writes.
    Statement(db.get(), "PRAGMA journal_mode = OFF").step();
    Statement(db.get(), "PRAGMA synchronous = OFF").step();
    Statement(db.get(), "BEGIN").run();
    const QByteArray schema = sqlScript(QStringLiteral("schema.sql"));
    char* error = nullptr;
    if (sqlite3_exec(db.get(), schema.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error);
        sqlite3_free(error);
        throw DbError(message);
    }
    // Runs inside the transaction opened above, as demo::generate requires; the schema script ran
    // in it too, so a failure commits nothing.
    demo::generate(db.get(), options);
    Statement(db.get(), "COMMIT").run();
}

// --- COPY ... FROM STDIN in text format -----------------------------------

void appendEscaped(QByteArray& out, const QByteArray& text)
{
    // COPY's text format ends a row at a newline and a field at a tab and reads a backslash as an
    // escape, so these four are sent escaped: a tab inside a value goes out as a backslash
    // followed by t.
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

void appendValue(QByteArray& out, const QVariant& value)
{
    // \N is COPY's null marker; a real text "\N" still reaches the server as text, because
    // appendEscaped doubles its backslash.
    if (!value.isValid() || value.isNull()) {
        out += "\\N";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double: // the shortest text that reads back as the same double
        out += QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
        break;
    case QMetaType::QByteArray: // bytea's hexadecimal form, its backslash escaped for COPY
        out += "\\\\x" + value.toByteArray().toHex();
        break;
    default:
        appendEscaped(out, value.toString().toUtf8());
    }
}

// Streams rows into one table with COPY FROM STDIN: the constructor starts the copy, row buffers
// lines, and finish sends the rest, ends the copy and reports the server's answer.
class CopyIn {
public:
    CopyIn(PGconn* conn, const QString& table, const QStringList& columns) : m_conn(conn)
    {
        const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
        const pg::Result result(PQexec(conn, sql.toUtf8().constData()));
        // The server must answer with the copy-in state; any other answer throws before a row is
        // sent.
        if (!result || PQresultStatus(result.get()) != PGRES_COPY_IN)
            throw DbError(pg::errorMessage(result.get(), conn));
    }

    void row(const QByteArray& line)
    {
        m_buffer += line;
        m_buffer += '\n';
        // Rows are sent in chunks of at least 1 MiB (1 << 20 = 1,048,576 bytes) rather than one
        // call per row.
        if (m_buffer.size() >= 1 << 20)
            flush();
    }

    void finish()
    {
        flush();
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            throw DbError(pg::errorMessage(nullptr, m_conn));
        // Whether the server accepted the rows is known only here, from the result after the copy
        // end.
        const pg::Result result(PQgetResult(m_conn));
        const bool ok = result && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
        const QString message = ok ? QString() : pg::errorMessage(result.get(), m_conn);
        // libpq needs every pending result read until null before the connection takes another
        // command.
        while (PGresult* rest = PQgetResult(m_conn))
            PQclear(rest);
        if (!ok)
            throw DbError(message);
    }

private:
    void flush()
    {
        if (!m_buffer.isEmpty() && PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())) != 1)
            throw DbError(pg::errorMessage(nullptr, m_conn));
        m_buffer.clear();
    }

    PGconn* m_conn;
    QByteArray m_buffer;
};

void copyTable(sqlite3* source, PGconn* target, const QString& table)
{
    // Column names come from the embedded table and are listed in the COPY, so the server's column
    // order need not match.
    const QByteArray sql = QStringLiteral("SELECT * FROM %1").arg(embeddedName(table)).toUtf8();
    Statement rows(source, sql.constData());
    QStringList columns;
    for (int c = 0; c < rows.columnCount(); ++c)
        columns << rows.columnName(c);
    CopyIn copy(target, table, columns);
    QByteArray line;
    while (rows.step()) {
        line.clear();
        for (int c = 0; c < rows.columnCount(); ++c) {
            if (c > 0)
                line += '\t';
            appendValue(line, rows.value(c));
        }
        copy.row(line);
    }
    copy.finish();
}

// Every table the generator filled must have a place in the load order.
void checkEveryTableIsLoaded(sqlite3* source)
{
    QStringList loaded;
    for (const char* table : kLoadOrder)
        loaded << embeddedName(QString::fromLatin1(table));
    // A table missing from kLoadOrder is tolerated only while empty: one the generator fills but
    // the loader skips would leave the server short of rows.
    Statement tables(source, "SELECT name FROM sqlite_schema WHERE type = 'table'");
    while (tables.step()) {
        const QString name = tables.text(0);
        if (loaded.contains(name))
            continue;
        const QByteArray count = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(name).toUtf8();
        if (scalar(source, count.constData()).toLongLong() > 0)
            throw DbError(QStringLiteral("The demo table %1 has no place in the server's load order").arg(name));
    }
}

void loadDemoData(sqlite3* source, PGconn* target)
{
    // Checked before BEGIN, so a missing table fails before any row is sent.
    checkEveryTableIsLoaded(source);
    pg::exec(target, QStringLiteral("BEGIN"));
    // All tables load in one transaction, in kLoadOrder's order; a failure leaves it open for
    // createDatabase's ROLLBACK.
    for (const char* table : kLoadOrder)
        copyTable(source, target, QString::fromLatin1(table));
    pg::exec(target, QStringLiteral("COMMIT"));
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The role's password, salted and hashed, for ora_set_role to check. The
// values travel as parameters: no statement text holds them.
void storeRolePassword(PGconn* conn, const QString& role, const QString& password)
{
    // 16 random bytes become a 32-character hex salt; the stored hash is SHA-256 of salt, colon
    // and password, in hex, and the role name is stored upper-case.
    QByteArray bytes(16, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    const QString salt = QString::fromLatin1(bytes.toHex());
    // On a second run the row for the role is replaced, salt included.
    pg::query(conn,
              QStringLiteral("INSERT INTO public.ora_role_secret (role, salt, password_hash) VALUES ($1, $2, $3)"
                             " ON CONFLICT (role) DO UPDATE SET salt = EXCLUDED.salt,"
                             " password_hash = EXCLUDED.password_hash"),
              {role.toUpper(), salt, sha256Hex(salt + QLatin1Char(':') + password)});
}

// ALTER ROLE takes no parameters: the password goes in as the verifier
// libpq computes from it (scram-sha-256 by the server's setting), never as
// plain text.
void setLoginPassword(PGconn* conn, const QString& user, const QString& password)
{
    const QByteArray role = pg::roleName(user).toUtf8();
    char* verifier = PQencryptPasswordConn(conn, password.toUtf8().constData(), role.constData(), nullptr);
    if (!verifier)
        throw DbError(pg::errorMessage(nullptr, conn));
    const QString literal = QString::fromUtf8(verifier);
    PQfreemem(verifier);
    // The escaped identifier keeps an unusual role name from breaking the statement; both strings
    // libpq returns are freed with PQfreemem.
    char* name = PQescapeIdentifier(conn, role.constData(), size_t(role.size()));
    if (!name)
        throw DbError(pg::errorMessage(nullptr, conn));
    const QString identifier = QString::fromUtf8(name);
    PQfreemem(name);
    pg::exec(conn, QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(identifier, literal));
}

void setPasswords(PGconn* conn, const DemoOptions& options)
{
    using platform::DeploymentSettings;
    storeRolePassword(conn, QStringLiteral("TARCO_USER"),
                      DeploymentSettings::valueOrGenerate(DeploymentSettings::rolePasswordKey()));
    // TARCO_USER's secret is always stored; the demo users' login passwords are set only when
    // asked, all to the same password.
    if (!options.setLoginPasswords)
        return;
    const QString password = DeploymentSettings::valueOrGenerate(DeploymentSettings::demoPasswordKey());
    for (const QString& user : demo::userNames())
        setLoginPassword(conn, user, password);
}

} // namespace

QString script()
{
    return QString::fromUtf8(sqlScript(QStringLiteral("postgres/host.sql")));
}

QString compatibilityScript()
{
    const QString whole = script();
    // The marker itself and everything after it are cut off.
    const qsizetype end = whole.indexOf(kCompatibilityEnd);
    if (end < 0)
        throw DbError(QStringLiteral("postgres/host.sql has lost the end of its compatibility part"));
    return whole.left(end);
}

void createDatabase(const QString& conninfo, const DemoOptions& options)
{
    const pg::Connection conn = pg::connect(conninfo);
    // Without overwrite an existing host schema stops the call before anything changes; with it
    // all five are dropped first.
    if (holdsHostSchemas(conn.get())) {
        if (!options.overwrite)
            throw DbError(QStringLiteral("The database already holds the host's schemas; they are not replaced"));
        dropHostSchemas(conn.get());
    }
    QTemporaryDir work;
    if (!work.isValid())
        throw DbError(QStringLiteral("Cannot create a temporary folder for the demo data"));
    const QString embedded = work.filePath(QStringLiteral("demo.db"));
    // Generated before any host script runs, so a generator error throws with no host schema
    // created.
    generateEmbedded(embedded, options);
    try {
        const auto [tables, afterLoad] = scriptAroundBulkLoad();
        pg::exec(conn.get(), tables);
        setPasswords(conn.get(), options);
        const Connection source = openConnection(embedded, false);
        loadDemoData(source.get(), conn.get());
        pg::exec(conn.get(), afterLoad);
        // Statistics for the planner, and the visibility map that lets
        // index-only scans skip the tables, as a host's nightly maintenance
        // leaves them.
        pg::exec(conn.get(), QStringLiteral("VACUUM (ANALYZE)"));
    } catch (...) {
        try {
            // Ends the transaction a failed load may have left open, so the DROP that follows can
            // run; errors here are swallowed so the original exception is the one rethrown.
            pg::exec(conn.get(), QStringLiteral("ROLLBACK"));
            dropHostSchemas(conn.get());
        } catch (const DbError&) {
            // The load's own error is the one to report.
        }
        throw;
    }
}

QList<QPair<QString, qint64>> tableRowCounts(PGconn* conn)
{
    // quote_ident keeps each name usable in the count query below, which runs once per table.
    const pg::Result tables =
        pg::query(conn,
                  QStringLiteral("SELECT quote_ident(schemaname) || '.' || quote_ident(tablename) FROM pg_tables"
                                 " WHERE schemaname = ANY ($1::text[]) ORDER BY schemaname, tablename"),
                  {QStringLiteral("{tarco,tarco_fis,tarco_ven,tarco_fin,tarco_rh}")});
    QList<QPair<QString, qint64>> counts;
    for (int row = 0; row < PQntuples(tables.get()); ++row) {
        const QString table = QString::fromUtf8(PQgetvalue(tables.get(), row, 0));
        counts.append({table, pg::scalar(conn, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong()});
    }
    return counts;
}

void setDemoPasswords(const QString& conninfo, const DemoOptions& options)
{
    const pg::Connection conn = pg::connect(conninfo);
    // The same password step createDatabase runs, without touching any table.
    setPasswords(conn.get(), options);
}

} // namespace hostdb::postgres
