#pragma once

#include <QString>
#include <QVariant>

struct sqlite3;

// The host's session package state (TARCO.PKG_TARCO and the NLS settings),
// kept per connection in the engine's session state, like Oracle package
// variables: not transactional, private to the session.
namespace hostdb::session {

// Session state keys.
inline QString companyKey()
{
    return QStringLiteral("tarco.empresa");
}
inline QString nlsKey(const QString& parameter)
{
    return QStringLiteral("nls.") + parameter;
}

// SET_EMPRESA / GET_EMPRESA. The code is a number (a whole number is kept
// as an integer); null clears it. Never set: a null QVariant.
void setCurrentCompany(sqlite3* db, const QVariant& code);
QVariant currentCompany(sqlite3* db);

// TARCO.PERMISSAO_EMPRESA: whether the session's user may work with the
// company (TARCO.USUARIO_EMPRESA). No user or no code: false.
bool mayUseCompany(sqlite3* db, const QVariant& code);

// TARCO.SET_NLS_PARAMETERS: the host's national-language settings
// (nls.date_format, nls.numeric_characters, nls.language, nls.territory).
void setNlsParameters(sqlite3* db);

} // namespace hostdb::session
