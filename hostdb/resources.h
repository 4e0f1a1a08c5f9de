#pragma once

#include <QByteArray>
#include <QString>

namespace hostdb {

// The text of one of the SQL scripts embedded in the library (schema.sql,
// indexes.sql, session.sql). Throws DbError when it is missing.
QByteArray sqlScript(const QString& fileName);

} // namespace hostdb
