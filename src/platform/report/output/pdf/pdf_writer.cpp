#include "platform/report/output/pdf/pdf_writer.h"

#include "platform/report/output/font_cache.h"
#include "platform/report/output/page_canvas.h"
#include "platform/report/output/pdf/pdf_document.h"
#include "platform/report/output/pdf/pdf_font.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"

#include <QDateTime>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

// Why not QPdfWriter: it spells every glyph with its own text positioning
// operator (some 25 bytes a glyph) and compresses those long pages at
// zlib's default level, which makes a long listing slow to write. Here a
// text item is one TJ array of two-byte glyph ids that advance by the
// font's own widths, so a glyph costs four hex digits, and pages are
// compressed at the fastest level. The page model is drawn by the walk
// every device shares (page_canvas.h): the same glyph positions from the
// FontCache, the same rounding to paint units, shapes, then rules joined
// where they continue one another, then texts.

namespace platform::report {

namespace {

using pdf::appendColor;
using pdf::appendHex4;
using pdf::appendInt;
using pdf::appendReal;
using pdf::appendReference;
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

// A font this writer cannot embed (outlines other than TrueType): the
// document goes through QPdfWriter instead.
class UnembeddableFont : public std::runtime_error {
public:
    UnembeddableFont() : std::runtime_error("A font cannot be embedded by the PDF writer") {}
};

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

    // Throws UnembeddableFont for a face that is not outline TrueType.
    int indexOf(const QRawFont& raw, Document& document)
    {
        const QByteArray identity = TrueTypeFont::identity(raw);
        const auto found = m_byIdentity.constFind(identity);
        if (found != m_byIdentity.constEnd())
            return *found;
        std::unique_ptr<TrueTypeFont> font = TrueTypeFont::load(raw);
        if (!font)
            throw UnembeddableFont();
        m_entries.push_back({std::move(font), document.reserve()});
        const int index = int(m_entries.size()) - 1;
        m_byIdentity.insert(identity, index);
        return index;
    }
    // The same for a report font (a FontCache index), looked up once.
    int indexOfReportFont(int reportFont, const QRawFont& raw, Document& document)
    {
        if (size_t(reportFont) >= m_byReportFont.size())
            m_byReportFont.resize(size_t(reportFont) + 1, -1);
        int& slot = m_byReportFont[size_t(reportFont)];
        if (slot < 0)
            slot = indexOf(raw, document);
        return slot;
    }
    Entry& at(int index) { return m_entries[size_t(index)]; }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    QHash<QByteArray, int> m_byIdentity;
    std::vector<int> m_byReportFont; // -1 until looked up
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
            appendReference(dictionary, mask);
        }
        dictionary += " /ColorSpace /DeviceRGB";
        document.writeStream(object, dictionary, rgb);
        m_objects.push_back(object);
        return object;
    }

    QHash<qint64, int> m_byCacheKey;
    std::vector<int> m_objects;
};

// One page's content stream: the walk's draw calls as PDF operators. The
// fonts and pictures it uses are resolved to the document's objects here.
class PdfCanvas final : public PageCanvas {
public:
    PdfCanvas(Buffer& content, Document& document, FontSet& fonts, ImageSet& images)
        : m_content(content), m_document(document), m_fontSet(fonts), m_images(images)
    {
    }

    void fillRect(const QRectF& rect, QRgb color) override
    {
        setFill(color);
        appendRect(m_content, rect);
        m_content += "f\n";
    }

    void strokeRect(const QRectF& rect, QRgb color, double width) override
    {
        setStroke(color);
        appendReal(m_content, width);
        m_content += " w\n";
        appendRect(m_content, rect);
        m_content += "S\n";
    }

    void drawImage(const QRectF& rect, const QImage& image) override
    {
        const int object = m_images.objectFor(image, m_document);
        m_content += "q\n";
        appendReal(m_content, rect.width());
        m_content += " 0 0 ";
        appendReal(m_content, -rect.height());
        m_content += ' ';
        appendReal(m_content, rect.left());
        m_content += ' ';
        appendReal(m_content, rect.bottom());
        m_content += " cm\n/I";
        appendInt(m_content, object);
        m_content += " Do\nQ\n";
    }

    void drawLines(const QList<QLineF>& lines, QRgb color, double width) override
    {
        setStroke(color);
        appendReal(m_content, width);
        m_content += " w\n";
        for (const QLineF& line : lines) {
            appendReal(m_content, line.x1());
            m_content += ' ';
            appendReal(m_content, line.y1());
            m_content += " m ";
            appendReal(m_content, line.x2());
            m_content += ' ';
            appendReal(m_content, line.y2());
            m_content += " l\n";
        }
        m_content += "S\n";
    }

    void beginText() override
    {
        m_content += "BT\n";
        m_textFont = -1;
        m_textSize = 0;
        m_matrixSet = false;
        m_inArray = false;
    }

    void drawGlyphs(const GlyphRun& run) override
    {
        const int font = run.font >= 0 ? m_fontSet.indexOfReportFont(run.font, run.raw, m_document)
                                       : m_fontSet.indexOf(run.raw, m_document);
        setFill(run.color);
        writeGlyphs(font, run.raw.pixelSize(), run.glyphs, run.positions);
    }

    void endText() override
    {
        closeArray();
        m_content += "ET\n";
    }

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

    Buffer& m_content;
    Document& m_document;
    FontSet& m_fontSet;
    ImageSet& m_images;
    // Graphics state: the page starts in black.
    QRgb m_fill = 0xff000000;
    QRgb m_stroke = 0xff000000;
    // Text state.
    int m_textFont = -1;
    double m_textSize = 0;
    bool m_matrixSet = false;
    bool m_inArray = false;
    bool m_inHex = false;
    double m_lineX = 0;
    double m_lineY = 0;
    double m_penX = 0;
};

// Writes pages as PDF objects, then what they share: fonts, resources, the
// page tree, the catalog and the document information.
class PageWriter {
public:
    PageWriter(const PageSetup& paperSetup, Document& document)
        : m_document(document), m_pages(QStringLiteral("the PDF's pages"), QStringLiteral("report-pdf-pages"))
    {
        const QRect paper = pageLayoutOf(paperSetup).fullRectPoints();
        m_paperWidth = paper.width();
        m_paperHeight = paper.height();
        m_resources = document.reserve();
        m_content.reserve(1 << 16);
    }

    // A null page is an empty one.
    void writePage(const Page* page, FontCache& fonts, const QString& pageCountText)
    {
        m_content.clear();
        m_content += "q\n";
        m_content += kUnitsToPoints;
        appendInt(m_content, m_paperHeight);
        m_content += " cm\n2 J 0 j\n"; // square caps, mitred joins: the screen's rule pen
        if (page) {
            PdfCanvas canvas(m_content, m_document, m_fontSet, m_images);
            drawPage(*page, fonts, pageCountText, canvas);
        }
        m_content += "Q\n";

        const int contents = m_document.reserve();
        m_document.writeStream(contents, {}, m_content);
        const int pageObject = m_document.reserve();
        Buffer dictionary = "<< /Type /Page /Parent ";
        appendReference(dictionary, kPagesObject);
        dictionary += " /MediaBox [0 0 ";
        appendInt(dictionary, m_paperWidth);
        dictionary += ' ';
        appendInt(dictionary, m_paperHeight);
        dictionary += "] /Resources ";
        appendReference(dictionary, m_resources);
        dictionary += " /Contents ";
        appendReference(dictionary, contents);
        dictionary += " >>";
        m_document.writeObject(pageObject, dictionary);
        m_pages.append(pageObject);
    }

    // One entry of a resource dictionary: "/F3 12 0 R ".
    static void appendResource(Buffer& out, const char* prefix, long long number, int object)
    {
        out += prefix;
        appendInt(out, number);
        out += ' ';
        appendReference(out, object);
        out += ' ';
    }

    // The fonts, the shared resources, the page tree, the catalog and the
    // document information.
    void finish(int catalog, int info, const QString& title, const QDateTime& created)
    {
        Buffer resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << ";
        const auto& fonts = m_fontSet.entries();
        for (size_t i = 0; i < fonts.size(); ++i) {
            fonts[i].font->write(m_document, fonts[i].object, int(i));
            appendResource(resources, "/F", (long long)i + 1, fonts[i].object);
        }
        resources += ">> /XObject << ";
        for (int image : m_images.objects())
            appendResource(resources, "/I", image, image);
        resources += ">> >>";
        m_document.writeObject(m_resources, resources);

        writePageTree();

        Buffer root = "<< /Type /Catalog /Pages ";
        appendReference(root, kPagesObject);
        root += " >>";
        m_document.writeObject(catalog, root);

        Buffer information = "<< /Title ";
        appendTextString(information, title);
        information += " /Creator ";
        appendTextString(information, kCreator);
        information += " /Producer ";
        appendTextString(information, kCreator);
        information += " /CreationDate (D:";
        information += created.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
        information += "Z) >>";
        m_document.writeObject(info, information);
    }

    // The page tree's object: reserved first of all, so pages can point at it.
    static constexpr int kPagesObject = 1;

private:
    // One node holding every page, written a few thousand references at a
    // time: a long document's array is never held whole.
    void writePageTree()
    {
        constexpr qint64 kReferencesPerWrite = 4096;
        m_document.beginObject(kPagesObject);
        Buffer part = "<< /Type /Pages /Kids [";
        for (qint64 i = 0; i < m_pages.size(); ++i) {
            appendReference(part, int(m_pages.at(i)));
            part += " ";
            if ((i + 1) % kReferencesPerWrite == 0) {
                m_document.writePart(part);
                part.clear();
            }
        }
        part += "] /Count ";
        appendInt(part, (long long)m_pages.size());
        part += " >>";
        m_document.writePart(part);
        m_document.endObject();
    }

    Document& m_document;
    FontSet m_fontSet;
    ImageSet m_images;
    detail::SpilledNumbers m_pages; // the page objects, in order
    int m_resources = 0;
    int m_paperWidth = 0;
    int m_paperHeight = 0;
    Buffer m_content;
};

ReportError cannotWrite(const QString& fileName)
{
    return ReportError(QStringLiteral("Cannot write the file '%1'").arg(fileName));
}

// Pages from the caller's thread to one worker, in order. The caller waits
// while `capacity` pages wait, the worker while none does; each is woken
// only once the queue is half way the other way, so the two threads hand
// pages over in batches instead of waking each other for every page. The
// pages written go back to the caller to be freed where they were made,
// which spares the allocator's locks.
class PageChannel {
public:
    explicit PageChannel(size_t capacity) : m_capacity(capacity) {}

    // Caller: false once the worker has stopped taking pages.
    bool push(PagePtr page)
    {
        std::vector<PagePtr> written;
        std::unique_lock lock(m_mutex);
        written.swap(m_written);
        if (m_pages.size() >= m_capacity && !m_stopped) {
            m_callerWaits = true;
            m_roomMade.wait(lock, [&] { return m_stopped || m_pages.size() <= m_capacity / 2; });
            m_callerWaits = false;
        }
        if (m_stopped)
            return false;
        m_pages.push_back(std::move(page));
        if (m_workerWaits && m_pages.size() >= m_capacity / 2)
            m_pagesCame.notify_one();
        return true;
    }

    // Caller: no more pages.
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_pagesCame.notify_one();
    }

    // Worker: the next page, or null once the pages are all taken or the
    // channel stopped; `written` is the page it is done with.
    PagePtr pop(PagePtr written)
    {
        std::unique_lock lock(m_mutex);
        if (written)
            m_written.push_back(std::move(written));
        if (m_pages.empty() && !m_closed && !m_stopped) {
            m_workerWaits = true;
            m_pagesCame.wait(lock, [&] { return m_stopped || m_closed || m_pages.size() >= m_capacity / 2; });
            m_workerWaits = false;
        }
        if (m_stopped || m_pages.empty())
            return nullptr;
        PagePtr page = std::move(m_pages.front());
        m_pages.pop_front();
        if (m_callerWaits && m_pages.size() <= m_capacity / 2)
            m_roomMade.notify_one();
        return page;
    }

    // Either side: no page goes through any more.
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_pages.clear();
        m_roomMade.notify_one();
        m_pagesCame.notify_one();
    }

private:
    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_roomMade;
    std::condition_variable m_pagesCame;
    std::deque<PagePtr> m_pages;
    std::vector<PagePtr> m_written;
    bool m_callerWaits = false;
    bool m_workerWaits = false;
    bool m_closed = false;
    bool m_stopped = false;
};

// Pages waiting for the worker: enough to ride over a page that takes
// longer on one side, few enough to keep memory flat.
constexpr size_t kPagesInFlight = 8;

// Writes pages from..to on the caller's thread.
void writePagesHere(Report& report, PageWriter& writer, const Document& document, int from, int to)
{
    for (int number = from; number <= to && document.ok(); ++number) {
        const PagePtr page = report.pageOnce(number);
        writer.writePage(page.get(), report.fonts(), report.pageCountText());
    }
}

// The same with the pages drawn, compressed and written on a worker. A
// FontCache serves one thread, so the worker has its own, of the same fonts:
// the glyphs and their places are the same, and so is every byte.
void writePagesOnWorker(Report& report, PageWriter& writer, const Document& document, int from, int to)
{
    std::vector<Font> fontList;
    for (int i = 0; i < report.fonts().count(); ++i)
        fontList.push_back(report.fonts().font(i));
    const QString pageCountText = report.pageCountText();
    PageChannel channel(kPagesInFlight);
    std::exception_ptr workerError;
    std::thread worker([&] {
        try {
            FontCache fonts(fontList);
            PagePtr page;
            while ((page = channel.pop(std::move(page)))) {
                writer.writePage(page.get(), fonts, pageCountText);
                if (!document.ok())
                    break;
            }
        } catch (...) {
            workerError = std::current_exception();
        }
        channel.stop();
    });
    try {
        for (int number = from; number <= to; ++number)
            if (!channel.push(report.pageOnce(number)))
                break;
        channel.close();
    } catch (...) {
        channel.stop();
        worker.join();
        throw;
    }
    worker.join();
    if (workerError)
        std::rethrow_exception(workerError);
}

int threadsFor(const PdfOptions& options)
{
    if (options.threads > 0)
        return options.threads;
    return QThread::idealThreadCount() > 1 ? 2 : 1;
}

void writeDirectly(Report& report, const QString& fileName, int from, int to, int threads, const QDateTime& created)
{
    Document document;
    const int pagesObject = document.reserve();
    Q_ASSERT(pagesObject == PageWriter::kPagesObject);
    if (!document.open(fileName))
        throw cannotWrite(fileName); // whatever is there stays
    try {
        PageWriter writer(report.definition().page, document);
        if (from > to)
            writer.writePage(nullptr, report.fonts(), {}); // a document has at least one page
        else if (threads > 1 && to > from)
            writePagesOnWorker(report, writer, document, from, to);
        else
            writePagesHere(report, writer, document, from, to);
        const int catalog = document.reserve();
        const int info = document.reserve();
        if (document.ok())
            writer.finish(catalog, info, report.definition().documentName, created);
        if (!document.finish(catalog, info, created))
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
    PdfOptions options;
    options.fromPage = fromPage;
    options.toPage = toPage;
    writePdf(report, fileName, options);
}

void writePdf(Report& report, const QString& fileName, const PdfOptions& options)
{
    if (!report.isLaidOut())
        report.layout();
    const int count = report.pageCount();
    const int from = std::max(1, options.fromPage);
    const int to = options.toPage < 0 ? count : std::min(count, options.toPage);
    try {
        const QDateTime created = options.created.isValid() ? options.created : QDateTime::currentDateTimeUtc();
        writeDirectly(report, fileName, from, to, threadsFor(options), created);
    } catch (const UnembeddableFont&) {
        writeThroughQPdfWriter(report, fileName, from, to);
    }
}

} // namespace platform::report
