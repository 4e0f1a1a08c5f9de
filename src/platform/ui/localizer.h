#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <vector>

namespace platform::ui {

// Translates the built-in texts of the library's widgets (date edit, grid,
// preview...) from an INI file of this project's own format:
//
//   [Languages]
//   0=English
//   1=Português
//   [English]
//   DatePopupToday=Today
//   [Português]
//   DatePopupToday=Hoje
//
// UTF-8; names and values are the text as written, blanks around them
// dropped; lines starting with ";" or "#" are comments.
//
// Inactive until loaded and activated; an inactive localizer leaves every
// text as built in.
class Localizer : public QObject {
    Q_OBJECT
public:
    explicit Localizer(QObject* parent = nullptr);

    // Throws std::runtime_error when the file exists but cannot be read or
    // is not in the format above.
    void loadFromFile(const QString& path);

    int languageCount() const { return int(m_languages.size()); }
    QString languageName(int index) const;
    // Counted from 0, clamped to the languages the file holds.
    void setLanguage(int index);
    int language() const { return m_language; }

    void setActive(bool active) { m_active = active; }
    bool active() const { return m_active; }

    QString translate(const QString& key, const QString& builtIn) const;

private:
    struct Language {
        QString name;
        QHash<QString, QString> texts;
    };
    std::vector<Language> m_languages;
    int m_language = 0;
    bool m_active = false;
};

} // namespace platform::ui
