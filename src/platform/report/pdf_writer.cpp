#include "pdf_writer.h"

#include "font_cache.h"
#include "page_painter.h"
#include "pdf_document.h"
#include "pdf_font.h"
#include "report.h"
#include "report_error.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

// Why not QPdfWriter: it spells every glyph with its own text positioning
// operator (some 25 bytes a glyph) and compresses those long pages at
// zlib's default level, which makes a long listing slow to write. Here a
// text item is one TJ array of two-byte glyph ids that advance by the
// font's own widths, so a glyph costs four hex digits, and pages are
// compressed at the fastest level. The page model is painted the way
// page_painter.cpp paints it on screen: the same glyph positions from the
// FontCache, the same rounding to paint units, shapes, then rules joined
// where they continue one another, then texts.

namespace platform::report {

namespace {

using pdf::appendColor;
using pdf::appendHex4;
using pdf::appendInt;
using pdf::appendReal;
using pdf::appendTextString;
using pdf::Buffer;
using pdf::Document;
using pdf::TrueTypeFont;

// Page content is written in paint units (hundredths of a millimetre, y
// downwards from the paper's top-left corner): this matrix takes them to
// points with the origin at the bottom (its last figure is the paper height).
constexpr const char* kUnitsToPoints = "0.0283464567 0 0 -0.0283464567 0 ";
// How far a glyph may sit from where the previous one's width puts it
// before the text array moves it explicitly: the glyphs' positions are
// rounded to whole paint units, so up to one unit is rounding.
constexpr double kPositionTolerance = 1.5;
const QString kCreator = QStringLiteral("Report engine");

// A font this writer cannot embed: the document goes through QPdfWriter.
struct UnsupportedFont {};

void appendRect(Buffer& out, const QRectF& r)
{
    appendReal(out, r.x());
    out += ' ';
    appendReal(out, r.y());
    out += ' ';
    appendReal(out, r.width());
    out += ' ';
    appendReal(out, r.height());
    out += " re\n";
}

// The document's fonts: each face once, however many sizes and report fonts use it.
class FontSet {
public:
    struct Entry {
        std::unique_ptr<TrueTypeFont> font;
        int object;
    };

    // Throws UnsupportedFont for a face that is not outline TrueType.
    int indexOf(const QRawFont& raw, Document& document)
    {
        const QByteArray identity = TrueTypeFont::identity(raw);
        const auto found = m_byIdentity.constFind(identity);
        if (found != m_byIdentity.constEnd())
            return *found;
        std::unique_ptr<TrueTypeFont> font = TrueTypeFont::load(raw);
        if (!font)
            throw UnsupportedFont{};
        m_entries.push_back({std::move(font), document.reserve()});
        const int index = int(m_entries.size()) - 1;
        m_byIdentity.insert(identity, index);
        return index;
    }
    Entry& at(int index) { return m_entries[size_t(index)]; }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    QHash<QByteArray, int> m_byIdentity;
};

// The document's pictures: each written once, known again by its cache
// key (the engine hands the same pixels out as one shared image, however
// often a band sets a new copy of them).
class ImageSet {
public:
    int objectFor(const QImage& image, Document& document)
    {
        const auto known = m_byCacheKey.constFind(image.cacheKey());
        if (known != m_byCacheKey.constEnd())
            return *known;
        const int object = write(image, document);
        m_byCacheKey.insert(image.cacheKey(), object);
        return object;
    }
    const std::vector<int>& objects() const { return m_objects; }

private:
    // A format with an alpha channel says nothing of the pixels: only
    // pictures with a pixel not fully opaque get a mask.
    static bool seeThrough(const QImage& image)
    {
        if (!image.hasAlphaChannel())
            return false;
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(line[x]) != 255)
                    return true;
        }
        return false;
    }

    int write(const QImage& image, Document& document)
    {
        const bool alpha = seeThrough(image);
        const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        const auto width = size_t(pixels.width());
        Buffer rgb;
        Buffer opacity;
        rgb.reserve(width * 3 * size_t(pixels.height()));
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const char*>(pixels.constScanLine(y));
            if (!alpha) {
                rgb.append(line, width * 3);
                continue;
            }
            for (size_t x = 0; x < width; ++x) {
                rgb.append(line + 4 * x, 3);
                opacity += line[4 * x + 3];
            }
        }
        Buffer dictionary = "/Type /XObject /Subtype /Image /Width ";
        appendInt(dictionary, pixels.width());
        dictionary += " /Height ";
        appendInt(dictionary, pixels.height());
        dictionary += " /BitsPerComponent 8 /Interpolate true";
        const int object = document.reserve();
        if (alpha) {
            const int mask = document.reserve();
            Buffer maskDictionary = dictionary + " /ColorSpace /DeviceGray";
            document.writeStream(mask, maskDictionary, opacity);
            dictionary += " /SMask ";
            appendInt(dictionary, mask);
            dictionary += " 0 R";
        }
        dictionary += " /ColorSpace /DeviceRGB";
        document.writeStream(object, dictionary, rgb);
        m_objects.push_back(object);
        return object;
    }

    QHash<qint64, int> m_byCacheKey;
    std::vector<int> m_objects;
};

// Writes the report's pages as PDF objects.
class PageWriter {
public:
    PageWriter(Report& report, Document& document) : m_report(report), m_fonts(report.fonts()), m_document(document)
    {
        const QRect paper = pageLayoutOf(report.definition().page).fullRectPoints();
        m_paperWidth = paper.width();
        m_paperHeight = paper.height();
        m_resources = document.reserve();
        m_content.reserve(1 << 16);
    }

    void writePage(const Page* page)
    {
        m_content.clear();
        m_content += "q\n";
        m_content += kUnitsToPoints;
        appendInt(m_content, m_paperHeight);
        m_content += " cm\n2 J 0 j\n"; // square caps, mitred joins: the screen's rule pen
        m_fill = m_stroke = 0xff000000;
        if (page) {
            const QString pageCount = m_report.pageCountText();
            writeShapes(*page);
            writeRules(*page);
            writeTexts(*page, pageCount);
        }
        m_content += "Q\n";

        const int contents = m_document.reserve();
        m_document.writeStream(contents, {}, m_content);
        const int pageObject = m_document.reserve();
        Buffer dictionary = "<< /Type /Page /Parent ";
        appendInt(dictionary, kPagesObject);
        dictionary += " 0 R /MediaBox [0 0 ";
        appendInt(dictionary, m_paperWidth);
        dictionary += ' ';
        appendInt(dictionary, m_paperHeight);
        dictionary += "] /Resources ";
        appendInt(dictionary, m_resources);
        dictionary += " 0 R /Contents ";
        appendInt(dictionary, contents);
        dictionary += " 0 R >>";
        m_document.writeObject(pageObject, dictionary);
        m_pages.push_back(pageObject);
    }

    // The fonts, the shared resources, the page tree, the catalog and the
    // document information.
    void finish(int catalog, int info, const QString& title)
    {
        Buffer resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << ";
        const auto& fonts = m_fontSet.entries();
        for (size_t i = 0; i < fonts.size(); ++i) {
            fonts[i].font->write(m_document, fonts[i].object, int(i));
            resources += "/F";
            appendInt(resources, (long long)i + 1);
            resources += ' ';
            appendInt(resources, fonts[i].object);
            resources += " 0 R ";
        }
        resources += ">> /XObject << ";
        for (int image : m_images.objects()) {
            resources += "/I";
            appendInt(resources, image);
            resources += ' ';
            appendInt(resources, image);
            resources += " 0 R ";
        }
        resources += ">> >>";
        m_document.writeObject(m_resources, resources);

        Buffer pages = "<< /Type /Pages /Kids [";
        for (int page : m_pages) {
            appendInt(pages, page);
            pages += " 0 R ";
        }
        pages += "] /Count ";
        appendInt(pages, (long long)m_pages.size());
        pages += " >>";
        m_document.writeObject(kPagesObject, pages);

        Buffer root = "<< /Type /Catalog /Pages ";
        appendInt(root, kPagesObject);
        root += " 0 R >>";
        m_document.writeObject(catalog, root);

        Buffer information = "<< /Title ";
        appendTextString(information, title);
        information += " /Creator ";
        appendTextString(information, kCreator);
        information += " /Producer ";
        appendTextString(information, kCreator);
        information += " /CreationDate (D:";
        information += QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
        information += "Z) >>";
        m_document.writeObject(info, information);
    }

    // The page tree's object: reserved first of all, so pages can point at it.
    static constexpr int kPagesObject = 1;

private:
    void setFill(QRgb color)
    {
        if (color == m_fill)
            return;
        appendColor(m_content, unsigned(qRed(color)), unsigned(qGreen(color)), unsigned(qBlue(color)));
        m_content += "rg\n";
        m_fill = color;
    }

    void setStroke(QRgb color)
    {
        if (color == m_stroke)
            return;
        appendColor(m_content, unsigned(qRed(color)), unsigned(qGreen(color)), unsigned(qBlue(color)));
        m_content += "RG\n";
        m_stroke = color;
    }

    void fillRect(const QRectF& rect, QRgb color)
    {
        if (qAlpha(color) == 0)
            return;
        setFill(color);
        appendRect(m_content, paintUnits(rect));
        m_content += "f\n";
    }

    void writeShapes(const Page& page)
    {
        for (const PageItem& item : page.items) {
            switch (item.kind) {
            case PageItem::Kind::Rect:
                if (item.fill)
                    fillRect(item.rect, item.fill);
                if (item.lineWidth > 0 && qAlpha(item.color) != 0) {
                    setStroke(item.color);
                    appendReal(m_content, paintUnits(item.lineWidth));
                    m_content += " w\n";
                    appendRect(m_content, paintUnits(item.rect));
                    m_content += "S\n";
                }
                break;
            case PageItem::Kind::Image:
                if (!item.image.isNull())
                    writeImage(item);
                break;
            case PageItem::Kind::Text:
                if (item.fill)
                    fillRect(item.rect, item.fill);
                break;
            case PageItem::Kind::Line:
                break;
            }
        }
    }

    void writeImage(const PageItem& item)
    {
        const int object = m_images.objectFor(item.image, m_document);
        const QRectF r = paintUnits(item.rect);
        m_content += "q\n";
        appendReal(m_content, r.width());
        m_content += " 0 0 ";
        appendReal(m_content, -r.height());
        m_content += ' ';
        appendReal(m_content, r.left());
        m_content += ' ';
        appendReal(m_content, r.bottom());
        m_content += " cm\n/I";
        appendInt(m_content, object);
        m_content += " Do\nQ\n";
    }

    void writeRules(const Page& page)
    {
        const std::vector<RuleSegment> joined = joinedRules(page);
        for (size_t i = 0; i < joined.size(); ++i) {
            const bool penChanges =
                i == 0 || joined[i - 1].color != joined[i].color || joined[i - 1].width != joined[i].width;
            if (penChanges) {
                setStroke(joined[i].color);
                appendReal(m_content, paintUnits(joined[i].width));
                m_content += " w\n";
            }
            const QLineF line = joined[i].paintLine();
            appendReal(m_content, line.x1());
            m_content += ' ';
            appendReal(m_content, line.y1());
            m_content += " m ";
            appendReal(m_content, line.x2());
            m_content += ' ';
            appendReal(m_content, line.y2());
            m_content += " l\n";
            const bool last = i + 1 == joined.size() || joined[i + 1].color != joined[i].color ||
                              joined[i + 1].width != joined[i].width;
            if (last)
                m_content += "S\n";
        }
    }

    // ---------------------------------------------------------------- text

    // The embedded font behind a report font (-1: none, the text takes the fallback path).
    int fontOf(int reportFont)
    {
        if (size_t(reportFont) >= m_reportFonts.size())
            m_reportFonts.resize(size_t(reportFont) + 1, kUnresolved);
        int& slot = m_reportFonts[size_t(reportFont)];
        if (slot == kUnresolved) {
            const QRawFont& raw = m_fonts.paintFont(reportFont);
            slot = raw.isValid() ? m_fontSet.indexOf(raw, m_document) : -1;
        }
        return slot;
    }

    void writeTexts(const Page& page, const QString& pageCount)
    {
        m_content += "BT\n";
        m_textFont = -1;
        m_textSize = 0;
        m_matrixSet = false;
        m_inArray = false;
        for (const PageItem& item : page.items) {
            if (item.kind != PageItem::Kind::Text || item.font < 0 || qAlpha(item.color) == 0)
                continue;
            const QString text = item.displayText(pageCount);
            if (text.isEmpty())
                continue;
            const int font = fontOf(item.font);
            m_batch.glyphs.clear();
            m_batch.positions.clear();
            if (font >= 0 && m_fonts.appendGlyphs(item.font, text, item.rect, item.align, item.clip, m_batch)) {
                setFill(item.color);
                writeGlyphs(font, m_fonts.paintFont(item.font).pixelSize(), m_batch.glyphs, m_batch.positions);
                continue;
            }
            writeFallback(item, text);
        }
        closeArray();
        m_content += "ET\n";
    }

    // A text with a character its font lacks, in the fonts Qt's text layout picks for it.
    void writeFallback(const PageItem& item, const QString& text)
    {
        const double width = m_fonts.width(item.font, text);
        double x = item.rect.left();
        if (item.align == Align::Right)
            x = item.rect.right() - width;
        else if (item.align == Align::Center)
            x = item.rect.center().x() - width / 2;
        const QPointF origin(x, item.rect.top() + m_fonts.ascent(item.font));
        for (const QGlyphRun& run : m_fonts.fallbackRuns(item.font, text, origin)) {
            const QRawFont raw = run.rawFont();
            if (!raw.isValid())
                continue;
            setFill(item.color);
            writeGlyphs(m_fontSet.indexOf(raw, m_document), raw.pixelSize(), run.glyphIndexes(), run.positions());
        }
    }

    // One text: the glyphs advance by their widths inside a TJ array, moved
    // explicitly only where their position says otherwise (a clipped gap).
    void writeGlyphs(int fontIndex, double size, const QList<quint32>& glyphs, const QList<QPointF>& positions)
    {
        if (glyphs.isEmpty() || size <= 0)
            return;
        TrueTypeFont& font = *m_fontSet.at(fontIndex).font;
        if (fontIndex != m_textFont || size != m_textSize) {
            closeArray();
            m_content += "/F";
            appendInt(m_content, fontIndex + 1);
            m_content += ' ';
            appendReal(m_content, size);
            m_content += " Tf\n";
            m_textFont = fontIndex;
            m_textSize = size;
        }
        closeArray();
        const double unitsPerWidth = size / 1000.0;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const quint32 glyph = font.valid(glyphs[i]) ? glyphs[i] : 0;
            const QPointF at = positions.value(i);
            if (!m_inArray || at.y() != m_lineY) {
                closeArray();
                moveTo(at);
                m_content += "[<";
                m_inArray = m_inHex = true;
            } else if (std::abs(at.x() - m_penX) > kPositionTolerance) {
                if (m_inHex)
                    m_content += '>';
                appendReal(m_content, (m_penX - at.x()) / unitsPerWidth);
                m_penX = at.x();
                m_content += '<';
                m_inHex = true;
            }
            appendHex4(m_content, glyph);
            font.markUsed(glyph);
            m_penX += font.width(glyph) * unitsPerWidth;
        }
    }

    void moveTo(QPointF at)
    {
        if (!m_matrixSet) {
            // Text space upright again in the downward page units.
            m_content += "1 0 0 -1 ";
            appendReal(m_content, at.x());
            m_content += ' ';
            appendReal(m_content, at.y());
            m_content += " Tm\n";
            m_matrixSet = true;
        } else {
            appendReal(m_content, at.x() - m_lineX);
            m_content += ' ';
            appendReal(m_content, m_lineY - at.y());
            m_content += " Td\n";
        }
        m_lineX = m_penX = at.x();
        m_lineY = at.y();
    }

    void closeArray()
    {
        if (!m_inArray)
            return;
        if (m_inHex)
            m_content += '>';
        m_content += "] TJ\n";
        m_inArray = m_inHex = false;
    }

    static constexpr int kUnresolved = -2;

    Report& m_report;
    FontCache& m_fonts;
    Document& m_document;
    FontSet m_fontSet;
    ImageSet m_images;
    std::vector<int> m_reportFonts;
    std::vector<int> m_pages;
    int m_resources = 0;
    int m_paperWidth = 0;
    int m_paperHeight = 0;
    Buffer m_content;
    GlyphBatch m_batch;
    QRgb m_fill = 0;
    QRgb m_stroke = 0;
    // Text state of the page being written.
    int m_textFont = -1;
    double m_textSize = 0;
    bool m_matrixSet = false;
    bool m_inArray = false;
    bool m_inHex = false;
    double m_lineX = 0;
    double m_lineY = 0;
    double m_penX = 0;
};

ReportError cannotWrite(const QString& fileName)
{
    return ReportError(QStringLiteral("Cannot write the file '%1'").arg(fileName));
}

void writeDirectly(Report& report, const QString& fileName, int from, int to)
{
    Document document;
    const int pagesObject = document.reserve();
    Q_ASSERT(pagesObject == PageWriter::kPagesObject);
    if (!document.open(fileName))
        throw cannotWrite(fileName); // whatever is there stays
    try {
        PageWriter writer(report, document);
        if (from > to)
            writer.writePage(nullptr); // a document has at least one page
        for (int number = from; number <= to && document.ok(); ++number) {
            const PagePtr page = report.page(number);
            writer.writePage(page.get());
        }
        const int catalog = document.reserve();
        const int info = document.reserve();
        if (document.ok())
            writer.finish(catalog, info, report.definition().documentName);
        if (!document.finish(catalog, info))
            throw cannotWrite(fileName);
    } catch (...) {
        document.discard();
        throw;
    }
}

// The whole document through QPdfWriter: for fonts the direct path cannot embed.
void writeThroughQPdfWriter(Report& report, const QString& fileName, int from, int to)
{
    std::unique_ptr<SaveFile> file;
    try {
        file = std::make_unique<SaveFile>(fileName);
    } catch (const SaveFileError&) {
        throw cannotWrite(fileName);
    }
    QPdfWriter writer(&file->device());
    writer.setTitle(report.definition().documentName);
    writer.setCreator(kCreator);
    writer.setPageLayout(pageLayoutOf(report.definition().page));
    QPainter painter;
    if (!painter.begin(&writer))
        throw cannotWrite(fileName);
    try {
        for (int number = from; number <= to; ++number) {
            if (number > from)
                writer.newPage();
            report.paintPage(painter, number);
        }
    } catch (...) {
        painter.end();
        throw;
    }
    if (!painter.end())
        throw cannotWrite(fileName);
    try {
        file->commit();
    } catch (const SaveFileError&) {
        throw cannotWrite(fileName);
    }
}

} // namespace

QPageLayout pageLayoutOf(const PageSetup& setup)
{
    const QPageSize paper(QSizeF(setup.paperWidth, setup.paperHeight), QPageSize::Millimeter, QString(),
                          QPageSize::FuzzyMatch);
    const auto orientation =
        setup.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(paper, orientation, QMarginsF(), QPageLayout::Millimeter);
}

void writePdf(Report& report, const QString& fileName, int fromPage, int toPage)
{
    if (!report.isLaidOut())
        report.layout();
    const int count = report.pageCount();
    const int from = std::max(1, fromPage);
    const int to = toPage < 0 ? count : std::min(count, toPage);
    try {
        writeDirectly(report, fileName, from, to);
    } catch (const UnsupportedFont&) {
        writeThroughQPdfWriter(report, fileName, from, to);
    }
}

} // namespace platform::report
