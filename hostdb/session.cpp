/*
 * Keeps the host's session state in the engine's per-connection session values. The current
 * company is stored in normalised form, and the permission check looks up the session's "user"
 * together with the normalised code in tarco__usuario_empresa. The NLS parameters are fixed values
 * written under nls.-prefixed keys.
 */
#include "session.h"

#include "statement.h"

#include "platform/db/sqlite_engine.h"

#include <cmath>
#include <utility>

namespace hostdb::session {

namespace engine = platform::db::sqlite;

namespace {

QVariant normalisedNumber(const QVariant& code)
{
    if (code.isNull())
        return QVariant();
    const double number = code.toDouble();
    // Whole numbers below 1e15 in magnitude become integers: 3.0 gives 3, while 2.5 and 1e16 stay
    // doubles. This makes a code that arrived as text bind like an integer key.
    if (std::trunc(number) == number && std::abs(number) < 1e15)
        return QVariant::fromValue<qlonglong>(qlonglong(number));
    return number;
}

} // namespace

void setCurrentCompany(sqlite3* db, const QVariant& code)
{
    engine::setSessionValue(db, companyKey(), normalisedNumber(code));
}

QVariant currentCompany(sqlite3* db)
{
    return engine::sessionValue(db, companyKey());
}

bool mayUseCompany(sqlite3* db, const QVariant& code)
{
    const QVariant user = engine::sessionValue(db, QStringLiteral("user"));
    if (user.isNull() || code.isNull())
        return false;
    Statement st(db, "SELECT 1 FROM tarco__usuario_empresa WHERE username = ?1 AND codigo_empresa = ?2");
    st.bind(1, user.toString()).bindVariant(2, normalisedNumber(code));
    // True as soon as one matching row exists.
    return st.step();
}

void setNlsParameters(sqlite3* db)
{
    static const std::pair<const char*, const char*> parameters[] = {
        {"date_format", "DD/MM/YYYY"},
        {"numeric_characters", ",."},
        {"language", "BRAZILIAN PORTUGUESE"},
        {"territory", "BRAZIL"},
    };
    for (const auto& [name, value] : parameters)
        engine::setSessionValue(db, nlsKey(QString::fromLatin1(name)), QString::fromLatin1(value));
}

} // namespace hostdb::session
