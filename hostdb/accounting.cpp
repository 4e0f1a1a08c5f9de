/*
 * Posts pending accounting entries and keeps the session's inconsistency listing, all through SQL
 * on the host tables. post reads the entry's status, kind and document. If the entry is already
 * 'C' it returns at once. Otherwise it asks the inconsistency view for a first problem and either
 * throws an error that carries it or sets the status to 'C'. recordInconsistencies empties and
 * refills the temp listing from the view and flags the listed pending entries 'I'.
 * clearInconsistencyMarks reads that same listing to put them back to 'P', so it acts only on what
 * the last recordInconsistencies stored.
 */
#include "accounting.h"

#include "session.h"
#include "statement.h"

#include "platform/db/db_error.h"

namespace hostdb::accounting {

using platform::db::DbError;

namespace {

// The situacao, especie and documento columns of one posting row, kept for the status test and the
// error text in post.
struct Posting {
    QString situation;
    QString kind;
    QString document;
};

// Throws the no-data error when the key matches no row; when a row is found, its first row is the
// one returned.
Posting readPosting(sqlite3* db, qint64 posting)
{
    Statement st(db, "SELECT situacao, especie, documento FROM tarco_fis__lancamento_contabil"
                     " WHERE sequencial_lancamento = ?1");
    st.bind(1, posting);
    if (!st.step())
        throw DbError(QStringLiteral("ORA-01403: no data found"));
    return {st.text(0), st.text(1), st.text(2)};
}

// The first problem that keeps the posting from being posted, or a null string.
QString firstProblem(sqlite3* db, qint64 posting)
{
    Statement st(db, "SELECT descricao_erro FROM tarco_fis__v_inconsistencia_lancamento"
                     " WHERE sequencial_lancamento = ?1 LIMIT 1");
    st.bind(1, posting);
    // With no row the result is a null QString, and post reads that as nothing blocking the
    // posting.
    return st.step() ? st.text(0) : QString();
}

} // namespace

void post(sqlite3* db, qint64 posting)
{
    const Posting entry = readPosting(db, posting);
    // An entry that is already posted returns before the view is queried, so posting it twice does
    // nothing.
    if (entry.situation == QLatin1String("C"))
        return;
    const QString problem = firstProblem(db, posting);
    if (!problem.isNull()) {
        // arg(posting) fills %1 first, and the three-argument arg then fills %2 to %4 in order;
        // posting 7 gives "... contábil 7 (kind document) não contabilizado: problem".
        throw DbError(QStringLiteral("ORA-20100: CTB_ONLINE - Lançamento contábil %1 (%2 %3) não contabilizado: %4")
                          .arg(posting)
                          .arg(entry.kind, entry.document, problem));
    }
    Statement update(db, "UPDATE tarco_fis__lancamento_contabil SET situacao = 'C'"
                         " WHERE sequencial_lancamento = ?1");
    update.bind(1, posting).run();
}

void recordInconsistencies(sqlite3* db)
{
    // Emptied first so that the listing, and the marks set below, hold only this run's problems.
    Statement(db, "DELETE FROM temp.tarco_fis__inconsistencia_contabilizacao").run();

    Statement record(db, "INSERT INTO temp.tarco_fis__inconsistencia_contabilizacao"
                         " (codigo_empresa, data, chave, especie, documento, descricao_erro)"
                         " SELECT codigo_empresa, data, sequencial_lancamento, especie, documento, descricao_erro"
                         "   FROM tarco_fis__v_inconsistencia_lancamento"
                         "  WHERE situacao IN ('P', 'I')"
                         "    AND (?1 IS NULL OR ?1 <= 0 OR codigo_empresa = ?1)"
                         "  ORDER BY data, sequencial_lancamento");
    // A current company that is NULL or not above zero lists every company; a current company of 2
    // lists only company 2's problems.
    record.bindVariant(1, session::currentCompany(db)).run();

    // Only 'P' rows turn into 'I'. Rows already 'I' were listed through the IN ('P', 'I') filter
    // and keep their mark, and 'C' rows are never touched.
    Statement(db, "UPDATE tarco_fis__lancamento_contabil SET situacao = 'I'"
                  " WHERE situacao = 'P' AND sequencial_lancamento IN"
                  "       (SELECT chave FROM temp.tarco_fis__inconsistencia_contabilizacao)")
        .run();
}

void clearInconsistencyMarks(sqlite3* db)
{
    // Only rows still marked 'I' and present in the current listing go back to 'P'.
    Statement(db, "UPDATE tarco_fis__lancamento_contabil SET situacao = 'P'"
                  " WHERE situacao = 'I' AND sequencial_lancamento IN"
                  "       (SELECT chave FROM temp.tarco_fis__inconsistencia_contabilizacao)")
        .run();
}

} // namespace hostdb::accounting
