#pragma once

#include <QObject>
#include <QStringList>

namespace platform::ui {

// Switches every translator linked to it between the languages it knows,
// numbered from 1. A number outside the range is kept as given; what a
// translator makes of it is its own business.
class LanguageDispatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString activeLanguageName READ activeLanguageName NOTIFY languageChanged)
public:
    explicit LanguageDispatcher(QStringList languageNames, QObject* parent = nullptr);

    int activeLanguage() const { return m_active; }
    void setActiveLanguage(int language);
    QStringList languageNames() const { return m_names; }
    // Empty for a number outside the range.
    QString activeLanguageName() const;

signals:
    void languageChanged(int language);

private:
    QStringList m_names;
    int m_active = 1;
};

} // namespace platform::ui
