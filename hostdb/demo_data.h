#pragma once

#include "database.h"

#include <QStringList>

struct sqlite3;

// The demo data: fixed cases every size holds (named below, and described in
// hostdb/README.md), and generated movement around them.
namespace hostdb::demo {

// Companies.
inline constexpr int kCompanyTeams = 1;      // by sales team ('E'); logo with graphic-field header
inline constexpr int kCompanyRegions = 2;    // by sales region ('R'); accented name; plain BMP logo
inline constexpr int kCompanyLowerCaseR = 3; // 'r': by sales team; no logo, no UF

// Agents (TARCO_FIN.REPRESENTANTE.CODIGO_REPRESENTANTE).
inline constexpr int kAgentInTwoTeams = 10; // teams '1' and '10', regions 1 and 2
inline constexpr int kAgentMoreDebits = 20; // more debits than credits: negative totals
inline constexpr int kAgentSingleLine = 30; // company 1 only, one price table and rate
inline constexpr int kAgentWhoIsUser = 40;  // the agent the user REPRES is

// The database users, all with the demo password.
QStringList userNames();

// Fills an empty host schema. The caller runs it inside a transaction.
void generate(sqlite3* db, const DemoOptions& options);

} // namespace hostdb::demo
