#pragma once

#include "catalog.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform::db::dialect {

// The engine a statement is translated for. Oracle passes statements
// through unchanged.
enum class Target { SQLite, PostgreSQL, Oracle };

struct Statement {
    QString sql;
    // PostgreSQL only: the parameter name (lower case, without ':') bound to
    // each $n, in order; a name used twice appears twice. Empty for SQLite,
    // which keeps named parameters (":name", lower-cased) in the text.
    QStringList parameterOrder;
    // PostgreSQL only: values the translation took out of the text, bound to
    // $1, $2, ... in order (a null string binds NULL). SET ROLE's role and
    // password travel this way, so that no server log or error report ever
    // quotes the password. A statement has these or named parameters, never
    // both.
    QStringList fixedValues;
};

struct Translation {
    enum class Kind {
        Select,  // one statement that returns rows
        Command, // one statement run for its effect (it may be a SELECT of a routine)
        Block,   // a PL/SQL block: several statements run together, all or nothing
        None     // nothing to run on this engine
    };
    Kind kind = Kind::None;
    std::vector<Statement> statements;
};

// Rewrites Oracle statements as the library writes them into the target
// engine's SQL. Throws DbError for text it cannot tokenize (a NUL, an
// unterminated literal or comment), characters the engines would read
// differently (syntax::requirePortable), unbalanced or too deeply nested
// parentheses, several statements outside a BEGIN ... END block, and PL/SQL
// beyond routine calls and DML; never returns a statement whose structure
// differs from the input's. No message quotes the statement (SET ROLE
// carries a password).
//
// Both engines: SYSDATE and USER -> engine expressions, '' -> NULL,
// DELETE t -> DELETE FROM t, BEGIN ... END -> one statement per call
// ("SELECT routine(args)") or DML, run together by the caller.
//
// SQLite: schema.table -> schema__table and registered routines ->
// schema__pkg__member(...) (lower case, "()" added), a || b ->
// ora_concat(a, b), :Name -> :name, SET ROLE r IDENTIFIED BY p ->
// SELECT ora_set_role('R', 'p'), ORDER BY items without NULLS FIRST/LAST
// get Oracle's place for NULLs. DECODE, TO_CHAR and TO_NUMBER stay: the
// connection has Oracle-compatible functions of those names
// (sqlite::registerOracleFunctions).
//
// PostgreSQL: schema.table stays, registered routines ->
// schema.pkg__member(...), DECODE -> CASE WHEN (e) IS NOT DISTINCT FROM (s)
// ..., TO_NUMBER(x) -> CAST(x AS numeric), TO_CHAR -> ora_to_char, a || b ->
// NULLIF(concat(a, b), '') (a bare parameter cast to text), an unaliased
// FROM (subquery) gets an alias, :name -> $n for each occurrence
// (Statement::parameterOrder), LIKE p -> LIKE p ESCAPE '' (Oracle's LIKE
// has no escape character), SET ROLE r IDENTIFIED BY p ->
// SELECT ora_set_role($1, $2) with the role and password as fixed values.
//
// Oracle: the text as written.
class Translator {
public:
    Translator(Target target, const Catalog& catalog);

    // Each distinct text is translated once; later calls return the cached
    // result (the cache starts afresh when the catalog changes, and when it
    // grows large). The caller shares the result: it stays valid however
    // the cache changes afterwards.
    std::shared_ptr<const Translation> translate(const QString& oracleText);

    Target target() const { return m_target; }

private:
    Translation translateUncached(const QString& oracleText) const;

    Target m_target;
    const Catalog& m_catalog;
    quint64 m_catalogGeneration = 0;
    QHash<QString, std::shared_ptr<const Translation>> m_cache;
};

} // namespace platform::db::dialect
