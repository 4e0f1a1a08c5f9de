#pragma once

#include <QString>

namespace platform {

// Deployment settings of the library and its host database: an INI file kept
// out of the code. Its path is $VEN111_SETTINGS when set, otherwise
// $XDG_CONFIG_HOME/tarco/ven111.ini (~/.config/tarco/ven111.ini).
//
//   [database]
//   role_password=...   password of the database role TARCO_USER
//   [demo]
//   user_password=...   password of the demo database's users
//
// Values are secrets: never log or show them.
class DeploymentSettings {
public:
    static QString filePath();

    // The value, or an empty string when the file or the key is missing.
    static QString value(const QString& key);

    // The value; when missing, a new random one (29 capital letters and
    // digits) is generated and stored, the file made readable by its owner
    // only. Used when a database is created.
    static QString valueOrGenerate(const QString& key);

    static QString rolePasswordKey() { return QStringLiteral("database/role_password"); }
    static QString demoPasswordKey() { return QStringLiteral("demo/user_password"); }
};

} // namespace platform
