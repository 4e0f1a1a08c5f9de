#pragma once

#include "platform/db/database.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

struct HostOptions {
    QString databasePath;
    // A PostgreSQL host database (libpq conninfo or URI) instead of the file.
    QString serverConninfo;
    QString user = QStringLiteral("ADMIN");
    QString password;     // empty: the demo password of the deployment settings
    int language = 1;     // 1 Portuguese, 2 Spanish, 3 English
    double company = 1;
};

// The host's own side: its open connection with a logged-in user and a
// current company, and the session rows it leaves for the plug-in.
class HostSession {
public:
    explicit HostSession(const HostOptions& options); // throws
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    QSqlDatabase& connection() { return m_connection; }

    // The session parameters as "*BDE*" rows, in this order.
    void writeSessionRows(const std::vector<std::pair<QString, QString>>& parameters);
    // The parameters a host of this family hands over. Never the password:
    // the session table is readable to whoever works on the database, so a
    // plug-in that logs in by itself takes the password from its deployment
    // settings (database/password) instead.
    std::vector<std::pair<QString, QString>> standardParameters() const;
    // Where the host database is, for people to read (no password).
    QString location() const;

    int markedRowsLeft();
    QString currentUser();
    int currentCompany();
    QString companyName(int company);

private:
    void openFile();
    void openServer();
    bool onServer() const { return !m_options.serverConninfo.isEmpty(); }

    HostOptions m_options;
    QString m_connectionName;
    QSqlDatabase m_connection;
    std::unique_ptr<platform::db::Database> m_hostDatabase; // the host's alias on its own connection
};
