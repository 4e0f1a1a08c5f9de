#pragma once

// One walk over a page model for every device. drawPage() decides what is
// drawn and in which order — shapes (rectangles, pictures, text
// backgrounds) in the page's order, then the rules, joined where they
// continue one another and grouped by pen, then the texts as glyphs placed
// by the FontCache — and hands each draw call to a PageCanvas: the QPainter
// one (page_painter.h) for the screen, the printer and thumbnails, the PDF
// one (pdf_writer.cpp) for PDF files. Text is always above the shapes, and
// a new kind of page item is drawn by every device once the walk knows it.

#include "platform/report/output/font_cache.h"
#include "platform/report/page.h"

#include <QList>
#include <QRawFont>

namespace platform::report {

// Millimetres to whole paint units (font_cache.h), as every device draws.
double paintUnits(double mm);
QRectF paintUnits(const QRectF& rect);

// The glyphs of one text in one font, in paint units on the baseline.
struct GlyphRun {
    // The report font (a FontCache index), or -1 for a font Qt's text
    // layout picked for characters the report's font lacks.
    int font;
    const QRawFont& raw; // the font at its size in paint units
    QRgb color;
    const QList<quint32>& glyphs;
    const QList<QPointF>& positions;
};

// What a device does with the draw calls of a page. Everything is in paint
// units from the paper's top-left corner, y downwards, and opaque enough to
// show (the walk leaves out what is fully transparent).
class PageCanvas {
public:
    virtual ~PageCanvas() = default;

    virtual void fillRect(const QRectF& rect, QRgb color) = 0;
    // An outline `width` wide, centred on the rectangle's edges.
    virtual void strokeRect(const QRectF& rect, QRgb color, double width) = 0;
    virtual void drawImage(const QRectF& rect, const QImage& image) = 0;
    // Rules of one colour and width, with square caps.
    virtual void drawLines(const QList<QLineF>& lines, QRgb color, double width) = 0;
    // The texts come last, one drawGlyphs per text (or per fallback font
    // of a text) in the page's order, between beginText and endText.
    virtual void beginText() = 0;
    virtual void drawGlyphs(const GlyphRun& run) = 0;
    virtual void endText() = 0;
};

// Draws the page on the canvas; `pageCountText` stands for a page count
// not filled in yet.
void drawPage(const Page& page, FontCache& fonts, const QString& pageCountText, PageCanvas& canvas);

} // namespace platform::report
