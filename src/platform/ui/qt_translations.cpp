/*
 * Keeps at most one Qt translation installed per object and follows a dispatcher's language
 * numbers through a locale table. A file-level record of the last loaded locale lets
 * languageLocale() answer without an instance.
 */
#include "qt_translations.h"

#include "language_dispatcher.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform::ui {

namespace {

// The locale of the translation loaded last; empty for none.
QString& loadedLanguage()
{
    static QString locale;
    return locale;
}

} // namespace

QLocale QtTranslations::languageLocale()
{
    return loadedLanguage().isEmpty() ? QLocale() : QLocale(loadedLanguage());
}

QtTranslations::QtTranslations(LanguageDispatcher& dispatcher, QHash<int, QString> locales, QObject* parent)
    : QObject(parent), m_locales(std::move(locales))
{
    connect(&dispatcher, &LanguageDispatcher::languageChanged, this, &QtTranslations::follow);
    // Applies the dispatcher's current language at once, rather than waiting for a switch.
    follow(dispatcher.activeLanguage());
}

QtTranslations::~QtTranslations()
{
    unload();
}

void QtTranslations::follow(int language)
{
    const QString locale = m_locales.value(language);
    // Skips the reload when the same locale is already loaded, or when there is none now and none
    // before.
    if (locale == m_loadedLocale && (m_translator || locale.isEmpty()))
        return;
    unload();
    if (locale.isEmpty())
        return;
    auto translator = std::make_unique<QTranslator>();
    // On failure the previous translation is already gone, so Qt falls back to its built-in texts.
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return; // not installed: Qt keeps its own texts
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    m_loadedLocale = locale;
    loadedLanguage() = locale;
}

void QtTranslations::unload()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator.reset();
    // Clears the shared record only if it still names this object's locale, so a later load by
    // another instance is not erased.
    if (loadedLanguage() == m_loadedLocale)
        loadedLanguage().clear();
    m_loadedLocale.clear();
}

} // namespace platform::ui
