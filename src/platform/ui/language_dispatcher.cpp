/*
 * Holds the active language number, emitting languageChanged only on a real change.
 */
#include "language_dispatcher.h"

namespace platform::ui {

LanguageDispatcher::LanguageDispatcher(QStringList languageNames, QObject* parent)
    : QObject(parent), m_names(std::move(languageNames))
{
}

void LanguageDispatcher::setActiveLanguage(int language)
{
    if (language == m_active)
        return;
    m_active = language;
    emit languageChanged(language);
}

QString LanguageDispatcher::activeLanguageName() const
{
    // Numbers start at 1, so language 1 reads m_names[0].
    return m_names.value(m_active - 1);
}

} // namespace platform::ui
