/*
 * Translates parsed Oracle SQL, a tree of nodes in which each parenthesised part is a group with
 * its own children, into the forms SQLite or PostgreSQL accept. sqliteRules and postgresRules
 * build the TargetRules that hold each engine's spellings, and ExpressionRewriter applies them one
 * level at a time. At each level it rewrites groups first, then dotted names, DECODE, TO_NUMBER
 * and TO_CHAR calls and single leaves, and finally folds chains of || into calls found by
 * ConcatenationParser. The free functions are separate passes over the same tree that edit it in
 * place: NULL ordering, LIKE escapes, subquery aliases, token and parameter spacing, comment
 * endings and parameter numbering. ExpressionRewriter keeps one running count of the nodes DECODE
 * copies, and it throws DbError once that count or the CASE nesting depth passes its limit.
 */
#include "dialect_rewrite.h"

#include "db_error.h"

#include <algorithm>
#include <iterator>

namespace platform::db::dialect {

using namespace syntax;

namespace {

// A part after a dot may be a word, a quoted name or "*", as in "t.*".
bool isNamePart(const Node& node)
{
    return node.is(TokenKind::Word) || node.is(TokenKind::QuotedName) || node.isOperator(u"*");
}

// Oracle allows blanks around the dots of a name ("tarco . pkg . f"); a
// comment ends the name.
std::size_t skipBlanks(const Nodes& nodes, std::size_t from)
{
    while (from < nodes.size() && nodes[from].is(TokenKind::Space))
        ++from;
    return from;
}

// Blanks may sit between a dot and the node, so in "x . DECODE" the DECODE still counts as
// following a dot. That keeps later parts of a name from being taken as the start of one.
bool followsDot(const Nodes& nodes, std::size_t index)
{
    while (index > 0 && nodes[index - 1].is(TokenKind::Space))
        --index;
    return index > 0 && nodes[index - 1].is(TokenKind::Dot);
}

// "x IS NULL" or "x IS NOT NULL" follows the node.
bool isTestedForNull(const Nodes& nodes, std::size_t index)
{
    // Worked case: in ":p IS NOT NULL" the steps land on IS, then NOT, then NULL, so the result is
    // true. In "x IS DISTINCT" the final test fails.
    std::size_t next = nextSignificant(nodes, index + 1);
    if (next >= nodes.size() || !nodes[next].isWord(u"IS"))
        return false;
    next = nextSignificant(nodes, next + 1);
    if (next < nodes.size() && nodes[next].isWord(u"NOT"))
        next = nextSignificant(nodes, next + 1);
    return next < nodes.size() && nodes[next].isWord(u"NULL");
}

// DECODE, TO_NUMBER or TO_CHAR called by their plain names.
bool isBuiltinCall(const Nodes& nodes, std::size_t index)
{
    const Node& node = nodes[index];
    // A qualified name such as "pkg.TO_CHAR" is left alone. It counts as a call only when a group
    // is the next significant node.
    if (!(node.isWord(u"DECODE") || node.isWord(u"TO_NUMBER") || node.isWord(u"TO_CHAR")) || followsDot(nodes, index))
        return false;
    const std::size_t arguments = nextSignificant(nodes, index + 1);
    return arguments < nodes.size() && nodes[arguments].isGroup;
}

// The arguments of a call: its group's children split at the commas of
// that level.
std::vector<Nodes> splitArguments(Nodes children)
{
    // The list starts with one empty argument, so "()" gives one empty argument and "(a,,b)" gives
    // three. Nested commas sit inside child groups and never split. Blanks and comments stay
    // inside the argument they fall in.
    std::vector<Nodes> arguments(1);
    for (Node& node : children) {
        if (node.is(TokenKind::Comma))
            arguments.emplace_back();
        else
            arguments.back().push_back(std::move(node));
    }
    return arguments;
}

template<typename Range>
void appendMoved(Nodes& target, Range&& source)
{
    // Moves every node of the source onto the end of the target, so the source nodes are left
    // moved-from.
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
}

void appendMoved(Nodes& target, Nodes& source, std::size_t from, std::size_t to)
{
    // Moves the half-open range [from, to) of the source, leaving those source slots moved-from.
    target.insert(target.end(), std::make_move_iterator(source.begin() + static_cast<std::ptrdiff_t>(from)),
                  std::make_move_iterator(source.begin() + static_cast<std::ptrdiff_t>(to)));
}

// Oracle's precedence: unary signs, then * and /, then +, - and || at one
// level, left to right. SQLite binds || tighter than anything, so a chain is
// found by Oracle's rules and handed to a function call, whose arguments keep
// their own meaning on every engine. The operands are the values a chain can
// hold: literals, parameters, names, calls (with OVER or KEEP clauses),
// parenthesised groups and CASE ... END.
class ConcatenationParser {
public:
    // The result of additiveAt. end is one past the last node of the expression, and operators
    // holds the indices of its +, - and || at this level only. A * or / stays inside its operand
    // and is never recorded.
    struct Chain {
        std::size_t begin = 0;
        std::size_t end = npos; // npos: no expression starts here
        std::vector<std::size_t> operators;
        bool concatenates = false;
    };

    // Pairs each CASE with its matching END through a stack, so nested CASEs match properly. An
    // unmatched CASE keeps npos and an extra END is ignored. Only a reference to the nodes is
    // held, so they must outlive the parser.
    explicit ConcatenationParser(const Nodes& nodes) : m_nodes(nodes), m_caseEnd(nodes.size(), npos)
    {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].isWord(u"CASE")) {
                open.push_back(i);
            } else if (nodes[i].isWord(u"END") && !open.empty()) {
                m_caseEnd[open.back()] = i;
                open.pop_back();
            }
        }
    }

    // Parses term (operator term)* and reads only forward from begin. An operator with no valid
    // term after it ends the chain before that operator. For example, in "'x' || :p + 1 ," the
    // chain holds two operators and concatenates is true.
    Chain additiveAt(std::size_t begin) const
    {
        Chain chain;
        chain.begin = begin;
        std::size_t end = termEnd(begin);
        if (end == npos)
            return chain;
        while (true) {
            const std::size_t op = nextSignificant(m_nodes, end);
            if (op >= m_nodes.size() || !isAdditiveOperator(m_nodes[op]))
                break;
            // Blanks and comments between an operator and its operand stay inside the chain range,
            // because the range is copied whole later.
            const std::size_t next = termEnd(nextSignificant(m_nodes, op + 1));
            if (next == npos)
                break;
            chain.operators.push_back(op);
            chain.concatenates = chain.concatenates || m_nodes[op].isOperator(u"||");
            end = next;
        }
        chain.end = end;
        return chain;
    }

private:
    static bool isAdditiveOperator(const Node& node)
    {
        return node.isOperator(u"||") || node.isOperator(u"+") || node.isOperator(u"-");
    }

    // * and / bind tighter, so in "a * b || c" the first term is "a * b". The chain then goes on
    // at ||.
    std::size_t termEnd(std::size_t begin) const
    {
        std::size_t end = factorEnd(begin);
        while (end != npos) {
            const std::size_t op = nextSignificant(m_nodes, end);
            if (op >= m_nodes.size() || !(m_nodes[op].isOperator(u"*") || m_nodes[op].isOperator(u"/")))
                break;
            const std::size_t next = factorEnd(nextSignificant(m_nodes, op + 1));
            if (next == npos)
                break;
            end = next;
        }
        return end;
    }

    // On a fifth sign the loop stops, and primaryEnd rejects the sign as an operand, so the
    // expression ends there.
    std::size_t factorEnd(std::size_t begin) const
    {
        // A few unary signs; the cap keeps the scan linear on "- - - - ...".
        for (int signs = 0; signs < 4 && begin < m_nodes.size()
                            && (m_nodes[begin].isOperator(u"-") || m_nodes[begin].isOperator(u"+"));
             ++signs)
            begin = nextSignificant(m_nodes, begin + 1);
        return primaryEnd(begin);
    }

    // A group, which may be a parenthesised expression or a subquery, counts as one operand. A Raw
    // node also counts, which includes text earlier rewrites put in, such as NULL or the engine's
    // SYSDATE.
    std::size_t primaryEnd(std::size_t at) const
    {
        if (at >= m_nodes.size())
            return npos;
        const Node& node = m_nodes[at];
        if (node.isGroup)
            return at + 1;
        switch (node.token.kind) {
        case TokenKind::String:
        case TokenKind::Number:
        case TokenKind::Parameter:
        case TokenKind::Raw:
            return at + 1;
        case TokenKind::Operator:
            return node.token.text == QLatin1String("?") ? at + 1 : npos;
        case TokenKind::Word:
            return wordEnd(at);
        case TokenKind::QuotedName:
            return callEnd(nameEnd(at));
        default:
            return npos;
        }
    }

    // CASE jumps straight to one past its matching END, so any || inside it is not part of this
    // level's chain. An unmatched CASE ends the expression.
    std::size_t wordEnd(std::size_t at) const
    {
        const Node& node = m_nodes[at];
        if (node.isWord(u"CASE"))
            return m_caseEnd[at] == npos ? npos : m_caseEnd[at] + 1;
        if (node.isWord(u"DATE") || node.isWord(u"TIMESTAMP")) { // typed literal
            const std::size_t literal = nextSignificant(m_nodes, at + 1);
            if (literal < m_nodes.size() && m_nodes[literal].is(TokenKind::String))
                return literal + 1;
        }
        // A word that isReservedWord accepts ends the expression. Any other word is taken as a
        // name, with an optional call after it.
        if (isReservedWord(node))
            return npos;
        return callEnd(nameEnd(at));
    }

    // "a", "a.b", "t.*", "x . y"
    std::size_t nameEnd(std::size_t at) const
    {
        // A trailing dot with no valid part after it is left outside. For example, "a.b." ends
        // after b.
        std::size_t end = at + 1;
        while (true) {
            const std::size_t dot = nextSignificant(m_nodes, end);
            if (dot >= m_nodes.size() || !m_nodes[dot].is(TokenKind::Dot))
                return end;
            const std::size_t part = nextSignificant(m_nodes, dot + 1);
            if (part >= m_nodes.size() || !isNamePart(m_nodes[part]))
                return end;
            end = part + 1;
        }
    }

    // The argument list of a call, then an analytic or KEEP clause.
    std::size_t callEnd(std::size_t nameEnd) const
    {
        // A name with no group after it ends at the name. Only one OVER or KEEP clause is taken,
        // and only when a group follows it, so in "f(x) OVER w" the w stays outside.
        const std::size_t arguments = nextSignificant(m_nodes, nameEnd);
        if (arguments >= m_nodes.size() || !m_nodes[arguments].isGroup)
            return nameEnd;
        std::size_t end = arguments + 1;
        const std::size_t clause = nextSignificant(m_nodes, end);
        if (clause < m_nodes.size() && (m_nodes[clause].isWord(u"OVER") || m_nodes[clause].isWord(u"KEEP"))) {
            const std::size_t window = nextSignificant(m_nodes, clause + 1);
            if (window < m_nodes.size() && m_nodes[window].isGroup)
                end = window + 1;
        }
        return end;
    }

    // Positions in m_caseEnd refer to this vector as it was at construction. Inserting or erasing
    // nodes afterwards makes them stale.
    const Nodes& m_nodes;
    std::vector<std::size_t> m_caseEnd;
};

// The call over a run of ||; blanks and comments after its last operand
// stay outside, before the operator that ended the run.
Nodes closeConcatenation(Nodes arguments, const TargetRules& rules)
{
    // Blanks and comments at the end are moved out of the call. For example, the arguments "a , b
    // " become call(a , b) followed by the two blanks.
    std::size_t operandEnd = arguments.size();
    while (operandEnd > 0 && arguments[operandEnd - 1].isTrivia())
        --operandEnd;
    Nodes trailing(std::make_move_iterator(arguments.begin() + static_cast<std::ptrdiff_t>(operandEnd)),
                   std::make_move_iterator(arguments.end()));
    arguments.resize(operandEnd);
    Nodes call = rules.concat(std::move(arguments));
    appendMoved(call, trailing);
    return call;
}

// Folds a chain, left to right: each run of || becomes one call whose
// first argument is everything before the run; + and - stay operators.
// Blanks and comments keep their places, "||" turns into ",".
Nodes foldChain(Nodes& nodes, const ConcatenationParser::Chain& chain, const TargetRules& rules)
{
    // The chain must contain at least one ||, which concatenates guarantees, so ops is never
    // empty. Trace of "a || b + c || d": the first || starts the arguments with "a", "+" closes
    // the call concat(a, b) and appends "+ c", and the last || wraps all of that. The result is
    // concat(concat(a, b) + c, d), which keeps Oracle's left-to-right order.
    const std::vector<std::size_t>& ops = chain.operators;
    Nodes accumulated;
    appendMoved(accumulated, nodes, chain.begin, ops.front());
    Nodes arguments;
    bool concatenating = false;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const std::size_t operandEnd = k + 1 < ops.size() ? ops[k + 1] : chain.end;
        Node& op = nodes[ops[k]];
        if (op.isOperator(u"||")) {
            // On the first || of a run, everything gathered so far becomes the first argument.
            if (!concatenating)
                arguments = std::move(accumulated);
            concatenating = true;
            arguments.push_back(makeNode(TokenKind::Comma, QStringLiteral(",")));
            appendMoved(arguments, nodes, ops[k] + 1, operandEnd);
        } else {
            // A + or - ends the current run of ||, so the finished call becomes the left operand
            // of that operator.
            if (concatenating)
                accumulated = closeConcatenation(std::move(arguments), rules);
            concatenating = false;
            accumulated.push_back(std::move(op));
            appendMoved(accumulated, nodes, ops[k] + 1, operandEnd);
        }
    }
    if (concatenating)
        accumulated = closeConcatenation(std::move(arguments), rules);
    return accumulated;
}

} // namespace

TargetRules sqliteRules()
{
    TargetRules rules;
    rules.sysdate = QStringLiteral("datetime('now','localtime')");
    rules.user = QStringLiteral("ora_user()");
    rules.routineName = [](const QStringList& parts) { return parts.join(QLatin1String("__")).toLower(); };
    rules.tableName = [](const QString& schema, const QString& table) {
        return (schema + QLatin1String("__") + table).toLower();
    };
    // Turns the comma-separated arguments into "ora_concat(...)".
    rules.concat = [](Nodes arguments) {
        Nodes call;
        call.push_back(makeNode(TokenKind::Word, QStringLiteral("ora_concat")));
        call.push_back(makeGroup(std::move(arguments)));
        return call;
    };
    rules.lowerCaseParameters = true;
    rules.plainLiterals = true;
    rules.nullsOrderedAsOracle = true;
    return rules;
}

namespace {

Node word(const char* text)
{
    return makeNode(TokenKind::Word, QString::fromLatin1(text));
}

Node blank()
{
    return makeNode(TokenKind::Space, QStringLiteral(" "));
}

// The argument without the blanks around it (comments stay).
Nodes trimmedBlanks(Nodes nodes)
{
    // Only Space nodes are dropped. An argument made only of blanks comes back empty.
    std::size_t begin = 0;
    std::size_t end = nodes.size();
    while (begin < end && nodes[begin].is(TokenKind::Space))
        ++begin;
    while (end > begin && nodes[end - 1].is(TokenKind::Space))
        --end;
    return Nodes(std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(begin)),
                 std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(end)));
}

// NULL as written, or '' already turned into it.
bool isNullLiteral(const Nodes& argument)
{
    // The Raw form is seen because rewriteLevel turns '' into a Raw NULL inside the arguments
    // before it reaches the call.
    if (argument.size() != 1)
        return false;
    const Node& node = argument.front();
    return node.isWord(u"NULL") || (node.is(TokenKind::Raw) && node.token.text == QLatin1String("NULL"));
}

// A parameter standing alone, typed so the engine can compare it with NULL.
Nodes typedForNullTest(Nodes expression)
{
    // For example, a lone "$1" becomes "$1::text", so the test reads "($1::text) IS NULL".
    if (expression.size() == 1 && expression[0].is(TokenKind::Parameter))
        expression.push_back(makeNode(TokenKind::Raw, QStringLiteral("::text")));
    return expression;
}

// "(CASE WHEN (e) IS NOT DISTINCT FROM (s1) THEN (r1) ... ELSE (d) END)":
// NULL matches NULL as in Oracle's DECODE. Each comparison has a copy of
// the expression, so a parameter in it becomes one $n per copy.
Nodes postgresDecode(std::vector<Nodes> arguments)
{
    // The caller ensures at least three arguments. Trace of DECODE(x, 1, 'a', 'b'): at k=1 the
    // code adds "WHEN (x) IS NOT DISTINCT FROM (1) THEN ('a')". At k=3 there is no pair left, so
    // it adds "ELSE ('b')". With three arguments there is no ELSE, and the CASE yields NULL when
    // nothing matches.
    for (Nodes& argument : arguments)
        argument = trimmedBlanks(std::move(argument));
    Nodes expression;
    expression.push_back(word("CASE"));
    std::size_t k = 1;
    for (; k + 1 < arguments.size(); k += 2) {
        Nodes test;
        // arguments[0] is copied into every test, never moved. A NULL search value becomes a plain
        // IS NULL test on the expression.
        if (isNullLiteral(arguments[k]))
            test = {makeGroup(typedForNullTest(arguments[0])), blank(), word("IS"), blank(), word("NULL")};
        else
            test = {makeGroup(arguments[0]), blank(), word("IS"), blank(), word("NOT"), blank(), word("DISTINCT"),
                    blank(), word("FROM"), blank(), makeGroup(std::move(arguments[k]))};
        appendMoved(expression, Nodes{blank(), word("WHEN"), blank()});
        appendMoved(expression, std::move(test));
        appendMoved(expression, Nodes{blank(), word("THEN"), blank(), makeGroup(std::move(arguments[k + 1]))});
    }
    if (k < arguments.size())
        appendMoved(expression, Nodes{blank(), word("ELSE"), blank(), makeGroup(std::move(arguments[k]))});
    appendMoved(expression, Nodes{blank(), word("END")});
    return Nodes{makeGroup(std::move(expression))};
}

// concat() cannot tell the type of a parameter that stands alone: it is
// cast to text.
void castBareParameters(Nodes& arguments)
{
    // Walks the arguments that commas separate at this level. The loop runs while begin <= size,
    // so the last argument, or the whole list when there is no comma, is also visited. Example: in
    // "a, :p" the second argument is a lone parameter, so it becomes ":p::text".
    std::size_t begin = 0;
    while (begin <= arguments.size()) {
        std::size_t end = begin;
        while (end < arguments.size() && !arguments[end].is(TokenKind::Comma))
            ++end;
        const std::size_t first = nextSignificant(arguments, begin);
        if (first < end && arguments[first].is(TokenKind::Parameter) && nextSignificant(arguments, first + 1) >= end) {
            arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                             makeNode(TokenKind::Raw, QStringLiteral("::text")));
            // Keeps end on the comma after the insertion, so the next argument starts right after
            // it.
            ++end;
        }
        begin = end + 1;
    }
}

} // namespace

TargetRules postgresRules()
{
    TargetRules rules;
    rules.sysdate = QStringLiteral("localtimestamp(0)");
    rules.user = QStringLiteral("ora_user()");
    // The schema stays a real schema, and the rest is joined with "__". For example, HR.PKG.F
    // becomes hr.pkg__f and HR.F becomes hr.f.
    rules.routineName = [](const QStringList& parts) {
        return (parts.front() + QLatin1Char('.') + parts.mid(1).join(QLatin1String("__"))).toLower();
    };
    // An empty table name tells rewriteDottedName to leave schema.table as written.
    rules.tableName = [](const QString&, const QString&) { return QString(); };
    // PostgreSQL's concat skips NULL arguments, as Oracle's || does. NULLIF then turns an empty
    // result into NULL, since Oracle treats '' as NULL.
    rules.concat = [](Nodes arguments) {
        castBareParameters(arguments);
        Nodes call;
        call.push_back(word("NULLIF"));
        call.push_back(makeGroup({word("concat"), makeGroup(std::move(arguments)),
                                  makeNode(TokenKind::Comma, QStringLiteral(",")),
                                  makeNode(TokenKind::Raw, QStringLiteral("''"))}));
        return call;
    };
    rules.decode = postgresDecode;
    // TO_NUMBER(x) becomes CAST(x AS numeric), with the blanks around x removed.
    rules.toNumber = [](Nodes argument) {
        Nodes inside = trimmedBlanks(std::move(argument));
        appendMoved(inside, Nodes{blank(), word("AS"), blank(), word("numeric")});
        return Nodes{word("CAST"), makeGroup(std::move(inside))};
    };
    rules.toChar = QStringLiteral("ora_to_char");
    rules.positionalParameters = true;
    rules.typeParametersTestedForNull = true;
    rules.plainLiterals = true;
    rules.aliasSubqueries = true;
    rules.boundRoleCheck = true;
    rules.likeEscapesNothing = true;
    return rules;
}

QStringList DottedName::texts(const Nodes& nodes) const
{
    QStringList result;
    for (const std::size_t part : parts)
        result << nodes[part].token.text;
    return result;
}

bool DottedName::allWords(const Nodes& nodes, std::size_t count) const
{
    // Checks the kinds of the first count parts only. It is false when the name has fewer than
    // count parts, so allWords(nodes, 2) on a one-part name fails.
    for (std::size_t k = 0; k < count && k < parts.size(); ++k) {
        if (!nodes[parts[k]].is(TokenKind::Word))
            return false;
    }
    return count <= parts.size();
}

DottedName dottedNameAt(const Nodes& nodes, std::size_t first)
{
    // Unlike nameEnd, only Space nodes may sit around the dots, so a comment ends the name. end is
    // one past the last part taken. In "a . b ." the last dot has no part and stays outside.
    DottedName name;
    name.parts.push_back(first);
    name.end = first + 1;
    while (true) {
        const std::size_t dot = skipBlanks(nodes, name.end);
        if (dot >= nodes.size() || !nodes[dot].is(TokenKind::Dot))
            break;
        const std::size_t part = skipBlanks(nodes, dot + 1);
        if (part >= nodes.size() || !isNamePart(nodes[part]))
            break;
        name.parts.push_back(part);
        name.end = part + 1;
    }
    return name;
}

void ExpressionRewriter::rewrite(Nodes& nodes) const
{
    rewriteLevel(nodes);
}

// Groups first (their depth is bounded by the parser), then this level's
// words and literals, then its || chains, which may wrap rewritten names.
void ExpressionRewriter::rewriteLevel(Nodes& nodes) const
{
    // Call arguments are rewritten first, so DECODE copies arguments that are already translated.
    // A nested DECODE is replaced before its outer one copies it.
    for (Node& node : nodes) {
        if (node.isGroup)
            rewriteLevel(node.children);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::size_t after = skipBlanks(nodes, i + 1);
        // A name starts at a word or quoted name that does not follow a dot and that has a dot
        // after it. The helpers return the index just past their edit, so the loop goes on after
        // it.
        const bool startsName = (nodes[i].is(TokenKind::Word) || nodes[i].is(TokenKind::QuotedName))
                                && !followsDot(nodes, i) && after < nodes.size() && nodes[after].is(TokenKind::Dot);
        if (startsName)
            i = rewriteDottedName(nodes, i) - 1;
        else if (isBuiltinCall(nodes, i))
            i = rewriteCall(nodes, i) - 1;
        else
            rewriteLeaf(nodes, i);
    }
    // Runs after names and calls are rewritten, so a translated routine call is a single operand
    // of a chain.
    rewriteConcatenation(nodes, 0);
}

void ExpressionRewriter::rewriteLeaf(Nodes& nodes, std::size_t index) const
{
    Node& node = nodes[index];
    // A literal that isPlainLiteral rejects is written again through quoteLiteral from its value,
    // when the rules ask for plain literals.
    if (node.is(TokenKind::String)) {
        const QString value = literalValue(node.token);
        if (value.isEmpty()) // Oracle: '' is NULL
            node = makeNode(TokenKind::Raw, QStringLiteral("NULL"));
        else if (m_rules.plainLiterals && !isPlainLiteral(node.token))
            node.token.text = quoteLiteral(value);
    } else if (node.is(TokenKind::Parameter)) {
        // For example, ":P1" becomes ":p1".
        if (m_rules.lowerCaseParameters)
            node.token.text = node.token.text.toLower();
        // The inserted "::text" becomes the next node. The loop then visits it and leaves it
        // unchanged.
        if (m_rules.typeParametersTestedForNull && isTestedForNull(nodes, index))
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                         makeNode(TokenKind::Raw, QStringLiteral("::text")));
    } else if (node.isWord(u"SYSDATE") || node.isWord(u"USER")) {
        // SYSDATE and USER are replaced only when bare. "t.user", "USER(...)" and "USER.x" keep
        // their text.
        const std::size_t before = previousSignificant(nodes, index);
        const std::size_t after = nextSignificant(nodes, index + 1);
        const bool qualified = before != npos && nodes[before].is(TokenKind::Dot);
        const bool followed = after < nodes.size() && (nodes[after].isGroup || nodes[after].is(TokenKind::Dot));
        if (!qualified && !followed)
            node = makeNode(TokenKind::Raw, node.isWord(u"USER") ? m_rules.user : m_rules.sysdate);
    }
}

// "schema.pkg.member" and "schema.function" of registered routines become
// the engine's routine names, with "()" when the call has no arguments;
// "schema.table" becomes the engine's table name. Anything else ("alias.
// column", unknown schemas) stays as written. Returns the index just after
// the name.
std::size_t ExpressionRewriter::rewriteDottedName(Nodes& nodes, std::size_t first) const
{
    // Returning name.end skips the whole name, so a later part such as "alias.sysdate" is never
    // rewritten as a leaf.
    const DottedName name = dottedNameAt(nodes, first);
    const auto begin = nodes.begin() + static_cast<std::ptrdiff_t>(first);
    // At least two parts are needed, the first two must be plain words, and the first must be a
    // schema the catalog knows.
    if (name.parts.size() < 2 || !name.allWords(nodes, 2) || !m_catalog.isSchema(nodes[first].token.text))
        return name.end;
    const QStringList parts = name.texts(nodes);

    // The parts are joined with dots as written before the catalog lookup, for example "HR.PKG.F".
    if (name.parts.size() <= 3 && name.allWords(nodes, name.parts.size())
        && m_catalog.isRoutine(parts.join(QLatin1Char('.')))) {
        nodes.erase(begin + 1, begin + static_cast<std::ptrdiff_t>(name.end - first));
        nodes[first] = makeNode(TokenKind::Word, m_rules.routineName(parts));
        const std::size_t next = nextSignificant(nodes, first + 1);
        if (next < nodes.size() && nodes[next].isGroup)
            return first + 1;
        // A routine called without a group gets an empty one. For example, "hr.pkg.f" becomes
        // "hr__pkg__f()", and the index just past the new group is returned.
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(first) + 1, makeGroup({}));
        return first + 2;
    }

    const QString table = m_rules.tableName(parts[0], parts[1]);
    if (table.isEmpty())
        return name.end;
    // Only the first two parts name the table, and any column part is kept. Trace of "hr.emp.col"
    // with parts at 0, 2 and 4 and end 5: tableEnd is 3, nodes 1 and 2 are erased, and this leaves
    // "hr__emp . col". The function returns 5 - 3 + 1 = 3.
    const std::size_t tableEnd = name.parts[1] + 1;
    nodes.erase(begin + 1, begin + static_cast<std::ptrdiff_t>(tableEnd - first));
    nodes[first] = makeNode(TokenKind::Word, table);
    return name.end - (tableEnd - first) + 1;
}

void ExpressionRewriter::rewriteConcatenation(Nodes& nodes, int depth) const
{
    // Each CASE level recurses once, and the limit stops deep nesting before the stack overflows.
    if (depth > maxNestingDepth)
        throw DbError(QStringLiteral("CASE expressions nested too deeply"));

    // The inside of each outermost CASE ... END is a level of its own.
    std::vector<std::pair<std::size_t, std::size_t>> cases;
    std::size_t openCases = 0;
    std::size_t outerOpen = 0;
    // Only the outermost CASE ... END pairs are collected. Their insides, nested CASEs included,
    // are handled by the recursive call.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isWord(u"CASE")) {
            if (openCases++ == 0)
                outerOpen = i;
        } else if (nodes[i].isWord(u"END") && openCases > 0 && --openCases == 0) {
            cases.emplace_back(outerOpen, i);
        }
    }
    // Works back to front, so replacing a later CASE's inside does not move the indices of the
    // earlier ones.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
        const auto from = nodes.begin() + static_cast<std::ptrdiff_t>(it->first + 1);
        const auto to = nodes.begin() + static_cast<std::ptrdiff_t>(it->second);
        Nodes inside(std::make_move_iterator(from), std::make_move_iterator(to));
        rewriteConcatenation(inside, depth + 1);
        const auto at = nodes.erase(from, to);
        nodes.insert(at, std::make_move_iterator(inside.begin()), std::make_move_iterator(inside.end()));
    }

    // The parser reads only forward from i. Nodes before i have already been moved into result and
    // are not read again.
    const ConcatenationParser parser(nodes);
    Nodes result;
    result.reserve(nodes.size());
    std::size_t i = 0;
    while (i < nodes.size()) {
        // Blanks and comments never start a chain and are copied one by one.
        if (!nodes[i].isTrivia()) {
            const ConcatenationParser::Chain chain = parser.additiveAt(i);
            // A chain with no || is still copied whole, and the scan jumps past it. So "1 + 2" is
            // never parsed again starting at 2.
            if (chain.end != npos) {
                if (chain.concatenates)
                    appendMoved(result, foldChain(nodes, chain, m_rules));
                else
                    appendMoved(result, nodes, i, chain.end);
                // A place where no expression starts, such as a keyword, is copied as one node,
                // and the scan goes on at the next one.
                i = chain.end;
                continue;
            }
        }
        result.push_back(std::move(nodes[i]));
        ++i;
    }
    nodes = std::move(result);
}

namespace {

// A group counts once at its own level and again for every node below it.
std::size_t nodeCount(const Nodes& nodes)
{
    std::size_t count = nodes.size();
    for (const Node& node : nodes)
        if (node.isGroup)
            count += nodeCount(node.children);
    return count;
}

} // namespace

// The total builds up over every DECODE this rewriter translates. It is never reset here.
void ExpressionRewriter::chargeCopies(std::size_t nodes) const
{
    // Example: an expression of 10 nodes with four search/result pairs adds 40. Inner DECODEs are
    // already expanded, so nesting adds up quickly.
    m_copiedNodes += nodes;
    if (m_copiedNodes > maxCopiedNodes)
        throw DbError(QStringLiteral("DECODE expressions too large to translate"));
}

// DECODE and one-argument TO_NUMBER become what the engine writes for them,
// TO_CHAR takes the engine's name; the arguments are rewritten already.
// Returns the index just after the call.
std::size_t ExpressionRewriter::rewriteCall(Nodes& nodes, std::size_t name) const
{
    // isBuiltinCall already showed that a group follows the name.
    const std::size_t group = nextSignificant(nodes, name + 1);
    // When the rules set a TO_CHAR name, only the name changes. The arguments stay in place.
    if (nodes[name].isWord(u"TO_CHAR")) {
        if (!m_rules.toChar.isEmpty())
            nodes[name] = makeNode(TokenKind::Word, m_rules.toChar);
        return group + 1;
    }
    // The count is the number of commas at this level plus one, so "()" counts as one argument.
    const Nodes& children = nodes[group].children;
    const auto commas = std::count_if(children.begin(), children.end(),
                                      [](const Node& n) { return n.is(TokenKind::Comma); });
    const std::size_t count = 1 + static_cast<std::size_t>(commas);
    // DECODE needs at least an expression, a search value and a result. An empty "TO_NUMBER()" is
    // left as written.
    const bool decode = nodes[name].isWord(u"DECODE") && m_rules.decode && count >= 3;
    const bool toNumber = nodes[name].isWord(u"TO_NUMBER") && m_rules.toNumber && count == 1 && !isBlank(children);
    if (!decode && !toNumber)
        return group + 1;

    std::vector<Nodes> arguments = splitArguments(std::move(nodes[group].children));
    // The first argument is copied once for each search/result pair. Example: nine arguments give
    // (9 - 1) / 2 = 4 copies.
    if (decode)
        chargeCopies(nodeCount(arguments.front()) * ((count - 1) / 2));
    // Everything from the name through the group is replaced, including any blanks between them.
    Nodes replacement = decode ? m_rules.decode(std::move(arguments)) : m_rules.toNumber(std::move(arguments.front()));
    const auto begin = nodes.begin() + static_cast<std::ptrdiff_t>(name);
    nodes.erase(begin, begin + static_cast<std::ptrdiff_t>(group - name + 1));
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(name), std::make_move_iterator(replacement.begin()),
                 std::make_move_iterator(replacement.end()));
    // The replacement is skipped, because its arguments were rewritten before the call was.
    return name + replacement.size();
}

namespace {

bool isQueryGroup(const Node& group)
{
    // An empty group is not a query. "((SELECT ...))" is, through the recursion.
    const std::size_t first = nextSignificant(group.children, 0);
    if (first >= group.children.size())
        return false;
    const Node& node = group.children[first];
    return node.isWord(u"SELECT") || node.isWord(u"WITH") || (node.isGroup && isQueryGroup(node));
}

// Words that end a FROM list at its level.
bool endsFromList(const Node& node)
{
    for (const QStringView keyword : {u"WHERE", u"GROUP", u"ORDER", u"HAVING", u"UNION", u"INTERSECT", u"MINUS",
                                      u"EXCEPT", u"CONNECT", u"START", u"WINDOW", u"FETCH", u"LIMIT", u"OFFSET",
                                      u"FOR", u"RETURNING", u"SELECT", u"SET", u"VALUES"}) {
        if (node.isWord(keyword))
            return true;
    }
    return false;
}

// True when what follows a FROM item names it: a plain word that is no
// keyword, a quoted name or AS.
bool aliasFollows(const Nodes& nodes, std::size_t after)
{
    // Example: "(SELECT ...) t" and "(SELECT ...) AS t" have an alias, while "(SELECT ...) WHERE"
    // and "(SELECT ...) LEFT JOIN" do not.
    const std::size_t next = nextSignificant(nodes, after);
    if (next >= nodes.size())
        return false;
    const Node& node = nodes[next];
    if (node.is(TokenKind::QuotedName) || node.isWord(u"AS"))
        return true;
    if (!node.is(TokenKind::Word) || isReservedWord(node) || endsFromList(node))
        return false;
    for (const QStringView keyword : {u"LEFT", u"RIGHT", u"FULL", u"PARTITION", u"SAMPLE", u"PIVOT", u"UNPIVOT"}) {
        if (node.isWord(keyword))
            return false;
    }
    return true;
}

void aliasSubqueriesAt(Nodes& nodes, int& counter)
{
    bool inFromList = false;
    // inFromList is set by FROM and cleared by a word that ends the list. So a comma starts an
    // item only inside a FROM list of this level.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& node = nodes[i];
        if (node.isGroup) {
            // Inner subqueries get their numbers before the one that holds them. counter is shared
            // by the whole tree, so each alias is distinct.
            aliasSubqueriesAt(node.children, counter);
            const std::size_t before = previousSignificant(nodes, i);
            const bool startsItem = before != npos
                                    && (nodes[before].isWord(u"FROM") || nodes[before].isWord(u"JOIN")
                                        || (inFromList && nodes[before].is(TokenKind::Comma)));
            if (startsItem && isQueryGroup(node) && !aliasFollows(nodes, i + 1)) {
                Nodes alias{blank(), makeNode(TokenKind::Word, QStringLiteral("sq%1").arg(++counter))};
                // A blank goes after the alias only when a non-blank follows. For example, "FROM
                // (SELECT 1)WHERE" becomes "FROM (SELECT 1) sq1 WHERE".
                if (i + 1 < nodes.size() && !nodes[i + 1].isTrivia())
                    alias.push_back(blank());
                nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i) + 1, alias.begin(), alias.end());
                // Skips the inserted nodes, so the new alias is not scanned.
                i += alias.size();
            }
        } else if (node.isWord(u"FROM")) {
            inFromList = true;
        } else if (endsFromList(node)) {
            inFromList = false;
        }
    }
}

// A name takes a "$" that follows it into itself ("THEN$1" is one name),
// where Oracle reads "THEN:x" as a keyword and a parameter. So may the end
// of a number, where the engine splits it otherwise ("M.0.E0$1" reads as
// M, .0, . and the name E0$1).
bool absorbsDollar(const Node& node)
{
    if (!(node.is(TokenKind::Word) || node.is(TokenKind::Raw) || node.is(TokenKind::Number))
        || node.token.text.isEmpty())
        return false;
    const QChar last = node.token.text.back();
    return last.isLetterOrNumber() || last == QLatin1Char('_') || last == QLatin1Char('$');
}

void numberParametersAt(Nodes& nodes, QStringList& order)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& node = nodes[i];
        if (node.isGroup) {
            numberParametersAt(node.children, order);
        } else if (node.is(TokenKind::Parameter)) {
            // Every occurrence gets a new number, even a repeated name. So ":a ... :A" becomes $1
            // and $2, and order gets "a" twice. Depth-first order through the groups follows the
            // text order.
            order << node.token.text.mid(1).toLower();
            node.token.text = QLatin1Char('$') + QString::number(order.size());
            // A blank goes between a preceding name or number and the "$n" so they do not merge.
            if (i > 0 && absorbsDollar(nodes[i - 1])) {
                nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i), blank());
                ++i;
            }
        }
    }
}

} // namespace

namespace {

// Words that end an ORDER BY list at its level: what may follow a query's
// order, and a window's frame.
bool endsOrderList(const Node& node)
{
    for (const QStringView keyword : {u"LIMIT", u"OFFSET", u"FETCH", u"FOR", u"UNION", u"INTERSECT", u"MINUS",
                                      u"EXCEPT", u"ROWS", u"RANGE", u"GROUPS"}) {
        if (node.isWord(keyword))
            return true;
    }
    return node.is(TokenKind::Semicolon);
}

// One item of an ORDER BY list, nodes [begin, end): its place for NULLs
// after its last significant node, unless it says NULLS FIRST or LAST.
// Returns how many nodes were inserted.
std::size_t orderNullsOfItem(Nodes& nodes, std::size_t begin, std::size_t end)
{
    // Only significant nodes count. A NULLS anywhere in the item means it already chose a place,
    // and an item with nothing in it is left alone.
    std::size_t last = npos;
    for (std::size_t i = begin; i < end; ++i) {
        if (nodes[i].isTrivia())
            continue;
        if (nodes[i].isWord(u"NULLS"))
            return 0;
        last = i;
    }
    if (last == npos)
        return 0;
    // A DESC item gets NULLS FIRST and any other gets NULLS LAST, which matches Oracle's default
    // of sorting NULLs as the highest value. Example: "a DESC, b" becomes "a DESC NULLS FIRST, b
    // NULLS LAST".
    const bool descending = nodes[last].isWord(u"DESC");
    const Nodes place{blank(), word("NULLS"), blank(), word(descending ? "FIRST" : "LAST")};
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(last) + 1, place.begin(), place.end());
    return place.size();
}

} // namespace

void orderNullsAsOracle(Nodes& nodes)
{
    // Handles every ORDER BY at every level, including those inside window groups.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isGroup) {
            orderNullsAsOracle(nodes[i].children);
            continue;
        }
        if (!nodes[i].isWord(u"ORDER"))
            continue;
        const std::size_t by = nextSignificant(nodes, i + 1);
        if (by >= nodes.size() || !nodes[by].isWord(u"BY"))
            continue;
        std::size_t item = by + 1;
        std::size_t at = item;
        // The list ends at a word that ends an order list, or at the end of this level. So the ")"
        // around a window's ORDER BY ends it too.
        for (; at < nodes.size() && !endsOrderList(nodes[at]); ++at) {
            if (nodes[at].isGroup) {
                orderNullsAsOracle(nodes[at].children);
            } else if (nodes[at].is(TokenKind::Comma)) {
                // The insertion comes before the comma, so the comma's index moves forward by the
                // count inserted.
                at += orderNullsOfItem(nodes, item, at);
                item = at + 1;
            }
        }
        at += orderNullsOfItem(nodes, item, at);
        // The scan goes on at the node that ended the list.
        i = at - 1;
    }
}

void escapeNothingInLike(Nodes& nodes)
{
    for (Node& node : nodes) {
        if (node.isGroup)
            escapeNothingInLike(node.children);
    }
    // The pattern ends where an operand of + - || would: a literal, a
    // parameter, a call, a name or a chain of them.
    std::vector<std::size_t> patternEnds;
    // The parser holds a reference to nodes, and nothing is inserted until its scan is over.
    const ConcatenationParser parser(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].isWord(u"LIKE"))
            continue;
        // Example: in "x LIKE 'a%' || :p AND y" the pattern ends after :p.
        const std::size_t end = parser.additiveAt(nextSignificant(nodes, i + 1)).end;
        if (end == npos)
            continue;
        const std::size_t next = nextSignificant(nodes, end);
        // A pattern that already has ESCAPE is left alone.
        if (next < nodes.size() && nodes[next].isWord(u"ESCAPE"))
            continue;
        patternEnds.push_back(end);
        i = end - 1;
    }
    // Inserted back to front, so the earlier end indices stay valid. In PostgreSQL, backslash is
    // LIKE's default escape, and ESCAPE '' turns it off.
    for (auto end = patternEnds.rbegin(); end != patternEnds.rend(); ++end) {
        Nodes clause{blank(), word("ESCAPE"), blank(), makeNode(TokenKind::Raw, QStringLiteral("''"))};
        if (*end < nodes.size() && !nodes[*end].isTrivia())
            clause.push_back(blank());
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(*end), clause.begin(), clause.end());
    }
}

void aliasSubqueries(Nodes& nodes)
{
    // Numbering starts again for each call, so the first alias in a tree is sq1.
    int counter = 0;
    aliasSubqueriesAt(nodes, counter);
}

namespace {

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool endsWithName(const Node& node)
{
    // A Parameter counts only at the end, so a name that follows a parameter is split from it. A
    // name that comes before one is handled by numberParametersAt.
    return (node.is(TokenKind::Word) || node.is(TokenKind::Number) || node.is(TokenKind::Raw)
            || node.is(TokenKind::Parameter))
           && !node.token.text.isEmpty() && isNameCharacter(node.token.text.back());
}

bool startsWithName(const Node& node)
{
    return (node.is(TokenKind::Word) || node.is(TokenKind::Number) || node.is(TokenKind::Raw))
           && !node.token.text.isEmpty() && isNameCharacter(node.token.text.front());
}

bool prefixesLiteral(const Node& before, const Node& literal)
{
    // "&" right before a quoted name or string would join them into PostgreSQL's U&"..." or
    // U&'...' form.
    if (literal.is(TokenKind::QuotedName))
        return before.isOperator(u"&");
    // A word right before a string would read as a literal prefix, as in N'x'. Two strings side by
    // side would read as one string with a doubled quote.
    return literal.is(TokenKind::String)
           && (before.is(TokenKind::Word) || before.is(TokenKind::Number) || before.is(TokenKind::String)
               || before.isOperator(u"&"));
}

} // namespace

// Inserts a blank wherever two adjacent nodes would merge into one token once printed side by
// side. For example, a Word "a" right before a Raw "NULL" would print as "aNULL".
void separateTokens(Nodes& nodes)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isGroup) {
            separateTokens(nodes[i].children);
        } else if (i > 0
                   && (prefixesLiteral(nodes[i - 1], nodes[i])
                       || (endsWithName(nodes[i - 1]) && startsWithName(nodes[i])))) {
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i), blank());
            ++i;
        }
    }
}

// What SQLite would read as more of a parameter's name: a name or number a
// rewrite put right after it, "::" and "(". A cast the translation adds
// ("::text" for PostgreSQL) stays attached.
bool joinsParameter(const Node& next)
{
    // A group, word or number always joins. So does an operator that starts with ":", as in "::".
    // A Raw node joins unless it starts with ":", so an added "::text" stays attached.
    if (next.isGroup || next.is(TokenKind::Word) || next.is(TokenKind::Number))
        return true;
    const bool colon = next.token.text.startsWith(QLatin1Char(':'));
    return (next.is(TokenKind::Operator) && colon) || (next.is(TokenKind::Raw) && !colon);
}

void separateParameters(Nodes& nodes)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isGroup) {
            separateParameters(nodes[i].children);
            continue;
        }
        // In ":" followed by a word, the blank keeps the pair from reading as a parameter.
        if (nodes[i].isOperator(u":") && i + 1 < nodes.size()
            && (nodes[i + 1].is(TokenKind::Word) || nodes[i + 1].is(TokenKind::Raw))) {
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i) + 1, blank());
            continue;
        }
        if (!nodes[i].is(TokenKind::Parameter))
            continue;
        if (i + 1 < nodes.size() && joinsParameter(nodes[i + 1]))
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i) + 1, blank());
        // An operator ending in ":" right before ":p" would merge the colons, so a blank goes
        // before the parameter and i follows it.
        if (i > 0 && nodes[i - 1].is(TokenKind::Operator) && nodes[i - 1].token.text.endsWith(QLatin1Char(':'))) {
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i), blank());
            ++i;
        }
    }
}

namespace {

// `inGroup`: a ")" follows the last node.
void endCommentsAsOracleAt(Nodes& nodes, bool inGroup)
{
    // A line comment right before a group, or last in a group, would hide what follows it, so a
    // newline is added there. At the top level a line comment at the very end is left alone.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isGroup) {
            endCommentsAsOracleAt(nodes[i].children, true);
        } else if (nodes[i].is(TokenKind::LineComment)
                   && (i + 1 < nodes.size() ? nodes[i + 1].isGroup
                                                  || !nodes[i + 1].token.text.startsWith(QLatin1Char('\n'))
                                            : inGroup)) {
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         makeNode(TokenKind::Space, QStringLiteral("\n")));
            ++i;
        } else if (nodes[i].is(TokenKind::BlockComment)) {
            // An engine that nests comments would open one at a "/*" inside,
            // and at a last "/" that meets the closing star.
            QString& text = nodes[i].token.text;
            QString inside = text.mid(2, text.size() - 4);
            if (inside.contains(QLatin1String("/*")) || inside.endsWith(QLatin1Char('/'))) {
                inside.replace(QLatin1String("/*"), QLatin1String("/ *"));
                if (inside.endsWith(QLatin1Char('/')))
                    inside += QLatin1Char(' ');
                text = QLatin1String("/*") + inside + QLatin1String("*/");
            }
        }
    }
}

} // namespace

void endCommentsAsOracle(Nodes& nodes)
{
    // The top level has no ")" after it, so inGroup starts false.
    endCommentsAsOracleAt(nodes, false);
}

QStringList numberParameters(Nodes& nodes)
{
    // The name at index k belongs to $(k+1), lower-cased and without its leading marker character.
    QStringList order;
    numberParametersAt(nodes, order);
    return order;
}

} // namespace platform::db::dialect
