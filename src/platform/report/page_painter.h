#pragma once

#include "font_cache.h"
#include "page.h"

#include <QPainter>
#include <vector>

namespace platform::report {

// Millimetres to whole paint units (font_cache.h), as every device draws.
double paintUnits(double mm);
QRectF paintUnits(const QRectF& rect);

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
    QLineF paintLine() const;
};

// The page's rules sorted by colour and width, those that continue one
// another (the column rules of consecutive lines) joined into one.
std::vector<RuleSegment> joinedRules(const Page& page);

// Paints a page model into a painter whose unit is the millimetre. Shapes
// (rectangles, pictures, text backgrounds) go first in the page's order,
// then the rules, joined where they continue one another, then the texts as
// glyph runs gathered per font and colour — so text is always above the
// shapes, and a PDF gets a few text objects per line instead of one per text.
void paintPageItems(QPainter& painter, const Page& page, FontCache& fonts, const QString& pageCountText);

} // namespace platform::report
