#include "catalog.h"

#include <algorithm>

namespace platform::db {

namespace {

// Names are kept in lower case, so lookups ignore case whichever way the
// statement or the registration spells them.
QString key(const QString& name)
{
    return name.trimmed().toLower();
}

} // namespace

Catalog& Catalog::instance()
{
    static Catalog catalog;
    return catalog;
}

void Catalog::addSchema(const QString& schema)
{
    const QString name = key(schema);
    if (name.isEmpty() || m_schemas.contains(name))
        return;
    m_schemas.insert(name);
    ++m_generation;
}

bool Catalog::isSchema(const QString& name) const
{
    return m_schemas.contains(key(name));
}

// A routine's first part is its schema, so registering the routine also
// registers the schema: a dotted name is only rewritten under a known schema.
void Catalog::addRoutine(const QString& dottedName)
{
    const QString name = key(dottedName);
    if (name.isEmpty() || m_routines.contains(name))
        return;
    m_routines.insert(name);
    ++m_generation;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        addSchema(name.left(dot));
}

bool Catalog::isRoutine(const QString& dottedName) const
{
    return m_routines.contains(key(dottedName));
}

QStringList Catalog::schemas() const
{
    QStringList names(m_schemas.cbegin(), m_schemas.cend());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform::db
