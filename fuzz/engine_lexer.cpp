/*
 * Splits a statement text the way the SQLite or PostgreSQL tokenizer would, as far as it decides
 * which characters are code and which are not. Both scanners share one Scanner, which holds the
 * text and the EngineView being filled. Each walks the text with an index, and each branch
 * consumes one token, marking its span or recording it as a name or parameter. A scan stops at a
 * NUL, marking the rest Gone, or at a token the engine would refuse, setting rejected and leaving
 * the rest as Code. Characters no branch marks, such as numbers, names, parameters and
 * punctuation, stay Code.
 */
#include "engine_lexer.h"

namespace fuzz {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Both engines read UTF-8: every byte of a non-ASCII character is >= 0x80,
// which both take as a letter of a name.
bool isNonAscii(QChar c)
{
    return c.unicode() >= 0x80;
}

class Scanner {
public:
    explicit Scanner(QStringView sql) : m_sql(sql)
    {
        // Every character starts as Code, so classes always has exactly one entry per character
        // and indexes below size() are valid.
        m_view.classes.assign(size_t(sql.size()), CharClass::Code);
    }

    // Past the end this returns a null QChar, so lookaheads like at(i + 1) and loops such as while
    // isAsciiDigit(at(j)) stop at the end without their own bounds checks.
    QChar at(qsizetype i) const { return i < m_sql.size() ? m_sql[i] : QChar(); }
    qsizetype size() const { return m_sql.size(); }

    void mark(qsizetype from, qsizetype to, CharClass c)
    {
        // Clamped to the text, so callers may pass an end past it.
        for (qsizetype i = from; i < to && i < m_sql.size(); ++i)
            m_view.classes[size_t(i)] = c;
    }

    void name(qsizetype from, qsizetype to) { m_view.names.emplace_back(from, to); }

    void parameter(qsizetype from, qsizetype to)
    {
        // Text and offset are appended together, so parameters and parameterOffsets stay the same
        // length and in text order.
        m_view.parameters << m_sql.mid(from, to - from).toString();
        m_view.parameterOffsets.push_back(from);
    }

    // A NUL ends the text for both engines (C strings).
    void endAt(qsizetype i) { mark(i, m_sql.size(), CharClass::Gone); }

    void reject() { m_view.rejected = true; }

    // The end of a run quoted by `quote` starting at `open` (the quote),
    // a doubled quote standing for itself; -1 when it never ends.
    qsizetype quotedEnd(qsizetype open, QChar quote) const
    {
        for (qsizetype i = open + 1; i < m_sql.size(); ++i) {
            if (m_sql[i] == QChar(0))
                return -1;
            if (m_sql[i] == quote) {
                if (at(i + 1) == quote) {
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return -1;
    }

    // Moves the view out, so it is meant to be called once, after the scan.
    EngineView take() { return std::move(m_view); }

private:
    QStringView m_sql;
    EngineView m_view;
};

// --- SQLite ------------------------------------------------------------------

bool sqliteSpace(QChar c)
{
    // A space, or any character from tab to carriage return (tab, newline, vertical tab, form
    // feed, carriage return).
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool sqliteIdChar(QChar c)
{
    // "$" counts inside a name, but a leading "$" never reaches the name branch because the
    // parameter branch is tried first.
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'$' || isNonAscii(c);
}

EngineView sqliteView(QStringView sql)
{
    Scanner s(sql);
    qsizetype i = 0;
    // Branches are tried in order and the first match wins: quotes, parameters and x'..' come
    // before the name branch, and "0x" is tried before decimal digits.
    while (i < s.size()) {
        const QChar c = s.at(i);
        const QChar next = s.at(i + 1);
        if (c == QChar(0)) {
            s.endAt(i);
            break;
        }
        if (sqliteSpace(c)) {
            s.mark(i, i + 1, CharClass::Space);
            ++i;
        } else if (c == u'-' && next == u'-') {
            // Stops before the newline, which the next pass marks as Space, or at a NUL, which the
            // next pass turns into the end of the text.
            qsizetype j = i + 2;
            while (j < s.size() && s.at(j) != u'\n' && s.at(j) != QChar(0))
                ++j;
            s.mark(i, j, CharClass::Comment);
            i = j;
        } else if (c == u'/' && next == u'*') {
            // Runs to "*/" or to the end of the text, which SQLite accepts.
            qsizetype j = i + 2;
            while (j < s.size() && s.at(j) != QChar(0) && !(s.at(j) == u'*' && s.at(j + 1) == u'/'))
                ++j;
            if (j < s.size() && s.at(j) == u'*')
                j += 2;
            s.mark(i, j, CharClass::Comment);
            i = j;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            // Single quotes make a Literal; double quotes and backticks make a quoted Name.
            const qsizetype end = s.quotedEnd(i, c);
            if (end < 0) {
                s.reject();
                break;
            }
            s.mark(i, end, c == u'\'' ? CharClass::Literal : CharClass::Name);
            i = end;
        } else if (c == u'[') {
            qsizetype j = i + 1;
            while (j < s.size() && s.at(j) != u']' && s.at(j) != QChar(0))
                ++j;
            // No escaping inside brackets: the first "]" closes. At the end of the text at(j) is a
            // null QChar, so an unclosed bracket is rejected too.
            if (s.at(j) != u']') {
                s.reject();
                break;
            }
            s.mark(i, j + 1, CharClass::Name);
            i = j + 1;
        } else if (c == u'?') {
            // A bare "?" with no digits is still a parameter, with the text "?".
            qsizetype j = i + 1;
            while (isAsciiDigit(s.at(j)))
                ++j;
            s.parameter(i, j);
            i = j;
        } else if (c == u':' || c == u'@' || c == u'#' || c == u'$') {
            // Names as letters, "::" and one "(...)" suffix (Tcl variables).
            qsizetype j = i + 1;
            int letters = 0;
            bool closed = true;
            while (j < s.size()) {
                const QChar d = s.at(j);
                if (sqliteIdChar(d)) {
                    ++letters;
                    ++j;
                } else if (d == u'(' && letters > 0) {
                    ++j;
                    while (j < s.size() && s.at(j) != QChar(0) && !sqliteSpace(s.at(j)) && s.at(j) != u')')
                        ++j;
                    closed = s.at(j) == u')';
                    // Steps past the ")". When it is missing the token is rejected just below, so
                    // the position no longer matters.
                    ++j;
                    break;
                } else if (d == u':' && s.at(j + 1) == u':') {
                    j += 2;
                } else {
                    break;
                }
            }
            if (letters == 0 || !closed) {
                s.reject();
                break;
            }
            s.parameter(i, j);
            i = j;
        } else if ((c == u'x' || c == u'X') && next == u'\'') {
            qsizetype j = i + 2;
            while (isHexDigit(s.at(j)))
                ++j;
            // j - i counts the "x", the quote and the digits, so it is even only for an even
            // number of digits: x'abc' gives 5 and is rejected, x'ab' gives 4 and is accepted.
            if (s.at(j) != u'\'' || (j - i) % 2 != 0) {
                s.reject();
                break;
            }
            s.mark(i, j + 1, CharClass::OtherLiteral);
            i = j + 1;
        } else if (isAsciiDigit(c) || (c == u'.' && isAsciiDigit(next))) {
            qsizetype j = i;
            // Needs at least one hex digit after "0x". Otherwise "0x" takes the decimal path,
            // reads "0", and the "x" that follows rejects it as "12abc" would.
            if (c == u'0' && (next == u'x' || next == u'X') && isHexDigit(s.at(i + 2))) {
                j = i + 3;
                while (isHexDigit(s.at(j)))
                    ++j;
            } else {
                while (isAsciiDigit(s.at(j)))
                    ++j;
                if (s.at(j) == u'.') {
                    ++j;
                    while (isAsciiDigit(s.at(j)))
                        ++j;
                }
                const QChar e = s.at(j);
                // The exponent is consumed only with a digit or a sign and a digit after it. In
                // "1e" or "1e+", j stays on the "e", a name character, and the text is rejected.
                if ((e == u'e' || e == u'E')
                    && (isAsciiDigit(s.at(j + 1))
                        || ((s.at(j + 1) == u'+' || s.at(j + 1) == u'-') && isAsciiDigit(s.at(j + 2))))) {
                    j += 2;
                    while (isAsciiDigit(s.at(j)))
                        ++j;
                }
                // This check is made only on the decimal path. After a hex number, the next
                // character starts a new token.
                if (sqliteIdChar(s.at(j))) { // "12abc"
                    s.reject();
                    break;
                }
            }
            // Numbers stay Code and are not recorded as names.
            i = j;
        } else if (sqliteIdChar(c)) {
            qsizetype j = i;
            // Keywords are recorded here too: every run of name characters is one name, half-open
            // [i, j).
            while (sqliteIdChar(s.at(j)))
                ++j;
            s.name(i, j);
            i = j;
        } else {
            // Operators and punctuation stay Code, one character at a time.
            ++i;
        }
    }
    return s.take();
}

// --- PostgreSQL -----------------------------------------------------------

bool postgresSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool postgresIdentStart(QChar c)
{
    return isAsciiLetter(c) || c == u'_' || isNonAscii(c);
}

bool postgresIdentChar(QChar c)
{
    return postgresIdentStart(c) || isAsciiDigit(c) || c == u'$';
}

// "$tag$" or "$$" at i: the delimiter's length, or 0.
qsizetype dollarDelimiter(const Scanner& s, qsizetype i)
{
    // Examples: "$tag$" gives 5, "$$" gives 2, and "$a b" gives 0 because no "$" closes the tag.
    qsizetype j = i + 1;
    if (postgresIdentStart(s.at(j))) {
        while (postgresIdentStart(s.at(j)) || isAsciiDigit(s.at(j)))
            ++j;
    }
    return s.at(j) == u'$' ? j + 1 - i : 0;
}

// An E'...' string: backslash escapes besides doubled quotes.
qsizetype escapeStringEnd(const Scanner& s, qsizetype open)
{
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QChar(0))
            return -1;
        // A backslash skips the next character, so in E'a\'b' the quote after the backslash does
        // not close the string.
        if (c == u'\\') {
            ++i;
        } else if (c == u'\'') {
            if (s.at(i + 1) == u'\'') {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return -1;
}

EngineView postgresView(QStringView sql)
{
    Scanner s(sql);
    // A full copy of the text, used by the indexOf searches that look for a closing quote or a
    // dollar delimiter.
    QString text = sql.toString();
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        const QChar next = s.at(i + 1);
        if (c == QChar(0)) {
            s.endAt(i);
            break;
        }
        if (postgresSpace(c)) {
            s.mark(i, i + 1, CharClass::Space);
            ++i;
        } else if (c == u'-' && next == u'-') {
            qsizetype j = i + 2;
            while (j < s.size() && s.at(j) != u'\n' && s.at(j) != u'\r' && s.at(j) != QChar(0))
                ++j;
            s.mark(i, j, CharClass::Comment);
            i = j;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest.
            int depth = 1;
            qsizetype j = i + 2;
            while (j < s.size() && depth > 0) {
                if (s.at(j) == QChar(0))
                    break;
                if (s.at(j) == u'/' && s.at(j + 1) == u'*') {
                    ++depth;
                    j += 2;
                } else if (s.at(j) == u'*' && s.at(j + 1) == u'/') {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            if (depth > 0) {
                s.reject();
                break;
            }
            s.mark(i, j, CharClass::Comment);
            i = j;
        } else if (c == u'\'') {
            const qsizetype end = s.quotedEnd(i, c);
            if (end < 0) {
                s.reject();
                break;
            }
            s.mark(i, end, CharClass::Literal);
            i = end;
        } else if (c == u'"') {
            const qsizetype end = s.quotedEnd(i, c);
            if (end < 0) {
                s.reject();
                break;
            }
            s.mark(i, end, CharClass::Name);
            i = end;
        } else if ((c == u'e' || c == u'E') && next == u'\'') {
            const qsizetype end = escapeStringEnd(s, i + 1);
            if (end < 0) {
                s.reject();
                break;
            }
            // Marking starts at the quote, so the E prefix stays Code.
            s.mark(i + 1, end, CharClass::OtherLiteral);
            i = end;
        } else if ((c == u'b' || c == u'B' || c == u'x' || c == u'X') && next == u'\'') {
            // Takes the first quote after the opening one, with no doubling or escapes. The prefix
            // letter stays Code.
            const qsizetype close = text.indexOf(u'\'', i + 2);
            if (close < 0) {
                s.reject();
                break;
            }
            s.mark(i + 1, close + 1, CharClass::OtherLiteral);
            i = close + 1;
        } else if ((c == u'u' || c == u'U') && next == u'&' && (s.at(i + 2) == u'\'' || s.at(i + 2) == u'"')) {
            const QChar quote = s.at(i + 2);
            const qsizetype end = s.quotedEnd(i + 2, quote);
            if (end < 0) {
                s.reject();
                break;
            }
            // "U&" stays Code; the quote decides whether the rest is a literal or a name.
            s.mark(i + 2, end, quote == u'\'' ? CharClass::OtherLiteral : CharClass::Name);
            i = end;
        } else if (c == u'$') {
            if (isAsciiDigit(next)) {
                qsizetype j = i + 1;
                while (isAsciiDigit(s.at(j)))
                    ++j;
                s.parameter(i, j);
                i = j;
                continue;
            }
            const qsizetype delimiter = dollarDelimiter(s, i);
            if (delimiter == 0) { // a lone "$" is a syntax error
                s.reject();
                break;
            }
            // Looks for the same delimiter text after the opening one. Example: in "$q$ it's $q$"
            // the delimiter is 3 long and is found at 9, so characters 0 to 11 become
            // OtherLiteral.
            const qsizetype close = text.indexOf(sql.mid(i, delimiter), i + delimiter);
            if (close < 0) {
                s.reject();
                break;
            }
            s.mark(i, close + delimiter, CharClass::OtherLiteral);
            i = close + delimiter;
        } else if (postgresIdentStart(c)) {
            qsizetype j = i;
            while (postgresIdentChar(s.at(j)))
                ++j;
            s.name(i, j);
            i = j;
        } else if (isAsciiDigit(c) || (c == u'.' && isAsciiDigit(next))) {
            qsizetype j = i;
            while (isAsciiDigit(s.at(j)))
                ++j;
            // A "." followed by another "." is not taken, so "1..2" reads "1" as the number.
            if (s.at(j) == u'.' && s.at(j + 1) != u'.') {
                ++j;
                while (isAsciiDigit(s.at(j)))
                    ++j;
            }
            // Unlike the SQLite scan, letters right after a number are not refused: "12abc" reads
            // as a number and then the name "abc".
            const QChar e = s.at(j);
            if ((e == u'e' || e == u'E')
                && (isAsciiDigit(s.at(j + 1))
                    || ((s.at(j + 1) == u'+' || s.at(j + 1) == u'-') && isAsciiDigit(s.at(j + 2))))) {
                j += 2;
                while (isAsciiDigit(s.at(j)))
                    ++j;
            }
            i = j;
        } else {
            ++i;
        }
    }
    return s.take();
}

} // namespace

EngineView engineView(Engine engine, QStringView sql)
{
    // Any engine other than SQLite is scanned as PostgreSQL.
    return engine == Engine::SQLite ? sqliteView(sql) : postgresView(sql);
}

const char* className(CharClass c)
{
    switch (c) {
    case CharClass::Space: return "space";
    case CharClass::Code: return "code";
    case CharClass::Literal: return "literal";
    case CharClass::Name: return "quoted name";
    case CharClass::Comment: return "comment";
    case CharClass::OtherLiteral: return "escaped or typed literal";
    case CharClass::Gone: return "cut off";
    }
    // Reached only for a value outside the enumerators, since the switch names each one.
    return "?";
}

} // namespace fuzz
