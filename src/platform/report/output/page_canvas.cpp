#include "platform/report/output/page_canvas.h"

#include <QGlyphRun>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace platform::report {

// Page items are in millimetres; painting is in paint units, on whole units.
double paintUnits(double mm)
{
    return std::round(mm * kPaintUnitsPerMm);
}

QRectF paintUnits(const QRectF& rect)
{
    return QRectF(QPointF(paintUnits(rect.left()), paintUnits(rect.top())),
                  QPointF(paintUnits(rect.right()), paintUnits(rect.bottom())));
}

namespace {

constexpr double kJoinTolerance = 1e-4;

bool visible(QRgb color)
{
    return qAlpha(color) != 0;
}

// A rule of a page as a segment along its axis: horizontal ones keep y
// fixed and run over x, vertical ones the other way round; slanted ones are
// drawn as they are.
struct RuleSegment {
    QRgb color;
    double width; // millimetres
    int axis;     // 0 horizontal, 1 vertical, 2 slanted
    double fixed;
    double from;
    double to;
    QLineF line;

    // The segment in paint units.
    QLineF paintLine() const
    {
        if (axis == 0)
            return QLineF(paintUnits(from), paintUnits(fixed), paintUnits(to), paintUnits(fixed));
        if (axis == 1)
            return QLineF(paintUnits(fixed), paintUnits(from), paintUnits(fixed), paintUnits(to));
        return QLineF(paintUnits(line.x1()), paintUnits(line.y1()), paintUnits(line.x2()), paintUnits(line.y2()));
    }
};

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

// The page's rules sorted by colour and width, those that continue one
// another (the column rules of consecutive lines) joined into one.
std::vector<RuleSegment> joinedRules(const Page& page)
{
    std::vector<RuleSegment> segments;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Line && item.lineWidth > 0 && visible(item.color))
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

void drawShapes(const Page& page, PageCanvas& canvas)
{
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Rect:
            if (visible(item.fill))
                canvas.fillRect(paintUnits(item.rect), item.fill);
            if (item.lineWidth > 0 && visible(item.color))
                canvas.strokeRect(paintUnits(item.rect), item.color, paintUnits(item.lineWidth));
            break;
        case PageItem::Kind::Image:
            if (!item.image.isNull())
                canvas.drawImage(paintUnits(item.rect), item.image);
            break;
        case PageItem::Kind::Text:
            if (visible(item.fill))
                canvas.fillRect(paintUnits(item.rect), item.fill);
            break;
        case PageItem::Kind::Line:
            break;
        }
    }
}

void drawRules(const Page& page, PageCanvas& canvas)
{
    const std::vector<RuleSegment> joined = joinedRules(page);
    QList<QLineF> lines;
    for (size_t i = 0; i < joined.size(); ++i) {
        lines.append(joined[i].paintLine());
        const bool penChanges = i + 1 == joined.size() || joined[i + 1].color != joined[i].color ||
                                joined[i + 1].width != joined[i].width;
        if (penChanges) {
            canvas.drawLines(lines, joined[i].color, paintUnits(joined[i].width));
            lines.clear();
        }
    }
}

// A text with a character its font lacks, in the fonts Qt's text layout picks for it.
void drawFallback(const PageItem& item, const QString& text, FontCache& fonts, PageCanvas& canvas)
{
    const double width = fonts.width(item.font, text);
    double x = item.rect.left();
    if (item.align == Align::Right)
        x = item.rect.right() - width;
    else if (item.align == Align::Center)
        x = item.rect.center().x() - width / 2;
    const QPointF origin(x, item.rect.top() + fonts.ascent(item.font));
    // Qt's text layout hands a text's runs out in no fixed order (a run per
    // font engine, gathered in a hash): left to right, a PDF meets the
    // fonts in the same order whichever thread draws, and its bytes are the same.
    std::vector<QGlyphRun> runs = fonts.fallbackRuns(item.font, text, origin);
    const auto leftmost = [](const QGlyphRun& run) {
        const QList<QPointF> positions = run.positions();
        double left = positions.isEmpty() ? 0 : positions.front().x();
        for (const QPointF& p : positions)
            left = std::min(left, p.x());
        return left;
    };
    std::stable_sort(runs.begin(), runs.end(),
                     [&](const QGlyphRun& a, const QGlyphRun& b) { return leftmost(a) < leftmost(b); });
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        if (!raw.isValid())
            continue;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        canvas.drawGlyphs({-1, raw, item.color, glyphs, positions});
    }
}

void drawTexts(const Page& page, FontCache& fonts, const QString& pageCountText, PageCanvas& canvas)
{
    canvas.beginText();
    GlyphBatch batch;
    for (const PageItem& item : page.items) {
        if (item.kind != PageItem::Kind::Text || item.font < 0 || !visible(item.color))
            continue;
        const QString text = item.displayText(pageCountText);
        if (text.isEmpty())
            continue;
        batch.glyphs.clear();
        batch.positions.clear();
        if (fonts.appendGlyphs(item.font, text, item.rect, item.align, item.clip, batch))
            canvas.drawGlyphs({item.font, fonts.paintFont(item.font), item.color, batch.glyphs, batch.positions});
        else
            drawFallback(item, text, fonts, canvas);
    }
    canvas.endText();
}

} // namespace

void drawPage(const Page& page, FontCache& fonts, const QString& pageCountText, PageCanvas& canvas)
{
    drawShapes(page, canvas);
    drawRules(page, canvas);
    drawTexts(page, fonts, pageCountText, canvas);
}

} // namespace platform::report
