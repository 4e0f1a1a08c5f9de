#pragma once

// The banded report engine. A Report takes a definition (report_definition.h)
// and a data pipeline, computes the page breaks in one pass over the rows,
// and then renders any page on demand into a page model (page.h) that one
// paint path draws on every device: the viewer (widgets/report_viewer.h),
// the printer (widgets/report_printer.h) and PDF files (output/pdf/pdf_writer.h).
//
// One run, one execution: the pass reads the pipeline once, forward (a
// query's statement runs once, on PostgreSQL through one cursor), and keeps
// the rows it reads (run/row_store.h: in memory up to rowMemoryBudget(), 2 MB
// unless set, past it in a temporary file). Every page drawn afterwards, by
// any device, in any order, comes from those rows, so another connection's
// inserts and deletes never show on some pages and not on others. A new
// pass (layout(), startLayout(), a new pipeline or definition) is a new run.
//
// Besides the rows, the pass keeps only the state some pages start from
// (every eighth: next row, running sums, repeat and group state, band
// visibility — a few hundred bytes); rendering page k restarts from the
// nearest such page before k, lays out the pages up to k without drawing
// them, and draws k — or just goes on when k follows the page rendered
// last. The pass keeps the first 16 pages it lays out (what a viewer opens
// on), and rendering keeps the last 12 pages asked for.
//
// Everything runs on the caller's thread. For long reports startLayout()
// lays out the first page at once and the rest in short steps on zero-timers,
// so a viewer shows page 1 while the count goes on; a test may take the
// steps itself (setManualLayoutSteps).

#include "platform/core/datetime.h"
#include "platform/report/page.h"
#include "platform/report/report_definition.h"
#include "platform/report/run/data_pipeline.h"

#include <QObject>
#include <exception>
#include <memory>

class QPainter;

namespace platform::report {

class FontCache;

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* parent = nullptr);
    // Throws ReportError for a definition that cannot work (two bands or
    // elements of one name, a group without a break field, a sum reset by
    // an unknown group).
    explicit Report(ReportDefinition definition, QObject* parent = nullptr);
    ~Report() override;

    const ReportDefinition& definition() const;
    // Drops the pages laid out before.
    void setDefinition(ReportDefinition definition);

    // Where printing goes (starts as the definition's); changing it keeps
    // the pages laid out.
    const OutputSettings& output() const;
    void setOutput(OutputSettings output);

    // Not owned; must outlive the report's use of it. None: no rows.
    void setPipeline(DataPipeline* pipeline);
    DataPipeline* pipeline() const;

    // Bytes of a run's rows kept in memory; the rest go to a temporary
    // file. Taken by the next pass.
    void setRowMemoryBudget(qint64 bytes);
    qint64 rowMemoryBudget() const;
    // The rows the current run has read, and where they are kept.
    struct RowStorage {
        qint64 rows = 0;
        qint64 bytesInMemory = 0;
        qint64 bytesInFile = 0;
    };
    RowStorage rowStorage() const;
    // The rows the completed run read, as a pipeline of their own: the same
    // values, types and order the pages come from, for writers that must
    // show exactly what the pages show (a CSV beside the PDF). It shares the
    // run's rows, so it stays valid after a new pass or the report's end.
    // Throws ReportError while no pass has completed.
    std::unique_ptr<DataPipeline> keptRows();

    // What the date and time system variables print; 0 (the default) takes
    // the moment each page-break pass starts.
    void setPrintDateTime(TDateTime value);
    TDateTime printDateTime() const;

    // The page-break pass over all rows, now. Data errors are thrown.
    void layout();
    // The same pass cooperatively: page 1 is laid out before this returns
    // (its data errors are thrown), the rest in steps on zero-timers, with
    // pageCountChanged now and then (at most every 100 ms), then
    // layoutFinished — or layoutFailed, with the error in layoutError(),
    // when a step fails. Pages already counted can be shown meanwhile.
    void startLayout();
    void cancelLayout();
    // With manual steps, startLayout() lays out page 1 and the rest only as
    // layOutNextPage() is called (tests drive the count this way); switching
    // back goes on on zero-timers.
    void setManualLayoutSteps(bool manual);
    bool manualLayoutSteps() const;
    // One more page of the pass startLayout() began, with the signals of a
    // timer step; false when no pass goes on (or this step failed).
    bool layOutNextPage();
    bool isLaidOut() const;
    bool isLayingOut() const;
    std::exception_ptr layoutError() const;
    // Pages known so far; final once isLaidOut().
    int pageCount() const;
    // The page count as system variables print it: "?" until the pass ends.
    QString pageCountText() const;

    // Page `number` (1-based), rendered on demand; null when out of range.
    // Data errors are thrown.
    PagePtr page(int number);
    // The same for a device that goes through the pages once, in order (a
    // file): a page rendered for it is not kept among the recent ones.
    PagePtr pageOnce(int number);
    // Paints page `number` with its top-left corner at the painter's
    // origin, at the paint device's resolution. Out of range paints nothing.
    void paintPage(QPainter& painter, int number);
    // Paints a page model in a painter whose unit is the millimetre.
    void paintPage(QPainter& painter, const Page& page);
    // Millimetres, as oriented.
    QSizeF pageSize() const;

    // Names for a page item's element and band indexes.
    QString elementName(int element) const;
    QString bandName(int band) const;
    FontCache& fonts();

signals:
    void layoutStarted();
    void pageCountChanged(int count);
    void layoutFinished();
    void layoutFailed(const QString& message);

private:
    struct Private;
    void beginPass();
    void composeNextLayoutPage();
    void finishPass();
    void abandonPass();
    void layoutStep();
    bool layOutPages(int count);
    void cachePage(std::shared_ptr<Page> page);
    PagePtr findOrRender(int number, bool keep);

    std::unique_ptr<Private> d;
};

} // namespace platform::report
