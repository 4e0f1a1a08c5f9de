/*
 * Keeps a statement's named parameters and finds their names in SQL text. parameterNames scans the
 * statement once, skipping quoted runs and comments, and collects each distinct name in order of
 * first appearance. rebuild then lays out the parameters in that order and carries over the values
 * of names that stay. All name matching ignores case.
 */
#include "param.h"

#include "db_error.h"

namespace platform::db {

Param* Params::find(const QString& name)
{
    for (Param& p : m_items)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param* Params::find(const QString& name) const
{
    // The search changes nothing, so the const overload reuses the non-const one.
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(const QString& name)
{
    if (Param* p = find(name))
        return *p;
    throw DbError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void Params::rebuild(const QStringList& names)
{
    std::vector<Param> rebuilt;
    rebuilt.reserve(size_t(names.size()));
    for (const QString& name : names) {
        // The copy keeps the old type, value and bound flag. A new name starts unbound with the
        // Unknown type.
        if (Param* old = find(name))
            rebuilt.push_back(*old);
        else
            rebuilt.emplace_back(name);
    }
    m_items = std::move(rebuilt);
}

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// Index just past a quoted run that starts at i (the quote character itself).
qsizetype skipQuoted(const QString& sql, qsizetype i, QChar quote)
{
    for (++i; i < sql.size(); ++i) {
        if (sql[i] == quote) {
            // A doubled quote is an escaped quote inside the run, as in 'it''s', so the scan goes
            // on.
            if (i + 1 < sql.size() && sql[i + 1] == quote) { ++i; continue; }
            return i + 1;
        }
    }
    // An unterminated quote runs to the end of the text, so nothing after it is read as a
    // parameter.
    return sql.size();
}

} // namespace

QStringList parameterNames(const QString& sql)
{
    QStringList names;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            i = skipQuoted(sql, i, c);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            // A line comment ends at the newline, or at the end of the text when there is no
            // newline.
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])
                   && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            bool seen = false;
            for (const QString& existing : names)
                seen = seen || existing.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen)
                names << name;
            i = end;
        } else {
            ++i;
        }
    }
    return names;
}

} // namespace platform::db
