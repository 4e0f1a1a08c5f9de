/*
 * Builds and edits the lookup statement as a list of lines: a wrapper around the caller's SELECT
 * with two marker comment lines, a search condition below the WHERE marker, and an ORDER BY below
 * the ORDER BY marker. Markers are found by scanning from the last line and only outside quoted
 * text, so the edits land on the wrapper's markers. Names and literals are quoted by doubling
 * their own quote character. The title-click rewrite works on a single joined text instead of on
 * lines.
 */
#include "lookup_statement.h"

#include <algorithm>

namespace lookup {

namespace {

// LIKE and a literal of the value between the operator's wildcards. The
// value goes in as typed: a user of this family types % and _ on purpose.
QString likeComparison(const QString& before, const QString& value, const QString& after)
{
    // Example: ("%", "ab", "%") gives "LIKE '%ab%' ".
    return QStringLiteral("LIKE ") + quotedLiteral(before + value + after) + QLatin1Char(' ');
}

// True when `marker` starts at some position of the line that lies outside
// '...' and "..." (a doubled quote inside them simply closes and reopens).
bool holdsMarker(const QString& line, const QString& marker)
{
    QChar openQuote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!openQuote.isNull()) {
            if (c == openQuote)
                openQuote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            openQuote = c;
        } else if (QStringView(line).mid(i).startsWith(marker)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString whereMarker()
{
    return QStringLiteral("/* Clausula WHERE */");
}

QString orderByMarker()
{
    return QStringLiteral("/* Clausula ORDER BY */");
}

QStringList operatorList()
{
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

QString quotedName(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString quotedLiteral(const QString& value)
{
    QString inner = value;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

qsizetype lastMarkerLine(const QStringList& lines, const QString& marker)
{
    // Scanning from the end makes the last line win when several lines hold the marker.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (holdsMarker(lines.at(i), marker))
            return i;
    }
    return -1;
}

QStringList wrappedStatement(const QString& callerSql, const QString& orderField)
{
    QStringList lines{QStringLiteral("SELECT * FROM ("), callerSql, QStringLiteral(")"), whereMarker(),
                      orderByMarker()};
    // A blank or all-space orderField adds no ORDER BY line.
    const QString order = orderField.trimmed();
    if (!order.isEmpty())
        lines << QStringLiteral("ORDER BY ") + quotedName(order);
    return lines;
}

QStringList aliasedStatement(const QString& callerSql)
{
    return {QStringLiteral("SELECT T.*  FROM ("), callerSql, QStringLiteral(") T "), whereMarker(), orderByMarker()};
}

QString situationLine(const QString& activeFlagColumn, bool ativos, bool inativos)
{
    // True with true and false with false both give an empty line, so neither case narrows the
    // search.
    if (ativos == inativos)
        return QString();
    // The column goes in unquoted. Example: ("ATIVO", true, false) gives " AND ATIVO = 1 ".
    return QStringLiteral(" AND ") + activeFlagColumn + (ativos ? QStringLiteral(" = 1 ") : QStringLiteral(" = 0 "));
}

void replaceCondition(QStringList& lines, const QString& conditionLine)
{
    // Trace on a fresh wrapper [SELECT, sql, ")", WM, OM]: where is 3 and orderBy is 4, remove(3,
    // 1) drops WM, then WM and the condition go in at 3 and 4, giving [..., WM, cond, OM]. The
    // next call removes WM and cond together, along with any situation line between them.
    qsizetype where = lastMarkerLine(lines, whereMarker());
    const qsizetype orderBy = lastMarkerLine(lines, orderByMarker());
    // With no WHERE marker, the condition goes just above the ORDER BY marker, or at the end when
    // that marker is missing too.
    if (where < 0)
        where = orderBy < 0 ? lines.size() : orderBy;
    else if (orderBy > where)
        lines.remove(where, orderBy - where); // the marker and the earlier condition
    lines.insert(where, whereMarker());
    lines.insert(where + 1, conditionLine);
}

void replaceOrder(QStringList& lines, const QString& columnName)
{
    const qsizetype orderBy = lastMarkerLine(lines, orderByMarker());
    // Everything from the marker on is cut, including any earlier ORDER BY line. With no marker,
    // both lines are appended at the end.
    if (orderBy >= 0)
        lines.resize(orderBy);
    lines << orderByMarker() << QStringLiteral("ORDER BY ") + quotedName(columnName);
}

QString predicado(const QString& operador, const QString& valor)
{
    // Example: ("<=", " 10 ") gives "<= '10' ". Any operator other than the three LIKE names is
    // written out as it is.
    const QString value = valor.trimmed();
    const QString percent = QStringLiteral("%");
    if (operador == QLatin1String("Contendo"))
        return likeComparison(percent, value, percent);
    if (operador == QLatin1String("Iniciado"))
        return likeComparison(QString(), value, percent);
    if (operador == QLatin1String("Finalizado"))
        return likeComparison(percent, value, QString());
    return operador + QLatin1Char(' ') + quotedLiteral(value) + QLatin1Char(' ');
}

QString searchCondition(const QString& columnName, const QString& operador, const QString& valor, CaseMode mode)
{
    const QString column = quotedName(columnName);
    QString expression = column;
    QString value = valor;
    // Example: ("Nome", "Iniciado", "jo", Maiusculas) gives "WHERE Upper(\"Nome\") LIKE 'JO%' ".
    // Identico leaves the column and the text unchanged.
    if (mode == CaseMode::Maiusculas) {
        expression = QStringLiteral("Upper(%1)").arg(column);
        value = valor.toUpper();
    } else if (mode == CaseMode::Minusculas) {
        expression = QStringLiteral("Lower(%1)").arg(column);
        value = valor.toLower();
    }
    return QStringLiteral("WHERE ") + expression + QLatin1Char(' ') + predicado(operador, value);
}

QString toggledOrderText(const QString& text, const QString& columnName)
{
    const QString lower = text.toLower();
    // Both searches are case-insensitive and take the first occurrence anywhere in the text.
    const qsizetype where = lower.indexOf(QLatin1String("where"));
    const qsizetype orderBy = lower.indexOf(QLatin1String("order by"));
    // A single trailing newline, as OrdenaPorColuna appends, is kept out of the condition.
    const qsizetype textEnd = text.endsWith(QLatin1Char('\n')) ? text.size() - 1 : text.size();

    qsizetype baseEnd = text.size();
    if (where >= 0)
        baseEnd = where;
    else if (orderBy >= 0)
        baseEnd = orderBy;
    // Blanks before the cut go, so that clicks do not pile them up.
    QString result = text.left(baseEnd);
    while (!result.isEmpty() && result.back().isSpace())
        result.chop(1);

    if (where >= 0) {
        // Example: "select * from t where a=1 order by x" gives where 16, a condition of "a=1",
        // and a base of "select * from t".
        const qsizetype conditionStart = where + 6; // after "where "
        // When "order by" comes before "where", the condition runs to the end of the text.
        const qsizetype conditionEnd = orderBy > where ? orderBy : textEnd;
        const QString condition =
            text.mid(conditionStart, std::max<qsizetype>(0, conditionEnd - conditionStart)).trimmed();
        if (!condition.isEmpty())
            result += QStringLiteral(" where ") + condition;
    }

    const QString column = quotedName(columnName);
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
    // The toggle goes by exact text: the first click on a column gives ASC, the next DESC, then
    // ASC again. A click on another column starts at ASC.
    const bool orderedAscending = text.contains(QStringLiteral(" order by ") + column + ascending);
    result += QStringLiteral(" order by ") + column
        + (orderedAscending ? QStringLiteral(" DESC /* ORDER DESC */") : ascending);
    return result;
}

} // namespace lookup
