/*
 * Turns Oracle statement text into a tree that can be changed and rendered back. tokenize refuses
 * NUL characters and then runs Tokenizer, which picks a scan function by the current character and
 * records each token with its text and source offset. nest stacks open "(" tokens and turns each
 * matched pair into a group node. requirePortable walks that tree and rejects characters the other
 * engines would read differently. render writes it back, giving each group its own parentheses.
 * Every failure throws DbError with a line and column from describePosition, never the token's
 * text.
 */
#include "dialect_syntax.h"

#include "db_error.h"

#include <QSet>

namespace platform::db::dialect::syntax {

namespace {

bool isAsciiDigit(QChar c)
{
    // ASCII only: other Unicode digits are not numbers here; as name characters they start or
    // continue words instead.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isNameStart(QChar c)
{
    // A digit cannot start a word, so "1abc" scans as the number "1" and then the word "abc".
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    // "$" and "#" belong to names, so "a$b#c" is one word; requirePortable still refuses "#"
    // outside literals.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')
           || c == QLatin1Char('#');
}

bool isBlankChar(QChar c)
{
    return c.isSpace();
}

// For q'[x]' the literal ends at "]'"; any other delimiter closes with itself, as q'!x!' does.
QChar closingQuoteDelimiter(QChar open)
{
    switch (open.unicode()) {
    case '[': return QLatin1Char(']');
    case '(': return QLatin1Char(')');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
    }
}

[[noreturn]] void fail(const QString& what, QStringView source, qsizetype offset)
{
    // Only the position goes into the message, so a password in the failing literal never reaches
    // an error report.
    throw DbError(QStringLiteral("%1 at %2").arg(what, describePosition(source, offset)));
}

// Splits a statement into tokens. Each scan function starts at `pos` and
// returns the end of its token.
class Tokenizer {
public:
    explicit Tokenizer(QStringView source) : m_source(source) {}

    std::vector<Token> run()
    {
        qsizetype pos = 0;
        // Every scan returns an end past `pos`, so each pass consumes at least one character and
        // the loop always finishes.
        while (pos < m_source.size()) {
            const auto [kind, end] = scan(pos);
            // The text is copied out of the view, so tokens stay valid after the source is gone;
            // `pos` is kept for error messages.
            m_tokens.push_back({kind, m_source.mid(pos, end - pos).toString(), pos});
            pos = end;
        }
        return std::move(m_tokens);
    }

private:
    // Returns a null QChar past the end, which matches none of the tested characters, so lookahead
    // needs no bounds checks.
    QChar at(qsizetype pos) const { return pos < m_source.size() ? m_source[pos] : QChar(); }

    std::pair<TokenKind, qsizetype> scan(qsizetype pos) const
    {
        const QChar c = m_source[pos];
        const QChar next = at(pos + 1);
        if (isBlankChar(c))
            return {TokenKind::Space, scanWhile(pos, isBlankChar)};
        if (c == QLatin1Char('-') && next == QLatin1Char('-'))
            return {TokenKind::LineComment, scanLineComment(pos)};
        if (c == QLatin1Char('/') && next == QLatin1Char('*'))
            return {TokenKind::BlockComment, scanBlockComment(pos)};
        if (c == QLatin1Char('\''))
            return {TokenKind::String, scanQuoted(pos, QLatin1Char('\''), QStringLiteral("Unterminated string literal"))};
        if (c == QLatin1Char('"'))
            return {TokenKind::QuotedName, scanQuoted(pos, QLatin1Char('"'), QStringLiteral("Unterminated quoted identifier"))};
        // ".5" is a number, but in "a.5" the dot follows a word and becomes a Dot, then "5" a
        // Number.
        if (isAsciiDigit(c) || (c == QLatin1Char('.') && isAsciiDigit(next) && !followsOperand()))
            return {TokenKind::Number, scanNumber(pos)};
        // Digits are tested first, so "0x1F" gives the number "0" and the word "x1F".
        if (isNameStart(c))
            return scanWordOrPrefixedLiteral(pos);
        if (c == QLatin1Char(':'))
            return scanColon(pos);
        switch (c.unicode()) {
        case '(': return {TokenKind::OpenParen, pos + 1};
        case ')': return {TokenKind::CloseParen, pos + 1};
        case ',': return {TokenKind::Comma, pos + 1};
        case ';': return {TokenKind::Semicolon, pos + 1};
        case '.': return {TokenKind::Dot, pos + 1};
        default: break;
        }
        // Any pair not listed falls through to a one-character operator, so "+=" gives "+" then
        // "=". "::" and ":=" are handled by scanColon.
        static const QStringView twoCharOperators[] = {u"||", u"<=", u">=", u"<>", u"!=", u"^=", u"~=", u"=>", u"**"};
        const QStringView two = m_source.mid(pos, 2);
        for (const QStringView op : twoCharOperators) {
            if (two == op)
                return {TokenKind::Operator, pos + 2};
        }
        return {TokenKind::Operator, pos + 1};
    }

    // A '.' right after a name, a number or ')' is a dot, not a number.
    bool followsOperand() const
    {
        // With no previous token, a leading ".5" reads as a number.
        if (m_tokens.empty())
            return false;
        // Only the token right before counts, and a blank is none of the listed kinds, so in "a
        // .5" the ".5" is a Number.
        const TokenKind last = m_tokens.back().kind;
        return last == TokenKind::Word || last == TokenKind::QuotedName || last == TokenKind::Number
               || last == TokenKind::CloseParen || last == TokenKind::Parameter;
    }

    qsizetype scanWhile(qsizetype pos, bool (*accept)(QChar)) const
    {
        while (pos < m_source.size() && accept(m_source[pos]))
            ++pos;
        return pos;
    }

    qsizetype scanLineComment(qsizetype pos) const
    {
        // Stops before either line break character, so the break itself becomes the next Space
        // token.
        while (pos < m_source.size() && m_source[pos] != QLatin1Char('\n') && m_source[pos] != QLatin1Char('\r'))
            ++pos;
        return pos;
    }

    qsizetype scanBlockComment(qsizetype pos) const
    {
        const qsizetype end = m_source.indexOf(u"*/", pos + 2);
        if (end < 0)
            fail(QStringLiteral("Unterminated comment"), m_source, pos);
        return end + 2;
    }

    // A quoted token whose quote character is escaped by doubling it.
    qsizetype scanQuoted(qsizetype pos, QChar quote, const QString& error) const
    {
        qsizetype i = pos + 1;
        while (true) {
            // Example "'a''b'": the search finds the quote at 2, doubled at 3, skips to 4, finds 5
            // with no quote after, and returns 6.
            i = m_source.indexOf(quote, i);
            if (i < 0)
                fail(error, m_source, pos);
            if (at(i + 1) != quote)
                return i + 1;
            i += 2;
        }
    }

    qsizetype scanNumber(qsizetype pos) const
    {
        // A lone "1." is a number too: after the dot the digit scan may take nothing.
        qsizetype i = scanWhile(pos, isAsciiDigit);
        // A second dot stops the number, so "1..2" scans "1" first and the dots become Dot tokens.
        if (at(i) == QLatin1Char('.') && at(i + 1) != QLatin1Char('.'))
            i = scanWhile(i + 1, isAsciiDigit);
        const QChar e = at(i);
        if (e == QLatin1Char('e') || e == QLatin1Char('E')) {
            qsizetype j = i + 1;
            if (at(j) == QLatin1Char('+') || at(j) == QLatin1Char('-'))
                ++j;
            // The exponent is taken only when digits follow, so in "1e" or "2e+x" the number ends
            // before the "e".
            if (isAsciiDigit(at(j)))
                i = scanWhile(j, isAsciiDigit);
        }
        return i;
    }

    // Words, and the literal forms that begin with a letter: N'...' and
    // q'<delimiter>...<delimiter>' (also nq'...').
    std::pair<TokenKind, qsizetype> scanWordOrPrefixedLiteral(qsizetype pos) const
    {
        const qsizetype end = scanWhile(pos, isNameChar);
        // Only a quote right after the word makes a prefixed literal; other prefixes such as x'..'
        // stay a Word followed by a String.
        if (at(end) == QLatin1Char('\'')) {
            const QString prefix = m_source.mid(pos, end - pos).toString().toLower();
            if (prefix == QLatin1String("n"))
                return {TokenKind::String, scanQuoted(end, QLatin1Char('\''), QStringLiteral("Unterminated string literal"))};
            if (prefix == QLatin1String("q") || prefix == QLatin1String("nq"))
                return {TokenKind::String, scanAlternativeQuote(pos, end)};
        }
        return {TokenKind::Word, end};
    }

    qsizetype scanAlternativeQuote(qsizetype pos, qsizetype quote) const
    {
        const QChar open = at(quote + 1);
        // A blank, or the end of input, after q' is refused as a delimiter.
        if (quote + 1 >= m_source.size() || isBlankChar(open))
            fail(QStringLiteral("Invalid quote delimiter"), m_source, pos);
        const QChar close = closingQuoteDelimiter(open);
        // The search starts after the opening delimiter, so in q'!!' that "!" cannot close itself;
        // the text between the delimiters may hold unescaped quotes, as q'[it's]' does.
        for (qsizetype i = quote + 2; i + 1 < m_source.size(); ++i) {
            if (m_source[i] == close && m_source[i + 1] == QLatin1Char('\''))
                return i + 2;
        }
        fail(QStringLiteral("Unterminated string literal"), m_source, pos);
    }

    // ":name" and ":1" are parameters; "::" and ":=" are operators.
    std::pair<TokenKind, qsizetype> scanColon(qsizetype pos) const
    {
        const QChar next = at(pos + 1);
        if (next == QLatin1Char(':') || next == QLatin1Char('='))
            return {TokenKind::Operator, pos + 2};
        // isNameChar takes digits, so ":1" and ":name" both scan as parameters up to the last name
        // character.
        if (isNameChar(next))
            return {TokenKind::Parameter, scanWhile(pos + 1, isNameChar)};
        // A lone ":", as in ": x", stays an operator.
        return {TokenKind::Operator, pos + 1};
    }

    QStringView m_source;
    std::vector<Token> m_tokens;
};

} // namespace

bool Node::isTrivia() const
{
    // is() is false for groups, so a group is never trivia.
    return is(TokenKind::Space) || is(TokenKind::LineComment) || is(TokenKind::BlockComment);
}

bool Node::isWord(QStringView upperWord) const
{
    // Quoted names are never keywords here: only Word tokens match.
    return is(TokenKind::Word) && token.text.compare(upperWord, Qt::CaseInsensitive) == 0;
}

std::vector<Token> tokenize(QStringView source)
{
    // Every engine takes the statement as a C string: a NUL would end it
    // there and silently drop the rest.
    const qsizetype nul = source.indexOf(QChar(0));
    // The check runs on the raw text before any scanning, so a NUL inside a literal is refused
    // too.
    if (nul >= 0)
        fail(QStringLiteral("NUL character"), source, nul);
    return Tokenizer(source).run();
}

Nodes nest(std::vector<Token> tokens, QStringView source)
{
    Nodes root;
    // Each open group holds its "(" token and the children gathered so far; `current` is where a
    // plain token goes.
    std::vector<Node> open; // the groups not yet closed, innermost last
    for (Token& token : tokens) {
        Nodes& current = open.empty() ? root : open.back().children;
        switch (token.kind) {
        case TokenKind::OpenParen:
            // 128 nested groups pass; the 129th "(" throws.
            if (open.size() >= static_cast<std::size_t>(maxNestingDepth))
                fail(QStringLiteral("Parentheses nested too deeply"), source, token.offset);
            open.push_back(Node{std::move(token), {}, true});
            break;
        case TokenKind::CloseParen: {
            if (open.empty())
                fail(QStringLiteral("Unbalanced parentheses: ')' without '('"), source, token.offset);
            // The ")" token is dropped; render writes it again from the group.
            Node group = std::move(open.back());
            open.pop_back();
            (open.empty() ? root : open.back().children).push_back(std::move(group));
            break;
        }
        default:
            current.push_back(Node{std::move(token), {}, false});
            break;
        }
    }
    if (!open.empty())
        fail(QStringLiteral("Unbalanced parentheses: '(' never closed"), source, open.back().token.offset);
    return root;
}

void requirePortable(const Nodes& nodes, QStringView source)
{
    for (const Node& node : nodes) {
        if (node.isGroup) {
            requirePortable(node.children, source);
            continue;
        }
        const Token& token = node.token;
        // Text inside literals, quoted names and comments is never checked.
        if (token.kind == TokenKind::String || token.kind == TokenKind::QuotedName
            || token.kind == TokenKind::LineComment || token.kind == TokenKind::BlockComment)
            continue;
        const bool name = token.kind == TokenKind::Word || token.kind == TokenKind::Parameter;
        for (qsizetype i = 0; i < token.text.size(); ++i) {
            const QChar c = token.text[i];
            // Non-ASCII passes only as a letter or digit of a word or parameter, so a non-breaking
            // space between words is refused. ASCII "$" is refused only as a token's first
            // character: "a$b" passes, "$" alone fails.
            const bool foreign = c.unicode() >= 0x80 ? !(name && c.isLetterOrNumber())
                                                     : QStringView(u"`[]#@?").contains(c) || (c == u'$' && i == 0);
            if (foreign)
                fail(QStringLiteral("Character not allowed outside literals and quoted names"), source,
                     token.offset + i);
        }
    }
}

void renderTo(const Nodes& nodes, QString& out)
{
    for (const Node& node : nodes) {
        if (node.isGroup) {
            // Groups are written as "(" children ")" rather than from their token, since nest
            // keeps no ")" token.
            out += QLatin1Char('(');
            renderTo(node.children, out);
            out += QLatin1Char(')');
        } else {
            out += node.token.text;
        }
    }
}

QString render(const Nodes& nodes)
{
    QString out;
    renderTo(nodes, out);
    return out;
}

Node makeNode(TokenKind kind, const QString& text)
{
    // Offset 0: made tokens have no source position.
    return Node{Token{kind, text, 0}, {}, false};
}

Node makeGroup(Nodes children)
{
    return Node{Token{TokenKind::OpenParen, QStringLiteral("("), 0}, std::move(children), true};
}

std::size_t nextSignificant(const Nodes& nodes, std::size_t from)
{
    // Looks at one level only; groups count as significant and are not entered.
    while (from < nodes.size() && nodes[from].isTrivia())
        ++from;
    return from;
}

std::size_t previousSignificant(const Nodes& nodes, std::size_t before)
{
    // Returns npos when only trivia lies before `before`, or when `before` is 0.
    while (before > 0) {
        --before;
        if (!nodes[before].isTrivia())
            return before;
    }
    return npos;
}

bool isBlank(const Nodes& nodes)
{
    // An empty list is blank.
    return nextSignificant(nodes, 0) == nodes.size();
}

QString literalValue(const Token& token)
{
    const QString& text = token.text;
    const qsizetype quote = text.indexOf(QLatin1Char('\''));
    // Without a quote, or with nothing after it, the value is empty.
    if (quote < 0 || text.size() < quote + 2)
        return {};
    const QString prefix = text.left(quote).toLower();
    // Catches q and nq: the value is what lies between the delimiters, so q'[ab]' gives "ab";
    // doubled quotes stay as written.
    if (prefix.endsWith(QLatin1Char('q'))) // q'<d>...<d>'
        return text.mid(quote + 2, text.size() - quote - 4);
    QString value = text.mid(quote + 1, text.size() - quote - 2);
    // N'it''s' gives "it's".
    value.replace(QLatin1String("''"), QLatin1String("'"));
    return value;
}

QString quoteLiteral(const QString& value)
{
    QString escaped = value;
    // "it's" becomes 'it''s'.
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool isPlainLiteral(const Token& token)
{
    // Prefixed forms start with a letter, so only the standard form passes.
    return token.kind == TokenKind::String && token.text.startsWith(QLatin1Char('\''));
}

QString describePosition(QStringView source, qsizetype offset)
{
    qsizetype line = 1;
    qsizetype lineStart = 0;
    // Lines are counted by line feeds only; a carriage return counts as a column character.
    for (qsizetype i = 0; i < offset && i < source.size(); ++i) {
        if (source[i] == QLatin1Char('\n')) {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(offset - lineStart + 1);
}

bool isReservedWord(const Node& node)
{
    // Oracle's reserved words less those that are values (NULL, USER,
    // SYSDATE, ROWNUM, ROWID, LEVEL, UID), plus the keywords that close or
    // join clauses without being reserved.
    static const QSet<QString> reserved = {
        QStringLiteral("ACCESS"), QStringLiteral("ADD"), QStringLiteral("ALL"), QStringLiteral("ALTER"),
        QStringLiteral("AND"), QStringLiteral("ANY"), QStringLiteral("AS"), QStringLiteral("ASC"),
        QStringLiteral("AUDIT"), QStringLiteral("BETWEEN"), QStringLiteral("BY"), QStringLiteral("CHAR"),
        QStringLiteral("CHECK"), QStringLiteral("CLUSTER"), QStringLiteral("COLUMN"), QStringLiteral("COMMENT"),
        QStringLiteral("COMPRESS"), QStringLiteral("CONNECT"), QStringLiteral("CREATE"), QStringLiteral("CURRENT"),
        QStringLiteral("DATE"), QStringLiteral("DECIMAL"), QStringLiteral("DEFAULT"), QStringLiteral("DELETE"),
        QStringLiteral("DESC"), QStringLiteral("DISTINCT"), QStringLiteral("DROP"), QStringLiteral("ELSE"),
        QStringLiteral("EXCLUSIVE"), QStringLiteral("EXISTS"), QStringLiteral("FILE"), QStringLiteral("FLOAT"),
        QStringLiteral("FOR"), QStringLiteral("FROM"), QStringLiteral("GRANT"), QStringLiteral("GROUP"),
        QStringLiteral("HAVING"), QStringLiteral("IDENTIFIED"), QStringLiteral("IMMEDIATE"), QStringLiteral("IN"),
        QStringLiteral("INCREMENT"), QStringLiteral("INDEX"), QStringLiteral("INITIAL"), QStringLiteral("INSERT"),
        QStringLiteral("INTEGER"), QStringLiteral("INTERSECT"), QStringLiteral("INTO"), QStringLiteral("IS"),
        QStringLiteral("LIKE"), QStringLiteral("LOCK"), QStringLiteral("LONG"), QStringLiteral("MAXEXTENTS"),
        QStringLiteral("MINUS"), QStringLiteral("MLSLABEL"), QStringLiteral("MODE"), QStringLiteral("MODIFY"),
        QStringLiteral("NOAUDIT"), QStringLiteral("NOCOMPRESS"), QStringLiteral("NOT"), QStringLiteral("NOWAIT"),
        QStringLiteral("NUMBER"), QStringLiteral("OF"), QStringLiteral("OFFLINE"), QStringLiteral("ON"),
        QStringLiteral("ONLINE"), QStringLiteral("OPTION"), QStringLiteral("OR"), QStringLiteral("ORDER"),
        QStringLiteral("PCTFREE"), QStringLiteral("PRIOR"), QStringLiteral("PRIVILEGES"), QStringLiteral("PUBLIC"),
        QStringLiteral("RAW"), QStringLiteral("RENAME"), QStringLiteral("RESOURCE"), QStringLiteral("REVOKE"),
        QStringLiteral("ROW"), QStringLiteral("ROWS"), QStringLiteral("SELECT"), QStringLiteral("SESSION"),
        QStringLiteral("SET"), QStringLiteral("SHARE"), QStringLiteral("SIZE"), QStringLiteral("SMALLINT"),
        QStringLiteral("START"), QStringLiteral("SUCCESSFUL"), QStringLiteral("SYNONYM"), QStringLiteral("TABLE"),
        QStringLiteral("THEN"), QStringLiteral("TO"), QStringLiteral("TRIGGER"), QStringLiteral("UNION"),
        QStringLiteral("UNIQUE"), QStringLiteral("UPDATE"), QStringLiteral("VALIDATE"), QStringLiteral("VALUES"),
        QStringLiteral("VARCHAR"), QStringLiteral("VARCHAR2"), QStringLiteral("VIEW"), QStringLiteral("WHENEVER"),
        QStringLiteral("WHERE"), QStringLiteral("WITH"),
        QStringLiteral("WHEN"), QStringLiteral("END"), QStringLiteral("ESCAPE"), QStringLiteral("JOIN"),
        QStringLiteral("INNER"), QStringLiteral("OUTER"), QStringLiteral("CROSS"), QStringLiteral("NATURAL"),
        QStringLiteral("USING"), QStringLiteral("RETURNING")};
    // Compares the upper-cased text, so "select" is reserved and "\"SELECT\"" (a QuotedName) is
    // not.
    return node.is(TokenKind::Word) && reserved.contains(node.token.text.toUpper());
}

} // namespace platform::db::dialect::syntax
