/*
 * Turns a ReportDefinition into flat, indexed tables of bands and elements, with name maps, a
 * deduplicated font table, sum slots and repeat slots, so the layout code can work by index. The
 * constructor does the structural checks, and bind later resolves field names to pipeline columns
 * once those names are known. The BandEvent methods here let a before-print callback change the
 * running SequencerState. Each of them writes only when the value actually differs, which keeps
 * lists and hashes shared with kept states from being separated needlessly.
 */
#include "platform/report/layout/composer.h"
#include "platform/report/report_error.h"

#include <type_traits>

namespace platform::report::detail {

namespace {

// Decided at compile time: element types with a style member yield a pointer to it, and the others
// yield nullptr, so only styled elements get a font index.
template <class T>
const TextStyle* textStyle(const T& element)
{
    if constexpr (requires { element.style; })
        return &element.style;
    else
        return nullptr;
}

} // namespace

CompiledReport::CompiledReport(ReportDefinition definition) : m_definition(std::move(definition))
{
    // Band indexes follow from this call order: 0 page header, 1 detail, 2 summary, 3 page footer,
    // then for group level L a header at 4+2L and a footer at 5+2L.
    addBand(m_definition.pageHeader, BandRole::PageHeader, -1);
    addBand(m_definition.detail, BandRole::Detail, -1);
    addBand(m_definition.summary, BandRole::Summary, -1);
    addBand(m_definition.pageFooter, BandRole::PageFooter, -1);
    for (int level = 0; level < groupCount(); ++level) {
        const Group& group = m_definition.groups[size_t(level)];
        // A group is rejected without a break field, because group breaks are found by comparing
        // that field between rows.
        if (group.breakField.isEmpty())
            throw ReportError(QStringLiteral("Group '%1' has no break field").arg(group.name));
        addBand(group.header, BandRole::GroupHeader, level);
        addBand(group.footer, BandRole::GroupFooter, level);
    }
    // Stays -1 for every level until bind resolves the columns.
    m_breakColumns.assign(m_definition.groups.size(), -1);
}

// A linear search by group name, used for sum reset groups; an unknown name throws rather than
// returning -1.
int CompiledReport::groupLevel(const QString& name) const
{
    for (int level = 0; level < groupCount(); ++level)
        if (m_definition.groups[size_t(level)].name == name)
            return level;
    throw ReportError(QStringLiteral("Group '%1' not found").arg(name));
}

// Equal fonts share one index. Two elements with the same font both get the index of its first
// occurrence, and a new font is appended at the end.
int CompiledReport::fontIndex(const Font& font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == font)
            return int(i);
    m_fonts.push_back(font);
    return int(m_fonts.size() - 1);
}

// Collects indexes for sizes from one step below the font's size down to the smallest allowed
// size, largest first. The 1e-9 tolerance keeps the smallest size when repeated subtraction lands
// a hair below it.
std::vector<int> CompiledReport::smallerFontIndexes(const Font& font)
{
    std::vector<int> indexes;
    Font smaller = font;
    for (smaller.size -= kFigureStepPoints; smaller.size >= kSmallestFigurePoints - 1e-9;
         smaller.size -= kFigureStepPoints)
        indexes.push_back(fontIndex(smaller));
    return indexes;
}

void CompiledReport::addBand(const Band& band, BandRole role, int level)
{
    // This is the position the band will take in m_bands once it is pushed at the end.
    const int index = int(m_bands.size());
    CompiledBand compiled;
    // Stores a pointer into m_definition, which this object owns.
    compiled.band = &band;
    compiled.role = role;
    compiled.level = level;
    // Unnamed bands cannot be reached by name, and a repeated name throws.
    if (!band.name.isEmpty()) {
        if (m_bandByName.contains(band.name))
            throw ReportError(QStringLiteral("Two bands are named '%1'").arg(band.name));
        m_bandByName.insert(band.name, index);
    }
    for (const Element& element : band.elements) {
        // Element indexes run across all bands, not per band.
        const int elementIndex = int(m_elements.size());
        CompiledElement c;
        c.element = &element;
        c.band = index;
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if (!e.name.isEmpty()) {
                    if (m_elementByName.contains(e.name))
                        throw ReportError(QStringLiteral("Two elements are named '%1'").arg(e.name));
                    m_elementByName.insert(e.name, elementIndex);
                }
                if (const TextStyle* style = textStyle(e)) {
                    c.style = style;
                    c.font = fontIndex(style->font);
                }
                // Only data and sum texts can shrink to a smaller font when their figure is too
                // wide (see addFigure).
                if constexpr (std::is_same_v<T, DataText> || std::is_same_v<T, SumText>)
                    c.smallerFonts = smallerFontIndexes(e.style.font);
                if constexpr (std::is_same_v<T, DataText>) {
                    c.field = e.field;
                    c.format = NumberFormat(e.displayFormat);
                    // Each element that suppresses repeats gets its own slot in
                    // SequencerState::repeats, and its band is flagged so build does not skip it
                    // when only measuring.
                    if (e.suppressRepeats) {
                        c.repeatSlot = m_repeatCount++;
                        compiled.hasRepeats = true;
                    }
                } else if constexpr (std::is_same_v<T, SumText>) {
                    c.field = e.field;
                    c.format = NumberFormat(e.displayFormat);
                    c.sumSlot = int(m_sums.size());
                    // A sum without a reset group gets reset level -1. resetSums resets only
                    // levels at or above the opened level (0 or more), so such a sum runs over the
                    // whole report.
                    m_sums.push_back({elementIndex, -1, e.resetGroup.isEmpty() ? -1 : groupLevel(e.resetGroup)});
                } else if constexpr (std::is_same_v<T, Memo>) {
                    c.field = e.field;
                    // The band stretches if any one of its memos does.
                    compiled.stretches = compiled.stretches || e.stretch;
                } else if constexpr (std::is_same_v<T, Picture>) {
                    c.field = e.field;
                }
            },
            element);
        m_elements.push_back(std::move(c));
        compiled.elements.push_back(elementIndex);
    }
    m_bands.push_back(std::move(compiled));
}

void CompiledReport::bind(const FieldNames& names)
{
    // Without a pipeline there are no rows, and no field is ever read.
    const bool strict = names.count() > 0;
    auto resolve = [&](const QString& field) {
        const int column = names.indexOf(field);
        if (column < 0 && strict)
            throw ReportError(QStringLiteral("Field '%1' not found").arg(field));
        return column;
    };
    for (CompiledElement& element : m_elements)
        element.column = element.field.isEmpty() ? -1 : resolve(element.field);
    for (CompiledSum& sum : m_sums)
        sum.column = m_elements[size_t(sum.element)].column;
    for (int level = 0; level < groupCount(); ++level)
        m_breakColumns[size_t(level)] = resolve(m_definition.groups[size_t(level)].breakField);
}

} // namespace platform::report::detail

namespace platform::report {

// Returns the name of the band whose callback is running.
QString BandEvent::bandName() const
{
    return m_report.band(m_band).band->name;
}

namespace {

// Converts the -1 of an unknown name into a ReportError, as the BandEvent contract promises.
int requireBand(const detail::CompiledReport& report, const QString& name)
{
    const int index = report.bandIndex(name);
    if (index < 0)
        throw ReportError(QStringLiteral("Band '%1' not found").arg(name));
    return index;
}

int requireElement(const detail::CompiledReport& report, const QString& name)
{
    const int index = report.elementIndex(name);
    if (index < 0)
        throw ReportError(QStringLiteral("Element '%1' not found").arg(name));
    return index;
}

// QList::at asserts the index is in range; the index always comes from a resolved band.
void setFlag(QList<bool>& flags, int index, bool value)
{
    if (flags.at(index) != value) // leaves a shared list shared when nothing changes
        flags[index] = value;
}

} // namespace

void BandEvent::setVisible(bool visible)
{
    // Affects only the band being printed; runBeforePrint reads the flag back after the callback
    // returns.
    setFlag(m_state.bandVisible, m_band, visible);
}

void BandEvent::setBandVisible(const QString& band, bool visible)
{
    setFlag(m_state.bandVisible, requireBand(m_report, band), visible);
}

bool BandEvent::isBandVisible(const QString& band) const
{
    return m_state.bandVisible.at(requireBand(m_report, band));
}

void BandEvent::setText(const QString& element, const QString& text)
{
    const int index = requireElement(m_report, element);
    // Writes only when the text is absent or different, so the hash shared with kept states stays
    // shared.
    const auto found = m_state.texts.constFind(index);
    if (found == m_state.texts.constEnd() || *found != text)
        m_state.texts.insert(index, text);
}

void BandEvent::setImage(const QString& element, const QImage& image)
{
    // The same pixels handed in anew keep sharing one image, so the states
    // kept per page do not each hold a copy.
    const int index = requireElement(m_report, element);
    // canonical hands back an image already seen when it has the same cache key or identical
    // pixels.
    const QImage shared = m_images.canonical(image);
    const auto found = m_state.images.constFind(index);
    // Comparing cache keys of the canonical images detects "the same image again" without
    // comparing pixels.
    if (found == m_state.images.constEnd() || found->cacheKey() != shared.cacheKey())
        m_state.images.insert(index, shared);
}

void BandEvent::setElementVisible(const QString& element, bool visible)
{
    const int index = requireElement(m_report, element);
    // An absent entry counts as visible, so setting true on an untouched element inserts nothing.
    if (m_state.elementVisible.value(index, true) != visible)
        m_state.elementVisible.insert(index, visible);
}

} // namespace platform::report
