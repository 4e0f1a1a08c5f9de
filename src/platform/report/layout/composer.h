#pragma once

// The engine's inner parts (namespace detail): the compiled definition, the
// row source shared by the page-break pass and the renderer, and the
// composer that turns rows into pages.
//
// Rows become units: the group headers that open before a line, the detail
// line itself, and the group footers that close after it. A unit never
// splits across pages, so a group footer never starts a page without its
// last line and a group header never ends one without its first. A group
// that keeps together is measured ahead (at most one page of units) and
// moved to a new page when it fits there but not on the rest of this one.
//
// The composer's state at the start of each page (the checkpoint: the next
// row, the running sums, the repeat and group state, band visibility and
// element contents) is all it needs to compose that page again, so any page
// can be rendered by going back to its first row in the run's rows and
// reading forward.
//
// A unit taller than a page (a very long memo) is the one exception: it is
// cut between memo lines where it can be, and goes on on the next page; the
// checkpoint then also records how much of it the earlier pages took.

#include "platform/core/datetime.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/layout/number_format.h"
#include "platform/report/output/font_cache.h"
#include "platform/report/page.h"
#include "platform/report/report_definition.h"
#include "platform/report/run/data_pipeline.h"
#include "platform/report/run/row_store.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <array>
#include <climits>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

namespace platform::report::detail {

enum class BandRole { PageHeader, Detail, Summary, PageFooter, GroupHeader, GroupFooter };

// A figure wider than its frame prints in a smaller size of its font, half a
// point at a time, down to six points (still readable on paper); only a
// figure too wide even then grows past its frame, away from its alignment
// edge. It is never cut: a figure that lost digits reads as another figure.
constexpr double kFigureStepPoints = 0.5;
constexpr double kSmallestFigurePoints = 6.0;

struct CompiledElement {
    const Element* element = nullptr;
    const TextStyle* style = nullptr; // of a text element
    int band = -1;
    int font = -1;
    // A figure's font in the smaller sizes it may shrink to, largest first.
    std::vector<int> smallerFonts;
    int sumSlot = -1;
    int repeatSlot = -1;
    int column = -1;     // the bound field, once bound
    QString field;       // the field it reads, empty for none
    NumberFormat format;
};

struct CompiledBand {
    const Band* band = nullptr;
    BandRole role = BandRole::Detail;
    int level = -1; // group level of a group header or footer
    std::vector<int> elements;
    bool stretches = false;  // holds a stretching memo
    bool hasRepeats = false; // holds a field that is not printed again while it repeats
};

struct CompiledSum {
    int element = -1;
    int column = -1;
    int resetLevel = -1; // the group level that restarts it; -1 never
};

class CompiledReport {
public:
    explicit CompiledReport(ReportDefinition definition);
    CompiledReport(const CompiledReport&) = delete;
    CompiledReport& operator=(const CompiledReport&) = delete;

    // Resolves every field name against the pipeline's; throws ReportError.
    void bind(const FieldNames& names);

    const ReportDefinition& definition() const { return m_definition; }
    int groupCount() const { return int(m_definition.groups.size()); }
    const CompiledBand& band(int index) const { return m_bands.at(size_t(index)); }
    int bandCount() const { return int(m_bands.size()); }
    const CompiledElement& element(int index) const { return m_elements.at(size_t(index)); }
    int elementCount() const { return int(m_elements.size()); }
    const std::vector<Font>& fonts() const { return m_fonts; }
    const std::vector<CompiledSum>& sums() const { return m_sums; }
    int repeatCount() const { return m_repeatCount; }
    int breakColumn(int level) const { return m_breakColumns.at(size_t(level)); }

    static constexpr int kPageHeader = 0;
    static constexpr int kDetail = 1;
    static constexpr int kSummary = 2;
    static constexpr int kPageFooter = 3;
    static int groupHeader(int level) { return 4 + 2 * level; }
    static int groupFooter(int level) { return 5 + 2 * level; }

    // -1 when unknown.
    int bandIndex(const QString& name) const { return m_bandByName.value(name, -1); }
    int elementIndex(const QString& name) const { return m_elementByName.value(name, -1); }

private:
    void addBand(const Band& band, BandRole role, int level);
    int fontIndex(const Font& font);
    std::vector<int> smallerFontIndexes(const Font& font);
    int groupLevel(const QString& name) const;

    ReportDefinition m_definition;
    std::vector<CompiledBand> m_bands;
    std::vector<CompiledElement> m_elements;
    std::vector<Font> m_fonts;
    std::vector<CompiledSum> m_sums;
    std::vector<int> m_breakColumns;
    QHash<QString, int> m_bandByName;
    QHash<QString, int> m_elementByName;
    int m_repeatCount = 0;
};

// Everything a page's composition depends on besides the rows.
struct SequencerState {
    enum class Phase : quint8 { Rows, Summary, Done };
    Phase phase = Phase::Rows;
    qint64 nextRow = 0;
    int headerLevel = 0; // group headers from this level open before the next row
    QVariantList groupKeys;
    QList<double> sums;
    QStringList repeats; // last printed text of each suppressed field; null before the first
    QList<bool> bandVisible;
    QHash<int, QString> texts;
    QHash<int, QImage> images;
    QHash<int, bool> elementVisible;
    RowPtr lastRow; // kept for the summary only
    // In a checkpoint: the height of the page's first unit that earlier
    // pages already printed (a unit taller than a page).
    double firstUnitOffset = 0;
};

// The pipeline read once, forward, into the run's row store, as far as the
// rows asked for: the page-break pass and every page drawn afterwards read
// the same rows, however often and in whatever order. Keeps copies of the
// last rows asked for.
class RowSource {
public:
    RowSource(DataPipeline* pipeline, qint64 memoryBudget) : m_pipeline(pipeline), m_store(memoryBudget) {}

    // Goes to the first row and reads the field names.
    void start();
    const std::shared_ptr<const FieldNames>& names() const { return m_names; }
    // Null past the last row. Once reading the pipeline failed, asking for
    // a row not read before throws that failure again.
    RowPtr row(qint64 index);
    const RowStore& store() const { return m_store; }

private:
    void readUpTo(qint64 index);

    DataPipeline* m_pipeline;
    RowStore m_store;
    std::shared_ptr<const FieldNames> m_names = std::make_shared<FieldNames>();
    qint64 m_pipelineRow = 0; // the row the pipeline is on
    bool m_pipelineAtEnd = false;
    std::exception_ptr m_failure;
    std::array<RowPtr, 4> m_recent;
    size_t m_nextSlot = 0;
};

// Pictures that arrive as new objects with the same pixels (a logo copied
// before every page) share one image, so a PDF embeds it once.
class ImageCache {
public:
    QImage canonical(const QImage& image);

private:
    std::deque<QImage> m_images; // most recent first
};

struct RunContext {
    const CompiledReport& report;
    FontCache& fonts;
    RowSource& rows;
    ImageCache& images;
    TDateTime printDateTime = 0;
};

// Prepares one band with a row: runs its before-print callback, keeps the
// sums and repeat state, measures its height and (when asked) makes its items.
class BandBuilder {
public:
    explicit BandBuilder(RunContext& context) : m_context(context) {}

    // Runs the band's callback; false when the band is hidden afterwards.
    bool runBeforePrint(int band, const Row& row, SequencerState& state, int pageNumber);
    void accumulateSums(const Row& row, SequencerState& state);
    void resetSums(int fromLevel, SequencerState& state);
    // The band's height; its items are appended (at `top`) when items is
    // not null, and the places where it may be cut across pages (between the
    // lines of a stretching memo) to `breaks`.
    double build(int band, const Row& row, SequencerState& state, int pageNumber, double top,
                 std::vector<PageItem>* items, std::vector<double>* breaks = nullptr);

private:
    // One element of a band being built; items is null when only measuring.
    struct Target {
        std::vector<PageItem>* items;
        int index;
        const CompiledElement& element;
        const Row& row;
        SequencerState& state;
        int pageNumber;
        double top;
        double bandHeight;
        const QStringList& memoLines;
    };

    QString fieldText(const CompiledElement& element, const Row& row) const;
    static bool isNumber(const CompiledElement& element, const Row& row);
    QString memoText(int elementIndex, const CompiledElement& element, const Row& row,
                     const SequencerState& state) const;
    QImage pictureImage(int elementIndex, const CompiledElement& element, const Row& row,
                        const SequencerState& state) const;
    QString systemText(SystemVariable variable, int pageNumber, quint8& pending) const;
    bool elementVisible(int elementIndex, const SequencerState& state) const;
    PageItem item(PageItem::Kind kind, const Target& target) const;
    QRectF pageRect(const Frame& frame, double top) const;
    void addText(const Target& target, const Frame& frame, const QString& text, bool clip, quint8 pending) const;
    void addFigure(const Target& target, const Frame& frame, const QString& text, quint8 pending) const;
    void addElement(const Target& target);
    void add(const Label& label, const Target& target);
    void add(const DataText& field, const Target& target);
    void add(const SumText& sum, const Target& target);
    void add(const SystemText& variable, const Target& target);
    void add(const Memo& memo, const Target& target);
    void add(const Rule& rule, const Target& target);
    void add(const Box& box, const Target& target);
    void add(const Picture& picture, const Target& target);

    RunContext& m_context;
};

struct Unit {
    SequencerState before;
    RowPtr row;
    double height = 0;
    int opensLevel = INT_MAX;  // groups from this level on start in this unit
    int closesLevel = INT_MAX; // groups from this level on end in this unit
    bool hasDetail = false;
    bool built = false;          // items made (they are not when only measuring)
    std::vector<PageItem> items; // measured from the unit's top
    std::vector<double> breaks;  // where it may be cut, if it must be, from its top
};

// Turns rows into units, in order.
class Sequencer {
public:
    explicit Sequencer(RunContext& context);

    void restore(const SequencerState& state)
    {
        m_state = state;
        m_state.firstUnitOffset = 0;
    }
    SequencerState& state() { return m_state; }
    bool done() const { return m_state.phase == SequencerState::Phase::Done; }
    // False when there are no more units.
    bool next(Unit& unit, bool buildItems);
    static SequencerState initialState(const CompiledReport& report);

private:
    void addBand(Unit& unit, int band, const Row& row, bool buildItems);
    int breakLevel(const Row& row) const;
    QVariant groupKey(const Row& row, int level) const;

    RunContext& m_context;
    BandBuilder m_builder;
    SequencerState m_state;
};

// Lays units out on pages, one page per call.
class Composer {
public:
    explicit Composer(RunContext& context);

    // The next page composed is `pageNumber`, starting from `state`.
    void restart(const SequencerState& state, int pageNumber);
    bool finished() const;
    int nextPageNumber() const { return m_nextPage; }
    // Composes the next page; `start` receives its checkpoint, `page` (when
    // not null) its items. Once a page is composed without items, units
    // read ahead have none either: the next page with items needs a restart.
    void composePage(SequencerState* start, Page* page);

private:
    bool ensureUnits(size_t count);
    // Height from the front unit to the end of the group at `level`; stops
    // counting once past `limit`.
    double heightToGroupEnd(int level, double limit);
    // True when a group opening in `unit` keeps together, fits on an empty
    // page and not in the `remaining` height.
    bool keepsTogetherOnNextPage(const Unit& unit, double remaining, double bodyHeight);
    // Places the part [from, to) of a unit at `top`.
    void place(Unit& unit, double top, double from, double to, int pageNumber, bool firstDetailOnPage, Page* page);
    static double cutPoint(const Unit& unit, double from, double limit);

    RunContext& m_context;
    Sequencer m_sequencer;
    BandBuilder m_builder;
    std::deque<Unit> m_units;
    double m_offset = 0; // of the front unit, printed on earlier pages
    int m_nextPage = 1;
    bool m_buildItems = true;
    // Items of the page composed last: the next page's list is sized to
    // it up front, so a page holds no room it does not use.
    size_t m_lastItemCount = 0;
};

} // namespace platform::report::detail
