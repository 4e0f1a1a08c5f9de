#pragma once

#include "database.h"

#include <QList>
#include <QPair>
#include <QString>

typedef struct pg_conn PGconn;

// The host database on a PostgreSQL server: postgres/host.sql creates the
// schemas, tables, views, routines, roles and the Oracle compatibility
// objects; the demo loader fills them with the same content the embedded
// engine's generator writes for the same options.
namespace hostdb::postgres {

// postgres/host.sql, whole.
QString script();
// Its first part: the Oracle compatibility objects any database needs for
// the library's statements (dual, ora_user, ora_to_char, ora_set_role,
// ora_session_id), without the host's own objects.
QString compatibilityScript();

// Creates the host's objects in the database the conninfo names (it must
// exist; its owner or a superuser logs in) and loads the demo data: the
// generator writes into a temporary embedded database, which is copied
// table by table (COPY), so both engines hold the same rows. The role
// TARCO_USER gets the deployment setting database/role_password; with
// options.setLoginPasswords the demo users get demo/user_password. Refuses
// a database that holds the host's schemas unless options.overwrite. On
// failure nothing of the host's schemas is left. Throws
// platform::db::DbError.
void createDatabase(const QString& conninfo, const DemoOptions& options);

// Gives TARCO_USER and (with options.setLoginPasswords) the demo users the
// passwords of this machine's settings again, in a database createDatabase
// filled: the users are roles of the whole server, which a load into
// another of its databases may have given other passwords.
void setDemoPasswords(const QString& conninfo, const DemoOptions& options);

// Row count of each of the host's tables ("schema.table"), in name order.
QList<QPair<QString, qint64>> tableRowCounts(PGconn* conn);

} // namespace hostdb::postgres
