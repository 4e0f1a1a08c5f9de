#pragma once

#include <QtGlobal>

struct sqlite3;

// The host's on-line accounting, as far as the plug-ins meet it: posting a
// pending accounting entry, and the inconsistency listing a user gets when
// postings cannot be made. Each call works on the given session
// (connection); errors throw platform::db::DbError.
namespace hostdb::accounting {

// TARCO_FIS.PKG_CONTABIL.CONTABILIZA(posting): posts a pending posting.
// When something keeps it from being posted, fails with an ORA-20100 error
// whose text carries the marker CTB_ONLINE; an unknown posting fails with
// ORA-01403. A posting already posted is left as it is.
void post(sqlite3* db, qint64 posting);

// GRAVA_INCONSISTENCIA: fills the session's TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO
// (emptied first) with the problems of the not yet posted postings of the
// session's current company (of every company when none, or 0, is current)
// and marks those postings as being listed ('I').
void recordInconsistencies(sqlite3* db);

// ZERA_INCONSISTENCIA: puts the postings the session's listing holds back to
// pending ('P'), so the next accounting run takes them again.
void clearInconsistencyMarks(sqlite3* db);

} // namespace hostdb::accounting
