#include "localizer.h"

#include <QFile>
#include <QSettings>
#include <stdexcept>

namespace platform::ui {

Localizer::Localizer(QObject* parent) : QObject(parent) {}

void Localizer::loadFromFile(const QString& path)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, probe.errorString()).toStdString());
    probe.close();

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("\"%1\" is not a valid localization file").arg(path).toStdString());

    std::vector<Language> languages;
    ini.beginGroup(QStringLiteral("Languages"));
    QStringList indexes = ini.childKeys();
    std::sort(indexes.begin(), indexes.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QStringList names;
    for (const QString& index : indexes)
        names << ini.value(index).toString();
    ini.endGroup();

    for (const QString& name : names) {
        Language language{name, {}};
        ini.beginGroup(name);
        for (const QString& key : ini.childKeys())
            language.texts.insert(key, ini.value(key).toString());
        ini.endGroup();
        languages.push_back(std::move(language));
    }
    m_languages = std::move(languages);
    m_language = 0;
}

QString Localizer::languageName(int index) const
{
    return index >= 0 && index < languageCount() ? m_languages[size_t(index)].name : QString();
}

void Localizer::setLanguage(int index)
{
    m_language = std::clamp(index, 0, std::max(0, languageCount() - 1));
}

QString Localizer::translate(const QString& key, const QString& builtIn) const
{
    if (!m_active || m_languages.empty())
        return builtIn;
    return m_languages[size_t(m_language)].texts.value(key, builtIn);
}

} // namespace platform::ui
