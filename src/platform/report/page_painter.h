#pragma once

#include "font_cache.h"
#include "page.h"

#include <QPainter>

namespace platform::report {

// Paints a page model into a painter whose unit is the millimetre. Shapes
// (rectangles, pictures, text backgrounds) go first in the page's order,
// then the rules, joined where they continue one another, then the texts as
// glyph runs gathered per font and colour — so text is always above the
// shapes, and a PDF gets a few text objects per line instead of one per text.
void paintPageItems(QPainter& painter, const Page& page, FontCache& fonts, const QString& pageCountText);

} // namespace platform::report
