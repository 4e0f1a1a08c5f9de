/*
 * Stores per-language texts for properties of a window's components and for free keys. It applies
 * them by object name whenever the active language changes, whether set directly or followed from
 * a LanguageDispatcher. Entries are checked when added: there must be one text per language name,
 * and none may target a property on the never-translated list.
 */
#include "translator.h"

#include "language_dispatcher.h"

#include <QSet>
#include <QWidget>
#include <stdexcept>

namespace platform::ui {

namespace {

const QSet<QByteArray>& neverTranslated()
{
    // The names are spelled with a capital first letter; isNeverTranslated normalises the query to
    // match.
    static const QSet<QByteArray> names{
        "Category",     "SecondaryShortCuts", "HelpKeyword",  "InitialDir",      "ActivePage",
        "ImeName",      "DefaultExt",         "FileName",     "FieldName",       "PickList",
        "DisplayFormat", "EditMask",          "KeyList",      "LookupDisplayFields", "DropDownSpecRow",
        "TableName",    "DatabaseName",       "IndexName",    "MasterFields",    "SQL",
        "DeleteSQL",    "UpdateSQL",          "ModifySQL",    "KeyFields",       "LookupKeyFields",
        "LookupResultField", "DataField",     "KeyField",     "ListField",
    };
    return names;
}

} // namespace

Translator::Translator(QWidget* window, QStringList languageNames)
    : QObject(window), m_window(window), m_languageNames(std::move(languageNames))
{
}

// For example, "fileName" becomes "FileName" and is refused, as is "SQL". Only the first letter is
// changed.
bool Translator::isNeverTranslated(const QByteArray& property)
{
    // Qt spells the same properties with a small first letter.
    return neverTranslated().contains(property.left(1).toUpper() + property.mid(1));
}

void Translator::checkCount(const QStringList& texts) const
{
    // Matching the count keeps texts.at(m_language - 1) in range, since setActiveLanguage limits
    // m_language to 1..size.
    if (texts.size() != m_languageNames.size())
        throw std::invalid_argument("translator entry: one text per language expected");
}

void Translator::addProperty(const QString& component, const QByteArray& property, const QStringList& texts)
{
    if (isNeverTranslated(property))
        throw std::invalid_argument("translator entry: property " + property.toStdString() + " is never translated");
    checkCount(texts);
    // Duplicate component/property pairs are all kept. propertyText returns the first match, while
    // relabel applies each in order, so the last one stays on the widget.
    m_entries.push_back({component, property, texts});
}

void Translator::addText(const QString& key, const QStringList& texts)
{
    checkCount(texts);
    m_texts.insert(key, texts);
}

QString Translator::propertyText(const QString& component, const QByteArray& property) const
{
    for (const Entry& entry : m_entries) {
        if (entry.component == component && entry.property == property)
            return entry.texts.value(m_language - 1);
    }
    return {};
}

QString Translator::text(const QString& key) const
{
    // An unknown key gives an empty list, so value() returns an empty string.
    return m_texts.value(key).value(m_language - 1);
}

void Translator::setDispatcher(LanguageDispatcher* dispatcher)
{
    // Drops the old link first, so a previous dispatcher no longer drives this translator.
    QObject::disconnect(m_link);
    m_dispatcher = dispatcher;
    if (!dispatcher)
        return;
    m_link = connect(dispatcher, &LanguageDispatcher::languageChanged, this, &Translator::setActiveLanguage);
    setActiveLanguage(dispatcher->activeLanguage());
}

void Translator::setActiveLanguage(int language)
{
    // An out-of-range number changes nothing and emits nothing.
    if (language < 1 || language > m_languageNames.size())
        return;
    m_language = language;
    relabel();
    emit relabelled(language);
}

QObject* Translator::findComponent(const QString& name) const
{
    // The window is checked first so it matches its own name. findChild then searches all
    // descendants and returns the first match.
    if (m_window->objectName() == name)
        return m_window;
    return m_window->findChild<QObject*>(name);
}

void Translator::relabel()
{
    for (const Entry& entry : m_entries) {
        // Entries whose component is not found are skipped.
        if (QObject* component = findComponent(entry.component))
            component->setProperty(entry.property.constData(), entry.texts.at(m_language - 1));
    }
}

} // namespace platform::ui
