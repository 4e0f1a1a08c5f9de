// The lookup dialog's search condition for any search text.
//
// Input: one byte choosing the operator and the case mode, then the text the
// user typed. The condition is built as the dialog builds it, put below the
// WHERE marker of the dialog's statement and run through the data layer
// (dialect translator, SQLite) on a one-row table holding the text as the
// search compares it. Properties:
//  - the condition holds the text as one string literal, quotes doubled,
//    LIKE wildcards as typed between the operator's own; nothing of the
//    text is left outside it (no parameter, comment or code);
//  - the statement runs; only a text with a NUL fails (the translator
//    refuses it);
//  - the row holding the text is found by "=", "<=", ">=" and the three LIKE
//    operators, and not by "<", ">" and "<>".

#include "fuzz_common.h"

#include "lookup/lookup_statement.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect_syntax.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <sqlite3.h>

namespace {

using fuzz::require;
using lookup::CaseMode;
using platform::db::DbError;
namespace syntax = platform::db::dialect::syntax;

const QString columnName = QStringLiteral("NO\"ME"); // a name that needs quoting too
const QString callerStatement = QStringLiteral("SELECT codigo \"CODIGO\", nome \"NO\"\"ME\" FROM fz_item");

// All live as long as the process: Qt's own teardown comes first at exit.
QCoreApplication* application = nullptr;
QSqlDatabase* database = nullptr;
platform::db::Database* connection = nullptr;

sqlite3* handle()
{
    return platform::db::sqlite::nativeHandle(*database);
}

// The row the search must find: the text as the condition compares it.
void storeRow(const QString& text)
{
    platform::db::sqlite::exec(handle(), QStringLiteral("DELETE FROM fz_item"));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(handle(), "INSERT INTO fz_item VALUES (1, ?1)", -1, &insert, nullptr);
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(insert);
    sqlite3_finalize(insert);
    require(rc == SQLITE_DONE, "the row is stored");
}

QString caseMapped(const QString& text, CaseMode mode)
{
    switch (mode) {
    case CaseMode::Maiusculas: return text.toUpper();
    case CaseMode::Minusculas: return text.toLower();
    case CaseMode::Identico: return text;
    }
    return text;
}

bool isLike(const QString& op)
{
    return op == QLatin1String("Contendo") || op == QLatin1String("Iniciado") || op == QLatin1String("Finalizado");
}

// The condition's literals, read by the translator's own tokenizer: the
// search text must be one literal whose value is the text.
void checkCondition(const QString& condition, const QString& op, const QString& key)
{
    const QString detail = QStringLiteral("condition [%1], text [%2]").arg(condition, key);
    std::vector<syntax::Token> tokens;
    try {
        tokens = syntax::tokenize(condition);
    } catch (const DbError& error) {
        require(condition.contains(QChar(0)), "the condition tokenizes", detail + QLatin1Char(' ') + error.message());
        return;
    }
    QStringList literals;
    for (const syntax::Token& token : tokens) {
        require(token.kind != syntax::TokenKind::Parameter && token.kind != syntax::TokenKind::LineComment
                    && token.kind != syntax::TokenKind::BlockComment,
                "the text makes no parameter or comment", detail);
        if (token.kind == syntax::TokenKind::String) {
            require(syntax::isPlainLiteral(token), "the text is a plain literal", detail);
            literals << syntax::literalValue(token);
        }
    }
    if (!isLike(op)) {
        require(literals == QStringList{key}, "the text is one literal", detail);
        return;
    }
    require(literals.size() == 1, "the pattern is one literal", detail);
    QString pattern = literals.front();
    const bool leading = op != QLatin1String("Iniciado");
    const bool trailing = op != QLatin1String("Finalizado");
    require((!leading || pattern.startsWith(QLatin1Char('%'))) && (!trailing || pattern.endsWith(QLatin1Char('%'))),
            "the pattern has the operator's wildcards", detail);
    pattern = pattern.mid(leading ? 1 : 0);
    pattern.chop(trailing ? 1 : 0);
    require(pattern == key, "the text is the pattern's middle, as typed", detail);
}

bool foundRow(const QStringList& lines)
{
    platform::db::Query query;
    query.setSql(lines);
    query.open();
    bool found = false;
    for (; !query.eof(); query.next())
        found = found || query.fieldByName(QStringLiteral("CODIGO")).asInteger() == 1;
    return found;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    application = new QCoreApplication(*argc, *argv);
    database = new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz")));
    database->setDatabaseName(QStringLiteral(":memory:"));
    if (!database->open())
        qFatal("cannot open the fuzz database");
    platform::db::sqlite::prepareConnection(handle());
    platform::db::sqlite::exec(handle(), QStringLiteral("CREATE TABLE fz_item (codigo NUMBER, nome VARCHAR2(4000))"));
    connection = new platform::db::Database;
    connection->setAliasName(QStringLiteral("Data_Base"));
    connection->setHandle(database);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QStringList operators = lookup::operatorList();
    const QString op = operators.at(data[0] % operators.size());
    const auto mode = CaseMode((data[0] / operators.size()) % 3);
    const QString text = fuzz::utf8Text(data + 1, size - 1);
    const QString key = caseMapped(text, mode).trimmed();

    const QString condition = lookup::searchCondition(columnName, op, text, mode);
    checkCondition(condition, op, key);

    QStringList lines = lookup::wrappedStatement(callerStatement, QStringLiteral("CODIGO"));
    lookup::replaceCondition(lines, condition);
    storeRow(key);
    bool found = false;
    try {
        found = foundRow(lines);
    } catch (const DbError& error) {
        require(text.contains(QChar(0)), "the search runs", condition + QLatin1Char('\n') + error.message());
        return 0;
    }
    // An empty text is Null for the database: nothing to compare.
    if (key.isEmpty() || caseMapped(key, mode) != key)
        return 0;
    const bool expected = op == QLatin1String("=") || op == QLatin1String("<=") || op == QLatin1String(">=")
                          || isLike(op);
    require(found == expected, "the row holding the text is found exactly by the operators that include it",
            QStringLiteral("operator %1, condition [%2]").arg(op, condition));
    return 0;
}
