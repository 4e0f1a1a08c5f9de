#pragma once

// How SQLite 3.40 and PostgreSQL 15 split a statement text, as far as it
// decides what is code and what is not: string literals, quoted names,
// comments, bound parameters, and where the text ends. Written after the
// engines' own tokenizers (SQLite's tokenize.c, PostgreSQL's scan.l), so
// the dialect fuzzer can tell whether an engine reads a translation the way
// the translator wrote it.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>
#include <vector>

namespace fuzz {

enum class Engine { SQLite, PostgreSQL };

enum class CharClass : unsigned char {
    Space,
    Code,
    Literal,        // a plain '...' literal, quotes included
    Name,           // a quoted name, quotes included
    Comment,
    OtherLiteral,   // a literal with escapes or of another type (E'..', $$..$$, x'..', B'..')
    Gone            // after a NUL: the engine never sees it
};

struct EngineView {
    std::vector<CharClass> classes; // one per character of the text
    // The bound parameters in order, as written (SQLite ":a", "?1", "@x";
    // PostgreSQL "$1").
    QStringList parameters;
    std::vector<qsizetype> parameterOffsets;
    // Where each name (identifier or keyword) starts and ends.
    std::vector<std::pair<qsizetype, qsizetype>> names;
    // The tokenizer refuses the text (an unterminated literal, a stray
    // character): the statement fails with the engine's error.
    bool rejected = false;
};

EngineView engineView(Engine engine, QStringView sql);

const char* className(CharClass c);

} // namespace fuzz
