#include "database.h"

#include "db_error.h"
#include "engine.h"
#include "query.h"

#include "platform/core/settings.h"

#include <QHash>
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
    Engine& engine = useEngineFor(host->driverName());
    m_db = *host;
    try {
        engine.attach(m_db);
    } catch (...) {
        m_db = QSqlDatabase();
        throw;
    }
    m_state = State::Attached;
}

Engine& Database::useEngineFor(const QString& qtDriver)
{
    if (!m_engine || m_engine->qtDriver() != qtDriver)
        m_engine = Engine::forQtDriver(qtDriver);
    return *m_engine;
}

Engine& Database::engine()
{
    if (!m_engine || m_state == State::Closed)
        throw DbError(QStringLiteral("The database connection is not open"));
    return *m_engine;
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
    const QString driver = Engine::qtDriverFor(paramValue(QStringLiteral("DRIVER")));
    Engine& engine = useEngineFor(driver);
    const QString user = paramValue(QStringLiteral("USER NAME"));
    const QString password = logInPassword(*this);
    m_db = QSqlDatabase::addDatabase(driver, m_ownConnectionName);
    try {
        if (!m_db.isValid())
            throw DbError(QStringLiteral("The Qt driver %1 is not installed").arg(driver));
        engine.logIn(m_db, server, user, password);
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
    m_engine->release(m_db); // forget what was registered on it
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_ownConnectionName);
}

void Database::close()
{
    closeDataSets();
    if (m_state == State::SelfOpened) {
        endOwnSession();
    } else if (m_state == State::Attached) {
        m_engine->release(m_db);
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
    if (m_state == State::SelfOpened && m_engine->isLost(m_db)) {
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
