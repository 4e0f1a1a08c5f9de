/*
 * Measures and places text for report output in millimetres. Each font in the list gets a Face on
 * first use, built from a QRawFont sized in millimetres and a copy sized in paint units, with
 * glyph indexes and advances cached per character. width and appendGlyphs sum those cached
 * advances. When any character has no glyph, or the font has no raw form, width falls back to a Qt
 * text layout done at 1000 pixels and scaled down. In that case appendGlyphs adds nothing and
 * returns false, and fallbackRuns lays the text out through the same layout. wrap breaks text into
 * lines by these widths.
 */
#include "platform/report/output/font_cache.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <QVarLengthArray>
#include <cmath>

namespace platform::report {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// Marks a latin table entry that has not been looked up yet; every resolved glyph, missing ones
// included, carries another index.
constexpr quint32 kUnknown = 0xffffffffu;
// Qt's text layout works at this pixel size for the fallback path; its
// results are scaled down to the font's size in millimetres.
constexpr int kLayoutPixelSize = 1000;
// Slack, in millimetres, allowed when checking that a glyph or word fits its width.
constexpr double kClipTolerance = 0.05;

struct Glyph {
    quint32 index = kUnknown;
    float advance = 0;
    bool missing = false;
};

// Calls f(code point) for each character, joining surrogate pairs; tabs
// count as blanks and other control characters are left out.
template <class F>
bool forEachCharacter(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is joined into one code point; an unpaired
        // surrogate is passed on as it is.
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c == U'\t')
            c = U' ';
        else if (c < 0x20)
            continue;
        // Stops at the first false from f and returns false.
        if (!f(c))
            return false;
    }
    return true;
}

} // namespace

struct FontCache::Face {
    QFont font;
    QRawFont raw;      // millimetres
    QRawFont painted;  // paint units
    double sizeMm = 0;
    double ascent = 0;
    double lineHeight = 0;
    // Code points below 256 are cached in this table, filled on first lookup; all others go in the
    // hash.
    std::array<Glyph, 256> latin{};
    QHash<char32_t, Glyph> others;

    Glyph lookup(char32_t c)
    {
        if (c < 256 && latin[c].index != kUnknown)
            return latin[c];
        if (c >= 256) {
            const auto found = others.constFind(c);
            if (found != others.constEnd())
                return *found;
        }
        // Found and missing glyphs are both cached, so the font is searched only once per
        // character.
        const Glyph g = resolve(c);
        if (c < 256)
            latin[c] = g;
        else
            others.insert(c, g);
        return g;
    }

    Glyph resolve(char32_t c) const
    {
        Glyph g;
        const QList<quint32> indexes = raw.isValid() ? raw.glyphIndexesForString(QString::fromUcs4(&c, 1))
                                                     : QList<quint32>();
        // Glyph index 0 is the font's missing-glyph shape. That index, any result other than
        // exactly one glyph, or an absent raw font marks the character missing, which makes width
        // fall back and appendGlyphs return false.
        if (indexes.size() != 1 || indexes.front() == 0) {
            g.index = 0;
            g.missing = true;
            return g;
        }
        g.index = indexes.front();
        // Design-metric advance, in millimetres because raw's pixel size is the font size in
        // millimetres.
        g.advance = float(raw.advancesForGlyphIndexes(indexes, QRawFont::UseDesignMetrics).value(0).x());
        return g;
    }
};

// Text wider than the box starts left of it when right-aligned or centred; left alignment starts
// at the box's left edge.
double alignedLeft(const QRectF& box, double width, Align align)
{
    switch (align) {
    case Align::Right:
        return box.right() - width;
    case Align::Center:
        return box.center().x() - width / 2;
    case Align::Left:
        break;
    }
    return box.left();
}

FontCache::FontCache(std::vector<Font> fonts) : m_fonts(std::move(fonts))
{
    // One empty slot per font; each face is built the first time it is asked for.
    m_faces.resize(m_fonts.size());
}

FontCache::~FontCache() = default;

FontCache::Face& FontCache::face(int index)
{
    // at() throws for a font index outside the list.
    std::unique_ptr<Face>& slot = m_faces.at(size_t(index));
    if (slot)
        return *slot;
    const Font& wanted = m_fonts.at(size_t(index));
    auto f = std::make_unique<Face>();
    f->font = QFont(wanted.family);
    // A size of zero or less falls back to 8 points.
    f->font.setPointSizeF(wanted.size > 0 ? wanted.size : 8.0);
    f->font.setBold(wanted.bold);
    f->font.setItalic(wanted.italic);
    // With hinting and kerning off, a text's width is the plain sum of its glyphs' advances, which
    // is how width and appendGlyphs compute it.
    f->font.setHintingPreference(QFont::PreferNoHinting);
    f->font.setKerning(false);
    // 10 points is about 3.528 mm; this value becomes raw's pixel size, so all of raw's metrics
    // come out in millimetres.
    f->sizeMm = f->font.pointSizeF() * kMmPerPoint;
    f->raw = QRawFont::fromFont(f->font);
    if (f->raw.isValid()) {
        f->painted = f->raw;
        f->painted.setPixelSize(f->sizeMm * kPaintUnitsPerMm);
        f->raw.setPixelSize(f->sizeMm);
        f->ascent = f->raw.ascent();
        f->lineHeight = f->raw.ascent() + f->raw.descent() + f->raw.leading();
    } else {
        // Without a raw font, metrics come from a 1000-pixel copy scaled by sizeMm / 1000; at 10
        // points, an ascent of 900 pixels becomes about 3.175 mm.
        QFont large = f->font;
        large.setPixelSize(kLayoutPixelSize);
        const QFontMetricsF metrics(large);
        const double scale = f->sizeMm / kLayoutPixelSize;
        f->ascent = metrics.ascent() * scale;
        f->lineHeight = metrics.lineSpacing() * scale;
    }
    slot = std::move(f);
    return *slot;
}

double FontCache::ascent(int font)
{
    return face(font).ascent;
}

double FontCache::lineHeight(int font)
{
    return face(font).lineHeight;
}

const QRawFont& FontCache::paintFont(int font)
{
    return face(font).painted;
}

double FontCache::width(int font, QStringView text)
{
    Face& f = face(font);
    double total = 0;
    // Sums advances up to the first missing glyph; after that, the whole text is measured again by
    // the layout fallback, which can draw on other fonts.
    const bool complete = forEachCharacter(text, [&](char32_t c) {
        const Glyph g = f.lookup(c);
        total += g.advance;
        return !g.missing;
    });
    return complete ? total : fallbackWidth(f, text);
}

bool FontCache::appendGlyphs(int font, QStringView text, const QRectF& box, Align align, bool clip,
                             GlyphBatch& batch)
{
    Face& f = face(font);
    QVarLengthArray<Glyph, 64> glyphs;
    double width = 0;
    const bool complete = forEachCharacter(text, [&](char32_t c) {
        const Glyph g = f.lookup(c);
        glyphs.append(g);
        width += g.advance;
        return !g.missing;
    });
    // A missing glyph anywhere means nothing is added to the batch.
    if (!complete)
        return false;
    double x = alignedLeft(box, width, align);
    // The baseline sits one ascent below the box top; it and each x are rounded to whole paint
    // units.
    const double baseline = double(qRound64((box.top() + f.ascent) * kPaintUnitsPerMm));
    for (const Glyph& g : glyphs) {
        // With clip, a glyph reaching past either box edge beyond the tolerance is left out, but x
        // still advances, so the glyphs kept stay where they would be without clipping.
        if (!clip || (x >= box.left() - kClipTolerance && x + g.advance <= box.right() + kClipTolerance)) {
            batch.glyphs.append(g.index);
            batch.positions.append(QPointF(double(qRound64(x * kPaintUnitsPerMm)), baseline));
        }
        x += g.advance;
    }
    return true;
}

namespace {

// The line refers into its layout, which is held by pointer so that the pair can be returned with
// the line still valid.
struct FallbackLayout {
    std::unique_ptr<QTextLayout> layout;
    QTextLine line;
};

// Lays out one unwrapped line at 1000 pixels with design metrics; the huge line width keeps it
// from breaking.
FallbackLayout layOutLine(const QFont& font, QStringView text)
{
    QFont large = font;
    large.setPixelSize(kLayoutPixelSize);
    FallbackLayout out;
    out.layout = std::make_unique<QTextLayout>(text.toString(), large);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    out.layout->setTextOption(option);
    out.layout->beginLayout();
    out.line = out.layout->createLine();
    if (out.line.isValid())
        out.line.setLineWidth(1e9);
    out.layout->endLayout();
    return out;
}

} // namespace

double FontCache::fallbackWidth(Face& f, QStringView text)
{
    const FallbackLayout laid = layOutLine(f.font, text);
    // No valid line measures 0; otherwise the width in pixels is scaled to millimetres by sizeMm /
    // 1000.
    return laid.line.isValid() ? laid.line.naturalTextWidth() * f.sizeMm / kLayoutPixelSize : 0.0;
}

std::vector<QGlyphRun> FontCache::fallbackRuns(int font, QStringView text, QPointF origin)
{
    Face& f = face(font);
    const FallbackLayout laid = layOutLine(f.font, text);
    std::vector<QGlyphRun> runs;
    if (!laid.line.isValid())
        return runs;
    // Converts layout pixels to paint units.
    const double scale = f.sizeMm * kPaintUnitsPerMm / kLayoutPixelSize;
    const double baseline = laid.line.ascent();
    const QPointF start = origin * kPaintUnitsPerMm;
    for (QGlyphRun run : laid.layout->glyphRuns()) {
        // Each run's font, which may be a font the layout fell back to, is rescaled by the same
        // factor.
        QRawFont raw = run.rawFont();
        raw.setPixelSize(raw.pixelSize() * scale);
        QList<QPointF> positions = run.positions();
        // Glyph y is made relative to the line's baseline, so origin, in millimetres, is where the
        // baseline starts; positions are rounded to whole paint units, as in appendGlyphs.
        for (QPointF& p : positions)
            p = QPointF(std::round(start.x() + p.x() * scale), std::round(start.y() + (p.y() - baseline) * scale));
        run.setRawFont(raw);
        run.setPositions(positions);
        runs.push_back(run);
    }
    return runs;
}

QStringList FontCache::wrap(int font, const QString& text, double width)
{
    QStringList lines;
    const double space = this->width(font, u" ");
    // Carriage returns are dropped, and each '\n' starts a paragraph that gives at least one line;
    // an empty text yields one empty line.
    const QStringList paragraphs = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QString line;
        double lineWidth = 0;
        bool lineStarted = false;
        qsizetype pos = 0;
        while (pos < paragraph.size()) {
            // A word ends at each single space, so a run of spaces yields empty words of no width,
            // and the spaces are kept inside the line.
            qsizetype end = paragraph.indexOf(QLatin1Char(' '), pos);
            if (end < 0)
                end = paragraph.size();
            const QStringView word = QStringView(paragraph).mid(pos, end - pos);
            const double wordWidth = this->width(font, word);
            const double needed = lineStarted ? lineWidth + space + wordWidth : wordWidth;
            // Greedy fill. With a 1 mm space, 'alpha' (12 mm) and 'beta' (10 mm) fill a 30 mm line
            // to 23 mm; 'gamma' (12 mm) would need 36 mm, so the line is emitted and 'gamma' is
            // tried again on a new line, with pos unchanged.
            if (needed <= width + kClipTolerance) {
                if (lineStarted)
                    line += QLatin1Char(' ');
                line += word;
                lineWidth = needed;
                lineStarted = true;
                pos = end + 1;
            } else if (lineStarted) {
                lines << line;
                line.clear();
                lineWidth = 0;
                lineStarted = false;
            } else {
                // A word wider than the line: as many characters as fit, at least one.
                qsizetype take = 1;
                // The first character is taken even when it alone is too wide; the rest of the
                // word is then handled from pos as a word of its own.
                while (take < word.size() && this->width(font, word.left(take + 1)) <= width + kClipTolerance)
                    ++take;
                lines << word.left(take).toString();
                pos += take;
            }
        }
        // Emits the last line, and also the single empty line of an empty paragraph.
        if (lineStarted || paragraph.isEmpty() || pos == 0)
            lines << line;
    }
    return lines;
}

} // namespace platform::report
