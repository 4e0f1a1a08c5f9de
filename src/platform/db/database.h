#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db {

class Engine;
class Query;

// The connection object that every query reaches through its alias. It is
// in one of three states:
//   Closed     - nothing to run on; the first query logs in by itself from
//                the parameter list and runs the after-connect handler.
//   Attached   - runs on the host's open connection (a copy of the host's
//                QSqlDatabase, the same underlying session); closing only
//                drops the copy and never closes the host's connection.
//   SelfOpened - its own session, opened from the parameter list.
class Database : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Attached, SelfOpened };

    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // The alias queries name ("Data_Base"); matched without regard to case.
    void setAliasName(const QString& alias);
    QString aliasName() const { return m_alias; }
    // The connection that answers to the alias, or nullptr.
    static Database* findByAlias(const QString& alias);

    void setDriverName(const QString& driver) { m_driverName = driver; }
    QString driverName() const { return m_driverName; }

    // "NAME=VALUE" lines. Replacing them is refused while a handle is
    // attached (DbError).
    QStringList params() const { return m_params; }
    void setParams(const QStringList& lines);
    // Value of the first line with that name (any case); empty when missing.
    QString paramValue(const QString& name) const;
    bool hasParam(const QString& name) const;

    State state() const { return m_state; }
    bool connected() const { return m_state != State::Closed; }

    // Attaches to the host's open connection; nullptr detaches (the state
    // becomes Closed). Throws DbError when the handle is not an open
    // connection. Attaching never runs the after-connect handler.
    void setHandle(QSqlDatabase* host);
    bool hasHandle() const { return m_state == State::Attached; }

    // Logs in by itself when Closed; otherwise nothing.
    void open();
    // Closes every open query, then detaches or ends the own session.
    void close();
    void closeDataSets();

    // Runs after a self-made log-in, with the connection already open. An
    // exception from it reaches the query that caused the log-in.
    std::function<void(Database&)> afterConnect;

    // The connection to run on (opening it when Closed).
    const QSqlDatabase& connection();
    // The engine of the connection; valid while connected.
    Engine& engine();

    // Bookkeeping of the queries open on this connection.
    void registerDataSet(Query* query);
    void unregisterDataSet(Query* query);

private:
    // Keeps the engine (and what it has translated) while the driver stays.
    Engine& useEngineFor(const QString& qtDriver);
    void logIn();
    void endOwnSession();

    QString m_alias;
    QString m_driverName = QStringLiteral("ORACLE");
    QStringList m_params;
    State m_state = State::Closed;
    std::unique_ptr<Engine> m_engine;
    QSqlDatabase m_db;
    QString m_ownConnectionName;
    std::vector<Query*> m_dataSets;
};

} // namespace platform::db
