#pragma once

// The report's fonts, measured and drawn as glyph runs. Each font keeps a
// QRawFont at its size in millimetres and a table of glyph indexes and
// unhinted advances per character, so measuring a text and turning it into
// glyphs costs a table look-up per character. Texts with a character the
// font lacks go through Qt's text layout instead, which picks a fallback
// font for that character. A font family that does not exist resolves to
// the system's substitute.

#include "platform/report/report_definition.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace platform::report {

// Texts are painted in hundredths of a millimetre with every glyph on a
// whole unit: a PDF writer then spells each glyph's move with a short
// integer instead of a nine-digit fraction, which keeps the page content
// (and the time to compress it) small. A hundredth of a millimetre is far
// below what any device shows.
constexpr double kPaintUnitsPerMm = 100.0;

// Glyphs gathered for one font and colour, drawn as one run (paint units).
struct GlyphBatch {
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

// Where a line `width` millimetres wide starts when aligned in `box`.
double alignedLeft(const QRectF& box, double width, Align align);

class FontCache {
public:
    explicit FontCache(std::vector<Font> fonts);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    int count() const { return int(m_fonts.size()); }
    const Font& font(int index) const { return m_fonts.at(size_t(index)); }
    // Millimetres.
    double ascent(int font);
    double lineHeight(int font);
    double width(int font, QStringView text);
    // The font at its size in paint units, for glyph runs.
    const QRawFont& paintFont(int font);

    // Lines of at most `width` millimetres, broken between words (inside a
    // word only when it is wider than the line) and at line breaks.
    QStringList wrap(int font, const QString& text, double width);

    // Appends the glyphs of a one-line text aligned in `box` (millimetres)
    // on the baseline one ascent below its top; with `clip`, glyphs beyond
    // the box's width are left out. Returns false, appending nothing, when
    // the font lacks one of the characters.
    bool appendGlyphs(int font, QStringView text, const QRectF& box, Align align, bool clip, GlyphBatch& batch);
    // The same text through Qt's text layout, for characters the font
    // lacks; the runs (in paint units) start at `origin` on the baseline.
    std::vector<QGlyphRun> fallbackRuns(int font, QStringView text, QPointF origin);

private:
    struct Face;
    Face& face(int font);
    double fallbackWidth(Face& face, QStringView text);

    std::vector<Font> m_fonts;
    std::vector<std::unique_ptr<Face>> m_faces;
};

} // namespace platform::report
