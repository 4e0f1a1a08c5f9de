#include "page_painter.h"

#include <QGlyphRun>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace platform::report {

namespace {

constexpr double kJoinTolerance = 1e-4;
// Glyphs per run: long enough to spare the PDF writer one text object per
// text, short enough to keep its per-run work small.
constexpr qsizetype kGlyphsPerRun = 512;

// Page items are in millimetres; painting is in paint units, on whole units.
double units(double mm)
{
    return std::round(mm * kPaintUnitsPerMm);
}

QRectF units(const QRectF& rect)
{
    return QRectF(QPointF(units(rect.left()), units(rect.top())), QPointF(units(rect.right()), units(rect.bottom())));
}

QPen rulePen(QRgb color, double width)
{
    return QPen(QColor::fromRgba(color), units(width), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

void paintShapes(QPainter& painter, const Page& page)
{
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Rect:
            if (item.fill)
                painter.fillRect(units(item.rect), QColor::fromRgba(item.fill));
            if (item.lineWidth > 0) {
                painter.setPen(rulePen(item.color, item.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(units(item.rect));
            }
            break;
        case PageItem::Kind::Image:
            if (!item.image.isNull())
                painter.drawImage(units(item.rect), item.image);
            break;
        case PageItem::Kind::Text:
            if (item.fill)
                painter.fillRect(units(item.rect), QColor::fromRgba(item.fill));
            break;
        case PageItem::Kind::Line:
            break;
        }
    }
}

// A rule as a segment along its axis: horizontal ones keep y fixed and run
// over x, vertical ones the other way round; slanted ones are drawn as they are.
struct Segment {
    QRgb color;
    double width;
    int axis; // 0 horizontal, 1 vertical, 2 slanted
    double fixed;
    double from;
    double to;
    QLineF line;

    auto key() const { return std::tie(color, width, axis, fixed, from); }
};

Segment toSegment(const PageItem& item)
{
    const QLineF line = item.line();
    Segment s{item.color, item.lineWidth, 2, 0, 0, 0, line};
    if (line.y1() == line.y2()) {
        s.axis = 0;
        s.fixed = line.y1();
        s.from = std::min(line.x1(), line.x2());
        s.to = std::max(line.x1(), line.x2());
    } else if (line.x1() == line.x2()) {
        s.axis = 1;
        s.fixed = line.x1();
        s.from = std::min(line.y1(), line.y2());
        s.to = std::max(line.y1(), line.y2());
    }
    return s;
}

QLineF toLine(const Segment& s)
{
    if (s.axis == 0)
        return QLineF(units(s.from), units(s.fixed), units(s.to), units(s.fixed));
    if (s.axis == 1)
        return QLineF(units(s.fixed), units(s.from), units(s.fixed), units(s.to));
    return QLineF(units(s.line.x1()), units(s.line.y1()), units(s.line.x2()), units(s.line.y2()));
}

void paintLines(QPainter& painter, const Page& page)
{
    std::vector<Segment> segments;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Line && item.lineWidth > 0)
            segments.push_back(toSegment(item));
    if (segments.empty())
        return;
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.key() < b.key(); });

    // Rules that continue one another (the column rules of consecutive lines) become one.
    std::vector<Segment> joined;
    for (const Segment& s : segments) {
        if (!joined.empty()) {
            Segment& last = joined.back();
            if (s.axis != 2 && last.axis == s.axis && last.color == s.color && last.width == s.width &&
                std::abs(last.fixed - s.fixed) < kJoinTolerance && s.from <= last.to + kJoinTolerance) {
                last.to = std::max(last.to, s.to);
                continue;
            }
        }
        joined.push_back(s);
    }

    painter.setBrush(Qt::NoBrush);
    QList<QLineF> lines;
    for (size_t i = 0; i < joined.size(); ++i) {
        lines.append(toLine(joined[i]));
        const bool penChanges = i + 1 == joined.size() || joined[i + 1].color != joined[i].color ||
                                joined[i + 1].width != joined[i].width;
        if (penChanges) {
            painter.setPen(rulePen(joined[i].color, joined[i].width));
            painter.drawLines(lines);
            lines.clear();
        }
    }
}

struct TextRun {
    int font;
    QRgb color;
    GlyphBatch glyphs;
};

void drawBatch(QPainter& painter, FontCache& fonts, TextRun& run)
{
    if (run.glyphs.glyphs.isEmpty())
        return;
    {
        QGlyphRun glyphRun;
        glyphRun.setRawFont(fonts.paintFont(run.font));
        glyphRun.setGlyphIndexes(run.glyphs.glyphs);
        glyphRun.setPositions(run.glyphs.positions);
        painter.setPen(QColor::fromRgba(run.color));
        painter.drawGlyphRun(QPointF(), glyphRun);
    }
    // No longer shared with the run: cleared in place, keeping the capacity.
    run.glyphs.glyphs.clear();
    run.glyphs.positions.clear();
}

void paintTexts(QPainter& painter, const Page& page, FontCache& fonts, const QString& pageCountText)
{
    std::vector<TextRun> runs;
    auto runFor = [&](int font, QRgb color) -> TextRun& {
        for (TextRun& run : runs)
            if (run.font == font && run.color == color)
                return run;
        runs.push_back({font, color, {}});
        runs.back().glyphs.glyphs.reserve(kGlyphsPerRun + 64);
        runs.back().glyphs.positions.reserve(kGlyphsPerRun + 64);
        return runs.back();
    };
    for (const PageItem& item : page.items) {
        if (item.kind != PageItem::Kind::Text || item.font < 0)
            continue;
        const QString text = item.displayText(pageCountText);
        if (text.isEmpty())
            continue;
        TextRun& run = runFor(item.font, item.color);
        if (fonts.appendGlyphs(item.font, text, item.rect, item.align, item.clip, run.glyphs)) {
            if (run.glyphs.glyphs.size() >= kGlyphsPerRun)
                drawBatch(painter, fonts, run);
            continue;
        }
        // A character the font lacks: Qt's text layout finds one that has it.
        const double width = fonts.width(item.font, text);
        double x = item.rect.left();
        if (item.align == Align::Right)
            x = item.rect.right() - width;
        else if (item.align == Align::Center)
            x = item.rect.center().x() - width / 2;
        painter.setPen(QColor::fromRgba(item.color));
        for (const QGlyphRun& fallback :
             fonts.fallbackRuns(item.font, text, QPointF(x, item.rect.top() + fonts.ascent(item.font))))
            painter.drawGlyphRun(QPointF(), fallback);
    }
    for (TextRun& run : runs)
        drawBatch(painter, fonts, run);
}

} // namespace

void paintPageItems(QPainter& painter, const Page& page, FontCache& fonts, const QString& pageCountText)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(1 / kPaintUnitsPerMm, 1 / kPaintUnitsPerMm);
    paintShapes(painter, page);
    paintLines(painter, page);
    paintTexts(painter, page, fonts, pageCountText);
    painter.restore();
}

} // namespace platform::report
