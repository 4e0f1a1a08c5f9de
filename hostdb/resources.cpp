#include "resources.h"

#include "platform/db/db_error.h"

#include <QFile>
#include <mutex>

// The resources of a static library must be initialised explicitly, from
// outside any namespace.
static void initHostdbResources()
{
    Q_INIT_RESOURCE(hostdb);
}

namespace hostdb {

QByteArray sqlScript(const QString& fileName)
{
    static std::once_flag once;
    std::call_once(once, initHostdbResources);
    QFile file(QStringLiteral(":/hostdb/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::db::DbError(QStringLiteral("Missing embedded script %1").arg(fileName));
    return file.readAll();
}

} // namespace hostdb
