#pragma once

#include <QString>
#include <QStringView>
#include <vector>

// The dialect translator's view of a statement: a token list nested by
// parentheses. Every token keeps its source text, so rendering an untouched
// tree gives back the input character for character; rewrites replace or
// insert tokens and never re-spell the rest.
namespace platform::db::dialect::syntax {

enum class TokenKind {
    Space,
    LineComment,  // "-- ..." up to, not including, the line break
    BlockComment, // "/* ... */"
    String,       // '...' with '' escapes, also N'...' and q'[...]'
    QuotedName,   // "..."
    Number,
    Word,         // identifier or keyword
    Parameter,    // ":name" or ":1"
    Operator,     // "||", "<=", ":=", "=", "*", and any other character
    OpenParen,
    CloseParen,
    Comma,
    Semicolon,
    Dot,
    Raw           // text made by a rewrite; stands as one operand
};

struct Token {
    TokenKind kind = TokenKind::Raw;
    QString text;
    qsizetype offset = 0; // where it starts in the source, for messages
};

// A token, or a parenthesised group: the group's token is its "(" and its
// children lie between the parentheses.
struct Node {
    Token token;
    std::vector<Node> children;
    bool isGroup = false;

    bool is(TokenKind kind) const { return !isGroup && token.kind == kind; }
    bool isTrivia() const;
    // Case-insensitive keyword test; `upperWord` is written in upper case.
    bool isWord(QStringView upperWord) const;
    bool isOperator(QStringView op) const { return is(TokenKind::Operator) && token.text == op; }
};

using Nodes = std::vector<Node>;

// Parentheses deeper than this are refused: it bounds every recursive pass.
inline constexpr int maxNestingDepth = 128;

// Throws DbError for a NUL character and for an unterminated literal, quoted
// name or comment. The message gives the position only, never the text (it
// may hold a password).
std::vector<Token> tokenize(QStringView source);

// Throws DbError for unbalanced parentheses and for nesting deeper than
// maxNestingDepth.
Nodes nest(std::vector<Token> tokens, QStringView source);

// Throws DbError for a character of the code (outside literals, quoted names
// and comments) that SQLite or PostgreSQL would read differently from
// Oracle: their own quotes and parameter marks (` [ ] # @ ? and a leading
// $), and any non-ASCII character but the letters and digits of a name (the
// engines take every one as part of a name, a blank or a superscript digit
// included). The message gives the position only.
void requirePortable(const Nodes& nodes, QStringView source);

QString render(const Nodes& nodes);
void renderTo(const Nodes& nodes, QString& out);

Node makeNode(TokenKind kind, const QString& text);
Node makeGroup(Nodes children);

// The index of the first node at or after `from` that is not a blank or a
// comment; nodes.size() when there is none.
std::size_t nextSignificant(const Nodes& nodes, std::size_t from);
// The index of the last non-trivia node before `before`, or npos.
std::size_t previousSignificant(const Nodes& nodes, std::size_t before);
inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool isBlank(const Nodes& nodes); // only blanks and comments

// The value of a string literal token in any of its forms, quotes removed
// and escapes resolved.
QString literalValue(const Token& token);
// A plain SQL string literal holding `value`, single quotes doubled.
QString quoteLiteral(const QString& value);
// True for '...' written in the standard form (not N'...' or q'...').
bool isPlainLiteral(const Token& token);

// "line 3, column 7" for a source offset.
QString describePosition(QStringView source, qsizetype offset);

// Oracle's reserved words that never stand as an operand by themselves.
bool isReservedWord(const Node& node);

} // namespace platform::db::dialect::syntax
