#pragma once

#include "platform/report/output/font_cache.h"
#include "platform/report/page.h"

#include <QPainter>

namespace platform::report {

// Paints a page model into a painter whose unit is the millimetre, through
// the one walk over a page (page_canvas.h). Texts of one font and colour
// are gathered into glyph runs of a few hundred glyphs, so a printer's PDF
// gets a few text objects per line instead of one per text.
void paintPageItems(QPainter& painter, const Page& page, FontCache& fonts, const QString& pageCountText);

} // namespace platform::report
