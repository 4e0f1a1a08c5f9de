#include "database.h"

#include "db_error.h"
#include "postgres_engine.h"
#include "query.h"
#include "sqlite_engine.h"

#include "platform/core/settings.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <algorithm>

namespace platform::db {

namespace {

QHash<QString, Database*>& aliases()
{
    static QHash<QString, Database*> registry;
    return registry;
}

QString nameOf(const QString& line)
{
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}

// The Qt driver for the DRIVER parameter; the embedded engine by default.
QString qtDriverFor(const QString& driver)
{
    const QString d = driver.trimmed().toUpper();
    if (d == QLatin1String("POSTGRESQL") || d == QLatin1String("QPSQL") || d == QLatin1String("POSTGRES"))
        return QStringLiteral("QPSQL");
    return QStringLiteral("QSQLITE");
}

// The password to log in with: the PASSWORD parameter when the list has
// one, otherwise the deployment setting. A host hands the session over
// without the password (it never writes it into the session table), so a
// connection that logs in by itself after DBSync takes it from here.
QString logInPassword(const Database& db)
{
    if (db.hasParam(QStringLiteral("PASSWORD")))
        return db.paramValue(QStringLiteral("PASSWORD"));
    return DeploymentSettings::value(QStringLiteral("database/password"));
}

// Drivers and servers word their own messages; none may carry the password.
QString withoutSecret(QString message, const QString& secret)
{
    if (!secret.isEmpty())
        message.replace(secret, QStringLiteral("****"));
    return message;
}

} // namespace

Database::Database(QObject* parent) : QObject(parent)
{
    m_ownConnectionName = QStringLiteral("ven111_database_%1").arg(quintptr(this), 0, 16);
}

Database::~Database()
{
    close();
    setAliasName(QString());
}

void Database::setAliasName(const QString& alias)
{
    const QString oldKey = m_alias.toLower();
    if (!m_alias.isEmpty() && aliases().value(oldKey) == this)
        aliases().remove(oldKey);
    m_alias = alias;
    if (!alias.isEmpty())
        aliases().insert(alias.toLower(), this);
}

Database* Database::findByAlias(const QString& alias)
{
    return aliases().value(alias.toLower(), nullptr);
}

void Database::setParams(const QStringList& lines)
{
    if (m_state == State::Attached)
        throw DbError(QStringLiteral("Cannot change the parameters of a connection attached to a handle"));
    m_params = lines;
}

QString Database::paramValue(const QString& name) const
{
    for (const QString& line : m_params)
        if (nameOf(line).compare(name, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    return QString();
}

bool Database::hasParam(const QString& name) const
{
    for (const QString& line : m_params)
        if (nameOf(line).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Database::setHandle(QSqlDatabase* host)
{
    if (!host) {
        close();
        return;
    }
    if (!host->isValid() || !host->isOpen())
        throw DbError(QStringLiteral("The database handle is not an open connection"));
    close();
    m_db = *host;
    // A host on the embedded engine normally prepares its connection itself;
    // when it has not, this code does and takes it back on detach.
    if (sqlite::isSqlite(m_db) && !sqlite::isPrepared(sqlite::nativeHandle(m_db))) {
        try {
            sqlite::prepareConnection(sqlite::nativeHandle(m_db));
            m_preparedHostConnection = true;
        } catch (...) {
            sqlite::unprepareConnection(sqlite::nativeHandle(m_db));
            m_db = QSqlDatabase();
            throw;
        }
    }
    m_state = State::Attached;
}

void Database::open()
{
    if (m_state == State::Closed)
        logIn();
}

void Database::logIn()
{
    const QString server = paramValue(QStringLiteral("SERVER NAME"));
    if (server.isEmpty())
        throw DbError(QStringLiteral("Cannot log in: the connection has no SERVER NAME"));
    const QString driver = qtDriverFor(paramValue(QStringLiteral("DRIVER")));
    if (driver == QLatin1String("QSQLITE") && !QFileInfo(server).isFile())
        throw DbError(QStringLiteral("Unable to open the database file '%1'").arg(server));

    const QString user = paramValue(QStringLiteral("USER NAME"));
    const QString password = logInPassword(*this);
    m_db = QSqlDatabase::addDatabase(driver, m_ownConnectionName);
    try {
        if (!m_db.isValid())
            throw DbError(QStringLiteral("The Qt driver %1 is not installed").arg(driver));
        if (driver == QLatin1String("QPSQL")) {
            // SERVER NAME is a libpq conninfo ("host=... port=... dbname=..."
            // or a postgresql:// URI); its user and password never count.
            postgres::configure(m_db, server);
            m_db.setUserName(postgres::roleName(user));
            m_db.setPassword(password);
        } else {
            m_db.setDatabaseName(server);
        }
        if (!m_db.open()) {
            const QString reason = m_db.lastError().databaseText().trimmed();
            throw DbError(withoutSecret(QStringLiteral("Cannot log in to the database: %1")
                                            .arg(reason.isEmpty() ? m_db.lastError().text() : reason),
                                        password));
        }
        if (sqlite::isSqlite(m_db)) {
            sqlite3* handle = sqlite::nativeHandle(m_db);
            sqlite::prepareConnection(handle);
            sqlite::logIn(handle, user, password);
        } else {
            postgres::setSessionUser(postgres::nativeHandle(m_db), user);
        }
    } catch (const DbError& e) {
        endOwnSession();
        throw DbError(withoutSecret(e.message(), password));
    } catch (...) {
        endOwnSession();
        throw;
    }
    m_state = State::SelfOpened;
    if (afterConnect)
        afterConnect(*this); // its failure reaches the query that logged in
}

void Database::endOwnSession()
{
    if (sqlite::isSqlite(m_db) && m_db.isOpen())
        sqlite::unprepareConnection(sqlite::nativeHandle(m_db)); // forget what was registered on it
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_ownConnectionName);
}

void Database::close()
{
    closeDataSets();
    if (m_state == State::SelfOpened) {
        endOwnSession();
    } else {
        if (m_preparedHostConnection && m_db.isOpen())
            sqlite::unprepareConnection(sqlite::nativeHandle(m_db));
        m_preparedHostConnection = false;
        m_db = QSqlDatabase(); // drops the copy; the host's connection stays open
    }
    m_state = State::Closed;
}

void Database::closeDataSets()
{
    const std::vector<Query*> open = m_dataSets;
    for (Query* query : open)
        query->close();
}

const QSqlDatabase& Database::connection()
{
    // A session of its own that the server dropped is ended, so this query
    // logs in again (once the server is back). The host's session is the
    // host's to restore.
    if (m_state == State::SelfOpened && postgres::isPostgres(m_db) && postgres::isLost(m_db)) {
        closeDataSets();
        endOwnSession();
        m_state = State::Closed;
    }
    open();
    return m_db;
}

void Database::registerDataSet(Query* query)
{
    if (std::find(m_dataSets.begin(), m_dataSets.end(), query) == m_dataSets.end())
        m_dataSets.push_back(query);
}

void Database::unregisterDataSet(Query* query)
{
    std::erase(m_dataSets, query);
}

} // namespace platform::db
