#pragma once

#include "catalog.h"
#include "dialect_syntax.h"

#include <QStringList>
#include <functional>

// The expression-level rewrites of the dialect translator: everything that
// applies inside one statement, whatever kind it is.
namespace platform::db::dialect {

// What one engine writes where Oracle writes something else.
struct TargetRules {
    QString sysdate; // bare SYSDATE
    QString user;    // bare USER
    // A registered routine's dotted name, its parts as written.
    std::function<QString(const QStringList& parts)> routineName;
    // "schema.table"; an empty result keeps the name as written.
    std::function<QString(const QString& schema, const QString& table)> tableName;
    // A "a || b || ..." chain, given the operands separated by commas.
    std::function<syntax::Nodes(syntax::Nodes arguments)> concat;
    // DECODE(e, s1, r1, ..., [d]) given its arguments; empty: left as a call.
    std::function<syntax::Nodes(std::vector<syntax::Nodes> arguments)> decode;
    // TO_NUMBER(x) with one argument; empty: left as a call.
    std::function<syntax::Nodes(syntax::Nodes argument)> toNumber;
    QString toChar; // the name TO_CHAR takes; empty: unchanged
    bool lowerCaseParameters = false;  // ":Name" -> ":name"
    bool positionalParameters = false; // ":name" -> "$n", one per occurrence
    // ":p IS [NOT] NULL" -> ":p::text IS [NOT] NULL": nothing else tells the
    // engine the parameter's type.
    bool typeParametersTestedForNull = false;
    bool plainLiterals = false;        // N'...' and q'[...]' -> '...'
    bool aliasSubqueries = false;      // FROM (subquery) gets an alias
    // ORDER BY items that leave the place of NULLs open get Oracle's: last
    // ascending, first descending (the engine's own default differs).
    bool nullsOrderedAsOracle = false;
    // LIKE without ESCAPE gets ESCAPE '': the engine would take a backslash
    // in the pattern for an escape character, which Oracle's LIKE has none of.
    bool likeEscapesNothing = false;
    // SET ROLE's role and password as bound values ($1, $2) instead of
    // literals in the text.
    bool boundRoleCheck = false;
};

TargetRules sqliteRules();
TargetRules postgresRules();

class ExpressionRewriter {
public:
    ExpressionRewriter(const TargetRules& rules, const Catalog& catalog)
        : m_rules(rules), m_catalog(catalog) {}

    // Rewrites a statement (or any part of one) in place: literals,
    // parameters, SYSDATE, USER, dotted names and || chains, in every
    // parenthesised group. Throws DbError when CASE expressions nest deeper
    // than the translator allows, or when DECODE written out as CASE would
    // copy its expression more than maxCopiedNodes nodes over the statement.
    void rewrite(syntax::Nodes& nodes) const;

    // Each comparison of a DECODE written out has a copy of its expression,
    // so nested DECODEs grow the statement exponentially.
    static constexpr std::size_t maxCopiedNodes = 200000;

    const Catalog& catalog() const { return m_catalog; }

private:
    void rewriteLevel(syntax::Nodes& nodes) const;
    void rewriteLeaf(syntax::Nodes& nodes, std::size_t index) const;
    std::size_t rewriteDottedName(syntax::Nodes& nodes, std::size_t first) const;
    std::size_t rewriteCall(syntax::Nodes& nodes, std::size_t name) const;
    void rewriteConcatenation(syntax::Nodes& nodes, int depth) const;

    void chargeCopies(std::size_t nodes) const;

    const TargetRules& m_rules;
    const Catalog& m_catalog;
    mutable std::size_t m_copiedNodes = 0; // by DECODE, over this rewriter's life
};

// The parts of the dotted name that starts at `first` ("a.b.c" gives three,
// blanks around the dots allowed), and the index just after it. Parts are
// words, quoted names or "*".
struct DottedName {
    std::vector<std::size_t> parts;
    std::size_t end = 0;
    QStringList texts(const syntax::Nodes& nodes) const;
    bool allWords(const syntax::Nodes& nodes, std::size_t count) const;
};
DottedName dottedNameAt(const syntax::Nodes& nodes, std::size_t first);

// Gives every parenthesised subquery of a FROM list that has no alias one
// ("sq1", "sq2", ... in the order they appear), at every level.
void aliasSubqueries(syntax::Nodes& nodes);

// Adds "NULLS LAST" to every ascending and "NULLS FIRST" to every
// descending item of every ORDER BY (a query's, a window's, at every level)
// that says neither, after its ASC or DESC and before any comment that ends
// it.
void orderNullsAsOracle(syntax::Nodes& nodes);

// Adds "ESCAPE ''" after the pattern of every LIKE (at every level) that
// names no escape character.
void escapeNothingInLike(syntax::Nodes& nodes);

// Puts a blank between two tokens the engines would read as one: a literal
// after a word, number, literal or "&" (they read x'..', e'..', b'..' and
// u&'..' as literals of other kinds where Oracle sees a name and a plain
// literal, and 'a''b' as one literal where N'a'q'[b]' is two), a quoted name
// after "&" (u&"..." is a name with escapes to PostgreSQL), and names or
// numbers that touch, in the input (SQLite reads 0x1F as a number, Oracle 0
// and a name) or after a rewrite (e'x' || y must not become eora_concat).
void separateTokens(syntax::Nodes& nodes);

// Puts a blank between a parameter and a "::", "(" or rewritten name
// touching it (SQLite reads ":a::b", ":a(b)" as one parameter name, and
// ":a:b || c" becomes ":aora_concat(...)"), and between a lone ":" and a
// name a rewrite put after it (":" before '' would make ":NULL").
void separateParameters(syntax::Nodes& nodes);

// Makes every comment end where Oracle ends it: a line feed after each "--"
// comment (SQLite reads one up to the next line feed only, past a lone
// carriage return, and a rewrite may have put a ")" right after one, as
// DECODE(a -- note <line break> , ...) does for PostgreSQL), and no "/*"
// inside a block comment (PostgreSQL nests them).
void endCommentsAsOracle(syntax::Nodes& nodes);

// Replaces each ":name" by "$1", "$2", ... in the order they appear and
// returns the lower-cased names, one per occurrence.
QStringList numberParameters(syntax::Nodes& nodes);

} // namespace platform::db::dialect
