/*
 * Lays out report pages from a row pipeline. RowSource reads rows forward, on demand, into a store
 * and hands out Row objects. BandBuilder runs a band's before-print callback and either builds the
 * band's PageItems or only measures its height. Sequencer walks the rows and produces one Unit per
 * row (the group headers it opens, the detail, and the group footers it closes), or a final
 * summary Unit, saving the state before each one. Composer buffers Units and fills each page body
 * between the page header and footer. It splits units taller than the body at recorded break
 * positions, honours keep-together groups, and resolves page-number and repeat placeholders while
 * placing items.
 */
#include "platform/report/layout/composer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::report::detail {

namespace {

// Converts points to millimetres: one point is 25.4/72, about 0.353 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
// The tolerance used by every layout comparison, so rounding in summed heights does not push an
// item onto the next page.
constexpr double kEpsilon = 1e-6;
// The most images ImageCache remembers for sharing; the oldest is dropped first.
constexpr size_t kImageCacheSize = 8;

const Row& noRow()
{
    static const Row empty;
    return empty;
}

} // namespace

// ---------------------------------------------------------------- RowSource

void RowSource::start()
{
    // Without a pipeline nothing is opened and row() always returns nullptr.
    if (!m_pipeline)
        return;
    m_pipeline->first();
    // All rows share these field names through the shared pointer.
    m_names = std::make_shared<FieldNames>(*m_pipeline);
}

// Appends rows to the store until `index` is stored or the pipeline ends. m_pipelineRow is the
// store index the pipeline cursor stands on, and next() is called only once that row is stored.
// For example, after start() with an empty store, the first pass reads row 0 without advancing;
// the second pass advances to 1 and reads row 1.
void RowSource::readUpTo(qint64 index)
{
    // After a failure the pipeline's position is unknown, so every later read repeats the same
    // exception.
    if (m_failure)
        std::rethrow_exception(m_failure);
    try {
        while (m_store.count() <= index && !m_pipelineAtEnd) {
            if (m_pipelineRow < m_store.count()) {
                m_pipeline->next();
                ++m_pipelineRow;
            }
            // eof is checked after advancing, so the row read below is always a real one.
            if (m_pipeline->eof()) {
                m_pipelineAtEnd = true;
                break;
            }
            const int count = m_names->count();
            QVariantList values;
            values.reserve(count);
            for (int i = 0; i < count; ++i)
                values.append(m_pipeline->value(i));
            m_store.append(std::move(values));
        }
    } catch (...) {
        m_failure = std::current_exception(); // where the pipeline stands is unknown now
        throw;
    }
}

// Looks in the small ring of recent rows first, so asking twice for the same row (as next() does
// when it looks ahead) returns the same object.
RowPtr RowSource::row(qint64 index)
{
    for (const RowPtr& recent : m_recent)
        if (recent && recent->index() == index)
            return recent;
    if (!m_pipeline)
        return nullptr;
    // Only reads forward; rows already stored are rebuilt from the store without touching the
    // pipeline.
    if (index >= m_store.count())
        readUpTo(index);
    // Past the last row it returns nullptr, which Sequencer takes as the end of the data.
    if (index >= m_store.count())
        return nullptr;
    auto row = std::make_shared<const Row>(m_names, m_store.at(index), index);
    // Replaces the ring entries in turn, overwriting the oldest.
    m_recent[m_nextSlot] = row;
    m_nextSlot = (m_nextSlot + 1) % m_recent.size();
    return row;
}

// --------------------------------------------------------------- ImageCache

QImage ImageCache::canonical(const QImage& image)
{
    // A null image is returned as is and never cached.
    if (image.isNull())
        return image;
    // The cheap check comes first: the very same image object has the same cache key.
    for (const QImage& known : m_images)
        if (known.cacheKey() == image.cacheKey())
            return known;
    // A byte comparison of the whole buffer. Size, format and stride must match first, so both
    // buffers have the same length.
    for (const QImage& known : m_images)
        if (known.size() == image.size() && known.format() == image.format() &&
            known.bytesPerLine() == image.bytesPerLine() &&
            std::memcmp(known.constBits(), image.constBits(), size_t(image.sizeInBytes())) == 0)
            return known;
    // New images go to the front, so the entries kept are the most recently added.
    m_images.push_front(image);
    if (m_images.size() > kImageCacheSize)
        m_images.pop_back();
    return image;
}

// -------------------------------------------------------------- BandBuilder

bool BandBuilder::runBeforePrint(int band, const Row& row, SequencerState& state, int pageNumber)
{
    // The callback may change the state's visibility flags, including its own band's. The result
    // is the band's flag after the callback, so returning false skips the band.
    const CompiledBand& compiled = m_context.report.band(band);
    if (compiled.band->beforePrint) {
        BandEvent event(m_context.report, state, m_context.images, row, band, pageNumber);
        compiled.band->beforePrint(event);
    }
    return state.bandVisible.at(band);
}

void BandBuilder::accumulateSums(const Row& row, SequencerState& state)
{
    const std::vector<CompiledSum>& sums = m_context.report.sums();
    for (size_t slot = 0; slot < sums.size(); ++slot) {
        const int column = sums[slot].column;
        // Sums whose field is unresolved or missing from the row are skipped, and null values add
        // nothing.
        if (column < 0 || column >= row.fieldCount())
            continue;
        const QVariant& value = row.value(column);
        if (!value.isNull())
            state.sums[qsizetype(slot)] += value.toDouble();
    }
}

// Resets every sum whose reset level is fromLevel or deeper. Only nonzero slots are written, so a
// sum list shared with kept states is not separated when nothing changes.
void BandBuilder::resetSums(int fromLevel, SequencerState& state)
{
    const std::vector<CompiledSum>& sums = m_context.report.sums();
    for (size_t slot = 0; slot < sums.size(); ++slot)
        if (sums[slot].resetLevel >= fromLevel && state.sums.at(qsizetype(slot)) != 0)
            state.sums[qsizetype(slot)] = 0;
}

bool BandBuilder::elementVisible(int elementIndex, const SequencerState& state) const
{
    // An empty hash means no callback hid anything, so every element is visible.
    return state.elementVisible.isEmpty() || state.elementVisible.value(elementIndex, true);
}

// Numbers are figures: never cut at their frame (addFigure).
bool BandBuilder::isNumber(const CompiledElement& element, const Row& row)
{
    // Only values of numeric types count; a string holding digits is printed as text and may be
    // clipped.
    if (element.column < 0 || element.column >= row.fieldCount())
        return false;
    switch (row.value(element.column).typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return true;
    default:
        return false;
    }
}

QString BandBuilder::fieldText(const CompiledElement& element, const Row& row) const
{
    if (element.column < 0 || element.column >= row.fieldCount())
        return {};
    const QVariant& value = row.value(element.column);
    if (value.isNull())
        return {};
    // A display format applies only to numeric values; everything else goes through valueText.
    if (!element.format.isEmpty() && isNumber(element, row))
        return element.format.format(value.toDouble());
    return valueText(value);
}

QString BandBuilder::memoText(int elementIndex, const CompiledElement& element, const Row& row,
                              const SequencerState& state) const
{
    // Priority: text set by a callback, then the field's value, then the memo's fixed text.
    const auto found = state.texts.constFind(elementIndex);
    if (found != state.texts.constEnd())
        return *found;
    if (element.column >= 0)
        return fieldText(element, row);
    return std::get<Memo>(*element.element).text;
}

QImage BandBuilder::pictureImage(int elementIndex, const CompiledElement& element, const Row& row,
                                 const SequencerState& state) const
{
    // Priority: image set by a callback, then the field's bytes decoded by QImage::fromData, then
    // the definition's image. Every result goes through canonical so equal pixels share one image.
    const auto found = state.images.constFind(elementIndex);
    if (found != state.images.constEnd())
        return m_context.images.canonical(*found);
    if (element.column >= 0 && element.column < row.fieldCount()) {
        const QVariant& value = row.value(element.column);
        return value.isNull() ? QImage() : m_context.images.canonical(QImage::fromData(value.toByteArray()));
    }
    return m_context.images.canonical(std::get<Picture>(*element.element).image);
}

// Page bands get a real page number; other bands pass 0. Then the text keeps a "%1" placeholder
// and gets PendingPageNumber, so place() can fill in the page number. For example, pageNumber 3
// gives "3", while 0 gives "%1" plus the pending flag. The page count is not known yet either, so
// it always stays "%2" with PendingPageCount.
QString BandBuilder::systemText(SystemVariable variable, int pageNumber, quint8& pending) const
{
    QString page = QStringLiteral("%1");
    if (pageNumber > 0)
        page = QString::number(pageNumber);
    else if (variable == SystemVariable::PageNumber || variable == SystemVariable::PageDescription)
        pending |= PageItem::PendingPageNumber;
    const QDateTime printed = fromTDateTime(m_context.printDateTime);
    switch (variable) {
    case SystemVariable::PageNumber:
        return page;
    case SystemVariable::PageCount:
        pending |= PageItem::PendingPageCount;
        return QStringLiteral("%2");
    case SystemVariable::PageDescription:
        pending |= PageItem::PendingPageCount;
        // Copies the format before replacing "%1", leaving the definition unchanged.
        return QString(m_context.report.definition().pageDescriptionFormat).replace(QLatin1String("%1"), page);
    case SystemVariable::PrintDate:
        return dateToStr(m_context.printDateTime);
    case SystemVariable::PrintTime:
        return printed.time().toString(QStringLiteral("hh:mm:ss"));
    case SystemVariable::PrintDateTime:
        return dateToStr(m_context.printDateTime) + QLatin1Char(' ') + printed.time().toString(QStringLiteral("hh:mm"));
    }
    return {};
}

PageItem BandBuilder::item(PageItem::Kind kind, const Target& target) const
{
    PageItem made;
    made.kind = kind;
    made.element = target.index;
    made.band = target.element.band;
    return made;
}

// Frames are relative to the band; this adds the left margin and the band's top within its unit.
QRectF BandBuilder::pageRect(const Frame& frame, double top) const
{
    return QRectF(m_context.report.definition().page.marginLeft + frame.left, top + frame.top, frame.width,
                  frame.height);
}

void BandBuilder::addText(const Target& target, const Frame& frame, const QString& text, bool clip,
                          quint8 pending) const
{
    const TextStyle& style = *target.element.style;
    PageItem printed = item(PageItem::Kind::Text, target);
    printed.align = style.align;
    printed.clip = clip;
    printed.pending = pending;
    printed.font = target.element.font;
    printed.rect = pageRect(frame, target.top);
    printed.text = text;
    printed.color = style.color.rgba();
    // A fully transparent background becomes 0, meaning no fill.
    printed.fill = style.background.alpha() > 0 ? style.background.rgba() : 0;
    target.items->push_back(std::move(printed));
}

// A figure wider than its frame takes the largest smaller size of its font
// that fits (the smallest when none does, growing past the frame then), on
// the baseline it had: the figures of a line stay on one line.
void BandBuilder::addFigure(const Target& target, const Frame& frame, const QString& text, quint8 pending) const
{
    // The figure is first added at full size, unclipped, and then shrunk in place if it is too
    // wide.
    addText(target, frame, text, false, pending);
    PageItem& figure = target.items->back();
    FontCache& fonts = m_context.fonts;
    const std::vector<int>& smaller = target.element.smallerFonts;
    const double room = frame.width + kEpsilon;
    // Stops here when there is nothing smaller to try or the text already fits within the frame
    // width plus the tolerance.
    if (smaller.empty() || fonts.width(figure.font, text) <= room)
        return;
    const auto fits = std::find_if(smaller.begin(), smaller.end(),
                                   [&](int font) { return fonts.width(font, text) <= room; });
    // smaller lists sizes largest first, so this is the largest size that fits, or the smallest
    // one when none fits.
    const int font = fits != smaller.end() ? *fits : smaller.back();
    // Keeps the baseline. With top 10 and ascent 3 the baseline is 13, and a smaller font with
    // ascent 2.5 moves the top to 10.5.
    const double baseline = figure.rect.top() + fonts.ascent(figure.font);
    // The background moves to its own rectangle before the text, so it is drawn beneath the text
    // and keeps the frame's size while the text rectangle moves. It keeps only the repeat flag, so
    // it appears and disappears with the figure.
    if (figure.fill) {
        // The background keeps the frame's size.
        PageItem background = item(PageItem::Kind::Rect, target);
        background.rect = figure.rect;
        background.fill = std::exchange(figure.fill, 0);
        background.pending = pending & PageItem::PendingRepeat;
        target.items->insert(target.items->end() - 1, std::move(background));
    }
    // Reads back() again, because the insert may have moved the vector's storage, leaving `figure`
    // dangling.
    PageItem& shrunk = target.items->back();
    shrunk.font = font;
    shrunk.rect.setTop(baseline - fonts.ascent(font));
}

void BandBuilder::addElement(const Target& target)
{
    if (elementVisible(target.index, target.state))
        std::visit([&](const auto& element) { add(element, target); }, *target.element.element);
}

void BandBuilder::add(const DataText& field, const Target& target)
{
    // When only measuring, a data text matters only if it tracks repeats.
    if (!target.items && target.element.repeatSlot < 0)
        return; // measuring only: nothing to keep for it
    const QString text = fieldText(target.element, target.row);
    quint8 pending = PageItem::PendingNone;
    // Repeat slots start as null strings (initialState). A null previous value therefore never
    // matches, so the first line always prints.
    if (const int slot = target.element.repeatSlot; slot >= 0) {
        // Null marks "no line before"; an empty value is kept as empty.
        const QString shown = text.isNull() ? QString(QLatin1String("")) : text;
        const QString& before = target.state.repeats.at(slot);
        // For example, when the previous value was "A" and this one is "A", the text is repeated.
        // Without reprintOnNewPage it is dropped; with it, the item is marked to print only under
        // the first detail of a page.
        const bool repeated = !before.isNull() && before == shown;
        if (repeated && !field.reprintOnNewPage)
            return;
        if (repeated)
            pending = PageItem::PendingRepeat; // printed only at the top of a page
        else
            target.state.repeats[slot] = shown;
    }
    // The repeat state above is updated even when only measuring, so later units compare against
    // the right previous value.
    if (!target.items)
        return;
    if (isNumber(target.element, target.row))
        addFigure(target, field.frame, text, pending);
    else
        addText(target, field.frame, text, true, pending);
}

void BandBuilder::add(const Label& label, const Target& target)
{
    // A callback's text overrides the label's own text; the label is clipped unless it sizes
    // itself.
    if (target.items)
        addText(target, label.frame, target.state.texts.value(target.index, label.text), !label.autoSize,
                PageItem::PendingNone);
}

void BandBuilder::add(const SumText& sum, const Target& target)
{
    if (!target.items)
        return;
    const double value = target.state.sums.at(target.element.sumSlot);
    const NumberFormat& format = target.element.format;
    // Without a display format the sum is printed by floatToStr.
    addFigure(target, sum.frame, format.isEmpty() ? floatToStr(value) : format.format(value), PageItem::PendingNone);
}

void BandBuilder::add(const SystemText& variable, const Target& target)
{
    if (!target.items)
        return;
    quint8 pending = PageItem::PendingNone;
    const QString text = systemText(variable.variable, target.pageNumber, pending);
    addText(target, variable.frame, text, !variable.autoSize, pending);
}

// The lines come from build's wrap. Empty lines produce no item but still take their line's
// height.
void BandBuilder::add(const Memo& memo, const Target& target)
{
    if (!target.items)
        return;
    const double lineHeight = m_context.fonts.lineHeight(target.element.font);
    for (qsizetype i = 0; i < target.memoLines.size(); ++i) {
        if (target.memoLines.at(i).isEmpty())
            continue;
        const Frame line{memo.frame.left, memo.frame.top + double(i) * lineHeight, memo.frame.width, lineHeight};
        addText(target, line, target.memoLines.at(i), false, PageItem::PendingNone);
    }
}

void BandBuilder::add(const Rule& rule, const Target& target)
{
    if (!target.items)
        return;
    PageItem line = item(PageItem::Kind::Line, target);
    // A rule runs from the frame's top-left to its bottom-right corner. A vertical rule (width 0)
    // that stretches runs down to the bottom of the band.
    QRectF ends = pageRect(rule.frame, target.top); // from its top-left to its bottom-right corner
    if (rule.stretchWithBand && rule.frame.width == 0)
        ends.setBottom(target.top + target.bandHeight);
    line.rect = ends;
    line.lineWidth = rule.weight * kMmPerPoint;
    line.color = rule.color.rgba();
    target.items->push_back(std::move(line));
}

void BandBuilder::add(const Box& box, const Target& target)
{
    if (!target.items)
        return;
    PageItem rect = item(PageItem::Kind::Rect, target);
    rect.rect = pageRect(box.frame, target.top);
    // A stretching box grows with its band, for example when a memo has made the band taller.
    if (box.stretchWithBand)
        rect.rect.setBottom(target.top + target.bandHeight);
    rect.fill = box.fill.alpha() > 0 ? box.fill.rgba() : 0;
    rect.lineWidth = box.outline ? box.outlineWeight * kMmPerPoint : 0;
    rect.color = box.outlineColor.rgba();
    target.items->push_back(std::move(rect));
}

void BandBuilder::add(const Picture& picture, const Target& target)
{
    if (!target.items)
        return;
    PageItem image = item(PageItem::Kind::Image, target);
    image.rect = pageRect(picture.frame, target.top);
    image.image = pictureImage(target.index, target.element, target.row, target.state);
    target.items->push_back(std::move(image));
}

// Returns the band's height, grown by any stretching memo. With items null it only measures.
// breaks collects the positions inside the unit where a page may cut the band (between memo
// lines).
double BandBuilder::build(int band, const Row& row, SequencerState& state, int pageNumber, double top,
                          std::vector<PageItem>* items, std::vector<double>* breaks)
{
    const CompiledBand& compiled = m_context.report.band(band);
    double height = compiled.band->height;
    // Only measuring, with no stretching memo and no repeats to track: the fixed height is the
    // whole answer.
    if (!items && !compiled.stretches && !compiled.hasRepeats)
        return height;

    // One entry per band element, in band order; entries for non-memo elements stay empty.
    std::vector<QStringList> memoLines(compiled.elements.size());
    if (compiled.stretches || items) {
        for (size_t i = 0; i < compiled.elements.size(); ++i) {
            const int elementIndex = compiled.elements[i];
            const CompiledElement& element = m_context.report.element(elementIndex);
            const Memo* memo = std::get_if<Memo>(element.element);
            if (!memo || !elementVisible(elementIndex, state))
                continue;
            const QString text = memoText(elementIndex, element, row, state);
            if (text.isEmpty())
                continue;
            memoLines[i] = m_context.fonts.wrap(element.font, text, memo->frame.width);
            if (!memo->stretch)
                continue;
            const double lineHeight = m_context.fonts.lineHeight(element.font);
            // The band grows to fit the memo. For example, a memo at top 5 with 3 lines of 4 needs
            // 17.
            height = std::max(height, memo->frame.top + double(memoLines[i].size()) * lineHeight);
            if (breaks)
                for (qsizetype line = 1; line < memoLines[i].size(); ++line)
                    breaks->push_back(top + memo->frame.top + double(line) * lineHeight);
        }
    }
    if (items)
        items->reserve(items->size() + compiled.elements.size());
    for (size_t i = 0; i < compiled.elements.size(); ++i) {
        const int elementIndex = compiled.elements[i];
        addElement({items, elementIndex, m_context.report.element(elementIndex), row, state, pageNumber, top, height,
                    memoLines[i]});
    }
    return height;
}

// ---------------------------------------------------------------- Sequencer

Sequencer::Sequencer(RunContext& context)
    : m_context(context), m_builder(context), m_state(initialState(context.report))
{
}

// Group keys start as invalid QVariants, sums at zero, repeat slots as null strings, and band
// visibility from the definition.
SequencerState Sequencer::initialState(const CompiledReport& report)
{
    SequencerState state;
    state.groupKeys.resize(report.groupCount());
    state.sums = QList<double>(qsizetype(report.sums().size()), 0.0);
    state.repeats.resize(report.repeatCount());
    for (int band = 0; band < report.bandCount(); ++band)
        state.bandVisible.append(report.band(band).band->visible);
    return state;
}

QVariant Sequencer::groupKey(const Row& row, int level) const
{
    // An unresolved break column gives an invalid key for every row, so that level never breaks.
    const int column = m_context.report.breakColumn(level);
    return column >= 0 && column < row.fieldCount() ? row.value(column) : QVariant();
}

// Returns the outermost level whose key differs from the current keys, or groupCount when the row
// continues every group.
int Sequencer::breakLevel(const Row& row) const
{
    for (int level = 0; level < m_context.report.groupCount(); ++level)
        if (groupKey(row, level) != m_state.groupKeys.at(level))
            return level;
    return m_context.report.groupCount();
}

// Skips hidden bands. Before each band except the unit's first, it records the current height as a
// break, so a page can cut between bands.
void Sequencer::addBand(Unit& unit, int band, const Row& row, bool buildItems)
{
    if (!m_builder.runBeforePrint(band, row, m_state, 0))
        return;
    if (unit.height > 0)
        unit.breaks.push_back(unit.height);
    unit.height +=
        m_builder.build(band, row, m_state, 0, unit.height, buildItems ? &unit.items : nullptr, &unit.breaks);
}

bool Sequencer::next(Unit& unit, bool buildItems)
{
    using Phase = SequencerState::Phase;
    if (m_state.phase == Phase::Done)
        return false;
    unit = Unit();
    unit.before = m_state;
    unit.built = buildItems;
    if (m_state.phase == Phase::Rows) {
        if (const RowPtr row = m_context.rows.row(m_state.nextRow)) {
            const int groups = m_context.report.groupCount();
            if (m_state.headerLevel < groups) {
                // Sums reset at the opened level are zeroed before its headers print.
                m_builder.resetSums(m_state.headerLevel, m_state);
                unit.opensLevel = m_state.headerLevel;
                // Opens every level from headerLevel down to the innermost, storing each new group
                // key.
                for (int level = m_state.headerLevel; level < groups; ++level) {
                    m_state.groupKeys[level] = groupKey(*row, level);
                    addBand(unit, CompiledReport::groupHeader(level), *row, buildItems);
                }
            }
            // The detail's callback can hide it. A hidden detail adds nothing to the sums and does
            // not count as a detail for repeat placement.
            if (m_builder.runBeforePrint(CompiledReport::kDetail, *row, m_state, 0)) {
                m_builder.accumulateSums(*row, m_state);
                if (unit.height > 0)
                    unit.breaks.push_back(unit.height);
                unit.height += m_builder.build(CompiledReport::kDetail, *row, m_state, 0, unit.height,
                                               buildItems ? &unit.items : nullptr, &unit.breaks);
                unit.hasDetail = true;
            }
            unit.row = row;
            const RowPtr following = m_context.rows.row(m_state.nextRow + 1);
            // With no following row, 0 closes every group. For example, with 2 groups and a next
            // row that differs at level 1, only the level-1 footer prints, closesLevel is 1, and
            // the next unit opens headers from level 1.
            const int closeFrom = following ? breakLevel(*following) : 0;
            // Footers close from the innermost level outwards.
            for (int level = groups - 1; level >= closeFrom; --level)
                addBand(unit, CompiledReport::groupFooter(level), *row, buildItems);
            if (closeFrom < groups)
                unit.closesLevel = closeFrom;
            m_state.headerLevel = closeFrom;
            ++m_state.nextRow;
            if (!following) {
                m_state.phase = Phase::Summary;
                // The last row is kept for the summary and for page bands after the data ends.
                m_state.lastRow = row;
            }
            return true;
        }
        m_state.phase = Phase::Summary; // no rows at all
    }
    // Reached either after the rows or immediately when there are none; then the summary prints
    // with the empty row.
    unit.row = m_state.lastRow;
    addBand(unit, CompiledReport::kSummary, m_state.lastRow ? *m_state.lastRow : noRow(), buildItems);
    m_state.phase = Phase::Done;
    return true;
}

// ----------------------------------------------------------------- Composer

Composer::Composer(RunContext& context) : m_context(context), m_sequencer(context), m_builder(context) {}

// Restores a kept page start: the sequencer state, the offset into the first unit and the page
// number. Units buffered from the old position are discarded.
void Composer::restart(const SequencerState& state, int pageNumber)
{
    m_sequencer.restore(state);
    m_units.clear();
    m_offset = state.firstUnitOffset;
    m_nextPage = pageNumber;
}

bool Composer::finished() const
{
    // Requires the page counter to be past 1, so an empty report still gets its first page.
    return m_nextPage > 1 && m_units.empty() && m_sequencer.done();
}

// Pulls units until `count` are buffered; returns false if the sequencer ends first.
bool Composer::ensureUnits(size_t count)
{
    while (m_units.size() < count) {
        Unit unit;
        if (!m_sequencer.next(unit, m_buildItems))
            return false;
        m_units.push_back(std::move(unit));
    }
    return true;
}

// Adds buffered units from the front, pulling more as needed, until one closes `level` or the
// total exceeds `limit`. The limit stops the scan once the answer can no longer fit on a page.
double Composer::heightToGroupEnd(int level, double limit)
{
    double total = 0;
    for (size_t i = 0; ensureUnits(i + 1); ++i) {
        const Unit& unit = m_units[i];
        total += unit.height;
        if (unit.closesLevel <= level || total > limit + kEpsilon)
            break;
    }
    return total;
}

// For each kept-together level the unit opens, outermost first, the first group that fits in a
// whole body decides. It moves to the next page when it does not fit in what remains; for example,
// a group of 80 with 50 left and a body of 200 moves. A group taller than a body cannot be kept
// together, so the next deeper level is tried.
bool Composer::keepsTogetherOnNextPage(const Unit& unit, double remaining, double bodyHeight)
{
    const std::vector<Group>& groups = m_context.report.definition().groups;
    for (int level = unit.opensLevel; level < int(groups.size()); ++level) {
        if (!groups[size_t(level)].keepTogether)
            continue;
        const double height = heightToGroupEnd(level, bodyHeight);
        if (height <= bodyHeight + kEpsilon)
            return height > remaining + kEpsilon;
    }
    return false;
}

double Composer::cutPoint(const Unit& unit, double from, double limit)
{
    double cut = limit;
    for (const double at : unit.breaks)
        if (at > from + kEpsilon && at <= limit + kEpsilon)
            cut = at; // the last break that fits; without one, cut at the limit
    // Uses the last break inside the range, or the limit itself when there is none. For example,
    // breaks 10, 30 and 60 with from 0 and limit 50 give 30. The max guarantees progress of at
    // least 1 beyond `from` (capped at the unit's height), even when the body has no height.
    return std::max(cut, std::min(unit.height, from + kEpsilon + 1.0));
}

namespace {

// The part of an item that falls in [from, to) of its unit, or false.
bool sliceItem(PageItem& item, double from, double to, bool lastSlice)
{
    // Rules and boxes are clipped to the slice. Text and images stay whole in the slice where
    // their top falls, and the last slice also takes those below `to`.
    const double top = item.rect.top();
    if (item.kind == PageItem::Kind::Line || item.kind == PageItem::Kind::Rect) {
        const double low = std::min(item.rect.top(), item.rect.bottom());
        const double high = std::max(item.rect.top(), item.rect.bottom());
        // An item starting exactly at the cut belongs to the next slice unless this is the last
        // one.
        if (high < from - kEpsilon || low > to + kEpsilon || (low >= to - kEpsilon && !lastSlice))
            return false;
        if (low < from || high > to) { // a rule or box running across the cut
            const QLineF line = item.line();
            const bool downwards = line.y2() >= line.y1();
            const double newLow = std::max(low, from);
            const double newHigh = std::min(high, to);
            // Keeps the rule's direction, so a line drawn upwards still runs upwards after
            // clipping.
            if (downwards)
                item.rect = QRectF(QPointF(item.rect.left(), newLow), QPointF(item.rect.right(), newHigh));
            else
                item.rect = QRectF(QPointF(item.rect.left(), newHigh), QPointF(item.rect.right(), newLow));
        }
        return true;
    }
    return top >= from - kEpsilon && (top < to - kEpsilon || lastSlice);
}

} // namespace

void Composer::place(Unit& unit, double top, double from, double to, int pageNumber, bool firstDetailOnPage,
                     Page* page)
{
    if (!page)
        return;
    Q_ASSERT(unit.built);
    // Whole units are placed once and then popped, so their items are moved instead of copied. A
    // sliced unit is placed again, so it copies.
    const bool whole = from <= 0 && to >= unit.height;
    const bool lastSlice = to >= unit.height - kEpsilon;
    for (PageItem& source : unit.items) {
        PageItem copy;
        if (!whole) {
            copy = source;
            if (!sliceItem(copy, from, to, lastSlice))
                continue;
        }
        PageItem& item = whole ? source : copy;
        // Repeated values print only with the first detail on a page and are dropped elsewhere.
        if (item.pending & PageItem::PendingRepeat) {
            if (!firstDetailOnPage)
                continue;
            item.pending &= ~PageItem::PendingRepeat;
        }
        if (item.pending & PageItem::PendingPageNumber) {
            item.text.replace(QLatin1String("%1"), QString::number(pageNumber));
            item.pending &= ~PageItem::PendingPageNumber;
        }
        // Moves from unit coordinates to page coordinates: the slice's `from` lands at `top`.
        item.rect.translate(0, top - from);
        page->items.push_back(std::move(item));
    }
}

// Lays out one page, or only advances the sequence when page is null (no items are built then).
// `start` receives the state and offset that restart() needs to reproduce this page.
void Composer::composePage(SequencerState* start, Page* page)
{
    const ReportDefinition& definition = m_context.report.definition();
    const PageSetup& setup = definition.page;
    const int number = m_nextPage++;
    m_buildItems = page != nullptr;
    // The front unit must exist before the checkpoint, so that its before-state is the one saved.
    ensureUnits(1);
    SequencerState& current = m_sequencer.state();
    if (start) {
        *start = m_units.empty() ? current : m_units.front().before;
        // The offset matters only while a unit is being continued from the previous page.
        start->firstUnitOffset = m_units.empty() ? 0 : m_offset;
    }
    std::vector<PageItem>* items = nullptr;
    if (page) {
        page->number = number;
        page->size = QSizeF(setup.pageWidth(), setup.pageHeight());
        page->items.clear();
        page->items.reserve(m_lastItemCount);
        items = &page->items;
    }

    // The page header sees the first row on the page, or the last row once the data has ended.
    RowPtr firstRow = !m_units.empty() && m_units.front().row ? m_units.front().row : current.lastRow;
    const Row& headerRow = firstRow ? *firstRow : noRow();
    double headerHeight = 0;
    if (m_builder.runBeforePrint(CompiledReport::kPageHeader, headerRow, current, number))
        headerHeight = m_builder.build(CompiledReport::kPageHeader, headerRow, current, number, setup.marginTop, items);

    // Footer space is reserved from the visibility flag as it stands now; the footer's own
    // callback runs only after the body.
    const double footerHeight = current.bandVisible.at(CompiledReport::kPageFooter) ? definition.pageFooter.height : 0;
    const double bodyTop = setup.marginTop + headerHeight;
    const double bodyBottom = setup.pageHeight() - setup.marginBottom - footerHeight;
    const double bodyHeight = std::max(0.0, bodyBottom - bodyTop);
    double y = bodyTop;
    bool placedAny = false;
    bool placedDetail = false;
    RowPtr lastRow = firstRow;
    while (ensureUnits(1)) {
        Unit& unit = m_units.front();
        const double rest = unit.height - m_offset;
        // The first unit on a page is always placed, even if too tall, so each page makes
        // progress.
        if (placedAny && (y + rest > bodyBottom + kEpsilon ||
                          keepsTogetherOnNextPage(unit, bodyBottom - y, bodyHeight)))
            break;
        const bool firstDetail = !placedDetail && unit.hasDetail;
        placedAny = true;
        placedDetail = placedDetail || unit.hasDetail;
        if (unit.row)
            lastRow = unit.row;
        // Checked against the full body height, not the room left, because only the first unit on
        // a page reaches here with too much height.
        if (rest > bodyHeight + kEpsilon) {
            // Taller than a page: the part that fits now, the rest on the next.
            const double cut = cutPoint(unit, m_offset, m_offset + bodyHeight);
            place(unit, y, m_offset, cut, number, firstDetail, page);
            // The next page resumes this unit at the cut.
            m_offset = cut;
            break;
        }
        place(unit, y, m_offset, unit.height, number, firstDetail, page);
        y += rest;
        m_offset = 0;
        m_units.pop_front();
    }

    const Row& footerRow = lastRow ? *lastRow : noRow();
    if (m_builder.runBeforePrint(CompiledReport::kPageFooter, footerRow, current, number))
        m_builder.build(CompiledReport::kPageFooter, footerRow, current, number,
                        setup.pageHeight() - setup.marginBottom - definition.pageFooter.height, items);
    if (items)
        m_lastItemCount = items->size();
}

} // namespace platform::report::detail
