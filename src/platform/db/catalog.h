#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace platform::db {

// The names a connected host database defines beyond plain tables: its
// schemas and its stored routines (package members and functions). The
// dialect translator rewrites only names listed here, so an unknown dotted
// name such as "alias.column" is never touched.
class Catalog {
public:
    static Catalog& instance();

    // Schema names, matched without regard to case ("tarco_fin").
    void addSchema(const QString& schema);
    bool isSchema(const QString& name) const;

    // Fully dotted routine names ("tarco.pkg_tarco.get_empresa",
    // "tarco.permissao_empresa"), matched without regard to case.
    void addRoutine(const QString& dottedName);
    bool isRoutine(const QString& dottedName) const;

    QStringList schemas() const;

    // Bumped on every change so translation caches know to start afresh.
    quint64 generation() const { return m_generation; }

private:
    QSet<QString> m_schemas;
    QSet<QString> m_routines;
    quint64 m_generation = 0;
};

} // namespace platform::db
