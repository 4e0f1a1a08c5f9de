#pragma once

#include <QStringList>

// The host's stored routines for the embedded engine. Oracle keeps them as
// packages and functions of the host's schemas; here they are native
// functions that every prepared SQLite connection carries, named after the
// dotted Oracle name with "__" for each dot (tarco.pkg_tarco.get_empresa is
// tarco__pkg_tarco__get_empresa). Procedures are functions that return NULL.
namespace hostdb {

// Registers the host's schemas and routine names with the data layer's
// catalog (so the dialect translator rewrites them) and the extension that
// creates the routines and the per-session tables on every connection the
// data layer prepares. Safe to call more than once.
void install();

// The schemas and the dotted routine names install() registers.
QStringList schemaNames();
QStringList routineNames();

// The SQLite name of a dotted Oracle name: lower case, dots become "__".
QString mangledName(const QString& dottedName);

} // namespace hostdb
