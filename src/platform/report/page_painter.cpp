/*
 * Paints a laid-out page through a QPainter whose units are millimetres, in three passes in a
 * fixed order: shapes (fills, outlined rectangles, pictures, text backgrounds), then rules, then
 * text, so text lies over everything else. Line items are gathered into segments, sorted and
 * merged where they touch, then drawn once per pen. Text glyphs are collected into runs per font
 * and colour and flushed as they fill, with Qt's text layout used for text the cached font cannot
 * map.
 */
#include "page_painter.h"

#include <QGlyphRun>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace platform::report {

// Page items are in millimetres; painting is in paint units, on whole units.
double paintUnits(double mm)
{
    // Rounding puts the edges of neighbouring items on the same whole unit, so a rule and a fill
    // that meet in millimetres also meet when painted.
    return std::round(mm * kPaintUnitsPerMm);
}

QRectF paintUnits(const QRectF& rect)
{
    return QRectF(QPointF(paintUnits(rect.left()), paintUnits(rect.top())),
                  QPointF(paintUnits(rect.right()), paintUnits(rect.bottom())));
}

namespace {

// Millimetres: rules whose fixed coordinates differ, or whose ends are apart, by less than this
// count as one.
constexpr double kJoinTolerance = 1e-4;

// Horizontal lines get axis 0 and vertical lines axis 1, with the shared coordinate in fixed and
// from <= to along the other axis; any other line keeps axis 2 and is painted from its original
// line.
RuleSegment toSegment(const PageItem& item)
{
    const QLineF line = item.line();
    RuleSegment s{item.color, item.lineWidth, 2, 0, 0, 0, line};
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

} // namespace

QLineF RuleSegment::paintLine() const
{
    if (axis == 0)
        return QLineF(paintUnits(from), paintUnits(fixed), paintUnits(to), paintUnits(fixed));
    if (axis == 1)
        return QLineF(paintUnits(fixed), paintUnits(from), paintUnits(fixed), paintUnits(to));
    return QLineF(paintUnits(line.x1()), paintUnits(line.y1()), paintUnits(line.x2()), paintUnits(line.y2()));
}

// Only lines with a positive width are kept. After sorting, a segment merges into the previous one
// when both share colour, width and axis, their fixed coordinates agree and it starts no later
// than the previous end. For example, horizontal rules at y=10 over x 0..50 and 50..80 become one
// over 0..80. Diagonal segments are never merged.
std::vector<RuleSegment> joinedRules(const Page& page)
{
    std::vector<RuleSegment> segments;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Line && item.lineWidth > 0)
            segments.push_back(toSegment(item));
    const auto key = [](const RuleSegment& s) { return std::tie(s.color, s.width, s.axis, s.fixed, s.from); };
    std::sort(segments.begin(), segments.end(),
              [&](const RuleSegment& a, const RuleSegment& b) { return key(a) < key(b); });
    std::vector<RuleSegment> joined;
    for (const RuleSegment& s : segments) {
        if (!joined.empty()) {
            RuleSegment& last = joined.back();
            if (s.axis != 2 && last.axis == s.axis && last.color == s.color && last.width == s.width &&
                std::abs(last.fixed - s.fixed) < kJoinTolerance && s.from <= last.to + kJoinTolerance) {
                last.to = std::max(last.to, s.to);
                continue;
            }
        }
        joined.push_back(s);
    }
    return joined;
}

namespace {

// Glyphs per run: long enough to spare the PDF writer one text object per
// text, short enough to keep its per-run work small.
constexpr qsizetype kGlyphsPerRun = 512;


QPen rulePen(QRgb color, double width)
{
    // Square caps extend each end by half the width, so a horizontal and a vertical rule meeting
    // at a corner cover it fully.
    return QPen(QColor::fromRgba(color), paintUnits(width), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

void paintShapes(QPainter& painter, const Page& page)
{
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Rect:
            if (item.fill)
                painter.fillRect(paintUnits(item.rect), QColor::fromRgba(item.fill));
            if (item.lineWidth > 0) {
                painter.setPen(rulePen(item.color, item.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(paintUnits(item.rect));
            }
            break;
        case PageItem::Kind::Image:
            if (!item.image.isNull())
                painter.drawImage(paintUnits(item.rect), item.image);
            break;
        case PageItem::Kind::Text:
            if (item.fill)
                painter.fillRect(paintUnits(item.rect), QColor::fromRgba(item.fill));
            break;
        case PageItem::Kind::Line:
            break;
        }
    }
}

void paintLines(QPainter& painter, const Page& page)
{
    const std::vector<RuleSegment> joined = joinedRules(page);
    if (joined.empty())
        return;
    painter.setBrush(Qt::NoBrush);
    QList<QLineF> lines;
    // The sort puts each colour and width together, so a pen is set once for each distinct pair,
    // and the collected lines are drawn when the next segment needs a different pen or the list
    // ends.
    for (size_t i = 0; i < joined.size(); ++i) {
        lines.append(joined[i].paintLine());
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
        // Positions are absolute paint units, so the run is drawn at the origin.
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
    // A linear search over the runs seen so far. The spare capacity above the flush size lets the
    // text that crosses the threshold usually be appended without reallocating.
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
        // The page count is filled into pending "%2" placeholders here. Items with no font or with
        // empty text print nothing.
        const QString text = item.displayText(pageCountText);
        if (text.isEmpty())
            continue;
        TextRun& run = runFor(item.font, item.color);
        if (fonts.appendGlyphs(item.font, text, item.rect, item.align, item.clip, run.glyphs)) {
            // Batched glyphs print only when their run flushes, so texts in different runs, and
            // fallback texts, do not keep item order among themselves.
            if (run.glyphs.glyphs.size() >= kGlyphsPerRun)
                drawBatch(painter, fonts, run);
            continue;
        }
        // A character the font lacks: Qt's text layout finds one that has it.
        const double width = fonts.width(item.font, text);
        // Alignment uses the measured width. For a box spanning 10..60 with text 20 wide, Right
        // gives x=40 and Center gives 35−10=25. The baseline is the box top plus the font's
        // ascent.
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
    // Runs that never reached the flush size are drawn here.
    for (TextRun& run : runs)
        drawBatch(painter, fonts, run);
}

} // namespace

void paintPageItems(QPainter& painter, const Page& page, FontCache& fonts, const QString& pageCountText)
{
    // Saving and restoring leaves the caller's pen, brush, hints and transform as they were. The
    // scale lets the passes work in whole paint units.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(1 / kPaintUnitsPerMm, 1 / kPaintUnitsPerMm);
    paintShapes(painter, page);
    paintLines(painter, page);
    paintTexts(painter, page, fonts, pageCountText);
    painter.restore();
}

} // namespace platform::report
