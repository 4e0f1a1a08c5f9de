#include "platform/report/output/page_painter.h"

#include "platform/report/output/page_canvas.h"

#include <QGlyphRun>
#include <vector>

namespace platform::report {

namespace {

// Glyphs per run: long enough to spare a PDF printer one text object per
// text, short enough to keep its per-run work small.
constexpr qsizetype kGlyphsPerRun = 512;

QPen rulePen(QRgb color, double width)
{
    return QPen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// The canvas of the screen, the printer and thumbnails.
class PainterCanvas final : public PageCanvas {
public:
    explicit PainterCanvas(QPainter& painter) : m_painter(painter) {}

    void fillRect(const QRectF& rect, QRgb color) override { m_painter.fillRect(rect, QColor::fromRgba(color)); }

    void strokeRect(const QRectF& rect, QRgb color, double width) override
    {
        m_painter.setPen(rulePen(color, width));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(rect);
    }

    void drawImage(const QRectF& rect, const QImage& image) override { m_painter.drawImage(rect, image); }

    void drawLines(const QList<QLineF>& lines, QRgb color, double width) override
    {
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setPen(rulePen(color, width));
        m_painter.drawLines(lines);
    }

    void beginText() override {}

    // A text in a report font joins the run of its font and colour; one in
    // a fallback font is drawn at once.
    void drawGlyphs(const GlyphRun& run) override
    {
        if (run.font < 0) {
            draw(run.raw, run.color, run.glyphs, run.positions);
            return;
        }
        Batch& batch = batchFor(run);
        batch.glyphs.glyphs.append(run.glyphs);
        batch.glyphs.positions.append(run.positions);
        if (batch.glyphs.glyphs.size() >= kGlyphsPerRun)
            flush(batch);
    }

    void endText() override
    {
        for (Batch& batch : m_batches)
            flush(batch);
    }

private:
    struct Batch {
        int font;
        QRgb color;
        const QRawFont* raw; // the FontCache's, as long as the page is painted
        GlyphBatch glyphs;
    };

    Batch& batchFor(const GlyphRun& run)
    {
        for (Batch& batch : m_batches)
            if (batch.font == run.font && batch.color == run.color)
                return batch;
        Batch& batch = m_batches.emplace_back(Batch{run.font, run.color, &run.raw, {}});
        batch.glyphs.glyphs.reserve(kGlyphsPerRun + 64);
        batch.glyphs.positions.reserve(kGlyphsPerRun + 64);
        return batch;
    }

    void draw(const QRawFont& raw, QRgb color, const QList<quint32>& glyphs, const QList<QPointF>& positions)
    {
        QGlyphRun glyphRun;
        glyphRun.setRawFont(raw);
        glyphRun.setGlyphIndexes(glyphs);
        glyphRun.setPositions(positions);
        m_painter.setPen(QColor::fromRgba(color));
        m_painter.drawGlyphRun(QPointF(), glyphRun);
    }

    void flush(Batch& batch)
    {
        if (batch.glyphs.glyphs.isEmpty())
            return;
        draw(*batch.raw, batch.color, batch.glyphs.glyphs, batch.glyphs.positions);
        // No longer shared with the glyph run: cleared in place, keeping the capacity.
        batch.glyphs.glyphs.clear();
        batch.glyphs.positions.clear();
    }

    QPainter& m_painter;
    std::vector<Batch> m_batches;
};

} // namespace

void paintPageItems(QPainter& painter, const Page& page, FontCache& fonts, const QString& pageCountText)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(1 / kPaintUnitsPerMm, 1 / kPaintUnitsPerMm);
    PainterCanvas canvas(painter);
    drawPage(page, fonts, pageCountText, canvas);
    painter.restore();
}

} // namespace platform::report
