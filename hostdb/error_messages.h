#pragma once

#include <QString>

namespace hostdb {

// TARCO.PKG_ERRO.MENSAGEM_ERRO: the message a user reads for a raw database
// error text, Oracle's (ORA-nnnnn) or SQLite's. A null string when the text
// is not one the host explains; the caller then shows nothing of its own.
QString readableErrorMessage(const QString& raw);

} // namespace hostdb
