#include "localizer.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace platform::ui {

Localizer::Localizer(QObject* parent) : QObject(parent) {}

namespace {

using Section = QHash<QString, QString>;

[[noreturn]] void notLocalizationFile(const QString& path)
{
    throw std::runtime_error(QStringLiteral("\"%1\" is not a valid localization file").arg(path).toStdString());
}

// The file's "[section]" and "key=value" lines, blanks around names and
// values dropped, ";" and "#" lines skipped. Values are the text as
// written: unlike QSettings, nothing in the file is decoded into other
// types (an "@Variant(...)" value would have Qt deserialize arbitrary data,
// and "a, b" would become a list and read as no text at all).
QHash<QString, Section> readSections(const QString& path, const QByteArray& bytes)
{
    QHash<QString, Section> sections;
    QString current;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                notLocalizationFile(path);
            current = line.mid(1, line.size() - 2).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        const QStringView key = equals < 0 ? QStringView() : line.left(equals).trimmed();
        if (key.isEmpty())
            notLocalizationFile(path);
        sections[current].insert(key.toString(), line.mid(equals + 1).trimmed().toString());
    }
    return sections;
}

} // namespace

void Localizer::loadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    const QHash<QString, Section> sections = readSections(path, file.readAll());

    // The languages in the order of their numbers.
    const Section listed = sections.value(QStringLiteral("Languages"));
    QStringList indexes = listed.keys();
    std::sort(indexes.begin(), indexes.end(), [](const QString& a, const QString& b) {
        return a.toInt() != b.toInt() ? a.toInt() < b.toInt() : a < b;
    });
    std::vector<Language> languages;
    for (const QString& index : std::as_const(indexes)) {
        const QString name = listed.value(index);
        languages.push_back(Language{name, sections.value(name)});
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
