#pragma once

#include <QString>
#include <QStringList>

// The statement text the lookup dialogs build around a caller's SELECT: the
// wrapper with its two marker lines, the search condition between them, the
// ORDER BY line below the second, and the first generation's rewrite of the
// whole text for a title click. Nothing here touches a database.
namespace lookup {

// The marker comments. A search replaces what lies between them, a sort
// what follows the second.
QString whereMarker();
QString orderByMarker();

// The operator list of the current generation, in its order.
QStringList operatorList();

enum class CaseMode { Maiusculas, Minusculas, Identico };

// A name in double quotes, each double quote inside it doubled.
QString quotedName(const QString& name);
// An SQL string literal, each single quote inside it doubled.
QString quotedLiteral(const QString& value);

// The index of the last line holding the marker as SQL text (a marker text
// inside a quoted literal or name does not count), or -1.
qsizetype lastMarkerLine(const QStringList& lines, const QString& marker);

// "SELECT * FROM (", the caller's statement as one line, ")", the two
// markers, and "ORDER BY <orderField>" when orderField is not blank.
QStringList wrappedStatement(const QString& callerSql, const QString& orderField);

// The multi-select dialog's wrapper: "SELECT T.*  FROM (", the caller's
// statement as one line, ") T ", and the two markers.
QStringList aliasedStatement(const QString& callerSql);

// The line that narrows a search to the active rows (" AND <column> = 1 "),
// to the inactive ones (" = 0 "), or, with both wanted, an empty line. It
// extends the WHERE clause of the condition line, so it comes after it.
QString situationLine(const QString& activeFlagColumn, bool ativos, bool inativos);

// Puts the condition line below the WHERE marker in place of any earlier
// condition.
void replaceCondition(QStringList& lines, const QString& conditionLine);
// Puts "ORDER BY <column>" below the ORDER BY marker in place of any earlier
// order.
void replaceOrder(QStringList& lines, const QString& columnName);

// The comparison after the column expression: LIKE with the value inside
// percent signs ("Contendo"), before one ("Iniciado") or after one
// ("Finalizado"), or the operator itself and the value. The value is
// trimmed and always becomes a literal, its quotes doubled; wildcards in it
// stay wildcards.
QString predicado(const QString& operador, const QString& valor);

// "WHERE <column expression> <comparison>" for the case mode: Upper or
// Lower on both sides, or the column and the text as they are.
QString searchCondition(const QString& columnName, const QString& operador, const QString& valor, CaseMode mode);

// The first generation's title-click rewrite of the whole statement text:
// the text up to its first "where" or "order by", the condition kept, and
// " order by <column>" ascending, or descending when the text is already
// ordered ascending by that column.
QString toggledOrderText(const QString& text, const QString& columnName);

} // namespace lookup
