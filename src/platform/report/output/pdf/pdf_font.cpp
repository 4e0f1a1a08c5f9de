/*
 * Rebuilds a TrueType font from the raw tables QRawFont hands out and writes it into a PDF as an
 * embedded subset. load copies the tables, checks that the required ones are long enough to read,
 * and turns the hmtx advances into widths. Glyphs are marked used through the header's markUsed;
 * every part of write reads m_used, so write must come after the last glyph is marked. write emits
 * the Type0 font, its CIDFontType2 descendant, the descriptor, the font program stream and the
 * ToUnicode stream. The program keeps every glyph id but only the outlines of used glyphs and
 * their components, in a fresh table directory with recomputed checksums.
 */
#include "platform/report/output/pdf/pdf_font.h"

#include <algorithm>
#include <cmath>

namespace platform::report::pdf {

namespace {

// Offsets of the fields read from the font's tables.
constexpr int kHeadChecksumAdjustment = 8;
constexpr int kHeadUnitsPerEm = 18;
constexpr int kHeadBoundingBox = 36;
constexpr int kHeadMacStyle = 44;
constexpr int kHeadIndexToLocFormat = 50;
constexpr int kHeadSize = 54;
constexpr int kHheaAscender = 4;
constexpr int kHheaDescender = 6;
constexpr int kHheaMetricCount = 34;
constexpr int kHheaSize = 36;
constexpr int kMaxpGlyphCount = 4;
constexpr int kPostItalicAngle = 4;
constexpr int kPostFixedPitch = 12;
constexpr int kPostHeaderSize = 32;
constexpr int kOs2WeightClass = 4;
constexpr int kOs2CapHeight = 88;
constexpr quint32 kChecksumMagic = 0xB1B0AFBAu;

// Composite glyph component flags.
constexpr quint16 kArgsAreWords = 0x0001;
constexpr quint16 kHasScale = 0x0008;
constexpr quint16 kMoreComponents = 0x0020;
constexpr quint16 kHasXYScale = 0x0040;
constexpr quint16 kHasTwoByTwo = 0x0080;

// Descriptor flags.
constexpr int kFixedPitch = 1;
constexpr int kNonsymbolic = 32;
constexpr int kItalic = 64;

constexpr int kCharactersPerBlock = 100; // the most a bfchar block may hold

// No bounds check here: u16 and u32 check the range first, and checksum only passes indices below
// the size.
quint32 u8(const QByteArray& data, qsizetype at)
{
    return static_cast<unsigned char>(data[at]);
}

// A read past either end gives 0 instead of failing, so a truncated table reads as zeros; for
// example, at == size - 1 returns 0.
quint32 u16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    return (u8(data, at) << 8) | u8(data, at + 1);
}

// Reinterprets the 16 bits as signed, so 0xFFFF gives -1.
qint32 i16(const QByteArray& data, qsizetype at)
{
    return qint16(quint16(u16(data, at)));
}

quint32 u32(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    return (u16(data, at) << 16) | u16(data, at + 2);
}

// Unchecked; the caller must make sure the table holds at + 2 bytes (head is at least kHeadSize,
// which covers offsets 8 and 50).
void put16(QByteArray& data, qsizetype at, quint32 value)
{
    data[at] = char((value >> 8) & 0xff);
    data[at + 1] = char(value & 0xff);
}

void put32(QByteArray& data, qsizetype at, quint32 value)
{
    put16(data, at, value >> 16);
    put16(data, at + 2, value & 0xffff);
}

void append16(QByteArray& data, quint32 value)
{
    data.append(char((value >> 8) & 0xff));
    data.append(char(value & 0xff));
}

void append32(QByteArray& data, quint32 value)
{
    append16(data, value >> 16);
    append16(data, value & 0xffff);
}

// The sum of the data as big-endian 32-bit words, the last one padded with zeros.
quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    qsizetype i = 0;
    for (; i + 4 <= data.size(); i += 4)
        sum += u32(data, i);
    if (i < data.size()) {
        quint32 last = 0;
        for (int k = 0; k < 4; ++k)
            last = (last << 8) | (i + k < data.size() ? u8(data, i + k) : 0);
        sum += last;
    }
    return sum;
}

QByteArray table(const QRawFont& font, const char (&tag)[5])
{
    return font.fontTable(tag);
}

// A font file from its tables (tag and data, sorted by tag).
QByteArray assembleFont(const std::vector<std::pair<QByteArray, QByteArray>>& tables)
{
    const auto count = quint32(tables.size());
    quint32 power = 1;
    quint32 log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray out;
    append32(out, 0x00010000);
    append16(out, count);
    append16(out, power * 16);
    append16(out, log);
    append16(out, count * 16 - power * 16);
    // Table data starts after the 12-byte header and one 16-byte record per table.
    quint32 offset = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        out.append(tag);
        append32(out, checksum(data));
        append32(out, offset);
        append32(out, quint32(data.size()));
        // Each table's length is rounded up to a multiple of four (13 becomes 16), matching the
        // zero padding appended below. The recorded length stays unpadded.
        offset += (quint32(data.size()) + 3) & ~3u;
    }
    for (const auto& entry : tables) {
        out.append(entry.second);
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

} // namespace

// The NUL separators keep "Ab"+"c" distinct from "A"+"bc".
QByteArray TrueTypeFont::identity(const QRawFont& font)
{
    return font.familyName().toUtf8() + '\0' + font.styleName().toUtf8() + '\0' + table(font, "head");
}

std::unique_ptr<TrueTypeFont> TrueTypeFont::load(const QRawFont& font)
{
    if (!font.isValid())
        return nullptr;
    std::unique_ptr<TrueTypeFont> f(new TrueTypeFont);
    f->m_family = font.familyName().toUtf8();
    f->m_style = font.styleName().toUtf8();
    f->m_head = table(font, "head");
    f->m_hhea = table(font, "hhea");
    f->m_maxp = table(font, "maxp");
    f->m_hmtx = table(font, "hmtx");
    f->m_loca = table(font, "loca");
    f->m_glyf = table(font, "glyf");
    // head, hhea, maxp, hmtx, loca and glyf are required. Their minimum sizes cover every fixed
    // offset read from them later.
    if (f->m_head.size() < kHeadSize || f->m_hhea.size() < kHheaSize || f->m_maxp.size() < 6 ||
        f->m_hmtx.isEmpty() || f->m_loca.isEmpty() || f->m_glyf.isEmpty())
        return nullptr;
    // The remaining tables are optional and may come back empty.
    f->m_cvt = table(font, "cvt ");
    f->m_fpgm = table(font, "fpgm");
    f->m_prep = table(font, "prep");
    f->m_os2 = table(font, "OS/2");
    f->m_name = table(font, "name");
    f->m_post = table(font, "post");
    f->m_cmap = table(font, "cmap");

    f->m_unitsPerEm = int(u16(f->m_head, kHeadUnitsPerEm));
    // A format of 1 means 32-bit loca entries. Otherwise each entry is 16 bits and holds half the
    // offset.
    f->m_longOffsets = i16(f->m_head, kHeadIndexToLocFormat) == 1;
    f->m_glyphCount = int(u16(f->m_maxp, kMaxpGlyphCount));
    const int metrics = int(u16(f->m_hhea, kHheaMetricCount));
    // loca holds glyphCount + 1 entries; 100 glyphs with short offsets need 202 bytes.
    const qsizetype locaNeeded = qsizetype(f->m_glyphCount + 1) * (f->m_longOffsets ? 4 : 2);
    if (f->m_unitsPerEm <= 0 || f->m_glyphCount <= 0 || metrics <= 0 || f->m_loca.size() < locaNeeded ||
        f->m_hmtx.size() < qsizetype(metrics) * 4)
        return nullptr;

    f->m_widths.resize(size_t(f->m_glyphCount));
    for (int g = 0; g < f->m_glyphCount; ++g) {
        // hmtx holds `metrics` four-byte records of advance and side bearing. Glyphs past the last
        // record reuse its advance.
        const quint32 advance = u16(f->m_hmtx, qsizetype(std::min(g, metrics - 1)) * 4);
        // Rounded to three decimals. An advance of 1229 at 2048 units per em gives 600.0977,
        // stored as 600.098.
        f->m_widths[size_t(g)] = std::round(advance * 1000.0 / f->m_unitsPerEm * 1000.0) / 1000.0;
    }
    f->m_used.assign(size_t(f->m_glyphCount), false);
    f->m_used[0] = true; // .notdef is always there
    return f;
}

// A worklist walk: a glyph is marked before it is pushed, so each glyph is processed at most once,
// even with cyclic components.
std::vector<bool> TrueTypeFont::usedWithComponents() const
{
    std::vector<bool> used = m_used;
    std::vector<quint32> pending;
    for (quint32 g = 0; g < used.size(); ++g)
        if (used[g])
            pending.push_back(g);
    const auto offsetOf = [&](quint32 g) -> qsizetype {
        return m_longOffsets ? qsizetype(u32(m_loca, qsizetype(g) * 4)) : qsizetype(u16(m_loca, qsizetype(g) * 2)) * 2;
    };
    while (!pending.empty()) {
        const quint32 g = pending.back();
        pending.pop_back();
        const qsizetype start = offsetOf(g);
        const qsizetype end = std::min<qsizetype>(offsetOf(g + 1), m_glyf.size());
        // Fewer than 10 bytes means no glyph header (an empty glyph). A non-negative contour count
        // means a simple glyph with no components.
        if (end - start < 10 || i16(m_glyf, start) >= 0)
            continue;
        // A composite glyph: its components must keep their outlines.
        qsizetype at = start + 10;
        quint16 flags = 0;
        do {
            if (at + 4 > end)
                break;
            flags = quint16(u16(m_glyf, at));
            const quint32 component = u16(m_glyf, at + 2);
            // Each component takes 2 bytes of flags and 2 of glyph id, then two arguments of 2
            // bytes each or 1 byte each, then an optional transform of one, two or four 2-byte
            // values.
            at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
            if (flags & kHasScale)
                at += 2;
            else if (flags & kHasXYScale)
                at += 4;
            else if (flags & kHasTwoByTwo)
                at += 8;
            // Component ids outside the font are ignored.
            if (component < used.size() && !used[component]) {
                used[component] = true;
                pending.push_back(component);
            }
        } while (flags & kMoreComponents);
    }
    return used;
}

// Glyph ids keep their places: an unused glyph gets a zero-length loca entry. The new loca is
// always written in the long format.
QByteArray TrueTypeFont::subsetProgram() const
{
    const std::vector<bool> used = usedWithComponents();
    QByteArray glyf;
    QByteArray loca;
    const auto offsetOf = [&](int g) -> qsizetype {
        return m_longOffsets ? qsizetype(u32(m_loca, qsizetype(g) * 4)) : qsizetype(u16(m_loca, qsizetype(g) * 2)) * 2;
    };
    for (int g = 0; g < m_glyphCount; ++g) {
        // Each entry is written before its glyph's data. The entry after the loop makes glyphCount
        // + 1 entries in all.
        append32(loca, quint32(glyf.size()));
        if (!used[size_t(g)])
            continue;
        const qsizetype start = offsetOf(g);
        const qsizetype end = std::min<qsizetype>(offsetOf(g + 1), m_glyf.size());
        // Skips empty or out-of-range outlines; each copied outline is padded so the next offset
        // stays a multiple of four.
        if (end > start && start >= 0) {
            glyf.append(m_glyf.constData() + start, end - start);
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    append32(loca, quint32(glyf.size()));

    QByteArray head = m_head;
    // The adjustment is zeroed before any checksum is taken, as the file checksum below requires.
    // The loca format flag is set to long to match the rebuilt loca.
    put32(head, kHeadChecksumAdjustment, 0);
    put16(head, kHeadIndexToLocFormat, 1);

    // hhea, hmtx and maxp are copied unchanged, so glyph count and metrics still match the
    // original ids.
    std::vector<std::pair<QByteArray, QByteArray>> tables = {
        {"cvt ", m_cvt}, {"fpgm", m_fpgm}, {"glyf", glyf}, {"head", head}, {"hhea", m_hhea},
        {"hmtx", m_hmtx}, {"loca", loca},  {"maxp", m_maxp}, {"prep", m_prep},
    };
    if (!m_os2.isEmpty())
        tables.push_back({"OS/2", m_os2});
    if (!m_name.isEmpty())
        tables.push_back({"name", m_name});
    if (m_post.size() >= kPostHeaderSize) {
        // Version 3: the header without the glyph names nobody needs here.
        QByteArray post = m_post.left(kPostHeaderSize);
        put32(post, 0, 0x00030000);
        tables.push_back({"post", post});
    }
    // Absent optional tables (say, no cvt) get no directory record.
    std::erase_if(tables, [](const auto& entry) { return entry.second.isEmpty(); });
    // QByteArray compares bytes, so "OS/2" sorts before the lower-case tags.
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    QByteArray program = assembleFont(tables);
    // The head table's adjustment makes the whole file sum to the magic number.
    const QByteArray headTag("head");
    // Directory records start at byte 12, 16 bytes each, with the tag first and the table offset
    // at +8.
    for (quint32 i = 0; i < quint32(tables.size()); ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (program.mid(record, 4) == headTag) {
            const qsizetype headOffset = qsizetype(u32(program, record + 8));
            // Sets the adjustment so that the whole file's checksum, which was taken with the
            // adjustment zero, comes to kChecksumMagic.
            put32(program, headOffset + kHeadChecksumAdjustment, kChecksumMagic - checksum(program));
        }
    }
    return program;
}

// name table layout: the record count is at 2 and the string storage offset at 4. Records of 12
// bytes follow from 6: platform, encoding, language, name id, length and offset. An empty table
// reads a count of 0 and falls back to family-style.
QByteArray TrueTypeFont::postScriptName() const
{
    QByteArray found;
    const quint32 count = u16(m_name, 2);
    const qsizetype strings = qsizetype(u16(m_name, 4));
    for (quint32 i = 0; i < count && found.isEmpty(); ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        const quint32 platform = u16(m_name, record);
        const quint32 nameId = u16(m_name, record + 6);
        const qsizetype length = qsizetype(u16(m_name, record + 8));
        const qsizetype at = strings + qsizetype(u16(m_name, record + 10));
        if (nameId != 6 || at + length > m_name.size())
            continue;
        // Platform 1 strings are single bytes. Platforms 0 and 3 hold UTF-16BE, of which only the
        // low seven bits of each unit are kept.
        if (platform == 1) {
            found = m_name.mid(at, length);
        } else if (platform == 3 || platform == 0) {
            for (qsizetype k = 0; k + 1 < length; k += 2)
                found.append(char(u16(m_name, at + k) & 0x7f));
        }
    }
    if (found.isEmpty())
        found = m_family + '-' + m_style;
    // Keeps printable ASCII other than space and PDF delimiters, so "Sans Bold" becomes
    // "SansBold"; an empty result becomes "Font".
    QByteArray clean;
    for (char c : found)
        if (c > 32 && c < 127 && !QByteArray("()<>[]{}/%#").contains(c))
            clean.append(c);
    return clean.isEmpty() ? QByteArray("Font") : clean;
}

// The first three letters take the hash's base-26 digits, least significant first. The last three
// spell `index` in base 26, least significant last: index 1 gives "AAB".
QByteArray TrueTypeFont::subsetTag(int index) const
{
    // Three letters from the glyphs used, three from the font's place in the document.
    size_t hash = 0;
    for (size_t g = 0; g < m_used.size(); ++g)
        if (m_used[g])
            hash = hash * 31 + g;
    QByteArray tag(6, 'A');
    for (int k = 0; k < 3; ++k) {
        tag[k] = char('A' + hash % 26);
        hash /= 26;
    }
    for (int k = 5; k >= 3; --k) {
        tag[k] = char('A' + index % 26);
        index /= 26;
    }
    return tag;
}

// Each run of consecutive used glyphs becomes "first [w w ...]". The loop goes one past the last
// glyph so the final run is closed. Glyphs 0, 3 and 4 give "[0 [w0 ] 3 [w3 w4 ] ]".
Buffer TrueTypeFont::widthsArray() const
{
    Buffer out = "[";
    int runStart = -1;
    for (int g = 0; g <= m_glyphCount; ++g) {
        const bool used = g < m_glyphCount && m_used[size_t(g)];
        if (used && runStart < 0) {
            runStart = g;
            appendInt(out, g);
            out += " [";
        } else if (!used && runStart >= 0) {
            out += "] ";
            runStart = -1;
        }
        if (used) {
            appendReal(out, m_widths[size_t(g)]);
            out += ' ';
        }
    }
    out += ']';
    return out;
}

std::vector<char32_t> TrueTypeFont::characterOfGlyph() const
{
    std::vector<char32_t> out(size_t(m_glyphCount), 0);
    const auto assign = [&](char32_t c, quint32 g) {
        // When several characters map to one glyph, the lowest code point wins. Code 0 and glyph 0
        // are never assigned.
        if (c != 0 && g != 0 && g < out.size() && (out[g] == 0 || c < out[g]))
            out[g] = c;
    };
    // The richest Unicode subtable: full-range (format 12) before BMP-only (format 4).
    const quint32 tables = u16(m_cmap, 2);
    qsizetype best = -1;
    int bestScore = 0;
    for (quint32 i = 0; i < tables; ++i) {
        const quint32 platform = u16(m_cmap, 4 + qsizetype(i) * 8);
        const quint32 encoding = u16(m_cmap, 6 + qsizetype(i) * 8);
        const auto offset = qsizetype(u32(m_cmap, 8 + qsizetype(i) * 8));
        // Unicode means platform 0 with any encoding, or platform 3 with encoding 1 or 10. The
        // strict comparison keeps the first subtable of the best score.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const quint32 format = u16(m_cmap, offset);
        const int score = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
        if (score > bestScore) {
            bestScore = score;
            best = offset;
        }
    }
    if (bestScore == 2) {
        // Format 12: the group count is at +12, and 12-byte groups of start code, end code and
        // start glyph follow from +16. The second loop test stops the loop should c wrap around.
        const quint32 groups = u32(m_cmap, best + 12);
        for (quint32 i = 0; i < groups; ++i) {
            const qsizetype at = best + 16 + qsizetype(i) * 12;
            const quint32 first = u32(m_cmap, at);
            const quint32 last = std::min<quint32>(u32(m_cmap, at + 4), 0x10FFFF);
            const quint32 glyph = u32(m_cmap, at + 8);
            for (quint32 c = first; c <= last && c >= first; ++c)
                assign(c, glyph + (c - first));
        }
    } else if (bestScore == 1) {
        // Format 4: segCountX2 is at +6 and endCode at +14. startCode, idDelta and idRangeOffset
        // follow, each segCountX2 bytes long, with startCode coming after a 2-byte pad. With
        // segCountX2 = 8, starts lie at best+24, deltas at best+32 and ranges at best+40.
        const qsizetype segments2 = qsizetype(u16(m_cmap, best + 6));
        const qsizetype ends = best + 14;
        const qsizetype starts = ends + segments2 + 2;
        const qsizetype deltas = starts + segments2;
        const qsizetype ranges = deltas + segments2;
        for (qsizetype s = 0; s < segments2; s += 2) {
            const quint32 first = u16(m_cmap, starts + s);
            const quint32 last = u16(m_cmap, ends + s);
            const quint32 delta = u16(m_cmap, deltas + s);
            const quint32 range = u16(m_cmap, ranges + s);
            // 0xFFFF is skipped, which also ends the closing segment.
            for (quint32 c = first; c <= last && c != 0xFFFF; ++c) {
                quint32 glyph = 0;
                if (range == 0) {
                    // The delta is added modulo 65536: c = 0x41 with delta 0xFFE3 gives 0x24.
                    glyph = (c + delta) & 0xFFFF;
                } else {
                    // idRangeOffset counts from its own position in the ranges array. A 0 read
                    // there stays 0 (a missing glyph), and any other value gets the delta.
                    glyph = u16(m_cmap, ranges + s + qsizetype(range) + 2 * qsizetype(c - first));
                    if (glyph != 0)
                        glyph = (glyph + delta) & 0xFFFF;
                }
                assign(c, glyph);
            }
        }
    }
    return out;
}

// Only used glyphs that have a character get an entry. The codes are glyph ids because Identity-H
// spells each glyph by its id.
Buffer TrueTypeFont::toUnicodeMap() const
{
    const std::vector<char32_t> characters = characterOfGlyph();
    std::vector<std::pair<quint32, char32_t>> entries;
    for (quint32 g = 0; g < m_used.size(); ++g)
        if (m_used[g] && characters[g] != 0)
            entries.emplace_back(g, characters[g]);

    Buffer out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                 "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                 "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (size_t block = 0; block < entries.size(); block += kCharactersPerBlock) {
        const size_t end = std::min(entries.size(), block + kCharactersPerBlock);
        appendInt(out, (long long)(end - block));
        out += " beginbfchar\n";
        for (size_t i = block; i < end; ++i) {
            out += '<';
            appendHex4(out, entries[i].first);
            out += "> <";
            const char32_t c = entries[i].second;
            // Characters beyond the BMP go out as a UTF-16 surrogate pair, so U+1F600 becomes D83D
            // DE00.
            if (c > 0xFFFF) {
                appendHex4(out, QChar::highSurrogate(c));
                appendHex4(out, QChar::lowSurrogate(c));
            } else {
                appendHex4(out, c);
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

Buffer TrueTypeFont::descriptor(const QByteArray& baseFont, int programId) const
{
    // Scales font units to thousandths of the em, the unit of the descriptor's metrics.
    const auto scaled = [&](double value) { return std::round(value * 1000.0 / m_unitsPerEm); };
    // The italic angle is 16.16 fixed point; without a post table u32 reads 0, and the angle is 0.
    const double italicAngle = qint32(u32(m_post, kPostItalicAngle)) / 65536.0;
    const bool fixedPitch = m_post.size() >= kPostHeaderSize && u32(m_post, kPostFixedPitch) != 0;
    // Bit 1 of macStyle marks an italic face.
    const bool italic = italicAngle != 0 || (u16(m_head, kHeadMacStyle) & 2);
    const double ascent = i16(m_hhea, kHheaAscender);
    // OS/2 holds a cap height only from version 2 on; otherwise the ascent stands in.
    const double capHeight = m_os2.size() >= kOs2CapHeight + 2 && u16(m_os2, 0) >= 2 ? i16(m_os2, kOs2CapHeight)
                                                                                   : ascent;
    const double weight = m_os2.size() >= kOs2WeightClass + 2 ? u16(m_os2, kOs2WeightClass) : 400;
    // No font table holds the stem width; this estimate from the weight is the usual one.
    const double stemV = 50 + std::pow(weight / 65.0, 2);

    Buffer out = "<< /Type /FontDescriptor /FontName ";
    appendName(out, baseFont.toStdString());
    out += " /Flags ";
    // Nonsymbolic is always set; fixed pitch and italic are added as found.
    appendInt(out, kNonsymbolic | (fixedPitch ? kFixedPitch : 0) | (italic ? kItalic : 0));
    out += " /FontBBox [";
    for (int k = 0; k < 4; ++k) {
        appendReal(out, scaled(i16(m_head, kHeadBoundingBox + 2 * k)));
        out += ' ';
    }
    out += "] /ItalicAngle ";
    appendReal(out, italicAngle);
    out += " /Ascent ";
    appendReal(out, scaled(ascent));
    out += " /Descent ";
    appendReal(out, scaled(i16(m_hhea, kHheaDescender)));
    out += " /CapHeight ";
    appendReal(out, scaled(capHeight));
    out += " /StemV ";
    appendReal(out, std::round(stemV));
    out += " /FontFile2 ";
    appendReference(out, programId);
    out += " >>";
    return out;
}

void TrueTypeFont::write(Document& document, int fontId, int index) const
{
    // Gives names like "ABCDEF+SansBold": the subset tag, a plus sign, then the PostScript name.
    const QByteArray baseFont = subsetTag(index) + '+' + postScriptName();
    // The four ids are reserved first so the Type0 font and the CIDFont can refer to objects that
    // are written after them.
    const int cidFontId = document.reserve();
    const int descriptorId = document.reserve();
    const int programId = document.reserve();
    const int toUnicodeId = document.reserve();

    Buffer font = "<< /Type /Font /Subtype /Type0 /BaseFont ";
    appendName(font, baseFont.toStdString());
    font += " /Encoding /Identity-H /DescendantFonts [";
    appendReference(font, cidFontId);
    font += "] /ToUnicode ";
    appendReference(font, toUnicodeId);
    font += " >>";
    document.writeObject(fontId, font);

    Buffer cidFont = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont ";
    appendName(cidFont, baseFont.toStdString());
    cidFont += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    appendReference(cidFont, descriptorId);
    cidFont += " /CIDToGIDMap /Identity /W ";
    cidFont += widthsArray();
    cidFont += " >>";
    document.writeObject(cidFontId, cidFont);

    document.writeObject(descriptorId, descriptor(baseFont, programId));

    const QByteArray program = subsetProgram();
    // Length1 is the program's length before compression, while writeStream supplies the /Length
    // of the compressed data.
    Buffer programDictionary = "/Length1 ";
    appendInt(programDictionary, program.size());
    document.writeStream(programId, programDictionary, std::string_view(program.constData(), size_t(program.size())));
    document.writeStream(toUnicodeId, {}, toUnicodeMap());
}

} // namespace platform::report::pdf
