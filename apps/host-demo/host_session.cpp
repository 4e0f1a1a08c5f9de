/*
 * Opens the host's database connection, a SQLite file or a PostgreSQL server depending on whether
 * a conninfo is given, then logs the user in and sets the current company. All of this happens in
 * the constructor, which throws on failure. A Database object binds the alias kHostAlias to that
 * connection, and every query in this file goes through that alias. writeSessionRows and
 * standardParameters leave "*BDE*" rows for the plug-in. markedRowsLeft, currentUser,
 * currentCompany and companyName read the session's state back. The destructor drops the alias
 * before it closes and removes the named connection.
 */
#include "host_session.h"

#include "platform/core/settings.h"
#include "platform/db/db_error.h"
#include "platform/db/postgres_engine.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"

#include <QFileInfo>
#include <QSqlError>

using platform::db::Query;

namespace {
// Every Query in this file is built on this alias name, so it must match the name set on
// m_hostDatabase.
const QString kHostAlias = QStringLiteral("Host_Base");
}

HostSession::HostSession(const HostOptions& options)
    : m_options(options), m_connectionName(QStringLiteral("host_demo"))
{
    // onServer is true whenever serverConninfo is non-empty; the database path is then ignored.
    if (onServer())
        openServer();
    else
        openFile();

    // The alias is bound to m_connection only once the connection is open, because the query below
    // is built on that alias.
    m_hostDatabase = std::make_unique<platform::db::Database>();
    m_hostDatabase->setAliasName(kHostAlias);
    m_hostDatabase->setHandle(&m_connection);

    Query setCompany(kHostAlias);
    setCompany.setSqlText(QStringLiteral("BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;"));
    // The company is sent as a float parameter; currentCompany later reads the session's company
    // through GET_EMPRESA.
    setCompany.paramByName(QStringLiteral("empresa")).setAsFloat(options.company);
    setCompany.execSql();
}

namespace {

QString passwordOf(const HostOptions& options)
{
    // An empty password in the options means the deployment setting stored under demoPasswordKey
    // is used instead.
    return options.password.isEmpty()
        ? platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey())
        : options.password;
}

} // namespace

void HostSession::openFile()
{
    // isFile rejects both a missing path and a directory, so SQLite is never left to create an
    // empty database file here.
    if (!QFileInfo(m_options.databasePath).isFile())
        throw platform::db::DbError(QStringLiteral("No database at '%1'").arg(m_options.databasePath));
    // The connection is registered under m_connectionName so the destructor can remove it by that
    // name.
    m_connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_connection.setDatabaseName(m_options.databasePath);
    if (!m_connection.open())
        throw platform::db::DbError(m_connection.lastError().text());

    // Once the Qt connection is open, the raw sqlite3 handle is prepared and the user is logged in
    // on it.
    sqlite3* handle = platform::db::sqlite::nativeHandle(m_connection);
    platform::db::sqlite::prepareConnection(handle);
    platform::db::sqlite::logIn(handle, m_options.user, passwordOf(m_options));
}

// The server checks the user's password itself; the session then carries
// the user as the application's (USER).
void HostSession::openServer()
{
    namespace pg = platform::db::postgres;
    m_connection = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    // addDatabase returns an invalid connection when the named driver cannot be loaded.
    if (!m_connection.isValid())
        throw platform::db::DbError(
            QStringLiteral("Qt's PostgreSQL driver is not installed (Debian package libqt6sql6-psql)"));
    pg::configure(m_connection, m_options.serverConninfo);
    m_connection.setUserName(pg::roleName(m_options.user));
    const QString password = passwordOf(m_options);
    m_connection.setPassword(password);
    if (!m_connection.open()) {
        // The server's message may quote the password, so it is masked before the error is thrown;
        // an empty password is not searched for.
        QString reason = m_connection.lastError().databaseText().trimmed();
        if (!password.isEmpty())
            reason.replace(password, QStringLiteral("****"));
        throw platform::db::DbError(QStringLiteral("Cannot log in to the database server: %1").arg(reason));
    }
    // Runs on the open connection, only after the server has accepted the role and password.
    pg::setSessionUser(pg::nativeHandle(m_connection), m_options.user);
}

HostSession::~HostSession()
{
    // m_hostDatabase holds a pointer to m_connection, so it is destroyed first. The handle is then
    // replaced with an empty one because Qt's removeDatabase expects no live QSqlDatabase copy of
    // the connection.
    m_hostDatabase.reset();
    m_connection.close();
    m_connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString HostSession::location() const
{
    // On a server the conninfo is shown without its user and password options.
    if (onServer())
        return platform::db::postgres::withoutOptions(m_options.serverConninfo,
                                                      {QStringLiteral("user"), QStringLiteral("password")});
    return QFileInfo(m_options.databasePath).absoluteFilePath();
}

std::vector<std::pair<QString, QString>> HostSession::standardParameters() const
{
    return {
        {QStringLiteral("DRIVER"), onServer() ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE")},
        {QStringLiteral("SERVER NAME"), location()},
        {QStringLiteral("USER NAME"), m_options.user.toUpper()},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(m_options.company)},
        {QStringLiteral("LANGUAGE"), QString::number(m_options.language)},
    };
}

void HostSession::writeSessionRows(const std::vector<std::pair<QString, QString>>& parameters)
{
    Query query(kHostAlias);
    // Every earlier "*BDE*" row is cleared first, so a second call leaves no duplicates. In LIKE
    // only % is a wildcard, so the asterisks match themselves.
    query.setSqlText(QStringLiteral("delete tarco.tarco_session where name like '*BDE*%'"));
    query.execSql();
    query.setSqlText(
        QStringLiteral("insert into tarco.tarco_session (name, c_value, n_value) values (:name, :valor, :ordem)"));
    // Parameters are rebound for each row on the same statement. The order counts from 1, so the
    // five standard parameters become rows 1 to 5, with DRIVER first.
    int order = 0;
    for (const auto& [name, value] : parameters) {
        query.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + name);
        query.paramByName(QStringLiteral("valor")).setAsString(value);
        query.paramByName(QStringLiteral("ordem")).setAsFloat(++order);
        query.execSql();
    }
}

int HostSession::markedRowsLeft()
{
    Query query(kHostAlias);
    // Counts the rows that writeSessionRows wrote and that are still present when asked.
    query.setSqlText(QStringLiteral("select count(*) n from tarco.tarco_session where name like '*BDE*%'"));
    query.open();
    return int(query.field(0).asInteger());
}

QString HostSession::currentUser()
{
    Query query(kHostAlias);
    query.setSqlText(QStringLiteral("select user usuario from dual"));
    query.open();
    return query.field(0).asString();
}

int HostSession::currentCompany()
{
    Query query(kHostAlias);
    query.setSqlText(QStringLiteral("select TARCO.PKG_TARCO.GET_EMPRESA empresa from dual"));
    query.open();
    return int(query.field(0).asInteger());
}

QString HostSession::companyName(int company)
{
    Query query(kHostAlias);
    query.setSqlText(QStringLiteral("select razao_social from tarco_fis.empresa where codigo_empresa = :empresa"));
    query.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    query.open();
    // An unknown company code gives an empty string rather than an error.
    return query.isEmpty() ? QString() : query.field(0).asString();
}
