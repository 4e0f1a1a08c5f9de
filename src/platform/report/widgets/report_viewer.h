#pragma once

// The "Screen" device: shows a report one page at a time in a scroll area,
// with zoom by percentage, to the page width or to the whole page, paging
// and status texts. It paints the report's page models through the same
// path as the printer and PDF devices.
//
// The viewer takes no keyboard focus; a window around it drives it (paging,
// scroll positions) and follows pageChanged and statusChanged.

#include "platform/report/page.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <exception>

class QScrollArea;
class QScrollBar;

namespace platform::report {

class Report;

class ReportViewer : public QWidget {
    Q_OBJECT
public:
    enum class ZoomSetting { Percentage, PageWidth, WholePage };

    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    // Not owned. The viewer follows the report's page-break pass however it
    // is started, showing page 1 as soon as it exists.
    void setReport(Report* report);
    Report* report() const;

    // Generates the pages on this screen (the report's cooperative pass):
    // page 1 shows before this returns, and its data errors are thrown;
    // errors later in the pass go to the application's error handling.
    void generate();
    // Stops the pass at once; the pages counted so far stay viewable.
    void stopGenerating();
    // The page-break pass is still going on.
    bool isBusy() const;
    // Prints the report shown through the "Printer" device. Does nothing
    // while busy or without a report; false when nothing was printed.
    bool print();

    // 0 while no page is shown.
    int absolutePageNo() const { return m_pageNumber; }
    int pageCount() const;
    // Out of range goes to the nearest page there is; no pages, no move.
    // Each call reports pageChanged. Never throws: a page that cannot be
    // drawn (a data error) is reported as a failed count is, in the status
    // line and to the application's error handling, and the page shown
    // stays.
    void gotoPage(int number);
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();

    // Shows `page` with `area` (millimetres on the page) marked and
    // scrolled into view; the mark goes when another page is shown.
    void showArea(int page, const QRectF& area);
    void clearHighlight();
    QRectF highlight() const { return m_highlight; }

    ZoomSetting zoomSetting() const { return m_zoomSetting; }
    void setZoomSetting(ZoomSetting setting);
    // The percentage used by ZoomSetting::Percentage.
    int zoomPercentage() const { return m_zoomPercentage; }
    // Also selects ZoomSetting::Percentage. Kept within 10 to 400.
    void setZoomPercentage(int percent);
    // The zoom in effect (1.0 = actual size).
    double scale() const { return m_scale; }

    QString statusText() const { return m_statusText; }

    // The scroll area around the page, for callers that scroll it by keys.
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QScrollBar* verticalScrollBar() const;
    QScrollBar* horizontalScrollBar() const;
    // The visible height of the page's area.
    int clientHeight() const;
    bool isAtTop() const;
    bool isAtBottom() const;
    void scrollToTop();
    void scrollToBottom();

    // Empty space around the page, in pixels (30 by default).
    int pageMargin() const { return m_pageMargin; }
    void setPageMargin(int pixels);
    // The space around the pages; the style's dark colour unless set.
    void setBackgroundColor(const QColor& color);
    void setPageColor(const QColor& color);
    QColor pageColor() const { return m_pageColor; }

signals:
    void pageChanged(int page);
    void statusChanged(const QString& text);
    void pageCountChanged(int count);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    friend class Canvas;

    void onLayoutStarted();
    void onPageCountChanged(int count);
    void onLayoutFinished();
    void onLayoutFailed(const QString& message);
    void showPage(int number);
    void reportPageFailure(int number, const std::exception_ptr& error);
    void applyZoom();
    double pixelsPerMillimetre() const;
    void paintCanvas(QPainter& painter);
    void updateStatus();
    void setStatusText(const QString& text);

    QPointer<Report> m_report;
    QScrollArea* m_scrollArea = nullptr;
    Canvas* m_canvas = nullptr;
    PagePtr m_page;
    int m_pageNumber = 0;
    bool m_failed = false;
    int m_failedPage = 0; // the page navigation last failed to show; 0 none
    QRectF m_highlight;   // millimetres on the page shown
    ZoomSetting m_zoomSetting = ZoomSetting::PageWidth;
    int m_zoomPercentage = 100;
    double m_scale = 1.0;
    int m_pageMargin = 30;
    QColor m_pageColor = Qt::white;
    QString m_statusText;
};

} // namespace platform::report
