/*
 * Locates the deployment INI file from the environment and reads values from it. For a key with no
 * value it generates a random one and stores it. Each call opens the file anew through QSettings.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

QString DeploymentSettings::filePath()
{
    const QString explicitPath = qEnvironmentVariable("VEN111_SETTINGS");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tarco/ven111.ini");
}

QString DeploymentSettings::value(const QString& key)
{
    const QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key).toString();
}

static QString randomSecret()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString secret;
    // sizeof counts the terminating NUL, so the minus one keeps the draw within the 36 characters.
    for (int i = 0; i < 29; ++i)
        secret += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return secret;
}

QString DeploymentSettings::valueOrGenerate(const QString& key)
{
    QString existing = value(key);
    if (!existing.isEmpty())
        return existing;
    const QString path = filePath();
    // Creates the missing folders, so that QSettings has somewhere to write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, randomSecret());
        // Writes the file before the block closes, so that the permissions below apply to it.
        settings.sync();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Read back from the file, so an empty string comes back if the write did not reach it.
    return value(key);
}

} // namespace platform
