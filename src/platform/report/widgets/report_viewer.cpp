/*
 * Displays one report page at a time on a fixed-size canvas inside a scroll area. The viewer
 * follows the report's layout signals: a start clears the shown page, the first nonzero page count
 * shows page 1, and a failure marks the status. Each path ends in updateStatus, which builds the
 * text from the failure fields, the count and whether layout is running. applyZoom turns the zoom
 * setting into m_scale and sizes the canvas, and paintCanvas maps page millimetres to pixels with
 * that same scale. Exceptions from painting or navigation go through runGuarded to the
 * application's error handling instead of escaping into Qt's event loop.
 */
#include "platform/report/widgets/report_viewer.h"

#include "platform/report/report.h"
#include "platform/report/widgets/report_printer.h"
#include "platform/ui/guard.h"
#include "platform/ui/style_cache.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace platform::report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kMinPercent = 10;
constexpr int kMaxPercent = 400;
constexpr int kShadow = 3;
// A marker's translucent yellow over the text it marks.
const QColor kHighlight(255, 210, 0, 110);

} // namespace

// A bare widget that hands painting to the viewer; the guard stops an exception thrown while
// drawing a page from leaving paintEvent.
class ReportViewer::Canvas : public QWidget {
public:
    explicit Canvas(ReportViewer* viewer) : m_viewer(viewer) { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        platform::ui::runGuarded(m_viewer, [&] { m_viewer->paintCanvas(painter); });
    }

private:
    ReportViewer* m_viewer;
};

ReportViewer::ReportViewer(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The canvas keeps the size applyZoom gives it, so a page larger than the viewport scrolls
    // instead of shrinking.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setBackgroundRole(QPalette::Dark);
    m_canvas = new Canvas(this);
    m_scrollArea->setWidget(m_canvas);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
    // With no report yet, this sizes the canvas for a 210 by 297 mm page.
    applyZoom();
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::setReport(Report* report)
{
    // Drops only this viewer's connections to the old report; other listeners of that report keep
    // theirs.
    if (m_report)
        disconnect(m_report, nullptr, this, nullptr);
    m_report = report;
    m_page.reset();
    m_pageNumber = 0;
    m_failed = false;
    m_failedPage = 0;
    m_highlight = QRectF();
    if (report) {
        connect(report, &Report::layoutStarted, this, &ReportViewer::onLayoutStarted);
        connect(report, &Report::pageCountChanged, this, &ReportViewer::onPageCountChanged);
        connect(report, &Report::layoutFinished, this, &ReportViewer::onLayoutFinished);
        connect(report, &Report::layoutFailed, this, &ReportViewer::onLayoutFailed);
    }
    // Zoom is reapplied because the new report may have another page size. Page 1 shows at once
    // when the report already has pages.
    applyZoom();
    if (pageCount() > 0)
        gotoPage(1);
    updateStatus();
}

Report* ReportViewer::report() const
{
    return m_report;
}

void ReportViewer::generate()
{
    if (m_report)
        m_report->startLayout();
}

void ReportViewer::stopGenerating()
{
    if (isBusy())
        m_report->cancelLayout();
}

bool ReportViewer::isBusy() const
{
    return m_report && m_report->isLayingOut();
}

bool ReportViewer::print()
{
    if (!m_report || isBusy())
        return false;
    // The shown page number serves the dialog's current-page choice; 0, with nothing shown, makes
    // that choice print every page.
    return printToPrinter(*m_report, this, m_pageNumber);
}

int ReportViewer::pageCount() const
{
    return m_report ? m_report->pageCount() : 0;
}

void ReportViewer::gotoPage(int number)
{
    const int count = pageCount();
    if (count == 0)
        return;
    // Clamping makes priorPage on page 1 and nextPage on the last page redisplay the same page,
    // e.g. 0 becomes 1.
    const int wanted = std::clamp(number, 1, count);
    try {
        showPage(wanted);
    } catch (...) {
        reportPageFailure(wanted, std::current_exception());
    }
    emit pageChanged(m_pageNumber); // after a failure: the page still shown
}

void ReportViewer::reportPageFailure(int number, const std::exception_ptr& error)
{
    // As a failed count is reported: in the status line, and the error to
    // the application's error handling; the page shown stays.
    m_failedPage = number;
    updateStatus();
    // m_failedPage is set first, so the status already names the failed page when the stored
    // exception is rethrown inside the guard for the application's handler.
    platform::ui::runGuarded(this, [error] { std::rethrow_exception(error); });
}

void ReportViewer::firstPage()
{
    gotoPage(1);
}

void ReportViewer::priorPage()
{
    gotoPage(m_pageNumber - 1);
}

void ReportViewer::nextPage()
{
    gotoPage(m_pageNumber + 1);
}

void ReportViewer::lastPage()
{
    gotoPage(pageCount());
}

void ReportViewer::showPage(int number)
{
    // The page is fetched before any field changes: if page() throws, nothing below runs and the
    // old page stays shown with its number.
    m_page = m_report->page(number);
    m_pageNumber = number;
    m_failedPage = 0;
    m_highlight = QRectF();
    m_canvas->update();
    scrollToTop();
    updateStatus();
}

void ReportViewer::setZoomSetting(ZoomSetting setting)
{
    m_zoomSetting = setting;
    applyZoom();
}

void ReportViewer::setZoomPercentage(int percent)
{
    // E.g. 500 becomes 400 and 5 becomes 10.
    m_zoomPercentage = std::clamp(percent, kMinPercent, kMaxPercent);
    m_zoomSetting = ZoomSetting::Percentage;
    applyZoom();
}

double ReportViewer::pixelsPerMillimetre() const
{
    // At 96 logical DPI and scale 1.0 this gives about 3.78 pixels per millimetre.
    return m_scale * logicalDpiX() / kMmPerInch;
}

void ReportViewer::applyZoom()
{
    const QSizeF page = m_report ? m_report->pageSize() : QSizeF(210, 297);
    // Page size in pixels at 100%, per axis from its own DPI; e.g. 210 mm at 96 DPI is about 793.7
    // pixels.
    const double widthAtFull = page.width() * logicalDpiX() / kMmPerInch;
    const double heightAtFull = page.height() * logicalDpiY() / kMmPerInch;
    const QSize available = m_scrollArea->maximumViewportSize();
    const double margins = 2.0 * m_pageMargin;
    switch (m_zoomSetting) {
    case ZoomSetting::Percentage:
        m_scale = m_zoomPercentage / 100.0;
        break;
    case ZoomSetting::PageWidth: {
        m_scale = (available.width() - margins) / widthAtFull;
        // A page taller than the viewport at width-fit brings a vertical scroll bar that takes
        // width, so the scale is recomputed without that width and no horizontal bar follows.
        if (heightAtFull * m_scale + margins > available.height()) {
            const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollArea);
            m_scale = (available.width() - bar - margins) / widthAtFull;
        }
        break;
    }
    case ZoomSetting::WholePage:
        // The smaller of the two fits keeps the whole page visible in both directions.
        m_scale = std::min((available.width() - margins) / widthAtFull, (available.height() - margins) / heightAtFull);
        break;
    }
    // A tiny viewport can make a fit zero or negative; the 10% floor keeps the canvas a real size.
    m_scale = std::max(m_scale, kMinPercent / 100.0);
    // Floor keeps the canvas from passing the scaled page by a fraction of a pixel; the margin is
    // added on both sides unscaled.
    m_canvas->setFixedSize(int(std::floor(widthAtFull * m_scale)) + 2 * m_pageMargin,
                           int(std::floor(heightAtFull * m_scale)) + 2 * m_pageMargin);
    m_canvas->update();
}

void ReportViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A percentage zoom does not depend on the viewport, so only the fit settings need recomputing
    // on resize.
    if (m_zoomSetting != ZoomSetting::Percentage)
        applyZoom();
}

void ReportViewer::paintCanvas(QPainter& painter)
{
    if (!m_page || !m_report)
        return;
    const QRect pageRect(m_pageMargin, m_pageMargin, m_canvas->width() - 2 * m_pageMargin,
                         m_canvas->height() - 2 * m_pageMargin);
    // The shadow is the page rectangle moved kShadow pixels right and down, painted first so the
    // page covers all but its edge.
    painter.fillRect(pageRect.translated(kShadow, kShadow), palette().color(QPalette::Shadow));
    painter.fillRect(pageRect, m_pageColor);
    // From here the painter works in page millimetres, the units the report paints in and the
    // highlight is kept in.
    painter.translate(m_pageMargin, m_pageMargin);
    const double scale = pixelsPerMillimetre();
    painter.scale(scale, scale);
    m_report->paintPage(painter, *m_page);
    if (!m_highlight.isEmpty())
        painter.fillRect(m_highlight, kHighlight);
}

void ReportViewer::showArea(int page, const QRectF& area)
{
    if (page != m_pageNumber)
        gotoPage(page);
    // gotoPage does not throw, and a failed page leaves m_pageNumber unchanged; this second check
    // catches that.
    if (page != m_pageNumber)
        return; // the page could not be shown
    m_highlight = area;
    m_canvas->update();
    const double scale = pixelsPerMillimetre();
    // The area in canvas pixels; ensureVisible centres on it, with the page margin as extra room
    // on each side.
    const QRectF shown(m_pageMargin + area.left() * scale, m_pageMargin + area.top() * scale,
                       area.width() * scale, area.height() * scale);
    const int around = m_pageMargin;
    m_scrollArea->ensureVisible(int(shown.center().x()), int(shown.center().y()),
                                int(shown.width() / 2) + around, int(shown.height() / 2) + around);
}

void ReportViewer::clearHighlight()
{
    m_highlight = QRectF();
    m_canvas->update();
}

QScrollBar* ReportViewer::verticalScrollBar() const
{
    return m_scrollArea->verticalScrollBar();
}

QScrollBar* ReportViewer::horizontalScrollBar() const
{
    return m_scrollArea->horizontalScrollBar();
}

int ReportViewer::clientHeight() const
{
    return m_scrollArea->viewport()->height();
}

bool ReportViewer::isAtTop() const
{
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

bool ReportViewer::isAtBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ReportViewer::scrollToTop()
{
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void ReportViewer::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ReportViewer::setPageMargin(int pixels)
{
    // Negative margins become 0; applyZoom resizes the canvas for the new margin.
    m_pageMargin = std::max(0, pixels);
    applyZoom();
}

void ReportViewer::setBackgroundColor(const QColor& color)
{
    QPalette palette = m_scrollArea->palette();
    palette.setColor(m_scrollArea->backgroundRole(), color);
    platform::ui::applyPalette(m_scrollArea, palette);
}

void ReportViewer::setPageColor(const QColor& color)
{
    m_pageColor = color;
    m_canvas->update();
}

void ReportViewer::onLayoutStarted()
{
    // A new pass makes pages fetched earlier stale, so the shown page is dropped and the next
    // nonzero count shows page 1 again.
    m_page.reset();
    m_pageNumber = 0;
    m_failed = false;
    m_failedPage = 0;
    m_highlight = QRectF();
    m_canvas->update();
    updateStatus();
}

void ReportViewer::onPageCountChanged(int count)
{
    emit pageCountChanged(count);
    // Only the first count after a reset moves the view; later counts leave the user's page alone.
    if (m_pageNumber == 0 && count > 0)
        gotoPage(1);
    updateStatus();
}

void ReportViewer::onLayoutFinished()
{
    m_canvas->update(); // the page count printed on the page is known now
    updateStatus();
}

void ReportViewer::onLayoutFailed(const QString&)
{
    m_failed = true;
    updateStatus();
    // The message is not used; a stored exception goes to the error handling, and without one only
    // the status changes.
    const std::exception_ptr error = m_report ? m_report->layoutError() : nullptr;
    if (error)
        platform::ui::runGuarded(this, [error] { std::rethrow_exception(error); });
}

void ReportViewer::updateStatus()
{
    const int count = pageCount();
    // Order decides the text: a failed pass first, then no pages, then a failed page, then a pass
    // still running, then a pass stopped before it finished.
    if (m_failed)
        setStatusText(QStringLiteral("O relatório não pôde ser gerado até o fim (%1 páginas)").arg(count));
    else if (count == 0)
        setStatusText(QString());
    else if (m_failedPage > 0)
        setStatusText(QStringLiteral("Página %1 de %2 - a página %3 não pôde ser gerada")
                          .arg(m_pageNumber)
                          .arg(count)
                          .arg(m_failedPage));
    else if (isBusy()) // the count so far, growing
        setStatusText(QStringLiteral("Página %1 de %2\u2026").arg(m_pageNumber).arg(count));
    else if (!m_report->isLaidOut())
        setStatusText(QStringLiteral("Página %1 de %2 - contagem interrompida").arg(m_pageNumber).arg(count));
    else
        setStatusText(QStringLiteral("Página %1 de %2").arg(m_pageNumber).arg(count));
}

void ReportViewer::setStatusText(const QString& text)
{
    // Emits only on a real change, so repeated updates during layout do not repeat the signal.
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusChanged(text);
}

} // namespace platform::report
