#pragma once

#include "dialect.h"

class QSqlDatabase;

namespace platform::db {

class Params;

// The dialect an open connection speaks, from its Qt driver.
dialect::Target targetOf(const QSqlDatabase& db);

// The translation of an Oracle statement for the connection's engine
// (translated once per distinct text and engine).
const dialect::Translation& translateFor(const QSqlDatabase& db, const QString& oracleText);

// Runs a command or a block for its effect. A block runs all or nothing.
// Inside a transaction of the host's on a server, a failure undoes only the
// failed run (a savepoint), as in Oracle; the host's transaction goes on.
void runForEffect(const QSqlDatabase& db, const dialect::Translation& translation, const Params& params);

} // namespace platform::db
