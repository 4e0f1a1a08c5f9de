// The dialect translator on any text, for SQLite, PostgreSQL and Oracle.
//
// A text gives a translation or a DbError, nothing else. A translation must
// keep the input's structure:
//  - every non-empty string literal of the input comes out with the same
//    value, and the only other literals are copies of them (PostgreSQL's
//    DECODE repeats its first argument) or ones a rewrite writes itself
//    (SYSDATE's 'now' and 'localtime', PostgreSQL's NULLIF(..., ''));
//  - the parameters it binds are the input's parameters, no more, no fewer
//    (PostgreSQL: $1..$n in order, one per entry of parameterOrder);
//  - the engine reads each translated statement the way the translator wrote
//    it: every character the translator leaves as blank, literal, quoted
//    name, comment or code is the same for the engine's tokenizer
//    (engine_lexer.h), and every word is a name of its own, not joined to
//    what touches it. A statement the engine's tokenizer refuses is a clean
//    error at run time and is not compared.
// SET ROLE is checked for its fixed shape instead: its role and password
// become values, never text of the statement.

#include "engine_lexer.h"
#include "fuzz_common.h"

#include "hostdb/routines.h"
#include "platform/db/catalog.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/db/dialect_syntax.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>
#include <set>

namespace {

using platform::db::Catalog;
using platform::db::DbError;
using namespace platform::db::dialect;
namespace syntax = platform::db::dialect::syntax;
using fuzz::CharClass;
using fuzz::require;

const Catalog& hostCatalog()
{
    static const Catalog catalog = [] {
        Catalog c;
        for (const QString& schema : hostdb::schemaNames())
            c.addSchema(schema);
        for (const QString& routine : hostdb::routineNames())
            c.addRoutine(routine);
        return c;
    }();
    return catalog;
}

// The translator's own reading of a text.
struct TextView {
    QStringList literals;       // values of the non-empty string literals
    QStringList parameters;     // parameter tokens as written
    std::vector<qsizetype> parameterOffsets;
    std::vector<std::pair<qsizetype, qsizetype>> words; // where each word starts and ends
    std::vector<CharClass> classes;
    QStringList significantWords; // the first two significant tokens, upper case
};

std::optional<TextView> readText(const QString& text)
{
    std::vector<syntax::Token> tokens;
    try {
        tokens = syntax::tokenize(text);
    } catch (const DbError&) {
        return std::nullopt;
    }
    TextView view;
    view.classes.assign(size_t(text.size()), CharClass::Code);
    auto mark = [&](qsizetype from, qsizetype to, CharClass c) {
        std::fill(view.classes.begin() + from, view.classes.begin() + to, c);
    };
    for (const syntax::Token& token : tokens) {
        const qsizetype end = token.offset + token.text.size();
        switch (token.kind) {
        case syntax::TokenKind::Space:
            mark(token.offset, end, CharClass::Space);
            break;
        case syntax::TokenKind::LineComment:
        case syntax::TokenKind::BlockComment:
            mark(token.offset, end, CharClass::Comment);
            break;
        case syntax::TokenKind::QuotedName:
            mark(token.offset, end, CharClass::Name);
            break;
        case syntax::TokenKind::String: {
            mark(token.offset + token.text.indexOf(QLatin1Char('\'')), end, CharClass::Literal);
            const QString value = syntax::literalValue(token);
            if (!value.isEmpty())
                view.literals << value;
            break;
        }
        case syntax::TokenKind::Parameter:
            view.parameters << token.text;
            view.parameterOffsets.push_back(token.offset);
            break;
        case syntax::TokenKind::Word:
            view.words.emplace_back(token.offset, end);
            break;
        default:
            break;
        }
        if (view.significantWords.size() < 2 && token.kind != syntax::TokenKind::Space
            && token.kind != syntax::TokenKind::LineComment && token.kind != syntax::TokenKind::BlockComment)
            view.significantWords << token.text.toUpper();
    }
    return view;
}

// The translator's reading of a PostgreSQL statement, its "$n" read as the
// parameters they stand for (":pp", as long).
std::optional<TextView> readMasked(QString sql, const fuzz::EngineView& seen)
{
    for (std::size_t k = 0; k < seen.parameterOffsets.size(); ++k) {
        const qsizetype length = seen.parameters[qsizetype(k)].size();
        sql.replace(seen.parameterOffsets[k], length, QLatin1Char(':') + QString(length - 1, QLatin1Char('p')));
    }
    std::optional<TextView> view = readText(sql);
    require(view.has_value(), "the translation tokenizes", sql);
    return view;
}

QSet<QString> lowerNames(const QStringList& parameters)
{
    QSet<QString> names;
    for (const QString& p : parameters)
        names.insert(p.mid(1).toLower());
    return names;
}

QString describe(const QString& input, const QString& output)
{
    return QStringLiteral("input:  [%1]\noutput: [%2]").arg(input, output);
}

// The engine must see code, blanks, literals, names, comments and words
// where the translator wrote them, and bind the parameters it wrote.
void checkEngineAgrees(fuzz::Engine engine, const QString& input, const Statement& statement, const TextView& out,
                       const fuzz::EngineView& seen)
{
    const QString& sql = statement.sql;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const CharClass mine = out.classes[size_t(i)];
        const CharClass theirs = seen.classes[size_t(i)];
        if (mine != theirs)
            fuzz::violation("the engine reads the translation as the translator wrote it",
                            describe(input, sql)
                                + QStringLiteral("\nat %1: translator %2, engine %3")
                                      .arg(i)
                                      .arg(fuzz::className(mine), fuzz::className(theirs)));
    }
    const std::set<std::pair<qsizetype, qsizetype>> names(seen.names.begin(), seen.names.end());
    for (const auto& [from, to] : out.words) {
        if (names.count({from, to}) == 0)
            fuzz::violation("the engine reads each word alone",
                            describe(input, sql) + QStringLiteral("\nword: ") + sql.mid(from, to - from));
    }
    if (engine == fuzz::Engine::SQLite) {
        require(seen.parameters == out.parameters && seen.parameterOffsets == out.parameterOffsets,
                "SQLite binds the parameters the translator wrote",
                describe(input, sql) + QStringLiteral("\nengine: ") + seen.parameters.join(QLatin1Char(' ')));
        return;
    }
    QStringList expected;
    const qsizetype bound = statement.parameterOrder.size() + statement.fixedValues.size();
    for (qsizetype n = 1; n <= bound; ++n)
        expected << QStringLiteral("$%1").arg(n);
    require(seen.parameters == expected, "PostgreSQL sees $1..$n, one per bound value",
            describe(input, sql) + QStringLiteral("\nengine: ") + seen.parameters.join(QLatin1Char(' ')));
}

void checkSetRole(Target target, const QString& input, const Translation& translation)
{
    require(translation.kind == Translation::Kind::Command && translation.statements.size() == 1,
            "SET ROLE is one command", input);
    const Statement& statement = translation.statements.front();
    if (target == Target::PostgreSQL) {
        require(statement.sql == QLatin1String("SELECT ora_set_role($1, $2)") && statement.fixedValues.size() == 2
                    && statement.parameterOrder.isEmpty(),
                "SET ROLE binds the role and the password", describe(input, statement.sql));
        return;
    }
    static const QRegularExpression shape(
        QStringLiteral("^SELECT ora_set_role\\('(?:[^']|'')*', (?:'(?:[^']|'')*'|NULL)\\)$"));
    require(shape.match(statement.sql).hasMatch(), "SET ROLE gives two literals", describe(input, statement.sql));
}

// Checks one engine's translation; returns it, or nullopt after a DbError
// (`tooLarge`: the error is the bound on what DECODE written out copies).
std::optional<Translation> checkTarget(Target target, const QString& input, const std::optional<TextView>& in,
                                       bool* tooLarge = nullptr)
{
    static Translator sqliteTranslator(Target::SQLite, hostCatalog());
    static Translator postgresTranslator(Target::PostgreSQL, hostCatalog());
    Translator& translator = target == Target::SQLite ? sqliteTranslator : postgresTranslator;
    const fuzz::Engine engine = target == Target::SQLite ? fuzz::Engine::SQLite : fuzz::Engine::PostgreSQL;

    Translation translation;
    try {
        translation = *translator.translate(input);
    } catch (const DbError& error) {
        if (tooLarge)
            *tooLarge = error.message().contains(QLatin1String("too large to translate"));
        return std::nullopt;
    }
    require(in.has_value(), "a text the tokenizer refuses is not translated", input);
    require((translation.kind == Translation::Kind::None) == translation.statements.empty(),
            "a translation has statements unless it runs nothing", input);

    QStringList outLiterals;
    QStringList outParameters;
    for (const Statement& statement : translation.statements) {
        const std::optional<TextView> out = readText(statement.sql);
        require(out.has_value(), "the translation tokenizes", describe(input, statement.sql));
        const fuzz::EngineView seen = fuzz::engineView(engine, statement.sql);
        if (!seen.rejected) {
            std::optional<TextView> masked;
            if (target == Target::PostgreSQL)
                masked = readMasked(statement.sql, seen);
            checkEngineAgrees(engine, input, statement, masked ? *masked : *out, seen);
        }
        outLiterals += out->literals;
        outParameters += out->parameters;
        if (target == Target::PostgreSQL) {
            require(out->parameters.isEmpty(), "no :name is left for PostgreSQL", describe(input, statement.sql));
            for (const QString& name : statement.parameterOrder)
                outParameters << QLatin1Char(':') + name;
        } else {
            for (const QString& p : out->parameters) {
                if (p != p.toLower())
                    fuzz::violation("SQLite parameters are lower case", describe(input, statement.sql));
            }
        }
    }

    if (in->significantWords == QStringList{QStringLiteral("SET"), QStringLiteral("ROLE")}) {
        checkSetRole(target, input, translation);
        return translation;
    }

    auto all = [&] { return describe(input, outLiterals.join(QStringLiteral(" | "))); };
    QStringList unmatched = outLiterals;
    for (const QString& literal : in->literals) {
        const qsizetype at = unmatched.indexOf(literal);
        if (at < 0)
            fuzz::violation("every literal of the input comes out with its value", all());
        unmatched.removeAt(at);
    }
    const QStringList ownLiterals = target == Target::SQLite
                                        ? QStringList{QStringLiteral("now"), QStringLiteral("localtime")}
                                        : QStringList{QString()};
    // PostgreSQL's DECODE repeats its first argument in every comparison.
    for (const QString& literal : unmatched) {
        if (!ownLiterals.contains(literal) && !in->literals.contains(literal))
            fuzz::violation("no literal comes from code", all() + QStringLiteral("\nextra: ") + literal);
    }

    require(lowerNames(outParameters) == lowerNames(in->parameters), "the translation binds the input's parameters",
            describe(input, outParameters.join(QLatin1Char(' '))));
    return translation;
}

void checkOracle(const QString& input, bool translatedElsewhere)
{
    static Translator oracleTranslator(Target::Oracle, hostCatalog());
    try {
        const Translation translation = *oracleTranslator.translate(input);
        require(translation.statements.size() == 1 && translation.statements.front().sql == input,
                "Oracle runs the text as written", input);
    } catch (const DbError&) {
        require(!translatedElsewhere, "what another engine translates, Oracle accepts", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::utf8Text(data, size);
    const std::optional<TextView> in = readText(input);
    const std::optional<Translation> sqlite = checkTarget(Target::SQLite, input, in);
    bool postgresTooLarge = false;
    const std::optional<Translation> postgres = checkTarget(Target::PostgreSQL, input, in, &postgresTooLarge);
    // Only PostgreSQL writes DECODE out, copying its expression, so only it
    // may find a statement too large.
    require(sqlite.has_value() == postgres.has_value() || (sqlite && postgresTooLarge),
            "both engines translate the same texts", input);
    if (sqlite && postgres) {
        require(sqlite->kind == postgres->kind && sqlite->statements.size() == postgres->statements.size(),
                "both engines get the same kind and number of statements", input);
    }
    checkOracle(input, sqlite.has_value());
    return 0;
}
