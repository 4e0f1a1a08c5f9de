/*
 * Lays a report out over its data pipeline and hands out its pages as models to paint or write.
 * beginPass builds the row source, the run context and a layout composer; composeNextLayoutPage
 * then lays out one page at a time, storing a checkpoint at the start of every eighth page and
 * keeping the first sixteen page models, until finishPass fills in the page count. A pass runs in
 * one go (layout), in steps on a zero-interval single-shot timer (startLayout, layoutStep), or in
 * steps the caller makes. Other pages are rendered on demand by a second composer that restarts
 * from the nearest checkpoint, and the results are kept in a small most-recent-first cache. A new
 * definition or pipeline drops the whole pass.
 */
#include "platform/report/report.h"

#include "platform/report/layout/composer.h"
#include "platform/report/output/font_cache.h"
#include "platform/report/output/page_painter.h"
#include "platform/report/report_error.h"
#include "platform/report/run/checkpoint_store.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>
#include <deque>

namespace platform::report {

namespace {

// A cooperative step runs this long before giving the event loop a turn;
// the page count is announced at most this often while the pass goes on.
constexpr qint64 kStepMilliseconds = 25;
constexpr qint64 kAnnounceMilliseconds = 100;
// The first pages are kept as the pass lays them out, so a viewer (and its
// page thumbnails) can show them without sending the pass back to the first
// row; other pages rendered recently are kept too.
constexpr size_t kKeptFirstPages = 16;
constexpr size_t kCachedPages = 12;
// A checkpoint is kept for every eighth page; a page in between is reached
// by laying out (without drawing) the few pages before it.
constexpr int kPagesPerCheckpoint = 8;

// Rethrows the stored exception to get its what() text for layoutFailed; a thrown value that is
// not a std::exception gives a fixed text instead.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The rows of a completed run read again, in order. The run's pipeline is
// at its end by then, so reading never reaches it: only the kept rows.
class KeptRowsPipeline final : public DataPipeline {
public:
    // Calls first() so a new pipeline already stands on row 0, without the reader having to call
    // it.
    explicit KeptRowsPipeline(std::shared_ptr<detail::RowSource> rows) : m_rows(std::move(rows)) { first(); }

    void first() override
    {
        m_index = 0;
        // eof() is true as soon as row() returns an empty pointer, so reading stops at the first
        // row the source no longer has.
        m_row = m_rows->row(0);
    }
    void next() override
    {
        // Once at the end, the index stops advancing, so repeated next() calls stay at eof.
        if (m_row)
            m_row = m_rows->row(++m_index);
    }
    bool eof() const override { return !m_row; }
    int fieldCount() const override { return m_rows->names()->count(); }
    QString fieldName(int index) const override { return m_rows->names()->name(index); }
    QVariant value(int index) const override { return m_row->value(index); }

private:
    std::shared_ptr<detail::RowSource> m_rows;
    qint64 m_index = 0;
    RowPtr m_row;
};

} // namespace

struct Report::Private {
    DataPipeline* pipeline = nullptr;
    OutputSettings output;
    TDateTime fixedPrintDateTime = 0;
    TDateTime printDateTime = 0;
    qint64 rowMemoryBudget = detail::RowStore::kDefaultMemoryBudget;
    bool manualSteps = false;

    std::unique_ptr<detail::CompiledReport> compiled;
    std::unique_ptr<FontCache> fonts;
    // A KeptRowsPipeline holds its own reference, so it can go on reading even after dropPass or a
    // new pass releases this one.
    std::shared_ptr<detail::RowSource> rows; // shared with keptRows()
    detail::ImageCache images;
    std::unique_ptr<detail::RunContext> context;
    std::unique_ptr<detail::Composer> layout;
    std::unique_ptr<detail::Composer> render;

    detail::CheckpointStore checkpoints; // the start of page 1 + k * kPagesPerCheckpoint at k
    int pageCount = 0;
    std::vector<std::shared_ptr<Page>> firstPages;
    std::deque<std::shared_ptr<Page>> cache; // most recent first
    QElapsedTimer sinceAnnounced;
    bool complete = false;
    std::exception_ptr error;
    QTimer stepTimer;

    void compile(ReportDefinition value)
    {
        // The new compiled report and font cache are built before dropPass, so a constructor that
        // throws leaves the current definition and pass untouched.
        auto newCompiled = std::make_unique<detail::CompiledReport>(std::move(value));
        auto newFonts = std::make_unique<FontCache>(newCompiled->fonts());
        dropPass();
        compiled = std::move(newCompiled);
        fonts = std::move(newFonts);
        // Replaces any output settings set through setOutput with the definition's own.
        output = compiled->definition().output;
    }

    void dropPass()
    {
        // The timer is stopped first so layoutStep cannot run on released composers. The composers
        // are reset before the context they were built on, and the context before the rows it
        // refers to.
        stepTimer.stop();
        render.reset();
        layout.reset();
        context.reset();
        rows.reset();
        checkpoints.clear();
        pageCount = 0;
        firstPages.clear();
        cache.clear();
        complete = false;
        error = nullptr;
    }

    // Does nothing until the pass is complete. Each pending item has its "%2" replaced by the
    // count (for example 37) and its flag cleared, so calling this again on the same page changes
    // nothing.
    void resolvePageCount(Page& page) const
    {
        if (!complete)
            return;
        const QString count = QString::number(pageCount);
        for (PageItem& item : page.items)
            if (item.pending & PageItem::PendingPageCount) {
                item.text.replace(QLatin1String("%2"), count);
                item.pending &= ~PageItem::PendingPageCount;
            }
    }
};

Report::Report(QObject* parent) : Report(ReportDefinition(), parent) {}

Report::Report(ReportDefinition definition, QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->compile(std::move(definition));
    // One-shot with no delay: each layoutStep runs on the next event loop turn and arms the timer
    // again itself.
    d->stepTimer.setSingleShot(true);
    d->stepTimer.setInterval(0);
    connect(&d->stepTimer, &QTimer::timeout, this, &Report::layoutStep);
}

Report::~Report()
{
    d->dropPass();
}

const ReportDefinition& Report::definition() const
{
    return d->compiled->definition();
}

void Report::setDefinition(ReportDefinition definition)
{
    d->compile(std::move(definition));
}

const OutputSettings& Report::output() const
{
    return d->output;
}

void Report::setOutput(OutputSettings output)
{
    d->output = std::move(output);
}

void Report::setPipeline(DataPipeline* pipeline)
{
    d->dropPass();
    d->pipeline = pipeline;
}

DataPipeline* Report::pipeline() const
{
    return d->pipeline;
}

void Report::setPrintDateTime(TDateTime value)
{
    d->fixedPrintDateTime = value;
}

TDateTime Report::printDateTime() const
{
    // Before any pass this is the fixed value (0 when none is set); once a pass has begun, it is
    // the time fixed by beginPass.
    return d->context ? d->printDateTime : d->fixedPrintDateTime;
}

void Report::beginPass()
{
    d->dropPass();
    d->rows = std::make_shared<detail::RowSource>(d->pipeline, d->rowMemoryBudget);
    d->rows->start();
    // Binds the compiled report to the pipeline's field names; the run context and composer depend
    // on this binding.
    d->compiled->bind(*d->rows->names());
    // A fixed value of zero means the pass stamps the current local time.
    d->printDateTime = d->fixedPrintDateTime != 0 ? d->fixedPrintDateTime : nowLocal();
    d->context.reset(new detail::RunContext{*d->compiled, *d->fonts, *d->rows, d->images, d->printDateTime});
    d->layout = std::make_unique<detail::Composer>(*d->context);
    d->layout->restart(detail::Sequencer::initialState(*d->compiled), 1);
    emit layoutStarted();
}

void Report::composeNextLayoutPage()
{
    // A checkpoint is taken when 0, 8, 16… pages are done, that is, before pages 1, 9, 17…;
    // composePage fills start with the state the page begins from.
    const bool checkpoint = d->pageCount % kPagesPerCheckpoint == 0;
    detail::SequencerState start;
    std::shared_ptr<Page> page;
    // Only the first kKeptFirstPages pages get a model; later ones are laid out with a null page,
    // which just advances the state.
    if (d->firstPages.size() < kKeptFirstPages)
        page = std::make_shared<Page>();
    d->layout->composePage(checkpoint ? &start : nullptr, page.get());
    if (page)
        d->firstPages.push_back(std::move(page));
    if (checkpoint)
        d->checkpoints.append(start);
    ++d->pageCount;
    if (d->layout->finished())
        finishPass();
}

void Report::finishPass()
{
    // complete must be set before resolvePageCount, since it returns early otherwise.
    d->complete = true;
    // Dropping the composer is what makes isLayingOut() false.
    d->layout.reset();
    d->stepTimer.stop();
    for (const std::shared_ptr<Page>& page : d->firstPages)
        d->resolvePageCount(*page);
    for (const std::shared_ptr<Page>& page : d->cache)
        d->resolvePageCount(*page);
    emit pageCountChanged(pageCount());
    emit layoutFinished();
}

void Report::abandonPass()
{
    d->stepTimer.stop();
    d->layout.reset();
}

// Runs the whole pass synchronously. On an exception the pass is abandoned (composer and timer
// stopped) and the exception is passed on; the pages counted so far are kept.
void Report::layout()
{
    try {
        beginPass();
        while (!d->complete)
            composeNextLayoutPage();
    } catch (...) {
        abandonPass();
        throw;
    }
}

void Report::startLayout()
{
    try {
        beginPass();
        composeNextLayoutPage();
    } catch (...) {
        abandonPass();
        throw;
    }
    // A report that finishes on its first page has already announced its count in finishPass, so
    // this block only runs for a pass that is still going.
    if (!d->complete) {
        d->sinceAnnounced.start();
        emit pageCountChanged(pageCount());
        if (!d->manualSteps)
            d->stepTimer.start();
    }
}

void Report::layoutStep()
{
    QElapsedTimer clock;
    clock.start();
    // Keeps laying out single pages until the pass completes, fails, or this step has used
    // kStepMilliseconds.
    while (layOutPages(1) && !d->complete && clock.elapsed() < kStepMilliseconds) {
    }
    // Re-armed only while a composer exists, which stops the loop once the pass has finished,
    // failed or been cancelled.
    if (isLayingOut() && !d->manualSteps)
        d->stepTimer.start();
}

bool Report::layOutPages(int count)
{
    if (!d->layout)
        return false;
    try {
        for (int i = 0; i < count && !d->complete; ++i)
            composeNextLayoutPage();
    } catch (...) {
        // The error is kept for layoutError() and the pass is abandoned; the pages counted so far
        // remain readable.
        d->error = std::current_exception();
        abandonPass();
        emit layoutFailed(errorText(d->error));
        return false;
    }
    // While the pass goes on, the page count is announced at most once per kAnnounceMilliseconds.
    if (!d->complete && d->sinceAnnounced.elapsed() >= kAnnounceMilliseconds) {
        d->sinceAnnounced.start();
        emit pageCountChanged(pageCount());
    }
    return true;
}

void Report::setManualLayoutSteps(bool manual)
{
    // In manual mode the caller drives the pass through layOutNextPage; switching back restarts
    // the timer only if a pass is still going.
    d->manualSteps = manual;
    if (manual)
        d->stepTimer.stop();
    else if (isLayingOut())
        d->stepTimer.start();
}

bool Report::manualLayoutSteps() const
{
    return d->manualSteps;
}

bool Report::layOutNextPage()
{
    return layOutPages(1);
}

void Report::setRowMemoryBudget(qint64 bytes)
{
    d->rowMemoryBudget = bytes;
}

qint64 Report::rowMemoryBudget() const
{
    return d->rowMemoryBudget;
}

Report::RowStorage Report::rowStorage() const
{
    if (!d->rows)
        return {};
    const detail::RowStore& store = d->rows->store();
    return {store.count(), store.bytesInMemory(), store.bytesInFile()};
}

std::unique_ptr<DataPipeline> Report::keptRows()
{
    if (!d->complete || !d->rows)
        throw ReportError(QStringLiteral("The report has no completed run to read its rows from"));
    return std::make_unique<KeptRowsPipeline>(d->rows);
}

void Report::cancelLayout()
{
    if (!isLayingOut())
        return;
    abandonPass();
    emit pageCountChanged(pageCount()); // viewers stop showing the pass as going on
}

bool Report::isLaidOut() const
{
    return d->complete;
}

bool Report::isLayingOut() const
{
    return d->layout != nullptr;
}

std::exception_ptr Report::layoutError() const
{
    return d->error;
}

int Report::pageCount() const
{
    return d->pageCount;
}

QString Report::pageCountText() const
{
    // Until the pass completes, the total is shown as "?"; pages painted then also get "?" through
    // paintPage.
    return d->complete ? QString::number(pageCount()) : QStringLiteral("?");
}

void Report::cachePage(std::shared_ptr<Page> page)
{
    // The count is resolved before caching, so a page rendered after completion already shows the
    // total.
    d->resolvePageCount(*page);
    d->cache.push_front(std::move(page));
    // The newest page goes to the front; a thirteenth entry pushes out the page used least
    // recently, at the back.
    if (d->cache.size() > kCachedPages)
        d->cache.pop_back();
}

PagePtr Report::page(int number)
{
    return findOrRender(number, true);
}

PagePtr Report::pageOnce(int number)
{
    return findOrRender(number, false);
}

PagePtr Report::findOrRender(int number, bool keep)
{
    // No page is available before a pass has begun, or beyond the pages laid out so far.
    if (number < 1 || number > pageCount() || !d->context)
        return nullptr;
    if (size_t(number) <= d->firstPages.size()) {
        d->resolvePageCount(*d->firstPages[size_t(number - 1)]);
        return d->firstPages[size_t(number - 1)];
    }
    for (auto it = d->cache.begin(); it != d->cache.end(); ++it) {
        if ((*it)->number != number)
            continue;
        std::shared_ptr<Page> found = *it;
        // Taken out and put back at the front, which marks it as the most recently used.
        d->cache.erase(it);
        cachePage(found);
        return found;
    }
    if (!d->render)
        d->render = std::make_unique<detail::Composer>(*d->context);
    // Going on from the page rendered last when it comes before this one
    // and after this one's checkpoint; otherwise from the checkpoint.
    const int checkpoint = (number - 1) / kPagesPerCheckpoint;
    // Example: for page 20, checkpoint = 19 / 8 = 2, so checkpointPage = 17.
    const int checkpointPage = checkpoint * kPagesPerCheckpoint + 1;
    const int next = d->render->nextPageNumber();
    // If the render composer's next page is 18 (it rendered 17 last), it just goes on. If its next
    // page is 21 (past 20) or 15 (before 17), or it has finished, it restarts from page 17's
    // checkpoint.
    if (d->render->finished() || next > number || next < checkpointPage)
        d->render->restart(d->checkpoints.at(size_t(checkpoint)), checkpointPage);
    auto page = std::make_shared<Page>();
    try {
        // Laid out with their items all the same: units read ahead for them
        // may end up on the page wanted.
        Page passedOver;
        // The pages in between are laid out into one throwaway model and then discarded.
        while (d->render->nextPageNumber() < number)
            d->render->composePage(nullptr, &passedOver);
        d->render->composePage(nullptr, page.get());
    } catch (...) {
        // After a failure the render composer is dropped, so the next request builds a fresh one
        // and restarts from a checkpoint.
        d->render.reset();
        throw;
    }
    if (keep)
        cachePage(page);
    else
        d->resolvePageCount(*page);
    return page;
}

void Report::paintPage(QPainter& painter, int number)
{
    const PagePtr model = page(number);
    if (!model)
        return;
    const QPaintDevice* device = painter.device();
    painter.save();
    // Scales the painter so one unit is one millimetre: logical dpi / 25.4 device units per mm,
    // for example 96 / 25.4 ≈ 3.78.
    painter.scale(device->logicalDpiX() / 25.4, device->logicalDpiY() / 25.4);
    paintPage(painter, *model);
    painter.restore();
}

void Report::paintPage(QPainter& painter, const Page& page)
{
    paintPageItems(painter, page, *d->fonts, pageCountText());
}

QSizeF Report::pageSize() const
{
    const PageSetup& setup = definition().page;
    return QSizeF(setup.pageWidth(), setup.pageHeight());
}

QString Report::elementName(int element) const
{
    if (element < 0 || element >= d->compiled->elementCount())
        return {};
    // std::visit reads the name from whichever alternative of the element variant is stored.
    return std::visit([](const auto& e) { return e.name; }, *d->compiled->element(element).element);
}

QString Report::bandName(int band) const
{
    if (band < 0 || band >= d->compiled->bandCount())
        return {};
    return d->compiled->band(band).band->name;
}

FontCache& Report::fonts()
{
    return *d->fonts;
}

} // namespace platform::report
