#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

#include <QLocale>

class QTranslator;

namespace platform::ui {

class LanguageDispatcher;

// Qt's own texts (the print dialog, the file dialogs, the standard buttons)
// in the language a dispatcher has chosen: on every switch it loads Qt's
// translation for that language's locale ("qtbase_<locale>.qm" in Qt's
// translations folder, Debian's qt6-translations-l10n) into the
// application, in place of the one it loaded before. A language without a
// locale here, or whose translation is not installed, leaves Qt's own
// English texts. Going, it takes its translation with it.
class QtTranslations : public QObject {
    Q_OBJECT
public:
    // Locales by the dispatcher's language numbers.
    QtTranslations(LanguageDispatcher& dispatcher, QHash<int, QString> locales, QObject* parent = nullptr);
    ~QtTranslations() override;

    // The locale whose translation is loaded now; empty for none.
    QString loadedLocale() const { return m_loadedLocale; }

    // The locale of the language the library speaks now (the one whose Qt
    // translation is loaded; the system's while none is), for the widgets
    // that name months and days.
    static QLocale languageLocale();

private:
    void follow(int language);
    void unload();

    QHash<int, QString> m_locales;
    std::unique_ptr<QTranslator> m_translator;
    QString m_loadedLocale;
};

} // namespace platform::ui
