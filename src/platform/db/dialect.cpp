/*
 * Translates Oracle-style statement text into a target engine's SQL. Translator::translate keeps
 * one cached result per text, dropping the cache when the catalog's generation changes or the
 * cache is full. translateUncached tokenizes and nests the text. For Oracle it only works out the
 * kind of statement; for other targets it checks portability and hands the tree to Rewriting.
 * Rewriting sorts the input into a PL/SQL block, a SET ROLE or a single statement, and passes each
 * statement it builds through finished. finished applies the target's rules in a fixed order and
 * renders the text.
 */
#include "dialect.h"

#include "db_error.h"
#include "dialect_rewrite.h"
#include "dialect_syntax.h"

namespace platform::db::dialect {

using namespace syntax;

namespace {

// A cache that grows past this starts afresh: statements built at run time
// (lookup searches) would otherwise make it grow without end.
constexpr qsizetype maxCachedTranslations = 2048;

using Kind = Translation::Kind;

// Splits at the semicolons of this level, dropping them.
std::vector<Nodes> splitAtSemicolons(Nodes nodes)
{
    // Starting with one empty piece means text without a semicolon gives one piece. "a; b;" gives
    // three pieces, the last one blank, so callers skip blank pieces.
    std::vector<Nodes> pieces(1);
    for (Node& node : nodes) {
        if (node.is(TokenKind::Semicolon))
            pieces.emplace_back();
        else
            pieces.back().push_back(std::move(node));
    }
    return pieces;
}

const Node* firstSignificant(const Nodes& nodes)
{
    // An index at or past the end means nothing significant is there, and null is returned.
    const std::size_t first = nextSignificant(nodes, 0);
    return first < nodes.size() ? &nodes[first] : nullptr;
}

bool startsWithAny(const Nodes& nodes, std::initializer_list<QStringView> words)
{
    // Empty or blank input never matches.
    const Node* first = firstSignificant(nodes);
    if (!first)
        return false;
    for (const QStringView word : words) {
        if (first->isWord(word))
            return true;
    }
    return false;
}

Kind classify(const Nodes& statement)
{
    const Node* first = firstSignificant(statement);
    // A leading group, such as a parenthesised query before a UNION, counts as a query. So does
    // WITH. Anything else, including INSERT ... SELECT, is a command.
    if (first && (first->isGroup || first->isWord(u"SELECT") || first->isWord(u"WITH")))
        return Kind::Select;
    return Kind::Command;
}

bool isBlock(const Nodes& nodes)
{
    // DECLARE is recognised here so that block() refuses it with its own message instead of the
    // single-statement path refusing it for its inner semicolons.
    return startsWithAny(nodes, {u"BEGIN", u"DECLARE"});
}

bool isSetRole(const Nodes& nodes)
{
    const std::size_t set = nextSignificant(nodes, 0);
    // Only the first two significant words are looked at, so "SET TRANSACTION ..." is not taken
    // for a role.
    if (set >= nodes.size() || !nodes[set].isWord(u"SET"))
        return false;
    const std::size_t role = nextSignificant(nodes, set + 1);
    return role < nodes.size() && nodes[role].isWord(u"ROLE");
}

// Oracle folds an unquoted name to upper case; a quoted one is exact.
QString oracleName(const Node& node)
{
    // The quotes are stripped and doubled quotes collapse, so "\"My\"\"Role\"" gives My"Role,
    // while an unquoted dba gives DBA.
    if (node.is(TokenKind::QuotedName)) {
        QString name = node.token.text.mid(1, node.token.text.size() - 2);
        return name.replace(QLatin1String("\"\""), QLatin1String("\""));
    }
    return node.token.text.toUpper();
}

Translation single(Kind kind, Statement statement)
{
    Translation translation;
    translation.kind = kind;
    translation.statements.push_back(std::move(statement));
    return translation;
}

Translation single(Kind kind, const QString& sql)
{
    return single(kind, Statement{.sql = sql});
}

// The one statement of a text, without its terminating semicolon.
Nodes onlyStatement(Nodes nodes)
{
    // Blank pieces are ignored, so "SELECT 1;" and "SELECT 1" give the same statement. A second
    // non-blank piece is refused.
    std::vector<Nodes> pieces = splitAtSemicolons(std::move(nodes));
    Nodes* statement = nullptr;
    for (Nodes& piece : pieces) {
        if (isBlank(piece))
            continue;
        if (statement)
            throw DbError(QStringLiteral("Only one statement can be run at a time; join several in a BEGIN ... END; block"));
        statement = &piece;
    }
    if (!statement)
        throw DbError(QStringLiteral("The statement is empty"));
    // The pointer is into pieces, so its nodes are moved out before pieces goes away.
    return std::move(*statement);
}

// Translation for an engine that does not speak Oracle: rewrites each
// statement, turns PL/SQL blocks into routine calls and SET ROLE into the
// engine's role check.
class Rewriting {
public:
    // The rules are held by reference; they come from the function-local statics of sqlite() and
    // postgres(), which outlive any Rewriting.
    Rewriting(const TargetRules& rules, const Catalog& catalog) : m_rules(rules), m_expressions(rules, catalog) {}

    Translation translate(Nodes nodes) const
    {
        // Blocks and SET ROLE are checked before onlyStatement, which would refuse a block's inner
        // semicolons. SET ROLE is built afresh rather than rewritten as an expression.
        if (isBlock(nodes))
            return block(std::move(nodes));
        if (isSetRole(nodes))
            return single(Kind::Command, setRole(nodes));
        Nodes statement = onlyStatement(std::move(nodes));
        const Kind kind = classify(statement);
        return single(kind, plainStatement(std::move(statement)));
    }

private:
    Statement plainStatement(Nodes statement) const
    {
        // A DELETE gets its FROM before the expression rewriting sees the statement.
        insertMissingFrom(statement);
        m_expressions.rewrite(statement);
        return finished(std::move(statement));
    }

    // The rewritten tree as the engine's text: tokens and parameters apart
    // from what the engines would join to them, comments ending where
    // Oracle ends them, NULLs ordered and LIKE patterns read as Oracle
    // does, aliases for subqueries and positional parameters where the
    // engine needs them.
    Statement finished(Nodes statement) const
    {
        Statement result;
        // First, so that what they add is kept apart from its neighbours too.
        if (m_rules.nullsOrderedAsOracle)
            orderNullsAsOracle(statement);
        if (m_rules.likeEscapesNothing)
            escapeNothingInLike(statement);
        separateTokens(statement);
        separateParameters(statement);
        endCommentsAsOracle(statement);
        if (m_rules.aliasSubqueries)
            aliasSubqueries(statement);
        // Only positional targets fill parameterOrder; for the others it stays empty, as Statement
        // requires.
        if (m_rules.positionalParameters)
            result.parameterOrder = numberParameters(statement);
        // Trimming drops the whitespace and trivia left at either end of the rendered tree.
        result.sql = render(statement).trimmed();
        return result;
    }

    // Oracle's "DELETE table WHERE ..." is "DELETE FROM table WHERE ..."
    // everywhere else.
    static void insertMissingFrom(Nodes& statement)
    {
        // "DELETE emp WHERE id = 1" becomes "DELETE FROM emp WHERE id = 1". A FROM already there,
        // or a DELETE with nothing after it, is left as it is.
        const std::size_t verb = nextSignificant(statement, 0);
        if (verb >= statement.size() || !statement[verb].isWord(u"DELETE"))
            return;
        const std::size_t next = nextSignificant(statement, verb + 1);
        if (next >= statement.size() || statement[next].isWord(u"FROM"))
            return;
        // The insertion goes directly after the verb, before the trivia that followed it, so the
        // original spacing stays after FROM.
        const auto at = statement.begin() + static_cast<std::ptrdiff_t>(verb) + 1;
        statement.insert(at, {makeNode(TokenKind::Space, QStringLiteral(" ")),
                              makeNode(TokenKind::Word, QStringLiteral("FROM"))});
    }

    // "BEGIN call; DML; ... END;": one statement per inner statement, run
    // together by the caller.
    Translation block(Nodes nodes) const
    {
        // isBlock guarantees a BEGIN or DECLARE here, so begin is a valid index; a block opening
        // with DECLARE is refused.
        const std::size_t begin = nextSignificant(nodes, 0);
        if (!nodes[begin].isWord(u"BEGIN"))
            throw DbError(QStringLiteral("PL/SQL blocks with declarations are not supported"));
        // A trailing semicolon is stepped over, so "BEGIN ... END" and "BEGIN ... END;" are both
        // accepted.
        std::size_t end = previousSignificant(nodes, nodes.size());
        if (nodes[end].is(TokenKind::Semicolon))
            end = previousSignificant(nodes, end);
        if (end == npos || end <= begin || !nodes[end].isWord(u"END"))
            throw DbError(QStringLiteral("PL/SQL block without its closing END"));

        // The body is everything strictly between BEGIN and END; nodes is not used after this
        // move.
        Nodes body(std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(begin) + 1),
                   std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(end)));
        Translation translation;
        translation.kind = Kind::Block;
        // Each inner statement becomes its own Statement. An empty body, or one holding only
        // "NULL;", gives Kind::None with nothing to run.
        for (Nodes& inner : splitAtSemicolons(std::move(body))) {
            if (isBlank(inner) || isNullStatement(inner))
                continue;
            translation.statements.push_back(blockStatement(std::move(inner)));
        }
        if (translation.statements.empty())
            translation.kind = Kind::None;
        return translation;
    }

    static bool isNullStatement(const Nodes& inner)
    {
        const std::size_t first = nextSignificant(inner, 0);
        // isBlank is tested first in block(), so the piece has a significant node and inner[first]
        // exists.
        return inner[first].isWord(u"NULL") && nextSignificant(inner, first + 1) == inner.size();
    }

    Statement blockStatement(Nodes inner) const
    {
        // Queries and DML inside a block take the same path as plain statements. Control flow and
        // transaction words are refused, and anything else is taken as a routine call.
        if (startsWithAny(inner, {u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"MERGE", u"WITH"}))
            return plainStatement(std::move(inner));
        if (startsWithAny(inner, {u"BEGIN", u"DECLARE", u"IF", u"LOOP", u"FOR", u"WHILE", u"EXCEPTION", u"END",
                                  u"COMMIT", u"ROLLBACK", u"SAVEPOINT", u"RETURN", u"RAISE", u"GOTO", u"EXIT"}))
            throw DbError(QStringLiteral("Only routine calls and DML statements are supported inside a PL/SQL block"));
        return routineCall(std::move(inner));
    }

    // "schema.pkg.member(args)" becomes "SELECT engine_name(args)".
    Statement routineCall(Nodes inner) const
    {
        const std::size_t first = nextSignificant(inner, 0);
        // A call must start with a plain word; a quoted name or a literal is refused.
        if (!inner[first].is(TokenKind::Word))
            throw DbError(QStringLiteral("Unsupported statement inside a PL/SQL block"));
        const DottedName name = dottedNameAt(inner, first);
        std::size_t next = nextSignificant(inner, name.end);
        // A group straight after the dotted name is read as its argument list.
        const bool hasArguments = next < inner.size() && inner[next].isGroup;
        if (hasArguments)
            next = nextSignificant(inner, next + 1);
        // Nothing may follow the name and its arguments, so "pkg.run(1) x" is refused.
        if (next != inner.size() || !name.allWords(inner, name.parts.size()))
            throw DbError(QStringLiteral("Only routine calls and DML statements are supported inside a PL/SQL block"));

        const QString dotted = name.texts(inner).join(QLatin1Char('.'));
        // A one-part name is not looked up. A dotted name must be a registered routine, otherwise
        // the error names it in upper case: "pkg.run" gives "PLS-00201: identifier 'PKG.RUN' must
        // be declared".
        if (name.parts.size() > 1 && !m_expressions.catalog().isRoutine(dotted))
            throw DbError(QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(dotted.toUpper()));

        // The call drops any trivia before the name.
        Nodes call(std::make_move_iterator(inner.begin() + static_cast<std::ptrdiff_t>(first)),
                   std::make_move_iterator(inner.end()));
        // call starts at first, so name.end - first is the position just past the name; "pkg.run"
        // becomes "pkg.run()", then "SELECT pkg.run()" before the rewriting renames the routine.
        if (!hasArguments)
            call.insert(call.begin() + static_cast<std::ptrdiff_t>(name.end - first), makeGroup({}));
        call.insert(call.begin(), {makeNode(TokenKind::Word, QStringLiteral("SELECT")),
                                   makeNode(TokenKind::Space, QStringLiteral(" "))});
        // The rewriting renames the routine for the target, and finished then applies the target's
        // text rules.
        m_expressions.rewrite(call);
        return finished(std::move(call));
    }

    // "SET ROLE r [IDENTIFIED BY p]" becomes "SELECT ora_set_role('R', 'p')",
    // or "SELECT ora_set_role($1, $2)" with the two as bound values. Nothing
    // of the statement goes into an error message: it holds a password.
    Statement setRole(const Nodes& nodes) const
    {
        // One error with a fixed message serves every refusal, so no part of the statement, nor
        // its password, reaches a message.
        const DbError unsupported(QStringLiteral("Only SET ROLE <role> [IDENTIFIED BY <password>] is supported"));
        std::size_t end = previousSignificant(nodes, nodes.size());
        if (nodes[end].is(TokenKind::Semicolon))
            end = previousSignificant(nodes, end);
        // The role is the third significant node, after SET and ROLE; in "SET ROLE clerk" it is
        // clerk.
        const std::size_t role = nextSignificant(nodes, nextSignificant(nodes, nextSignificant(nodes, 0) + 1) + 1);
        // role > end catches "SET ROLE;" and "SET ROLE" with nothing after it.
        if (role > end || !(nodes[role].is(TokenKind::Word) || nodes[role].is(TokenKind::QuotedName)))
            throw unsupported;
        const QString roleName = oracleName(nodes[role]);
        // ALL and NONE are refused, as is an empty quoted name.
        if (roleName.isEmpty() || roleName == QLatin1String("ALL") || roleName == QLatin1String("NONE"))
            throw unsupported;
        if (role == end)
            return roleCheck(roleName, QString());

        const std::size_t identified = nextSignificant(nodes, role + 1);
        const std::size_t by = nextSignificant(nodes, identified + 1);
        const std::size_t password = nextSignificant(nodes, by + 1);
        if (!nodes[identified].isWord(u"IDENTIFIED") || by > end || !nodes[by].isWord(u"BY") || password > end)
            throw unsupported;
        // From the password to the end there must be one unbroken run of tokens, with no spaces,
        // groups, commas or semicolons, so "IDENTIFIED BY pass word" is refused.
        for (std::size_t i = password; i <= end; ++i) {
            if (nodes[i].isTrivia() || nodes[i].isGroup || nodes[i].is(TokenKind::Comma)
                || nodes[i].is(TokenKind::Semicolon))
                throw unsupported;
        }
        QString secret;
        // A lone quoted password is taken exactly, with quotes removed and doubled quotes
        // collapsed. Anything else is rendered as written, so an unquoted password keeps its case,
        // unlike the role, which oracleName upper-cases.
        if (password == end && nodes[password].is(TokenKind::QuotedName)) {
            secret = oracleName(nodes[password]);
        } else {
            Nodes parts(nodes.begin() + static_cast<std::ptrdiff_t>(password),
                        nodes.begin() + static_cast<std::ptrdiff_t>(end) + 1);
            secret = render(parts);
        }
        return roleCheck(roleName, secret);
    }

    // A null password checks the role without one.
    Statement roleCheck(const QString& role, const QString& password) const
    {
        // The role and password travel as fixed values bound to $1 and $2; a null password binds
        // NULL.
        if (m_rules.boundRoleCheck)
            return Statement{.sql = QStringLiteral("SELECT ora_set_role($1, $2)"), .fixedValues = {role, password}};
        // Only a null password becomes SQL NULL; an empty but non-null one, from a quoted "", is
        // quoted as an empty literal.
        const QString secret = password.isNull() ? QStringLiteral("NULL") : quoteLiteral(password);
        return Statement{.sql = QStringLiteral("SELECT ora_set_role(%1, %2)").arg(quoteLiteral(role), secret)};
    }

    const TargetRules& m_rules;
    ExpressionRewriter m_expressions;
};

// Oracle runs the text as written; only its kind is worked out.
Translation passThrough(const QString& text, const Nodes& nodes)
{
    // The checks follow Rewriting's order. The text stays unchanged, but onlyStatement still
    // refuses empty text and several statements outside a block.
    if (isBlock(nodes))
        return single(Kind::Block, text);
    if (isSetRole(nodes))
        return single(Kind::Command, text);
    return single(classify(onlyStatement(nodes)), text);
}

const TargetRules& sqlite()
{
    // Built on first use and shared by every translator for that engine.
    static const TargetRules rules = sqliteRules();
    return rules;
}

const TargetRules& postgres()
{
    static const TargetRules rules = postgresRules();
    return rules;
}

} // namespace

Translator::Translator(Target target, const Catalog& catalog) : m_target(target), m_catalog(catalog) {}

std::shared_ptr<const Translation> Translator::translate(const QString& oracleText)
{
    // A new schema or routine changes which names are rewritten, so earlier results are dropped. A
    // translator starts at generation 0 and keeps its cache while the catalog is still at 0.
    if (m_catalog.generation() != m_catalogGeneration) {
        m_cache.clear();
        m_catalogGeneration = m_catalog.generation();
    }
    // The key is the exact text, so texts that differ only in spacing or case are cached apart.
    const auto cached = m_cache.constFind(oracleText);
    if (cached != m_cache.cend())
        return *cached;
    // A translation that throws is not cached, so the same failing text is translated, and fails,
    // on every call.
    auto translation = std::make_shared<const Translation>(translateUncached(oracleText));
    // The cache is cleared before the insert, so it never holds more than the limit. Results
    // already handed out stay valid through their shared pointers.
    if (m_cache.size() >= maxCachedTranslations)
        m_cache.clear();
    m_cache.insert(oracleText, translation);
    return translation;
}

Translation Translator::translateUncached(const QString& oracleText) const
{
    Nodes nodes = nest(tokenize(oracleText), oracleText);
    // Text holding only whitespace or comments is refused as empty.
    if (isBlank(nodes))
        throw DbError(QStringLiteral("The statement is empty"));
    if (m_target == Target::Oracle)
        return passThrough(oracleText, nodes);
    if (!isSetRole(nodes)) // its role and password become values
        requirePortable(nodes, oracleText);
    // Every target other than PostgreSQL reaching this point, SQLite here, uses the SQLite rules.
    return Rewriting(m_target == Target::PostgreSQL ? postgres() : sqlite(), m_catalog).translate(std::move(nodes));
}

} // namespace platform::db::dialect
