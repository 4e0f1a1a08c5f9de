#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

class QWidget;

namespace platform::ui {

class LanguageDispatcher;

// A window's translator: a table of texts per language for properties of
// the window's components, and a few free texts (the message dialogs'
// labels). Components are found by object name among the window's
// descendants; the window itself answers to its own object name, so a
// window derived from the one the table was written for (another name)
// keeps its own caption.
//
// Languages are numbered from 1 in the order of the names given; language 1
// is the one the window is designed in. Linked to a LanguageDispatcher, the
// translator follows it: every switch re-labels the window, and linking
// applies the dispatcher's current language at once. A language number
// outside the table leaves the texts as they are.
class Translator : public QObject {
    Q_OBJECT
public:
    Translator(QWidget* window, QStringList languageNames);

    QStringList languageNames() const { return m_languageNames; }

    // One text per language, in the order of languageNames(). Throws
    // std::invalid_argument for another count or for a property the
    // translator never translates (isNeverTranslated).
    void addProperty(const QString& component, const QByteArray& property, const QStringList& texts);
    void addText(const QString& key, const QStringList& texts);

    // The entry's text in the active language; empty for an unknown entry.
    QString propertyText(const QString& component, const QByteArray& property) const;
    QString text(const QString& key) const;

    // Properties that hold names, paths, formats or statements, never
    // captions: a table entry for them is refused.
    static bool isNeverTranslated(const QByteArray& property);

    void setDispatcher(LanguageDispatcher* dispatcher);
    LanguageDispatcher* dispatcher() const { return m_dispatcher.data(); }

    int activeLanguage() const { return m_language; }
    void setActiveLanguage(int language);

signals:
    // The window has just been labelled in that language.
    void relabelled(int language);

private:
    struct Entry {
        QString component;
        QByteArray property;
        QStringList texts;
    };

    void checkCount(const QStringList& texts) const;
    QObject* findComponent(const QString& name) const;
    void relabel();

    QWidget* m_window;
    QStringList m_languageNames;
    std::vector<Entry> m_entries;
    QHash<QString, QStringList> m_texts;
    QPointer<LanguageDispatcher> m_dispatcher;
    QMetaObject::Connection m_link;
    int m_language = 1;
};

} // namespace platform::ui
