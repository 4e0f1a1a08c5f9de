#pragma once

// A TrueType font embedded in a PDF as a subset: a Type0 font with
// Identity-H encoding over a CIDFontType2 whose CIDs are the glyph ids, so
// a page spells each glyph as two bytes. The embedded program is the font
// itself rebuilt from its tables with the outlines of unused glyphs emptied
// (glyph ids stay as they are); the widths of the used glyphs go in the W
// array and a ToUnicode map keeps the text extractable.

#include "platform/report/output/pdf/pdf_document.h"

#include <QByteArray>
#include <QRawFont>
#include <memory>
#include <vector>

namespace platform::report::pdf {

class TrueTypeFont {
public:
    // Null when the font is not an outline TrueType font (no glyf table,
    // say a CFF-based one) or its tables do not hold together.
    static std::unique_ptr<TrueTypeFont> load(const QRawFont& font);
    // What tells two faces apart: the family and the head table (its
    // checksum, dates and metrics differ between files).
    static QByteArray identity(const QRawFont& font);

    // The glyph's advance in thousandths of the em, as the W array gives it.
    double width(quint32 glyph) const
    {
        return glyph < m_widths.size() ? m_widths[glyph] : 0.0;
    }
    void markUsed(quint32 glyph)
    {
        if (glyph < m_used.size())
            m_used[glyph] = true;
    }
    bool valid(quint32 glyph) const { return glyph < m_used.size(); }

    // Writes the font's objects: the Type0 font as object `fontId`, and its
    // descendant, descriptor, program and ToUnicode map as new objects.
    // `index` makes the subset's tag distinct within the document.
    void write(Document& document, int fontId, int index) const;

private:
    TrueTypeFont() = default;
    QByteArray subsetProgram() const;
    std::vector<bool> usedWithComponents() const;
    QByteArray postScriptName() const;
    QByteArray subsetTag(int index) const;
    Buffer widthsArray() const;
    Buffer toUnicodeMap() const;
    std::vector<char32_t> characterOfGlyph() const;
    Buffer descriptor(const QByteArray& baseFont, int programId) const;

    QByteArray m_family;
    QByteArray m_style;
    QByteArray m_head, m_hhea, m_maxp, m_hmtx, m_loca, m_glyf;
    QByteArray m_cvt, m_fpgm, m_prep, m_os2, m_name, m_post, m_cmap;
    int m_unitsPerEm = 1000;
    bool m_longOffsets = false;
    int m_glyphCount = 0;
    std::vector<double> m_widths;
    std::vector<bool> m_used;
};

} // namespace platform::report::pdf
