// The banded report engine: what prints where on which page (groups and
// their sums, repeats, band visibility, keeping together, page numbers,
// stretching memos), rendering any page again from its checkpoint, the data
// layer's query as a pipeline, errors, and the three devices: PDF, printer
// and the screen viewer.

#include "common/page_ink.h"
#include "common/pdf_tools.h"
#include "common/pg_server.h"
#include "common/scripted_dialogs.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "platform/report/layout/number_format.h"
#include "platform/report/output/font_cache.h"
#include "platform/report/output/page_canvas.h"
#include "platform/report/output/pdf/pdf_document.h"
#include "platform/report/output/pdf/pdf_writer.h"
#include "platform/report/report_error.h"
#include "platform/report/run/checkpoint_store.h"
#include "platform/report/run/row_store.h"
#include "platform/report/run/spilled_numbers.h"
#include "platform/report/widgets/report_printer.h"
#include "platform/report/widgets/report_viewer.h"
#include "report_fixture.h"

#include <QBuffer>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <sqlite3.h>

using namespace platform::report;
using fixture::Line;

namespace {

// The draw calls a device gets from the walk over a page, one line each.
class RecordingCanvas final : public PageCanvas {
public:
    // Each draw call the page walk makes is appended here as one line of text, in call order, so a
    // test can compare the whole walk with a list of expected strings at once.
    QStringList calls;

    // Records the rectangle and the colour as QColor::name gives it, "#rrggbb"; that name drops
    // alpha, so two fills that differ only in transparency record alike.
    void fillRect(const QRectF& rect, QRgb color) override
    {
        calls << QStringLiteral("fill %1 %2").arg(rectText(rect), QColor::fromRgba(color).name());
    }
    // The colour argument is ignored: only the rectangle and the pen width reach the record, so a
    // walk that strokes a box with the wrong colour still records the same line.
    void strokeRect(const QRectF& rect, QRgb, double width) override
    {
        calls << QStringLiteral("outline %1 w%2").arg(rectText(rect)).arg(width);
    }
    // Only where the image lands is recorded, not its pixels, so two different pictures drawn in
    // the same place give the same entry.
    void drawImage(const QRectF& rect, const QImage&) override { calls << QStringLiteral("image ") + rectText(rect); }
    // All segments handed over in one call share a single entry, so segments the walk has joined
    // or batched show up together; the stroke colour is not recorded.
    void drawLines(const QList<QLineF>& lines, QRgb, double width) override
    {
        QStringList joined;
        for (const QLineF& l : lines)
            joined << QStringLiteral("%1,%2-%3,%4").arg(l.x1()).arg(l.y1()).arg(l.x2()).arg(l.y2());
        calls << QStringLiteral("lines w%1 ").arg(width) + joined.join(QLatin1Char(' '));
    }
    void beginText() override { calls << QStringLiteral("begin text"); }
    // A negative font index stands for the fallback font; only the glyph count and the first
    // glyph's position are kept, so later positions within a run are not checked.
    void drawGlyphs(const GlyphRun& run) override
    {
        // The position is printed with arg's default number form, so whole numbers print without
        // decimals, e.g. "1000" rather than "1000.0".
        calls << QStringLiteral("%1 glyphs %2 at %3,%4")
                     .arg(run.font < 0 ? QStringLiteral("fallback") : QStringLiteral("font %1").arg(run.font))
                     .arg(run.glyphs.size())
                     .arg(run.positions.value(0).x())
                     .arg(run.positions.value(0).y());
    }
    void endText() override { calls << QStringLiteral("end text"); }

private:
    // Formats as "x,y wxh" with arg's default number form: a rectangle at 10,20 of 30 by 4 prints
    // "10,20 30x4", and 27.4 prints as "27.4".
    static QString rectText(const QRectF& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
};

// One painted text: its page number, the name of the element that made it, its text and its
// rectangle in millimetres on the paper.
struct Printed {
    int page;
    QString element;
    QString text;
    QRectF rect;
};

// Every text of the report, page by page, in painting order.
QList<Printed> printedTexts(Report& report)
{
    // Asks report.page() for every page from 1 to pageCount(), so on a long report each call may
    // compose pages again; only Text items are taken, in each page's own item order.
    QList<Printed> out;
    for (int number = 1; number <= report.pageCount(); ++number)
        for (const PageItem& item : report.page(number)->items)
            if (item.kind == PageItem::Kind::Text)
                out.append({number, report.elementName(item.element), item.text, item.rect});
    return out;
}

// Page 0 takes texts from every page; any other number only from that page. Because it goes
// through printedTexts, each call walks the whole report.
QStringList textsOf(Report& report, const QString& element, int page = 0)
{
    QStringList out;
    for (const Printed& p : printedTexts(report))
        if (p.element == element && (page == 0 || p.page == page))
            out << p.text;
    return out;
}

// A page as lines of text, to compare two renderings of it.
QStringList describe(const Page& page, Report& report)
{
    // Each item becomes "kind|element|text|x,y,w,h" with the rectangle to three decimals, so two
    // renderings compare equal when every item agrees to a thousandth of a millimetre and comes in
    // the same order.
    QStringList out;
    for (const PageItem& item : page.items)
        out << QStringLiteral("%1|%2|%3|%4,%5,%6,%7")
                   .arg(int(item.kind))
                   .arg(report.elementName(item.element), item.text)
                   .arg(item.rect.x(), 0, 'f', 3)
                   .arg(item.rect.y(), 0, 'f', 3)
                   .arg(item.rect.width(), 0, 'f', 3)
                   .arg(item.rect.height(), 0, 'f', 3);
    return out;
}

// A group footer never starts a page: above each footer sum, on its page,
// prints the group's last line.
void verifyNoOrphanFooters(Report& report)
{
    // For each page, lastDetailTop starts at -1 again, so a footer sum met before any qty item on
    // its page fails the check, as does one whose last detail line is not strictly above it.
    for (int number = 1; number <= report.pageCount(); ++number) {
        const PagePtr page = report.page(number);
        double lastDetailTop = -1;
        for (const PageItem& item : page->items) {
            const QString name = report.elementName(item.element);
            // Relies on a page listing a group's detail lines before that group's footer; the qty
            // element marks a detail line because every detail band of the listing has one.
            if (name == QLatin1String("qty"))
                lastDetailTop = item.rect.top();
            // Both footer sums of the listing are checked, so a team footer that follows an agent
            // footer still needs a detail line above it on the same page.
            if (name == QLatin1String("agentSum") || name == QLatin1String("teamSum"))
                QVERIFY2(lastDetailTop >= 0 && lastDetailTop < item.rect.top(),
                         qPrintable(QStringLiteral("orphan footer on page %1").arg(number)));
        }
    }
}

// Fails reading row `failAt` (0: already when going to the first row).
class FailingPipeline : public DataPipeline {
public:
    // The table rows are built by fixture::rows, so LINES is filled; failAt counts next() calls
    // made since the last first().
    FailingPipeline(const QList<Line>& lines, int failAt)
        : m_inner(fixture::kFields, fixture::rows(lines)), m_failAt(failAt)
    {
    }
    // With failAt 0 the throw comes before the inner pipeline moves at all; otherwise first()
    // rewinds and resets the counter, so a second pass fails at the same row as the first.
    void first() override
    {
        if (m_failAt == 0)
            throw platform::db::DbError(QStringLiteral("ORA-03113: end-of-file on communication channel"));
        m_inner.first();
        m_row = 0;
    }
    // The counter rises before the comparison: with failAt 7 the seventh next() after first()
    // throws, i.e. the move from the seventh row to the eighth, and the inner pipeline is not
    // advanced on that call.
    void next() override
    {
        if (++m_row == m_failAt)
            throw platform::db::DbError(QStringLiteral("ORA-03113: end-of-file on communication channel"));
        m_inner.next();
    }
    // These delegate to the inner table, so after a failed next() the pipeline still reports the
    // row it was on.
    bool eof() const override { return m_inner.eof(); }
    int fieldCount() const override { return m_inner.fieldCount(); }
    QString fieldName(int index) const override { return m_inner.fieldName(index); }
    QVariant value(int index) const override { return m_inner.value(index); }

private:
    // The rows being served, with the same field names as the fixture's listing.
    TablePipeline m_inner;
    // Number of next() calls after which the throw comes; 0 makes first() itself throw.
    int m_failAt;
    // next() calls since the last first(); compared with m_failAt.
    int m_row = 0;
};

// The words of a text, sorted: two texts that print the same words in
// another order compare equal.
QStringList sortedWords(const QString& text)
{
    // Splits on any run of whitespace and drops empty pieces, so the spacing and line breaks
    // pdftotext adds do not matter; sorting then removes the word order.
    QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// Page `number` of a PDF file as poppler renders it.
QImage renderPdfPage(const QString& file, int number, int dpi)
{
    // The folder and the PNG in it are removed when the function returns, after the image has
    // already been loaded into the returned QImage.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString page = QString::number(number);
    // -f and -l both name the one page, -r sets the resolution, and -singlefile makes the output
    // exactly prefix + ".png" with no page number appended.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), page, QStringLiteral("-l"), page, QStringLiteral("-r"),
                                         QString::number(dpi), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                         file, prefix});
    // Converted to RGB32 so its pixels compare with renderScreenPage's image, which ends in the
    // same format.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Page `number` as the screen paints it, at the same resolution.
QImage renderScreenPage(Report& report, int number, int dpi, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // The resolution is set in dots per metre: at 100 dpi, 100 / 0.0254 ≈ 3937.01, rounded to
    // 3937, so the page is painted at the resolution the PDF was rendered at.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A white start means any pixel below the gray threshold of inkIn was painted by the page.
    image.fill(Qt::white);
    QPainter painter(&image);
    report.paintPage(painter, number);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

// Dark pixels of an image inside a rectangle in millimetres.
int inkIn(const QImage& image, const QRectF& mm, int dpi)
{
    // Pixels per millimetre: 100 dpi gives 100 / 25.4 ≈ 3.937.
    const double scale = dpi / 25.4;
    // The box is widened by one pixel on each side before being clipped to the image, so
    // anti-aliased edges and rounding still count. At 100 dpi, 10 to 20 mm becomes pixels
    // floor(39.37) - 1 = 38 to ceil(78.74) + 1 = 80.
    const QRect box = QRect(QPoint(int(std::floor(mm.left() * scale)) - 1, int(std::floor(mm.top() * scale)) - 1),
                            QPoint(int(std::ceil(mm.right() * scale)) + 1, int(std::ceil(mm.bottom() * scale)) + 1))
                          .intersected(image.rect());
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// Rows that read well while the report lays out and fail once armed: a
// data error that comes while the pages are written.
class ArmedFailingPipeline : public TablePipeline {
public:
    // Serves the fixture's rows like a plain table pipeline until the test sets armed.
    explicit ArmedFailingPipeline(const QList<Line>& lines) : TablePipeline(fixture::kFields, fixture::rows(lines)) {}
    // Set by a test after layout; from then on any first() or next() throws.
    bool armed = false;
    // Checks before delegating, so once armed the table is not rewound either.
    void first() override
    {
        failIfArmed();
        TablePipeline::first();
    }
    // Checks before delegating, so once armed the current row stays where it was.
    void next() override
    {
        failIfArmed();
        TablePipeline::next();
    }

private:
    // Throws the same DbError message as FailingPipeline, so both failures look alike to the
    // report.
    void failIfArmed() const
    {
        if (armed)
            throw platform::db::DbError(QStringLiteral("ORA-03113: end-of-file on communication channel"));
    }
};

// A dialog seam whose print dialog prints pages from..to to a file.
class PrintToFileDialogs : public ScriptedDialogs {
public:
    // Output file the print dialog routes the printer to.
    QString file;
    // First page of a chosen range; 0 leaves the printer's own range, i.e. all pages.
    int from = 0;
    int to = 0;
    // Times printDialog was called, refused or not, so a test can tell whether the dialog appeared
    // at all.
    int shown = 0;
    // Refusing returns before the printer is touched, so no output file is named and nothing is
    // written, which printerPrintsTheChosenPages checks for a cancelled dialog.
    bool printDialog(QPrinter& printer, QWidget*) override
    {
        ++shown;
        if (!printDialogAccepts)
            return false;
        printer.setOutputFileName(file);
        // setPrintRange(PageRange) comes before setFromTo so the printer uses the range rather
        // than printing everything.
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        return true;
    }
};

// The listing's rows in a table of a fresh database on either engine ("embedded"
// or "server"), read by queries on the "Data_Base" alias; a second
// connection changes them as another user would.
class ListingDatabase {
public:
    // Any engine name other than "server" takes the embedded path.
    ListingDatabase(const QString& engine, const QList<Line>& lines) : m_server(engine == QLatin1String("server"))
    {
        if (m_server) {
            // The server path: a test database, a second connection that creates the table, then a
            // Qt connection under kConnection for the queries.
            m_pg = std::make_unique<pgtest::TestDatabase>(QStringLiteral("report"));
            m_other = m_pg->connect();
            platform::db::postgres::exec(m_other.get(),
                                         QStringLiteral("CREATE TABLE venda (seq numeric, team varchar(20), agent "
                                                        "varchar(20), qty numeric, note varchar(200))"));
            m_host = m_pg->openQt(kConnection);
        } else {
            // The embedded path: an SQLite file in this object's temporary folder, opened once
            // through Qt for the queries.
            m_host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
            m_host.setDatabaseName(m_dir.filePath(QStringLiteral("report.db")));
            if (!m_host.open())
                throw std::runtime_error("cannot open the test database");
            platform::db::sqlite::prepareConnection(platform::db::sqlite::nativeHandle(m_host));
            // A raw sqlite3 connection to the same file plays the other user; changes made through
            // it are seen by later queries on the Qt connection.
            if (sqlite3_open(qPrintable(m_host.databaseName()), &m_otherSqlite) != SQLITE_OK)
                throw std::runtime_error("cannot open a second connection");
            // The table is created through change(), i.e. on the second connection; the column
            // types are in one dialect and SQLite accepts any type name.
            change(QStringLiteral("CREATE TABLE venda (seq NUMBER, team VARCHAR2(20), agent VARCHAR2(20), "
                                  "qty NUMBER, note VARCHAR2(200))"));
        }
        // All inserts go in one transaction on the second connection; seq takes each line's index
        // so "order by seq" returns the lines in list order, and every note is NULL.
        change(QStringLiteral("BEGIN"));
        for (int i = 0; i < lines.size(); ++i)
            change(QStringLiteral("INSERT INTO venda VALUES (%1, '%2', '%3', %4, NULL)")
                       .arg(i)
                       .arg(lines[i].team, lines[i].agent)
                       .arg(lines[i].qty));
        change(QStringLiteral("COMMIT"));
        // The platform Database wraps the Qt connection under the alias the listing's queries use.
        m_database.setAliasName(QStringLiteral("Data_Base"));
        m_database.setHandle(&m_host);
    }

    // Closes in order: the platform wrapper, then the Qt connection; m_host is reset to an empty
    // QSqlDatabase so no handle still refers to the connection when removeDatabase runs, which Qt
    // warns about otherwise.
    ~ListingDatabase()
    {
        m_database.close();
        m_host.close();
        m_host = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
        // The raw handle exists only on the embedded path, and is closed last, after the Qt side
        // is gone.
        if (m_otherSqlite)
            sqlite3_close(m_otherSqlite);
    }

    // Runs on the second connection, committed at once.
    void change(const QString& sql)
    {
        if (m_server)
            platform::db::postgres::exec(m_other.get(), sql);
        else
            platform::db::sqlite::exec(m_otherSqlite, sql);
    }

    // The caller owns the open query and must keep it alive while a QueryPipeline reads it. "4
    // lines" gives a constant LINES of 4 on every row, unlike fixture::rows, which counts each
    // agent's lines; the column order matches fixture::kFields.
    static std::unique_ptr<platform::db::Query> openListing()
    {
        auto query = std::make_unique<platform::db::Query>();
        query->setSqlText(QStringLiteral("select team, agent, qty, 4 lines, note from venda order by seq"));
        query->open();
        return query;
    }

private:
    // One name for add and remove, so only one ListingDatabase can be alive at a time; a second
    // one would reuse the same connection name.
    static inline const QString kConnection = QStringLiteral("listing");
    bool m_server;
    // Holds the SQLite file; being declared before the connections, it is destroyed after them, so
    // the file is only removed once closed.
    QTemporaryDir m_dir;
    std::unique_ptr<pgtest::TestDatabase> m_pg;
    // The server path's second connection; unused on the embedded path.
    platform::db::postgres::Connection m_other;
    // The embedded path's second connection; stays null on the server path, which the destructor
    // checks.
    sqlite3* m_otherSqlite = nullptr;
    QSqlDatabase m_host;
    platform::db::Database m_database;
};

// Files this process holds open in a folder, named or not (a temporary
// file may have no name).
int filesOpenUnder(const QString& folder)
{
    // Counts entries of /proc/self/fd (Linux) whose link target starts with the folder and a
    // slash; a descriptor of a file deleted while open keeps its former path as target, so it
    // still counts.
    int open = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System))
        open += QFile::symLinkTarget(descriptors.filePath(fd)).startsWith(folder + QLatin1Char('/'));
    return open;
}

// A viewer of 500 x 400 pixels shown on the report, its count begun.
bool generateShown(ReportViewer& viewer, Report& report)
{
    // A fixed size, so two viewers' page images compare pixel for pixel.
    viewer.resize(500, 400);
    viewer.setReport(&report);
    viewer.show();
    // Returning false lets the caller's QVERIFY fail instead of generating on a widget that was
    // never shown.
    if (!QTest::qWaitForWindowExposed(&viewer))
        return false;
    // generate() returns while the count may still go on; callers wait on isBusy() before reading
    // pages.
    viewer.generate();
    return true;
}

// Each page of a report as a viewer shows it, last page first.
QList<QImage> viewedPages(ReportViewer& viewer)
{
    // Walking from the last page down and prepending leaves the list in page order, index 0 being
    // page 1.
    QList<QImage> pages;
    for (int number = viewer.pageCount(); number >= 1; --number) {
        viewer.gotoPage(number);
        // grab() captures the viewer as it shows the page just chosen, toolbar and status
        // included.
        pages.prepend(viewer.grab().toImage());
    }
    return pages;
}

// The text of each page of a PDF file.
QStringList pdfPageTexts(const QString& file)
{
    // -layout keeps columns in place and "-" writes to standard output; pdftotext ends every page
    // with a form feed, so splitting leaves one empty piece after the last page.
    QStringList pages = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // Only a trailing piece that is empty or blank is dropped, so the list has exactly one entry
    // per page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The same type, nullness and value; a double with the same bits, a text
// null or not alike.
bool identical(const QVariant& a, const QVariant& b)
{
    // Type and nullness must agree first: a null double and 0.0 differ here, as do a qlonglong 1
    // and a double 1.
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
        return false;
    // Doubles compare by their bits: NaN then equals itself and -0.0 differs from 0.0, the two
    // cases where == gives the opposite answer.
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // QVariant == treats a null QString and an empty one as equal, so nullness of the text is
    // checked on its own.
    if (a.typeId() == QMetaType::QString && a.toString().isNull() != b.toString().isNull())
        return false;
    return a == b;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    // The expected texts throughout, e.g. a grand total printed as "3.131,50", assume these
    // separators.
    void initTestCase()
    {
        platform::formatSettings().decimalSeparator = QLatin1Char(',');
        platform::formatSettings().thousandSeparator = QLatin1Char('.');
        // The printDate element formats with this short date pattern in every page footer.
        platform::formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
    }

    // ------------------------------------------------------------ formats

    void numberFormat_data()
    {
        // Format pattern in the NumberFormat syntax: sections split by ';', '#' an optional digit,
        // '0' a required one, ',' grouping, '.' the decimal point.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Two sections: the first for positive numbers and the second, which writes its own minus
        // sign, for negative ones.
        const QString money = QStringLiteral("#,0.00;-#,0.00");
        // Grouping every three digits and rounding to two decimals: 1234567.891 gives
        // 1.234.567,89.
        QTest::newRow("grouping") << money << 1234567.891 << "1.234.567,89";
        // The negative section is chosen and fills its pattern with the absolute value: -1234.5
        // gives -1.234,50.
        QTest::newRow("negative section") << money << -1234.5 << "-1.234,50";
        QTest::newRow("zero") << money << 0.0 << "0,00";
        // -0.004 rounds to zero, and the expected text has no minus sign: the value after rounding
        // decides the section.
        QTest::newRow("negative rounding to zero") << money << -0.004 << "0,00";
        // 2.675 is stored a little below 2.675, yet 2,68 is expected: the rounding goes by the
        // value's short decimal form and then half away from zero.
        QTest::newRow("half away from zero") << QStringLiteral("0.00") << 2.675 << "2,68";
        // Same with three decimals: 2.0005 must give 2,001 as its 15 significant digits read, not
        // what the nearest binary value would round to.
        QTest::newRow("15 significant digits") << QStringLiteral("#,0.000;-#,0.000") << 2.0005 << "2,001";
        // 999999.5 rounds up to 1000000, which gains a digit and a third group separator.
        QTest::newRow("carry into a new digit") << QStringLiteral("#,0") << 999999.5 << "1.000.000";
        // With a single section, negative values take a leading minus before the first digit.
        QTest::newRow("one section, negative") << QStringLiteral("#,0.00") << -5.0 << "-5,00";
        // '#' before the point makes the integer digit optional: 0.5 prints ",5" with no leading
        // zero.
        QTest::newRow("optional digits") << QStringLiteral("#.##") << 0.5 << ",5";
        // With only optional digits, zero prints as an empty text.
        QTest::newRow("optional digits, zero") << QStringLiteral("#.##") << 0.0 << "";
        // Quoted text is copied as it stands; 3.25 is exact in binary and half away from zero
        // gives 3,3.
        QTest::newRow("literal text") << QStringLiteral("0.0 \"kg\"") << 3.25 << "3,3 kg";
        // Unquoted characters that are not pattern codes are copied as a prefix.
        QTest::newRow("prefix") << QStringLiteral("R$ #,0.00") << 10.0 << "R$ 10,00";
        // A third section applies to zero; the negative section with parentheses shows the
        // absolute value, so -1.5 gives (1,50).
        QTest::newRow("own negative and zero") << QStringLiteral("0.00;(0.00);zero") << -1.5 << "(1,50)";
        QTest::newRow("zero section") << QStringLiteral("0.00;(0.00);zero") << 0.0 << "zero";
        // Twelve integer digits: 123456789012.345 rounds to ,35 and groups into four groups.
        QTest::newRow("large") << money << 123456789012.345 << "123.456.789.012,35";
        // A tiny positive value rounds to zero in the positive section.
        QTest::newRow("tiny") << money << 1e-20 << "0,00";
        // 0.1 + 0.2 is 0.30000000000000004 in binary; rounding to two decimals hides the noise.
        QTest::newRow("sum noise") << money << (0.1 + 0.2) << "0,30";
    }
    void numberFormat()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, expected);
        // The separators are passed in, so these rows do not depend on the settings made in
        // initTestCase.
        QCOMPARE(NumberFormat(pattern).format(value, QLatin1Char(','), QLatin1Char('.')), expected);
    }

    // ------------------------------------------------------ laid-out pages

    void groupSumsResetPerGroupAndNever()
    {
        // Default options give a 200 mm body, enough for all twelve lines, their footers and the
        // summary on one page.
        fixture::Run run(fixture::listing());
        run.report.layout();
        QCOMPARE(run.report.pageCount(), 1);
        // Collects agentSum, teamSum (the names ending in "Sum") and grandTotal in painting order.
        QStringList sums;
        for (const Printed& p : printedTexts(run.report))
            if (p.element.endsWith(QLatin1String("Sum")) || p.element == QLatin1String("grandTotal"))
                sums << p.element + QLatin1Char('=') + p.text;
        // Worked: in the first team the agents sum 1+2+3 = 6, 10 and -4.5+100 = 95.5, the team
        // 111.5; the agent selling in two teams gets a new subtotal of 3000 in the second one,
        // since a team change closes the agent group; the grand total is 3131.5.
        QCOMPARE(sums, QStringList({"agentSum=6,00", "agentSum=10,00", "agentSum=95,50", "teamSum=111,50",
                                    "agentSum=3.000,00", "teamSum=3.000,00", "agentSum=20,00", "teamSum=20,00",
                                    "grandTotal=3.131,50"}));
        // The first footer sits right under its group's last line.
        const QList<Printed> texts = printedTexts(run.report);
        // The first agent footer of the page, i.e. the first agent's subtotal.
        const auto firstSum = std::find_if(texts.begin(), texts.end(),
                                           [](const Printed& p) { return p.element == QLatin1String("agentSum"); });
        // "3,00" prints only once, on the first agent's third and last line.
        const auto lastLine = std::find_if(texts.begin(), texts.end(),
                                           [](const Printed& p) { return p.text == QLatin1String("3,00"); });
        // No gap and no overlap: the footer starts exactly one 4 mm line below its group's last
        // line.
        QCOMPARE(firstSum->rect.top(), lastLine->rect.top() + fixture::kLine);
    }

    void groupHeadersOpenTheirGroups()
    {
        // A 24 mm body holds six 4 mm units, so page breaks fall near team headers.
        ReportDefinition definition = fixture::listing({.bodyHeight = 24});
        // The front group is "teams", since Options keeps teamGroup true by default.
        Band& header = definition.groups.front().header;
        header.name = QStringLiteral("teamHeader");
        header.height = fixture::kLine;
        header.elements.push_back(DataText{"teamTitle", {0, 0, 60, fixture::kLine}, fixture::style(), "TEAM"});
        fixture::Run run(definition);
        run.report.layout();
        // One header per team, and none repeated on a page that continues a team.
        QCOMPARE(textsOf(run.report, "teamTitle"), QStringList({"Norte", "Sul", "Leste"}));
        for (int number = 1; number <= run.report.pageCount(); ++number) {
            // A header is followed by its group's first line on the same page.
            const PagePtr page = run.report.page(number);
            // Top of the last team header met on this page; -1 while none was.
            double headerTop = -1;
            // Starts true so a page with no header passes; a header clears it until a qty item one
            // line lower is met.
            bool lineAfter = true;
            for (const PageItem& item : page->items) {
                const QString name = run.report.elementName(item.element);
                if (name == QLatin1String("teamTitle")) {
                    headerTop = item.rect.top();
                    lineAfter = false;
                } else if (name == QLatin1String("qty") && item.rect.top() == headerTop + fixture::kLine) {
                    lineAfter = true;
                }
            }
            QVERIFY2(lineAfter, qPrintable(QStringLiteral("header alone at the end of page %1").arg(number)));
        }
        // A header may not be left alone at a page end, nor may a footer start a page.
        verifyNoOrphanFooters(run.report);
    }

    void repeatedValuesAreSuppressed_data()
    {
        // Whether team and agent texts print again at the top of a new page.
        QTest::addColumn<bool>("reprint");
        QTest::addColumn<QStringList>("secondPageTeams");
        QTest::addColumn<QStringList>("secondPageAgents");
        // Suppression compares with the line before even across the page break, so page 2's lines
        // print no team or agent.
        QTest::newRow("line before, across the page break") << false << QStringList() << QStringList();
        QTest::newRow("printed again on a new page") << true << QStringList{"Leste"} << QStringList{"04 Davi"};
    }
    void repeatedValuesAreSuppressed()
    {
        QFETCH(bool, reprint);
        QFETCH(QStringList, secondPageTeams);
        QFETCH(QStringList, secondPageAgents);
        fixture::Options options;
        // Worked in 4 mm units: the first team's lines and footers take 40 mm, the second team 16
        // mm; two lines of the third team reach 64 mm, and a third would reach 68 mm.
        options.bodyHeight = 66; // the page breaks between Davi's second and third lines
        options.reprintOnNewPage = reprint;
        fixture::Run run(fixture::listing(options));
        run.report.layout();
        QCOMPARE(run.report.pageCount(), 2);
        // Page 1 prints each team once, and the agent selling in two teams again after the team
        // change.
        QCOMPARE(textsOf(run.report, "team", 1), QStringList({"Norte", "Sul", "Leste"}));
        QCOMPARE(textsOf(run.report, "agent", 1), QStringList({"01 Ana", "02 Bia", "03 Caio", "01 Ana", "04 Davi"}));
        // Page 2 holds only the last two lines of the third team.
        QCOMPARE(textsOf(run.report, "qty", 2), QStringList({"5,00", "5,00"}));
        QCOMPARE(textsOf(run.report, "team", 2), secondPageTeams);
        QCOMPARE(textsOf(run.report, "agent", 2), secondPageAgents);
    }

    // A figure wider than its frame prints whole, growing to the left of a
    // right-aligned frame; a text is cut at its frame.
    void numbersAreNeverCut()
    {
        // Every DataText of the detail is made 5 mm wide, far narrower than its texts.
        ReportDefinition definition = fixture::listing();
        for (Element& element : definition.detail.elements)
            if (auto* field = std::get_if<DataText>(&element))
                field->frame.width = 5;
        // The summary's last element is the grand total SumText; its frame is made just as narrow.
        std::get<SumText>(definition.summary.elements.back()).frame.width = 5;
        // One line whose team text, 16 characters, cannot fit 5 mm, and a quantity that prints as
        // 12 characters.
        fixture::Run run(definition, {{"Norte e Nordeste", "01 Ana", 1234567.89}});
        run.report.layout();
        QHash<QString, const PageItem*> items;
        const PagePtr page = run.report.page(1);
        for (const PageItem& item : page->items)
            items.insert(run.report.elementName(item.element), &item);
        // Both the detail figure and the sum print whole and are not clipped to their frame.
        for (const char* number : {"qty", "grandTotal"}) {
            QVERIFY(items.contains(QLatin1String(number)));
            QCOMPARE(items.value(QLatin1String(number))->text, QStringLiteral("1.234.567,89"));
            QVERIFY2(!items.value(QLatin1String(number))->clip, number);
        }
        // A text field, by contrast, is clipped at its frame.
        QVERIFY(items.value(QStringLiteral("team"))->clip);
    }

    // A figure wider than its frame takes the largest smaller size of its
    // font, in half points, that fits; past six points it grows away from
    // its alignment edge. Its baseline and its text stay as they were.
    void figuresShrinkToFitTheirFrame_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("width");
        QTest::addColumn<Align>("align");
        QTest::newRow("fits as it is") << 1234.56 << 25.0 << Align::Right;
        QTest::newRow("a little too wide") << 1234567.89 << 16.0 << Align::Right;
        QTest::newRow("much too wide") << 123456789.01 << 16.0 << Align::Right;
        QTest::newRow("negative") << -98765432.1 << 16.0 << Align::Right;
        QTest::newRow("centred") << 1234567.89 << 14.0 << Align::Center;
        QTest::newRow("left-aligned") << 1234567.89 << 14.0 << Align::Left;
        QTest::newRow("past six points, right") << 999999999999.99 << 10.0 << Align::Right;
        QTest::newRow("past six points, left") << -999999999999.99 << 10.0 << Align::Left;
        QTest::newRow("past six points, centred") << 999999999999.99 << 10.0 << Align::Center;
    }
    void figuresShrinkToFitTheirFrame()
    {
        QFETCH(double, value);
        QFETCH(double, width);
        QFETCH(Align, align);
        // The size every figure is given; shrinking goes down from here.
        constexpr double kNominal = 9;
        // Frame 20 mm from the band's left, 1 mm down, 4 mm tall; width from the data row.
        const Frame frame{20, 1, width, 4};
        ReportDefinition definition;
        definition.detail.height = 6;
        TextStyle style = fixture::style(align);
        style.font.size = kNominal;
        // A background colour shows whether the filled area keeps the frame's size when the figure
        // shrinks.
        style.background = Qt::yellow;
        definition.detail.elements.push_back(DataText{"figure", frame, style, "QTY", fixture::kMoney});
        definition.summary.height = 6;
        definition.summary.elements.push_back(SumText{"total", frame, style, "QTY", fixture::kMoney});
        // One row, so exactly one detail figure and one summary figure, both of the same value.
        TablePipeline rows({QStringLiteral("QTY")}, {{value}});
        Report report(definition);
        report.setPipeline(&rows);
        report.layout();
        const PagePtr page = report.page(1);
        // The expected text from the same pattern, relying on the separators set in initTestCase.
        const QString text = NumberFormat(fixture::kMoney).format(value);
        FontCache& fonts = report.fonts();
        // Measures the figure at a given size through a cache holding that one font, at index 0,
        // to compare with the frame width in millimetres.
        const auto widthAt = [&](double points) {
            Font font = style.font;
            font.size = points;
            FontCache one({font});
            return one.width(0, text);
        };
        // The frame in paper coordinates: page items include the left margin.
        const double frameLeft = definition.page.marginLeft + frame.left;
        const double frameRight = frameLeft + frame.width;
        int figures = 0;
        for (size_t i = 0; i < page->items.size(); ++i) {
            const PageItem& item = page->items[i];
            if (item.kind != PageItem::Kind::Text)
                continue;
            ++figures;
            QCOMPARE(item.text, text); // never cut
            QVERIFY(!item.clip);
            const double points = fonts.font(item.font).size;
            // If the figure fits at 9 points nothing changes: size, frame height and background
            // stay on the text item itself.
            if (widthAt(kNominal) <= width) {
                QCOMPARE(points, kNominal);
                QCOMPARE(item.rect.height(), frame.height);
                QCOMPARE(item.fill, QColor(Qt::yellow).rgba());
                continue;
            }
            // A shrunk figure lies between 6 and 9 points, in steps of half a point (fmod by 0.5
            // is zero).
            QVERIFY2(points < kNominal && points >= 6, qPrintable(QString::number(points)));
            QCOMPARE(std::fmod(points, 0.5), 0.0);
            // The background keeps the frame, behind the smaller figure,
            // which stays on the baseline of the nominal size.
            QVERIFY(i > 0);
            const PageItem& background = page->items[i - 1];
            QCOMPARE(background.kind, PageItem::Kind::Rect);
            QCOMPARE(background.fill, QColor(Qt::yellow).rgba());
            QCOMPARE(background.rect.height(), frame.height);
            QCOMPARE(item.fill, QRgb(0));
            FontCache nominal({style.font});
            // Top plus ascent is the baseline: the shrunk figure's baseline equals that of a
            // 9-point text in the same frame, so it lines up with its neighbours.
            QCOMPARE(item.rect.top() + fonts.ascent(item.font), background.rect.top() + nominal.ascent(0));
            // Ink box of the glyphs as laid out, used to check where the figure reaches on the
            // paper.
            const QRectF ink = pageink::textInk(fonts, item, report.pageCountText());
            // When a size fits, it must be the largest: half a point more would be too wide, and
            // the ink stays within the frame.
            if (widthAt(points) <= width) {
                QVERIFY2(widthAt(points + 0.5) > width, "the largest size that fits");
                QVERIFY(ink.left() >= frameLeft && ink.right() <= frameRight);
                continue;
            }
            // Nothing fits down to 6 points, so the figure stays at 6 and overflows away from its
            // alignment edge: right-aligned leftwards, left-aligned rightwards, centred both ways.
            QCOMPARE(points, 6.0);
            if (align == Align::Right) {
                QVERIFY(ink.right() <= frameRight && ink.left() < frameLeft);
            } else if (align == Align::Left) {
                QVERIFY(ink.left() >= frameLeft && ink.right() > frameRight);
            } else {
                QVERIFY(ink.left() < frameLeft && ink.right() > frameRight);
                // A centred overflow stays centred on the frame within half a millimetre.
                QVERIFY(std::abs(ink.center().x() - (frameLeft + frameRight) / 2) < 0.5);
            }
        }
        // The detail figure and the summary figure, no more.
        QCOMPARE(figures, 2);
    }

    // Every magnitude up to 999.999.999.999,99, both signs, in columns
    // between rules, with their sums: none overprints a rule or another
    // text, none is cut, the wide ones print smaller.
    void extremeFiguresNeverOverprint()
    {
        // Three decimals for the quantity column, two for the money columns.
        const QString quantity = QStringLiteral("#,0.000;-#,0.000");
        ReportDefinition definition;
        // Landscape gives the width for five 24 mm columns.
        definition.page.orientation = Orientation::Landscape;
        // Each frame starts 0.8 mm right of its column's rule and is 22 mm wide, leaving 1.2 mm
        // before the next rule 24 mm on.
        const auto column = [](const char* name, double left, Align align, const QString& format) {
            TextStyle style = fixture::style(align);
            style.font.size = 9;
            return DataText{QLatin1String(name), {left + 0.8, 0.4, 22, 3.7}, style, QLatin1String(name), format};
        };
        // Rules at every column edge, six for five columns.
        const double rules[] = {0, 24, 48, 72, 96, 120};
        definition.detail.height = 4.5;
        definition.detail.elements = {column("POSITIVE", 0, Align::Right, fixture::kMoney),
                                      column("NEGATIVE", 24, Align::Right, fixture::kMoney),
                                      column("QUANTITY", 48, Align::Right, quantity),
                                      column("CENTRED", 72, Align::Center, fixture::kMoney),
                                      column("LEFT", 96, Align::Left, fixture::kMoney)};
        definition.summary.height = 6;
        // One bold sum per column, in the same frame and with the same format as its column.
        for (const Element& element : definition.detail.elements) {
            const DataText& field = std::get<DataText>(element);
            TextStyle bold = field.style;
            bold.font.bold = true;
            definition.summary.elements.push_back(
                SumText{field.name + QLatin1String("_SUM"), field.frame, bold, field.field, field.displayFormat});
        }
        // Vertical rules as tall as each band, so detail rules meet line to line and continue into
        // the summary; they have no name.
        for (Band* band : {&definition.detail, &definition.summary})
            for (const double x : rules) {
                band->elements.push_back(Rule{QString(), {x, 0, 0, band->height}});
            }
        // A horizontal rule on top of the summary, through which no sum may print.
        definition.summary.elements.push_back(Rule{"sumRule", {0, 0, 120, 0}});
        QList<QVariantList> rows;
        // Two rows per digit count, 1 to 12: the smallest and the largest magnitude with that many
        // integer digits, e.g. for three digits 100 and 999.99.
        for (int digits = 1; digits <= 12; ++digits)
            for (const double magnitude : {std::pow(10.0, digits - 1), std::pow(10.0, digits) - 0.01}) {
                // +1 when the digit count is a multiple of 3, else -1; e.g. for two digits, 99.99
                // gives QUANTITY 9.999, CENTRED -99.99 and LEFT 99.99.
                const double third = digits % 3 == 0 ? 1 : -1; // some signs changed in the free columns
                rows.append({magnitude, -magnitude, -magnitude / 10 * third, magnitude * third, -magnitude * third});
            }
        const QStringList fields{"POSITIVE", "NEGATIVE", "QUANTITY", "CENTRED", "LEFT"};
        TablePipeline pipeline(fields, rows);
        Report report(definition);
        report.setPipeline(&pipeline);
        report.layout();

        QStringList overprinted;
        QMultiHash<QString, QString> printed;
        // Texts printed below 9 points, i.e. shrunk to fit.
        int shrunk = 0;
        for (int number = 1; number <= report.pageCount(); ++number) {
            const PagePtr page = report.page(number);
            // Each page's findings are gathered first, so one failure lists every collision at
            // once.
            overprinted << pageink::overprints(report, *page);
            for (const PageItem& item : page->items) {
                if (item.kind != PageItem::Kind::Text)
                    continue;
                printed.insert(report.elementName(item.element), item.text);
                const double points = report.fonts().font(item.font).size;
                QVERIFY(points >= 6);
                shrunk += points < 9;
            }
        }
        QVERIFY2(overprinted.isEmpty(), qPrintable(overprinted.join(QLatin1Char('\n'))));
        // Never cut: each figure prints whole.
        for (qsizetype f = 0; f < fields.size(); ++f) {
            // Column index 2 is QUANTITY, which uses the three-decimal pattern.
            const NumberFormat format(f == 2 ? quantity : fixture::kMoney);
            QStringList expected;
            double sum = 0;
            for (const QVariantList& row : rows) {
                expected << format.format(row.at(f).toDouble());
                sum += row.at(f).toDouble();
            }
            QStringList got = printed.values(fields.at(f));
            // QMultiHash::values returns the most recent insertion first; reversing gives painting
            // order, which must follow the row order.
            std::reverse(got.begin(), got.end()); // QMultiHash: most recent first
            QCOMPARE(got, expected);
            // One sum per column, equal to the plain sum of the column's values in the same
            // format.
            QCOMPARE(printed.values(fields.at(f) + QLatin1String("_SUM")), QStringList{format.format(sum)});
        }
        // value() gives the most recent insertion: the last row, twelve digits, 10^12 - 0.01.
        QCOMPARE(printed.value(QStringLiteral("POSITIVE")), QStringLiteral("999.999.999.999,99"));
        // At least 21 texts had to shrink, so the shrinking path is really exercised.
        QVERIFY(shrunk > 20);

        // A column too narrow even at six points: its widest figures grow
        // into the rule on their left, and the check sees it.
        std::get<DataText>(definition.detail.elements.front()).frame.width = 10;
        Report narrow(definition);
        // The same pipeline serves the second report; its layout starts the rows again from the
        // first.
        narrow.setPipeline(&pipeline);
        narrow.layout();
        const QStringList found = pageink::overprints(narrow, *narrow.page(1));
        QVERIFY(!found.isEmpty());
        // Exactly one finding names the widest figure running into a rule.
        QVERIFY2(found.filter(QStringLiteral("'999.999.999.999,99' (POSITIVE) runs into rule")).size() == 1,
                 qPrintable(found.join(QLatin1Char('\n'))));
    }

    void beforePrintSwitchesBandsPerLine()
    {
        ReportDefinition definition = fixture::listing();
        int calls = 0;
        // Runs for each detail line before it prints; the counter is captured by reference and
        // read after layout.
        definition.detail.beforePrint = [&calls](BandEvent& e) {
            ++calls;
            // The agent footer prints only when the agent has more than one line in its team, so a
            // single-line agent gets no subtotal.
            e.setBandVisible(QStringLiteral("agentFooter"), e.row().asInteger(QStringLiteral("LINES")) > 1);
            // A line with a negative quantity is hidden, and hidden lines are not summed, as the
            // expected totals show.
            e.setVisible(e.row().asFloat(QStringLiteral("qty")) >= 0);
        };
        fixture::Run run(definition);
        run.report.layout();
        // Twelve rows, twelve calls: the hidden line still got its call.
        QCOMPARE(calls, 12);
        // Bia's single line prints no agent subtotal; Caio's negative line is
        // not printed and not summed.
        QCOMPARE(textsOf(run.report, "agentSum"), QStringList({"6,00", "100,00", "3.000,00", "20,00"}));
        // Worked: the first team's total becomes 6 + 10 + 100 = 116, without the hidden -4.5.
        QCOMPARE(textsOf(run.report, "teamSum"), QStringList({"116,00", "3.000,00", "20,00"}));
        QCOMPARE(textsOf(run.report, "grandTotal"), QStringList{"3.136,00"});
        QVERIFY(!textsOf(run.report, "qty").contains("-4,50"));
        // Twelve rows minus the hidden one.
        QCOMPARE(textsOf(run.report, "qty").size(), 11);
    }

    void beforePrintSetsTextsAndUnknownNamesFail()
    {
        ReportDefinition definition = fixture::listing();
        // Sets the title text from the page number and the first row about to print on that page.
        definition.pageHeader.beforePrint = [](BandEvent& e) {
            e.setText(QStringLiteral("title"), QStringLiteral("Página %1 começa com %2")
                                                   .arg(e.pageNumber())
                                                   .arg(e.row().asString(QStringLiteral("AGENT"))));
        };
        fixture::Run run(definition);
        run.report.layout();
        // One page, so one title, built from the first row.
        QCOMPARE(textsOf(run.report, "title"), QStringList{"Página 1 começa com 01 Ana"});

        // Naming a band that does not exist makes layout throw ReportError rather than be ignored.
        definition.pageHeader.beforePrint = [](BandEvent& e) { e.setBandVisible(QStringLiteral("nosuchband"), false); };
        // A new run from the changed copy of the definition; the first run is unaffected.
        fixture::Run wrong(definition);
        QVERIFY_THROWS_EXCEPTION(ReportError, wrong.report.layout());
    }

    void groupsKeepTogether_data()
    {
        QTest::addColumn<double>("body");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QList<int>>("agentLines");
        QTest::addColumn<QStringList>("firstLinePerPage"); // "-": no line on the page
        // Units of 4 mm; a group's last line carries its 4 mm footer.
        QTest::newRow("flowing: B splits") << 20.0 << false << QList<int>{2, 3, 2}
                                           << QStringList{"1,00", "13,00", "-"};
        // A takes three units; B needs four with only two left, so it starts page 2; C needs three
        // with one left, so it starts page 3 with the summary.
        QTest::newRow("kept: B and C move") << 20.0 << true << QList<int>{2, 3, 2}
                                            << QStringList{"1,00", "11,00", "21,00"};
        // B needs seven units, more than a page, so it is not moved: B1 and B2 finish page 1, B3
        // to B6 with the footer fill page 2 exactly, C goes to page 3.
        QTest::newRow("kept, but B is taller than a page") << 20.0 << true << QList<int>{2, 6, 2}
                                                            << QStringList{"1,00", "13,00", "21,00"};
        QTest::newRow("last line goes with its footer") << 16.0 << false << QList<int>{4}
                                                         << QStringList{"1,00", "4,00"};
    }
    void groupsKeepTogether()
    {
        QFETCH(double, body);
        QFETCH(bool, keep);
        QFETCH(QList<int>, agentLines);
        QFETCH(QStringList, firstLinePerPage);
        QList<Line> lines;
        // Agents named "A", "B", "C"...; quantity is agent × 10 + line, so B's lines are 11, 12,
        // 13 and identify where each page starts.
        for (int agent = 0; agent < agentLines.size(); ++agent)
            for (int line = 1; line <= agentLines[agent]; ++line)
                lines.append({"Norte", QString(QLatin1Char('A' + agent)), double(agent * 10 + line)});
        fixture::Options options;
        options.bodyHeight = body;
        options.keepAgentsTogether = keep;
        // No team group, so only agent footers and the summary follow the lines.
        options.teamGroup = false;
        fixture::Run run(fixture::listing(options), lines);
        run.report.layout();
        QStringList firsts;
        for (int page = 1; page <= run.report.pageCount(); ++page)
            firsts << textsOf(run.report, "qty", page).value(0, QStringLiteral("-"));
        QCOMPARE(firsts, firstLinePerPage);
        verifyNoOrphanFooters(run.report);
    }

    void pageNumbersAndCount()
    {
        // A 40 mm body holds ten units, so the 50 lines span several pages.
        ReportDefinition definition = fixture::listing({.bodyHeight = 40});
        // A page-number field inside each detail line, to check that a line prints the number of
        // the page it lands on.
        definition.detail.elements.push_back(
            SystemText{"linePage", {90, 0, 10, 4}, fixture::style(), SystemVariable::PageNumber});
        fixture::Run run(definition, fixture::manyLines(10, 5));
        run.report.layout();
        const int count = run.report.pageCount();
        // More than five pages.
        QVERIFY(count > 5);
        for (int page = 1; page <= count; ++page) {
            QCOMPARE(textsOf(run.report, "pageDescription", page),
                     QStringList{QStringLiteral("Página %1 de %2").arg(page).arg(count)});
            QCOMPARE(textsOf(run.report, "printDate", page), QStringList{"13/12/2023"});
            const QStringList linePages = textsOf(run.report, "linePage", page);
            QVERIFY(!linePages.isEmpty());
            // Every line on a page shows that page's number.
            QCOMPARE(linePages, QStringList(linePages.size(), QString::number(page)));
        }
        verifyNoOrphanFooters(run.report);
    }

    void stretchingMemo_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("minimumLines");
        QTest::newRow("one line") << "curto" << 1;
        // Wraps at spaces in a 40 mm memo; at least three lines.
        QTest::newRow("wrapped between words")
            << "Lançamento contábil sem contrapartida na conta de resultado do período de apuração" << 3;
        // Explicit breaks start new lines; the empty paragraph prints nothing, so at least three
        // items print.
        QTest::newRow("line breaks, one empty") << "primeira\nsegunda\n\nquarta" << 3;
        // 120 letters with no space must be broken inside the word.
        QTest::newRow("word wider than the memo") << QString(120, QLatin1Char('x')) << 3;
    }
    void stretchingMemo()
    {
        QFETCH(QString, note);
        QFETCH(int, minimumLines);
        ReportDefinition definition = fixture::listing();
        // A memo 40 mm wide at 90 mm, one 4 mm line tall unless its text needs more.
        definition.detail.elements.push_back(Memo{"note", {90, 0, 40, fixture::kLine}, fixture::style(), "NOTE"});
        // The first three lines of the listing; the other two keep empty notes, which
        // fixture::rows turns into null values.
        QList<Line> lines = fixture::commissions().mid(0, 3);
        lines[1].note = note;
        fixture::Run run(definition, lines);
        run.report.layout();
        const PagePtr page = run.report.page(1);

        QList<const PageItem*> memo;
        QList<const PageItem*> qty;
        QList<const PageItem*> firstRule;
        for (const PageItem& item : page->items) {
            const QString name = run.report.elementName(item.element);
            if (name == QLatin1String("note"))
                memo << &item;
            else if (name == QLatin1String("qty"))
                qty << &item;
            else if (name == QLatin1String("rule0"))
                firstRule << &item;
        }
        // Only the second line has a note; the empty ones print nothing.
        QCOMPARE(qty.size(), 3);
        // Every memo line sits within the second detail line: at or below its top, above the third
        // line's top.
        for (const PageItem* line : memo)
            QVERIFY(line->rect.top() >= qty[1]->rect.top() && line->rect.top() < qty[2]->rect.top());
        QVERIFY(memo.size() >= minimumLines);
        QString joined;
        for (const PageItem* line : memo) {
            // No memo line is wider than the memo, allowing 0.05 mm for rounding.
            QVERIFY(run.report.fonts().width(line->font, line->text) <= 40.05);
            joined += line->text;
        }
        // Joined and stripped of spaces and breaks, the memo lines give the note back: nothing
        // lost or repeated, wherever the breaks fell.
        QCOMPARE(joined.remove(QLatin1Char(' ')), QString(note).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')));

        const double lineHeight = run.report.fonts().lineHeight(memo.front()->font);
        // The band grows to the memo's bottom, measured from the line's top, but never below the
        // nominal 4 mm.
        const double bandHeight = std::max(fixture::kLine, memo.back()->rect.top() + lineHeight - qty[1]->rect.top());
        // The third line starts right where the stretched band ends.
        QVERIFY(qFuzzyCompare(qty[2]->rect.top(), qty[1]->rect.top() + bandHeight));
        // The column rule of the stretched line reaches the band's bottom.
        QVERIFY(qFuzzyCompare(firstRule[1]->rect.height(), bandHeight));
    }

    void memoTallerThanAPageGoesOn()
    {
        // A 40 mm body holds ten 4 mm lines, while 120 words in a 40 mm memo need far more, so the
        // memo crosses pages.
        ReportDefinition definition = fixture::listing({.bodyHeight = 40});
        definition.detail.elements.push_back(Memo{"note", {90, 0, 40, fixture::kLine}, fixture::style(), "NOTE"});
        QStringList words;
        for (int i = 1; i <= 120; ++i)
            words << QStringLiteral("palavra%1").arg(i);
        QList<Line> lines = fixture::commissions().mid(0, 3);
        lines[1].note = words.join(QLatin1Char(' '));
        // 5 mm margin + 8 mm header + 40 mm body: the body ends 53 mm from the paper's top.
        const double bodyBottom = fixture::kMargin + fixture::kHeader + 40;

        QList<QStringList> forward;
        QStringList printedWords;
        {
            // The forward run lives only in this block; its pages are kept as text for the
            // comparison that follows.
            fixture::Run run(definition, lines);
            run.report.layout();
            QVERIFY(run.report.pageCount() >= 3);
            for (int number = 1; number <= run.report.pageCount(); ++number) {
                const PagePtr page = run.report.page(number);
                forward << describe(*page, run.report);
                for (const PageItem& item : page->items) {
                    const QString name = run.report.elementName(item.element);
                    if (name == QLatin1String("note")) {
                        printedWords << item.text.split(QLatin1Char(' '));
                        // Each memo line ends inside the body of its page, within 1e-6 mm.
                        QVERIFY(item.rect.top() + run.report.fonts().lineHeight(item.font) <= bodyBottom + 1e-6);
                    }
                    if (name == QLatin1String("rule0")) // the column rule is cut with the band
                        QVERIFY(item.rect.bottom() <= bodyBottom + 1e-6);
                }
                // Every page has exactly one footer, continuation pages included.
                QCOMPARE(textsOf(run.report, "pageDescription", number).size(), 1);
            }
            // The words in printing order equal the original list: none lost or repeated at a page
            // break.
            QCOMPARE(printedWords, words);
            // The lines themselves print once each, even though the second spans pages.
            QCOMPARE(textsOf(run.report, "qty"), QStringList({"1,00", "2,00", "3,00"}));
        }
        // Each page again from its checkpoint, the last first.
        fixture::Run again(definition, lines);
        again.report.layout();
        for (int number = again.report.pageCount(); number >= 1; --number)
            QCOMPARE(describe(*again.report.page(number), again.report), forward[number - 1]);
    }

    // --------------------------------------------------- rendering on demand

    void pagesRenderAlikeInAnyOrder()
    {
        // 30 mm body with agents kept together; 60 agents of three lines give more than twenty
        // pages.
        const fixture::Options options{.bodyHeight = 30, .keepAgentsTogether = true};
        fixture::Run forward(fixture::listing(options), fixture::manyLines(60, 3));
        forward.report.layout();
        const int count = forward.report.pageCount();
        QVERIFY(count > 20); // past the first pages the pass keeps
        QList<QStringList> inOrder;
        for (int page = 1; page <= count; ++page)
            inOrder << describe(*forward.report.page(page), forward.report);

        // A second, independent run of the same report, so its pages are first asked for last to
        // first.
        fixture::Run backward(fixture::listing(options), fixture::manyLines(60, 3));
        backward.report.layout();
        QCOMPARE(backward.report.pageCount(), count);
        for (int page = count; page >= 1; --page)
            QCOMPARE(describe(*backward.report.page(page), backward.report), inOrder[page - 1]);
    }

    void queryPipelineStreamsFromTheDatabase()
    {
        // Declared before the connection's scope, so the database file outlives the connection.
        QTemporaryDir dir;
        {
            QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report"));
            host.setDatabaseName(dir.filePath(QStringLiteral("report.db")));
            QVERIFY(host.open());
            // The raw handle under the Qt connection, used to create and fill the table directly.
            sqlite3* handle = platform::db::sqlite::nativeHandle(host);
            platform::db::sqlite::prepareConnection(handle);
            platform::db::sqlite::exec(handle, QStringLiteral("CREATE TABLE venda (seq NUMBER, team VARCHAR2(20), "
                                                              "agent VARCHAR2(20), qty NUMBER, note VARCHAR2(200))"));
            // 40 agents of four lines, 160 rows, matching the in-memory run below.
            const QList<Line> lines = fixture::manyLines(40, 4);
            for (int i = 0; i < lines.size(); ++i)
                platform::db::sqlite::exec(handle, QStringLiteral("INSERT INTO venda VALUES (%1, '%2', '%3', %4, NULL)")
                                                       .arg(i)
                                                       .arg(lines[i].team, lines[i].agent)
                                                       .arg(lines[i].qty));
            platform::db::Database database;
            database.setAliasName(QStringLiteral("Data_Base"));
            database.setHandle(&host);
            {
                platform::db::Query query;
                query.setSqlText(QStringLiteral("select team, agent, qty, 4 lines, note from venda order by seq"));
                query.open();
                // The report reads its rows from the open query through this pipeline.
                QueryPipeline pipeline(query);
                const fixture::Options options{.bodyHeight = 30};
                Report fromQuery(fixture::listing(options));
                fromQuery.setPipeline(&pipeline);
                // The same print time value fixture::Run sets, so both runs print the same footer.
                fromQuery.setPrintDateTime(45273.5);
                fromQuery.layout();
                fixture::Run inMemory(fixture::listing(options), lines);
                inMemory.report.layout();
                const int count = inMemory.report.pageCount();
                QCOMPARE(fromQuery.pageCount(), count);
                QVERIFY(count > 20);
                // Out of order: each page from the rows the pass read.
                for (int page : {count, 20, count - 1, 18, 2, count})
                    QCOMPARE(describe(*fromQuery.page(page), fromQuery), describe(*inMemory.report.page(page),
                                                                                   inMemory.report));
            }
            database.close();
            host.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("report"));
    }

    // One run reads its rows once: rendering every page again, in any
    // order, and writing the PDF never go back to the pipeline, whether
    // the rows are kept in memory or in a temporary file (removed with the
    // run).
    void eachRunReadsItsRowsOnce_data()
    {
        QTest::addColumn<qint64>("budget");
        // A fresh report's default budget: all 600 rows are expected to stay in memory.
        QTest::newRow("rows in memory") << Report(fixture::listing()).rowMemoryBudget();
        // Zero: every row goes to the temporary file.
        QTest::newRow("rows in a file") << qint64(0);
        // Three quarters of what the rows take.
        qint64 rowBytes = 0;
        {
            // A separate run under the default budget measures how many bytes the 600 rows take in
            // memory.
            fixture::Run measured(fixture::listing({.bodyHeight = 30}), fixture::manyLines(200, 3));
            measured.report.layout();
            rowBytes = measured.report.rowStorage().bytesInMemory;
        }
        // Three quarters of that: the first rows fit in memory, the rest spill.
        QTest::newRow("the first rows in memory, the rest in a file") << rowBytes * 3 / 4;
    }
    void eachRunReadsItsRowsOnce()
    {
        QFETCH(qint64, budget);
        QTemporaryDir temp;
        // TMPDIR points at a folder of this test, so the spilled file lands where filesOpenUnder
        // and the final listing can see it.
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        // Restores TMPDIR however the test ends, so later tests use the usual folder.
        const auto restoreTemp = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });
        const QList<Line> lines = fixture::manyLines(200, 3);
        // The reference reads a plain table pipeline and keeps its default budget.
        fixture::Run reference(fixture::listing({.bodyHeight = 30}), lines);
        reference.report.layout();
        const int count = reference.report.pageCount();
        QVERIFY(count > 40);
        {
            ArmedFailingPipeline pipeline(lines);
            Report report(fixture::listing({.bodyHeight = 30}));
            report.setPipeline(&pipeline);
            report.setPrintDateTime(45273.5);
            report.setRowMemoryBudget(budget);
            report.layout();
            pipeline.armed = true; // any read from here on fails
            const Report::RowStorage storage = report.rowStorage();
            // 600 rows kept, every one of them.
            QCOMPARE(storage.rows, qint64(lines.size()));
            QVERIFY(storage.bytesInMemory <= budget);
            // Memory is used exactly when the budget allows any; the file is used exactly when the
            // budget is under 100000 bytes.
            QCOMPARE(storage.bytesInMemory > 0, budget > 0);
            QCOMPARE(storage.bytesInFile > 0, budget < 100000);
            // While the report lives, exactly one file is open in the folder when rows spilled,
            // none otherwise.
            QCOMPARE(filesOpenUnder(temp.path()), storage.bytesInFile > 0 ? 1 : 0);
            QCOMPARE(report.pageCount(), count);
            // Pages in mixed order after the pipeline is armed: any composition that read the
            // pipeline would throw.
            for (int page : {count, 1, count / 2, count - 1, 17, count, 2})
                QCOMPARE(describe(*report.page(page), report), describe(*reference.report.page(page), reference.report));
            // Writing the PDF must also work from the kept rows alone.
            writePdf(report, temp.filePath(QStringLiteral("report.pdf")));
            QCOMPARE(pdfPages(temp.filePath(QStringLiteral("report.pdf"))), count);
        }
        // With the report gone no file stays open, and the only entry left is the PDF: the spilled
        // rows went with the run.
        QCOMPARE(filesOpenUnder(temp.path()), 0);
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
    }

    // The rows a run kept, read again as a pipeline, are those the pages
    // came from, never a new read of the pipeline, and stay readable after
    // the next run began.
    void keptRowsReadAgainAsAPipeline()
    {
        const QList<Line> lines = fixture::manyLines(300, 3);
        const QList<QVariantList> expected = fixture::rows(lines);
        ArmedFailingPipeline pipeline(lines);
        Report report(fixture::listing({.bodyHeight = 30}));
        // Before any run there are no kept rows, and asking throws ReportError.
        QVERIFY_THROWS_EXCEPTION(ReportError, report.keptRows());
        report.setPipeline(&pipeline);
        // All 900 rows go through the temporary file.
        report.setRowMemoryBudget(0); // from the temporary file too
        report.layout();
        pipeline.armed = true; // any read of the pipeline from here on fails
        // Taken after the first run; it must stay readable after the next run starts.
        const std::unique_ptr<DataPipeline> kept = report.keptRows();
        TablePipeline none(fixture::kFields, {});
        report.setPipeline(&none);
        // A second run on an empty pipeline; its own kept rows are empty.
        report.layout();
        QCOMPARE(report.keptRows()->eof(), true);

        QCOMPARE(kept->fieldCount(), int(fixture::kFields.size()));
        // Two full passes: first() rewinds, and the rows come back in order with the values
        // fixture::rows produced.
        for (int pass = 0; pass < 2; ++pass) {
            kept->first();
            qsizetype row = 0;
            for (; !kept->eof(); kept->next(), ++row) {
                QVERIFY(row < expected.size());
                for (int field = 0; field < kept->fieldCount(); ++field)
                    QCOMPARE(kept->value(field), expected.at(row).at(field));
            }
            QCOMPARE(row, expected.size());
        }
    }

    // Every kind of value comes back from the rows kept as it went in, from
    // memory or from the file, in any order.
    void keptRowsKeepTheirValues_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::newRow("in memory") << detail::RowStore::kDefaultMemoryBudget;
        QTest::newRow("in a file") << qint64(0);
    }
    void keptRowsKeepTheirValues()
    {
        QFETCH(qint64, budget);
        // Nulls, a typed null double, -0.0, extremes of double and qlonglong, null and empty
        // texts, text with a character outside the basic plane, bytes with embedded zeros, a
        // date-time with milliseconds, a date, an int and a bool.
        const QVariantList kinds{QVariant(),
                                 QVariant(QMetaType::fromType<double>()),
                                 -0.0,
                                 1234567.891,
                                 std::numeric_limits<double>::max(),
                                 QVariant::fromValue<qlonglong>(std::numeric_limits<qlonglong>::min()),
                                 QString(),
                                 QStringLiteral(""),
                                 QStringLiteral("Comissão \U0001F600 \t fim"),
                                 QByteArray("\0bytes\0", 7),
                                 QByteArray(),
                                 QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999)),
                                 QDate(1899, 12, 30),
                                 7,
                                 true};
        detail::RowStore store(budget);
        // Enough blocks that the first ones are read back from what was kept of them.
        const qint64 rows = 16 * detail::RowStore::kRowsPerBlock + 5;
        // Row index shifts which kind comes first, so every column sees every kind; a final text
        // of the index tells rows apart.
        const auto rowAt = [&](qint64 index) {
            QVariantList row;
            for (qsizetype i = 0; i < kinds.size(); ++i)
                row.append(kinds.at((i + index) % kinds.size()));
            row.append(QString::number(index));
            return row;
        };
        for (qint64 i = 0; i < rows; ++i)
            store.append(rowAt(i));
        QCOMPARE(store.count(), rows);
        // Only a zero budget sends rows to the file.
        QCOMPARE(store.bytesInFile() > 0, budget == 0);
        // Reads in mixed order: last, first, middle rows and neighbours, so a block read once must
        // not disturb the others.
        for (qint64 index : {rows - 1, qint64(0), qint64(300), qint64(1), rows - 2, qint64(600), qint64(255)}) {
            const QVariantList expected = rowAt(index);
            const QVariantList kept = store.at(index);
            QCOMPARE(kept.size(), expected.size());
            for (qsizetype i = 0; i < kept.size(); ++i) {
                QCOMPARE(kept.at(i).metaType(), expected.at(i).metaType());
                QCOMPARE(kept.at(i).isNull(), expected.at(i).isNull());
                QCOMPARE(kept.at(i), expected.at(i));
                // -0.0 == 0.0 holds, so the sign bit is checked separately.
                if (expected.at(i).typeId() == QMetaType::Double) // -0.0 keeps its sign
                    QCOMPARE(std::signbit(kept.at(i).toDouble()), std::signbit(expected.at(i).toDouble()));
            }
        }
    }

    // A column's values come back exactly as they went in, whatever stood
    // above them: a value that repeats the one above comes back as that
    // value, one that only looks like it (-0.0 under 0.0, a null under an
    // empty text, 1 as text under 1 as a number) as itself, and a double
    // with the very same bits, whether or not it has a short decimal form.
    void keptColumnsKeepEveryValueExactly_data()
    {
        QTest::addColumn<QVariantList>("column");
        // A null that keeps its double type, unlike an untyped QVariant.
        const QVariant nullDouble(QMetaType::fromType<double>());
        // Each value follows one that looks like it: 0.0 and -0.0, a typed and an untyped null, so
        // a store that kept only differences from the row above would confuse them.
        QTest::newRow("zeros and nulls") << QVariantList{0.0,        0.0, -0.0,      -0.0,      0.0, nullDouble,
                                                         nullDouble, 0.0, QVariant(), QVariant(), 0.0};
        QTest::newRow("texts") << QVariantList{QString(),
                                               QString(),
                                               QStringLiteral(""),
                                               QStringLiteral(""),
                                               QString(),
                                               QStringLiteral("Norte"),
                                               QStringLiteral("Norte"),
                                               QStringLiteral("norte"),
                                               QStringLiteral("São Paulo ÿ"),
                                               QStringLiteral("São Paulo ÿ"),
                                               QStringLiteral("Ação \U0001F600"),
                                               QString(QChar(0xD800)), // a lone surrogate
                                               QString(QChar(0xD800)),
                                               QStringLiteral("\u0100")};
        // One in many types: double, qlonglong, text, bytes, bool and a date, each next to another
        // kind of one.
        QTest::newRow("one in many types") << QVariantList{1.0,  QVariant::fromValue<qlonglong>(1),
                                                           QStringLiteral("1"), 1.0,
                                                           QByteArray("1"),     QByteArray("1"),
                                                           QByteArray(),        true,
                                                           true,                QDate(2024, 1, 1),
                                                           1.0};
        const double infinity = std::numeric_limits<double>::infinity();
        QVariantList decimals;
        // Decimals with and without a short form, the integer limit of double precision and its
        // neighbours, extreme magnitudes, the smallest subnormal, infinities and NaN; each listed
        // twice, the second as a repeat.
        for (double d : {0.1, 0.1 + 0.2, 1.5, -1.5, 7.31 * 9999, 0.2193 * 10006, 1e-9, -1e-9, 123456.789, 1.0 / 3,
                         99999999.99, -12345678901.2345, 1e15, 9007199254740991.0, 9007199254740992.0,
                         9007199254740994.0, 1e300, -1e-300, 5e-324, std::numeric_limits<double>::max(), infinity,
                         -infinity, std::numeric_limits<double>::quiet_NaN()})
            decimals << d << d; // as itself, then as a repeat
        QTest::newRow("doubles") << decimals;
        QVariantList integers;
        // Small values on either side of 64 and -64, 2^53 and the qlonglong limits, each twice.
        for (qlonglong n : {0LL, -1LL, 1LL, 63LL, 64LL, -64LL, -65LL, 1LL << 53, LLONG_MAX, LLONG_MIN})
            integers << QVariant::fromValue(n) << QVariant::fromValue(n);
        QTest::newRow("integers") << integers;
    }
    void keptColumnsKeepEveryValueExactly()
    {
        QFETCH(QVariantList, column);
        // The column from the first row, and again across the boundary of two blocks.
        const qint64 again = detail::RowStore::kRowsPerBlock - column.size() / 2;
        const auto rowAt = [&](qint64 index) {
            // Rows 0 to size-1 hold the column, rows from again hold it a second time, every other
            // row a plain null; the second field is the row index.
            const qint64 at = index < column.size() ? index : index - again;
            return QVariantList{at >= 0 && at < column.size() ? column.at(at) : QVariant(), index};
        };
        // The same rows go through the in-memory store and through the file.
        for (qint64 budget : {detail::RowStore::kDefaultMemoryBudget, qint64(0)}) {
            detail::RowStore store(budget);
            // Enough blocks that the first ones are read back from what was kept of them.
            const qint64 rows = 16 * detail::RowStore::kRowsPerBlock;
            for (qint64 i = 0; i < rows; ++i)
                store.append(rowAt(i));
            // Only up to the end of the second copy; later rows are all nulls.
            for (qint64 i = 0; i < again + column.size(); ++i) {
                const QVariantList expected = rowAt(i);
                const QVariantList kept = store.at(i);
                QCOMPARE(kept.size(), expected.size());
                // identical() compares type, nullness and bits, so every look-alike must come back
                // as itself.
                for (qsizetype f = 0; f < kept.size(); ++f)
                    QVERIFY2(identical(kept.at(f), expected.at(f)),
                             qPrintable(QStringLiteral("row %1, budget %2: %3 came back as %4")
                                            .arg(i)
                                            .arg(budget)
                                            .arg(QDebug::toString(expected.at(f)), QDebug::toString(kept.at(f)))));
            }
        }
    }

    // The states pages start from come back from where they are kept
    // exactly as they went in: every part, whatever it holds, from memory
    // or from the file.
    void checkpointsComeBackExactly_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::newRow("in memory") << detail::CheckpointStore::kDefaultMemoryBudget;
        QTest::newRow("in a file") << qint64(0);
    }
    void checkpointsComeBackExactly()
    {
        QFETCH(qint64, budget);
        using detail::SequencerState;
        // A row shared by pointer, with empty field names, one value and the number 41.
        const auto row = std::make_shared<const Row>(std::make_shared<FieldNames>(),
                                                     QVariantList{QStringLiteral("Norte")}, 41);
        // Three states; the first keeps every default.
        std::vector<SequencerState> states(3);
        states[1].phase = SequencerState::Phase::Rows;
        // nextRow 2^40, beyond 32 bits.
        states[1].nextRow = qint64(1) << 40;
        states[1].headerLevel = 2;
        // Group keys mixing text, untyped null, a negative qlonglong, -0.0, a null text and
        // non-ASCII text.
        states[1].groupKeys = {QStringLiteral("Norte"), QVariant(), QVariant::fromValue<qlonglong>(-7), -0.0,
                               QString(), QStringLiteral("Ação \U0001F600")};
        // Sums with both zeros, a value with no short decimal form, infinity and a tiny negative.
        states[1].sums = {0.0, -0.0, 1.0 / 3, 1234.56, std::numeric_limits<double>::infinity(), -1e-300};
        // Repeat texts: null, empty and plain.
        states[1].repeats = {QString(), QStringLiteral(""), QStringLiteral("São Paulo")};
        states[1].bandVisible = {true, false, false, true};
        states[1].texts = {{3, QStringLiteral("texto")}};
        states[1].images = {{4, QImage(2, 2, QImage::Format_RGB32)}};
        states[1].elementVisible = {{5, false}};
        // An offset with every digit a double can hold, compared by bits below.
        states[1].firstUnitOffset = 12.345678901234567;
        states[2].phase = SequencerState::Phase::Summary;
        states[2].nextRow = 42;
        states[2].lastRow = row;
        // A NaN sum, which only a bitwise comparison can find equal to itself.
        states[2].sums = {std::numeric_limits<double>::quiet_NaN()};
        detail::CheckpointStore store(budget);
        for (const SequencerState& state : states)
            store.append(state);
        QCOMPARE(store.size(), states.size());
        QCOMPARE(store.bytesInFile() > 0, budget == 0);
        // Element-wise identical(), after a size check.
        const auto same = [](const QVariantList& a, const QVariantList& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), identical);
        };
        const auto doubles = [](const QList<double>& list) {
            QVariantList values;
            for (double value : list)
                values << value;
            return values;
        };
        const auto texts = [](const QStringList& list) {
            QVariantList values;
            for (const QString& text : list)
                values << text;
            return values;
        };
        // Order 2, 0, 1, 1: reading out of order, and the same state twice.
        for (size_t index : {size_t(2), size_t(0), size_t(1), size_t(1)}) {
            const SequencerState kept = store.at(index);
            const SequencerState& expected = states[index];
            QVERIFY(kept.phase == expected.phase);
            QCOMPARE(kept.nextRow, expected.nextRow);
            QCOMPARE(kept.headerLevel, expected.headerLevel);
            QVERIFY(same(kept.groupKeys, expected.groupKeys));
            QVERIFY(same(doubles(kept.sums), doubles(expected.sums)));
            QVERIFY(same(texts(kept.repeats), texts(expected.repeats)));
            QCOMPARE(kept.bandVisible, expected.bandVisible);
            QCOMPARE(kept.texts, expected.texts);
            QCOMPARE(kept.images, expected.images);
            QCOMPARE(kept.elementVisible, expected.elementVisible);
            // lastRow is compared with ==, so the state must come back pointing at the same row as
            // it went in.
            QVERIFY(kept.lastRow == expected.lastRow);
            // Wrapped in QVariant so identical() compares the two doubles by their bits.
            QVERIFY(identical(kept.firstUnitOffset, expected.firstUnitOffset));
        }
    }

    // A long run's states: the first in memory, the rest in the file over
    // several of its segments; each comes back as its own, in any order,
    // with what the callbacks had set at that point.
    void manyCheckpointsComeBackFromTheFile()
    {
        using detail::SequencerState;
        // Three segments of blocks plus seven states.
        const qint64 count = 3 * detail::SpilledBlocks::kBlocksPerSegment + 7;
        // Built from the index alone, so the expected state can be rebuilt at any time for
        // comparison.
        const auto stateAt = [](qint64 index) {
            SequencerState state;
            state.nextRow = index * 37;
            state.groupKeys = {QStringLiteral("Equipe %1").arg(index / 10)};
            state.sums = {double(index) / 3, -double(index)};
            state.repeats = {QString(index % 5, QLatin1Char('x'))};
            state.bandVisible = {index % 2 == 0};
            state.texts = {{1, QStringLiteral("trecho %1").arg(index / 50)}}; // changes every 50 states
            return state;
        };
        // About a few states' worth of memory: almost all states go to the file.
        detail::CheckpointStore store(1000); // a few states' worth
        std::vector<SequencerState> appended;
        for (qint64 i = 0; i < count; ++i) {
            appended.push_back(stateAt(i));
            store.append(appended.back());
            // Expected states come from stateAt, texts included, so each state must come back with
            // the texts it had when it was appended.
            if (i % 50 != 49)
                appended.back().texts.clear(); // the store must not depend on the caller's copy
        }
        QVERIFY(store.bytesInFile() > 0);
        std::vector<qint64> order;
        // Every third state from the last backwards, then all of them forwards.
        for (qint64 i = count - 1; i >= 0; i -= 3)
            order.push_back(i);
        for (qint64 i = 0; i < count; ++i)
            order.push_back(i);
        for (qint64 index : order) {
            const SequencerState kept = store.at(size_t(index));
            const SequencerState expected = stateAt(index);
            QCOMPARE(kept.nextRow, expected.nextRow);
            QCOMPARE(kept.groupKeys, expected.groupKeys);
            QCOMPARE(kept.sums, expected.sums);
            QCOMPARE(kept.repeats, expected.repeats);
            QCOMPARE(kept.bandVisible, expected.bandVisible);
            QCOMPARE(kept.texts, expected.texts);
        }
    }

    // Numbers kept in chunks come back as last set, whether their chunk
    // is the one filling, in memory or in the file, read in order or not.
    void spilledNumbersKeepTheirValues_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::newRow("in memory") << detail::SpilledNumbers::kDefaultMemoryBudget;
        QTest::newRow("in a file") << qint64(0);
        // Eight bytes per number make this exactly one chunk's worth of memory.
        QTest::newRow("one chunk in memory, the rest in a file") << detail::SpilledNumbers::kNumbersPerChunk * 8;
    }
    void spilledNumbersKeepTheirValues()
    {
        QFETCH(qint64, budget);
        constexpr qint64 chunk = detail::SpilledNumbers::kNumbersPerChunk;
        detail::SpilledNumbers numbers(QStringLiteral("numbers"), QStringLiteral("test-numbers"), budget);
        std::vector<qint64> expected;
        for (qint64 i = 0; i < 3 * chunk + 17; ++i) {
            // Every seventh number is -1; the others are (i << 28) + 12345, so from i = 8 (2^31 +
            // 12345) they need more than 32 bits.
            expected.push_back(i % 7 == 0 ? -1 : (i << 28) + 12345);
            numbers.append(expected.back());
        }
        QCOMPARE(numbers.size(), qint64(expected.size()));
        // The file is used exactly when the budget is below the 3 full chunks' worth of eight-byte
        // numbers.
        QCOMPARE(numbers.bytesInFile() > 0, budget < 3 * chunk * 8);
        // Each index is read, changed to 2^39 + index and read again, so a change must stick
        // whether its chunk is the one filling, in memory or in the file.
        for (qint64 index : {qint64(0), chunk - 1, chunk, 2 * chunk + 5, 3 * chunk + 16, qint64(7)}) {
            QCOMPARE(numbers.at(index), expected[size_t(index)]); // the chunk read last, then changed
            expected[size_t(index)] = (qint64(1) << 39) + index;
            numbers.set(index, expected[size_t(index)]);
            QCOMPARE(numbers.at(index), expected[size_t(index)]);
        }
        // Read again in another order, after other chunks were loaded in between.
        for (qint64 index : {3 * chunk + 16, chunk, qint64(0), 2 * chunk + 5, chunk - 1, qint64(7)})
            QCOMPARE(numbers.at(index), expected[size_t(index)]);
        // A final pass over every number, changed or not.
        for (qint64 i = 0; i < numbers.size(); ++i)
            QCOMPARE(numbers.at(i), expected[size_t(i)]);
    }

    // Every entry of a long document's cross-reference table gives where
    // its object starts, objects written long after they were numbered
    // (a font, the page tree) and those never written (free) included,
    // whether the offsets were held in memory or in a file.
    void crossReferenceTableGivesEveryObject_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::newRow("offsets in memory") << detail::SpilledNumbers::kDefaultMemoryBudget;
        QTest::newRow("offsets in a file") << qint64(0);
    }
    void crossReferenceTableGivesEveryObject()
    {
        QFETCH(qint64, budget);
        QTemporaryDir temp;
        const QString fileName = temp.filePath(QStringLiteral("objects.pdf"));
        // Two chunks of offsets plus 100 objects, so the offsets span three chunks.
        const int objects = int(2 * detail::SpilledNumbers::kNumbersPerChunk + 100);
        {
            pdf::Document document(budget);
            QVERIFY(document.open(fileName));
            // Reserved first and written only at the end: its offset is set long after its number.
            const int early = document.reserve();
            // Reserved and never written, so its entry must be free.
            const int unwritten = document.reserve();
            for (int i = 0; i < objects; ++i) {
                const int id = document.reserve();
                // Every thousandth object is a stream of i bytes, so offsets jump unevenly.
                if (i % 1000 == 999)
                    document.writeStream(id, {}, std::string(size_t(i), 'q'));
                else
                    document.writeObject(id, ("(" + QByteArray::number(i) + ")").toStdString());
            }
            document.writeObject(early, "<< /Early true >>");
            const int catalog = document.reserve();
            const int info = document.reserve();
            document.writeObject(catalog, "<< /Type /Catalog >>");
            document.writeObject(info, "<< >>");
            // A fixed creation time makes the file's bytes independent of when the test runs.
            QVERIFY(document.finish(catalog, info, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc())));
            // The second reserved number is 2, the free entry checked below.
            QCOMPARE(unwritten, 2);
        }
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The last "startxref" keyword, followed on the next line by the table's offset; 10 skips
        // "startxref\n".
        const qsizetype startxref = bytes.lastIndexOf("startxref\n");
        QVERIFY(startxref > 0);
        const qsizetype xref = bytes.mid(startxref + 10).split('\n').first().toLongLong();
        // Entries 0 to objects + 4: entry 0, the early object, the unwritten one, the loop's
        // objects, the catalog and the info dictionary.
        QVERIFY(bytes.mid(xref).startsWith("xref\n0 " + QByteArray::number(objects + 5) + "\n"));
        // The first entry starts after the "0 N" line; xref + 5 skips "xref\n".
        const qsizetype table = bytes.indexOf('\n', xref + 5) + 1;
        for (int id = 0; id < objects + 5; ++id) {
            // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, n
            // or f, and a two-byte line end.
            const QByteArray entry = bytes.mid(table + qsizetype(id) * 20, 20);
            QCOMPARE(entry.size(), 20);
            // Entry 0 and the unwritten object are free entries.
            if (id == 0 || id == 2) {
                QCOMPARE(entry, QByteArray("0000000000 65535 f \n"));
                continue;
            }
            QVERIFY2(entry.endsWith(" 00000 n \n"), entry.constData());
            const qsizetype offset = entry.left(10).toLongLong();
            // The offset of each used entry points at "id 0 obj" for its own number.
            QVERIFY2(bytes.mid(offset).startsWith(QByteArray::number(id) + " 0 obj\n"),
                     qPrintable(QStringLiteral("object %1 at %2").arg(id).arg(offset)));
        }
        // The trailer follows the last entry directly.
        QVERIFY(bytes.mid(table + qsizetype(objects + 5) * 20).startsWith("trailer\n<< /Size "));
    }

    // Rows another connection inserts and deletes between the count and
    // the drawing show on no page: the preview and the PDF draw every page
    // from the rows the count read.
    void otherConnectionsChangeNothingAfterTheCount_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("embedded") << "embedded";
        QTest::newRow("server") << "server";
    }
    void otherConnectionsChangeNothingAfterTheCount()
    {
        QFETCH(QString, engine);
        if (engine == QLatin1String("server"))
            VEN111_SKIP_WITHOUT_SERVER();
        // 40 agents of four lines, 160 rows.
        const QList<Line> lines = fixture::manyLines(40, 4);
        const fixture::Options options{.bodyHeight = 30};
        QTemporaryDir dir;

        // The reference from an in-memory table, which nothing can change.
        fixture::Run reference(fixture::listing(options), lines);
        ReportViewer referenceViewer;
        QVERIFY(generateShown(referenceViewer, reference.report));
        QTRY_VERIFY(!referenceViewer.isBusy());
        const int count = reference.report.pageCount();
        // More than twenty pages, so drawing must compose pages again from checkpoints.
        QVERIFY(count > 20); // past the first pages a pass keeps
        const QList<QImage> referencePages = viewedPages(referenceViewer);
        writePdf(reference.report, dir.filePath(QStringLiteral("reference.pdf")));
        const QStringList referenceTexts = pdfPageTexts(dir.filePath(QStringLiteral("reference.pdf")));
        // One text per page of the reference PDF.
        QCOMPARE(referenceTexts.size(), count);

        ListingDatabase database(engine, lines);
        const auto query = ListingDatabase::openListing();
        QueryPipeline pipeline(*query);
        Report report(fixture::listing(options));
        report.setPipeline(&pipeline);
        report.setPrintDateTime(45273.5);
        // Manual steps, so the whole pass is done by the loop below, before the other connection
        // changes anything.
        report.setManualLayoutSteps(true);
        ReportViewer viewer;
        QVERIFY(generateShown(viewer, report));
        // Each call lays out one page; false once the pass is done.
        while (report.layOutNextPage()) {
        }
        QVERIFY(report.isLaidOut());
        QCOMPARE(report.pageCount(), count);

        // A line in the middle and one at the end, three lines gone.
        database.change(QStringLiteral("INSERT INTO venda VALUES (100.5, 'Norte', 'Agent 026', 7777, NULL)"));
        database.change(QStringLiteral("INSERT INTO venda VALUES (1000, 'Sul', 'Agent 999', 1, NULL)"));
        // Removes the first row and two more.
        database.change(QStringLiteral("DELETE FROM venda WHERE seq IN (0, 61, 159)"));
        int rowsNow = 0;
        for (const auto fresh = ListingDatabase::openListing(); !fresh->eof(); fresh->next())
            ++rowsNow;
        // 160 + 2 - 3 = 159, one fewer than the count read: a new pass would see other pages.
        QCOMPARE(rowsNow, lines.size() - 1); // what a new run would read

        QTRY_VERIFY(!viewer.isBusy());
        // Pages drawn now, after the change, must equal the reference pixel for pixel.
        const QList<QImage> shown = viewedPages(viewer);
        QCOMPARE(shown.size(), count);
        for (int page = 0; page < count; ++page)
            QVERIFY2(shown.at(page) == referencePages.at(page), qPrintable(QStringLiteral("page %1").arg(page + 1)));
        writePdf(report, dir.filePath(QStringLiteral("report.pdf")));
        QCOMPARE(pdfPageTexts(dir.filePath(QStringLiteral("report.pdf"))), referenceTexts);
    }

    void layoutGoesOnCooperatively()
    {
        // 400 agents of five lines: 2000 rows, many pages.
        fixture::Run run(fixture::listing({.bodyHeight = 40}), fixture::manyLines(400, 5));
        QSignalSpy counts(&run.report, &Report::pageCountChanged);
        QSignalSpy finished(&run.report, &Report::layoutFinished);
        run.report.setManualLayoutSteps(true); // the test takes the steps, up to page 30
        run.report.startLayout();
        // Starting the layout makes page 1 at once.
        QCOMPARE(run.report.pageCount(), 1);
        QVERIFY(run.report.isLayingOut());
        QTest::qWait(20);
        // With manual steps nothing runs on its own, however long the event loop turns.
        QCOMPARE(run.report.pageCount(), 1); // no step taken, none made
        const PagePtr first = run.report.page(1);
        QVERIFY(first);
        const auto description = std::find_if(first->items.begin(), first->items.end(), [&](const PageItem& item) {
            return run.report.elementName(item.element) == QLatin1String("pageDescription");
        });
        // Before the count is known, the page total prints as "?".
        QCOMPARE(description->displayText(run.report.pageCountText()), QStringLiteral("Página 1 de ?"));

        // A page rendered while the pass goes on comes from the rows the
        // pass has read; the pass then goes on where it was.
        while (run.report.pageCount() < 30)
            QVERIFY(run.report.layOutNextPage());
        QVERIFY(run.report.isLayingOut());
        // Asking for a page while the pass goes on does not stop or restart the pass.
        const PagePtr midway = run.report.page(30);
        QVERIFY(midway);
        QVERIFY(run.report.isLayingOut());
        QCOMPARE(run.report.pageCount(), 30);
        QCOMPARE(run.report.pageCountText(), QStringLiteral("?"));
        // Switching manual steps off lets the rest run on timers.
        run.report.setManualLayoutSteps(false); // the rest on zero-timers
        QTRY_VERIFY_WITH_TIMEOUT(run.report.isLaidOut(), 20000);
        // After the end, a step does nothing and says so.
        QVERIFY(!run.report.layOutNextPage());
        QCOMPARE(finished.size(), 1);
        // The count was announced at least twice while it grew.
        QVERIFY(counts.size() >= 2);
        const int count = run.report.pageCount();
        QVERIFY(count > 30);
        // The last announcement carries the final count.
        QCOMPARE(counts.last().at(0).toInt(), count);
        QCOMPARE(textsOf(run.report, "pageDescription", 1), QStringList{QStringLiteral("Página 1 de %1").arg(count)});

        fixture::Run whole(fixture::listing({.bodyHeight = 40}), fixture::manyLines(400, 5));
        whole.report.layout();
        QCOMPARE(whole.report.pageCount(), count);
        // The page made mid-pass equals the same page from an uninterrupted run.
        QCOMPARE(describe(*midway, run.report), describe(*whole.report.page(30), whole.report));
        QCOMPARE(describe(*run.report.page(count), run.report), describe(*whole.report.page(count), whole.report));
    }

    // Manual steps fail as timer steps do: the error is kept and announced.
    void manualStepsReportFailures()
    {
        // The 300th next() throws, well into the 2000 rows.
        FailingPipeline pipeline(fixture::manyLines(400, 5), 300);
        Report report(fixture::listing({.bodyHeight = 40}));
        report.setPipeline(&pipeline);
        report.setManualLayoutSteps(true);
        QSignalSpy failed(&report, &Report::layoutFailed);
        report.startLayout();
        int steps = 0;
        // A failed step returns false, which ends the loop.
        while (report.layOutNextPage())
            ++steps;
        // Several pages were made before the failure.
        QVERIFY(steps > 3);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!report.isLayingOut());
        QVERIFY(!report.isLaidOut());
        // The kept error is the pipeline's own DbError, not a wrapped one.
        QVERIFY_THROWS_EXCEPTION(platform::db::DbError, std::rethrow_exception(report.layoutError()));
        // The last page made before the failure is still available.
        QVERIFY(report.page(report.pageCount()));
    }

    // ------------------------------------------------------------- errors

    void dataErrorsReachTheCaller_data()
    {
        QTest::addColumn<int>("failAt");
        // First() itself throws.
        QTest::newRow("going to the first row") << 0;
        // The seventh next() throws, partway through the first team.
        QTest::newRow("in the middle") << 7;
    }
    void dataErrorsReachTheCaller()
    {
        QFETCH(int, failAt);
        FailingPipeline pipeline(fixture::commissions(), failAt);
        Report report(fixture::listing());
        report.setPipeline(&pipeline);
        // A blocking layout lets the data error through to the caller unchanged.
        QVERIFY_THROWS_EXCEPTION(platform::db::DbError, report.layout());
        QVERIFY(!report.isLaidOut());
        QVERIFY(!report.isLayingOut());
        // One past the count is never a page, whatever the count was when the failure came.
        QVERIFY(!report.page(report.pageCount() + 1));
    }

    void dataErrorInTheBackgroundIsReported()
    {
        // The 1500th next() throws, three quarters through the rows.
        FailingPipeline pipeline(fixture::manyLines(400, 5), 1500);
        Report report(fixture::listing({.bodyHeight = 40}));
        report.setPipeline(&pipeline);
        QSignalSpy failed(&report, &Report::layoutFailed);
        report.startLayout();
        // The pass runs on timers here, so the failure arrives as a signal.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        // The signal carries the error's message text.
        QCOMPARE(failed.first().at(0).toString(), QStringLiteral("ORA-03113: end-of-file on communication channel"));
        QVERIFY_THROWS_EXCEPTION(platform::db::DbError, std::rethrow_exception(report.layoutError()));
        QVERIFY(!report.isLayingOut());
        QVERIFY(!report.isLaidOut());
        // The pages laid out before the failure can still be shown.
        QVERIFY(report.pageCount() > 1);
        QVERIFY(report.page(1));
    }

    void pagesOutOfRangeGoNowhere()
    {
        fixture::Run run(fixture::listing({.bodyHeight = 40}));
        run.report.layout();
        const int count = run.report.pageCount();
        // Zero, negative, one past the end and the smallest int all give no page.
        for (int number : {0, -1, count + 1, std::numeric_limits<int>::min()})
            QVERIFY(!run.report.page(number));
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Painting a page that does not exist leaves the image untouched: its centre stays white.
        run.report.paintPage(painter, count + 1);
        painter.end();
        QCOMPARE(image.pixel(100, 100), qRgb(255, 255, 255));
        // Without a pass there are no pages at all.
        fixture::Run fresh(fixture::listing());
        // A report never laid out has no pages.
        QCOMPARE(fresh.report.pageCount(), 0);
        QVERIFY(!fresh.report.page(1));
    }

    void picturesThatDoNotDecodePrintEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        // A small red PNG encoded into bytes, as a picture field would hold it.
        QImage logo(8, 4, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        QTest::newRow("png") << png << true;
        // Bytes that start like a picture header but do not decode.
        QTest::newRow("not a picture") << QByteArray("GIF89a but not really") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void picturesThatDoNotDecodePrintEmpty()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        ReportDefinition definition;
        definition.detail.height = 20;
        // No fixed image; the picture comes from the LOGO field of each row.
        definition.detail.elements.push_back(Picture{"logo", {0, 0, 30, 15}, QImage(), "LOGO"});
        TablePipeline pipeline({"LOGO"}, {{bytes}});
        Report report(definition);
        report.setPipeline(&pipeline);
        report.layout();
        const PagePtr page = report.page(1);
        // One item even when the bytes do not decode: the picture still takes its place.
        QCOMPARE(page->items.size(), size_t(1));
        // The frame moved by the default 6.35 mm margins.
        QCOMPARE(page->items.front().rect, QRectF(6.35, 6.35, 30, 15));
        QCOMPARE(!page->items.front().image.isNull(), decoded);
        QImage canvas(300, 400, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        report.paintPage(painter, 1);
        painter.end();
        // A point at 20 mm by 12 mm on the paper, inside the picture's 6.35–36.35 by 6.35–21.35 mm
        // area, converted with the image's logical DPI.
        const QPoint inside(int(20 / 25.4 * canvas.logicalDpiX()), int(12 / 25.4 * canvas.logicalDpiY()));
        // Red there only when the bytes decoded; otherwise white.
        QCOMPARE(canvas.pixel(inside) == qRgb(255, 0, 0), decoded);
    }

    // ------------------------------------------------------------ devices

    void everyDeviceGetsTheSameWalkOverAPage()
    {
        // Items in a mixed order: the walk draws shapes in the page's order,
        // then the rules (two column rules of consecutive lines joined, the
        // transparent one left out), then the texts; a character the font
        // lacks sends that text through a fallback font.
        const auto item = [](PageItem::Kind kind, QRectF rect) {
            // Builds an item of the given kind and rectangle; other fields keep PageItem's
            // defaults.
            PageItem i;
            i.kind = kind;
            i.rect = rect;
            return i;
        };
        Page page;
        PageItem text = item(PageItem::Kind::Text, {10, 20, 30, 4});
        text.font = 0;
        text.text = QStringLiteral("Ab");
        text.fill = qRgb(200, 200, 200);
        page.items.push_back(text);
        // A rule 3.7 mm tall from 20 mm; the copy below moved to 23.7 mm continues it.
        PageItem rule = item(PageItem::Kind::Line, {5, 20, 0, 3.7});
        rule.lineWidth = 0.2;
        page.items.push_back(rule);
        PageItem box = item(PageItem::Kind::Rect, {1, 2, 3, 4});
        box.lineWidth = 0.5;
        box.fill = qRgb(255, 0, 0);
        page.items.push_back(box);
        rule.rect.moveTop(23.7);
        page.items.push_back(rule);
        // A rule with a fully transparent colour: the walk leaves it out.
        PageItem clear = rule;
        clear.rect.moveLeft(50);
        clear.color = qRgba(0, 0, 0, 0);
        page.items.push_back(clear);
        // A text with a character the font lacks and no fill.
        PageItem star = text;
        star.fill = 0;
        star.text = QStringLiteral("★");
        page.items.push_back(star);
        // Transparent colour and no fill: draws nothing at all.
        PageItem invisible = text;
        invisible.color = qRgba(0, 0, 0, 0);
        invisible.fill = 0;
        page.items.push_back(invisible);
        PageItem picture = item(PageItem::Kind::Image, {60, 0, 10, 5});
        picture.image = QImage(4, 4, QImage::Format_RGB32);
        picture.image.fill(Qt::blue);
        page.items.push_back(picture);

        // One font with default settings, index 0 in the cache.
        FontCache fonts({Font{}});
        RecordingCanvas canvas;
        // "1" is the page count text handed to the walk.
        drawPage(page, fonts, QStringLiteral("1"), canvas);
        // The walk works in hundredths of a millimetre: baseline at 20 mm plus the font's ascent,
        // times 100, rounded.
        const QString baseline = QString::number(std::round((20 + fonts.ascent(0)) * 100));
        // Worked: the text's fill 10,20 30×4 records as 1000,2000 3000x400; the box's 0.5 pen as
        // w50; the two rules join from 20 to 27.4 mm, i.e. 2000 to 2740.
        const QStringList expected = {
            QStringLiteral("fill 1000,2000 3000x400 #c8c8c8"),
            QStringLiteral("fill 100,200 300x400 #ff0000"),
            QStringLiteral("outline 100,200 300x400 w50"),
            QStringLiteral("image 6000,0 1000x500"),
            QStringLiteral("lines w20 500,2000-500,2740"),
            QStringLiteral("begin text"),
            QStringLiteral("font 0 glyphs 2 at 1000,") + baseline,
            QStringLiteral("fallback glyphs 1 at 1000,") + baseline,
            QStringLiteral("end text"),
        };
        QCOMPARE(canvas.calls, expected);
    }

    void pdfHasEmbeddedFontsAndExtractableText()
    {
        ReportDefinition definition = fixture::listing({.bodyHeight = 40});
        TextStyle missing = fixture::style();
        missing.font.family = QStringLiteral("No Such Family XYZ");
        definition.summary.height = 12;
        // A font family that does not exist must still print, through whatever font stands in.
        definition.summary.elements.push_back(Label{"missingFont", {0, 4, 60, 4}, missing, "Fonte ausente"});
        // A star the main font lacks, which needs a fallback font.
        definition.summary.elements.push_back(Label{"fallback", {0, 8, 60, 4}, fixture::style(), "Nota ★ cinco"});
        fixture::Run run(definition);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("listagem.pdf"));
        // The report was not laid out before; the page count is read after writing.
        writePdf(run.report, file);
        const int count = run.report.pageCount();
        QCOMPARE(pdfPages(file), count);

        const QString text =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        // The last page shows "Página n de n", so the total was known when page 1 was written.
        for (const QString& expected : {QStringLiteral("Listagem"), QStringLiteral("Página 1 de %1").arg(count),
                                        QStringLiteral("Página %1 de %1").arg(count), QStringLiteral("3.131,50"),
                                        QStringLiteral("-4,50"), QStringLiteral("Total Geral:"),
                                        QStringLiteral("Fonte ausente"), QStringLiteral("Nota ★ cinco")})
            QVERIFY2(text.contains(expected), qPrintable(expected));

        // pdffonts prints two header lines before one line per font.
        const QStringList fonts =
            runTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY(fonts.size() >= 2);
        for (const QString& font : fonts)
            QVERIFY2(font.contains(QLatin1String(" yes ")), qPrintable(font)); // embedded
        QVERIFY(fonts.filter(QStringLiteral("LiberationSans")).size() >= 2); // Arial regular and bold
    }

    void pdfToAFileThatCannotBeWritten()
    {
        fixture::Run run(fixture::listing());
        // A folder that does not exist gives ReportError rather than a silent failure.
        QVERIFY_THROWS_EXCEPTION(ReportError, writePdf(run.report, QStringLiteral("/nonexistent-dir/x/report.pdf")));
    }

    void pdfTextOfEachPageIsThePageModel_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // -1 as the last page means up to the end.
        QTest::newRow("all pages") << 1 << -1;
        QTest::newRow("pages 2 to 4") << 2 << 4;
        // Out-of-range bounds are clamped to the report's pages.
        QTest::newRow("from before the first to past the end") << -3 << 999;
    }
    void pdfTextOfEachPageIsThePageModel()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QList<Line> lines = fixture::commissions();
        // 12 listing lines plus 12 agents of three lines: 48 rows.
        lines += fixture::manyLines(12, 3);
        fixture::Run run(fixture::listing({.bodyHeight = 40}), lines);
        run.report.layout();
        const int count = run.report.pageCount();
        QVERIFY(count >= 5);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pages.pdf"));
        writePdf(run.report, file, from, to);
        // Worked: from -3 becomes page 1; to 999 becomes the count; to -1 also means the count.
        const int first = std::max(from, 1);
        const int last = to < 0 ? count : std::min(to, count);
        QCOMPARE(pdfPages(file), last - first + 1);
        for (int number = first; number <= last; ++number) {
            QString expected;
            for (const PageItem& item : run.report.page(number)->items)
                if (item.kind == PageItem::Kind::Text)
                    expected += item.displayText(run.report.pageCountText()) + QLatin1Char(' ');
            // The PDF's own page number: report page number minus the first page written, plus
            // one.
            const QString page = QString::number(number - first + 1);
            const QString actual = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), page, QStringLiteral("-l"),
                                                                         page, file, QStringLiteral("-")});
            // Compared as sorted words, since pdftotext's order within a page may differ from the
            // items'.
            QCOMPARE(sortedWords(actual), sortedWords(expected));
        }
    }

    void pdfPagesLookLikeTheScreen()
    {
        // Ink where the screen has ink, for every text, rule and box: glyph
        // outlines present, positions and the paper's orientation right.
        ReportDefinition definition = fixture::listing({.bodyHeight = 40});
        TextStyle boxed = fixture::style();
        // Dark background and white text, so the box's ink comes from the fill.
        boxed.background = QColor(40, 40, 40);
        boxed.color = Qt::white;
        definition.summary.height = 10;
        definition.summary.elements.push_back(Label{"boxed", {0, 5, 50, 4}, boxed, "Caixa escura"});
        // A transparent box with a border: only its outline is ink.
        definition.summary.elements.push_back(Box{"frame", {90, 1, 40, 8}, QColor(Qt::transparent), true});
        fixture::Run run(definition);
        run.report.layout();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("screen.pdf"));
        writePdf(run.report, file);
        constexpr int dpi = 100;
        int compared = 0;
        for (int number = 1; number <= run.report.pageCount(); ++number) {
            const QImage pdf = renderPdfPage(file, number, dpi);
            QVERIFY(!pdf.isNull());
            // The screen image takes the PDF image's size, so pixel boxes match.
            const QImage screen = renderScreenPage(run.report, number, dpi, pdf.size());
            for (const PageItem& item : run.report.page(number)->items) {
                // A line's bounding box from its endpoints; a vertical rule gives a zero-width box
                // that inkIn's one-pixel widening still covers.
                const QRectF box = item.kind == PageItem::Kind::Line
                                       ? QRectF(item.line().p1(), item.line().p2()).normalized()
                                       : item.rect;
                const int onScreen = inkIn(screen, box, dpi);
                const int inPdf = inkIn(pdf, box, dpi);
                const QString where = QStringLiteral("page %1, %2 '%3': screen %4, pdf %5")
                                          .arg(number)
                                          .arg(run.report.elementName(item.element), item.text)
                                          .arg(onScreen)
                                          .arg(inPdf);
                QVERIFY2(onScreen > 0, qPrintable(where));
                // The PDF's ink lies within a factor of two of the screen's, item by item.
                QVERIFY2(inPdf > onScreen / 2 && inPdf < onScreen * 2, qPrintable(where));
                ++compared;
            }
            // Beside the printed things the paper stays white: nothing upside down or mirrored.
            const QSizeF paper = run.report.pageSize();
            // A 3 mm square 1 mm in from the bottom-right corner, where nothing prints.
            const QRectF bottomRight(paper.width() - 4, paper.height() - 4, 3, 3);
            QCOMPARE(inkIn(screen, bottomRight, dpi), 0);
            QCOMPARE(inkIn(pdf, bottomRight, dpi), 0);
        }
        // At least twenty items compared across the pages.
        QVERIFY(compared >= 20);
    }

    void pdfWritesEachPictureOnce_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<bool>("copyPerPage");
        QTest::addColumn<bool>("twinPicture");
        QTest::addColumn<int>("imageObjects");
        QTest::newRow("one picture on every page") << false << false << false << 1;
        QTest::newRow("a new copy of it for every page") << false << true << false << 1;
        QTest::newRow("a second picture of the same pixels") << false << false << true << 1;
        QTest::newRow("with transparency: picture and mask") << true << true << false << 2;
    }
    void pdfWritesEachPictureOnce()
    {
        QFETCH(bool, transparent);
        QFETCH(bool, copyPerPage);
        QFETCH(bool, twinPicture);
        QFETCH(int, imageObjects);
        // Red above, blue below, the right quarter see-through when transparent.
        QImage logo(40, 20, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        for (int y = 10; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                logo.setPixel(x, y, qRgb(0, 0, 255));
        if (transparent)
            for (int y = 0; y < 20; ++y)
                for (int x = 30; x < 40; ++x)
                    logo.setPixel(x, y, qRgba(0, 0, 0, 0));
        ReportDefinition definition = fixture::listing({.bodyHeight = 40});
        // The picture sits in the page header, so it prints on every page.
        definition.pageHeader.elements.push_back(Picture{"logo", {100, 0, 40, 20}, logo});
        if (twinPicture)
            definition.pageHeader.elements.push_back(Picture{"twin", {60, 0, 20, 10}, logo.copy()});
        definition.pageHeader.height = 22;
        if (copyPerPage)
            definition.pageHeader.beforePrint = [logo](BandEvent& e) { e.setImage(QStringLiteral("logo"), logo.copy()); };
        fixture::Run run(definition, fixture::manyLines(12, 3));
        run.report.layout();
        const int count = run.report.pageCount();
        QVERIFY(count >= 3);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("logo.pdf"));
        writePdf(run.report, file);

        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // Each image object written once: one, or two with the soft mask for transparency.
        QCOMPARE(int(pdf.readAll().count("/Subtype /Image")), imageObjects);
        // Drawn on every page all the same.
        const QStringList listed =
            runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(QLatin1Char('\n')).mid(2);
        // pdfimages lists a line for every use of an image on every page, after two header lines.
        QCOMPARE(int(listed.filter(QRegularExpression(QStringLiteral("^\\s*\\d+\\s+\\d+\\s+image\\s"))).size()),
                 twinPicture ? 2 * count : count);

        // Page 2 shows the picture the right way up, in its box.
        QRectF box;
        for (const PageItem& item : run.report.page(2)->items)
            if (item.kind == PageItem::Kind::Image && run.report.elementName(item.element) == QLatin1String("logo"))
                box = item.rect;
        QVERIFY(!box.isEmpty());
        constexpr int dpi = 100;
        const QImage rendered = renderPdfPage(file, 2, dpi);
        QVERIFY(!rendered.isNull());
        // Converts a fraction of the picture's box into a pixel of the 100 dpi rendering.
        const auto pixelAt = [&](double fx, double fy) {
            const QPointF mm(box.left() + fx * box.width(), box.top() + fy * box.height());
            return rendered.pixel(int(mm.x() * dpi / 25.4), int(mm.y() * dpi / 25.4));
        };
        QCOMPARE(pixelAt(0.3, 0.25), qRgb(255, 0, 0));
        QCOMPARE(pixelAt(0.3, 0.75), qRgb(0, 0, 255));
        // The right quarter shows white paper when transparent, red otherwise.
        QCOMPARE(pixelAt(0.9, 0.25), transparent ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
    }

    void pdfPrintsCharactersItsFontLacks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("needsAnotherFont");
        QTest::newRow("a star among words") << QStringLiteral("Nota ★ cinco") << true;
        QTest::newRow("a check mark alone") << QStringLiteral("✓") << true;
        // Greek and Portuguese letters the main font holds, so no other font is needed.
        QTest::newRow("greek, in the font") << QStringLiteral("Ωμέγα ação") << false;
    }
    void pdfPrintsCharactersItsFontLacks()
    {
        QFETCH(QString, text);
        QFETCH(bool, needsAnotherFont);
        ReportDefinition definition = fixture::listing({.bodyHeight = 40});
        definition.summary.height = 10;
        definition.summary.elements.push_back(Label{"note", {0, 5, 60, 4}, fixture::style(), text});
        fixture::Run run(definition);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("note.pdf"));
        writePdf(run.report, file);
        // The text extracts as written, fallback characters included.
        QVERIFY(runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).contains(text));

        // Every font embedded as a subset ("ABCDEF+Name"), with its Unicode map.
        const QStringList fonts =
            runTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY(fonts.size() >= 2);
        // Six capitals and a plus begin a subset name; the three "yes" columns are embedded,
        // subset and Unicode map.
        const QRegularExpression subset(QStringLiteral("^[A-Z]{6}\\+\\S+\\s.*\\byes\\s+yes\\s+yes\\s"));
        for (const QString& font : fonts)
            QVERIFY2(subset.match(font).hasMatch(), qPrintable(font));
        // An extra font beyond the main family appears only when a character needed another font.
        QCOMPARE(fonts.size() > fonts.filter(QStringLiteral("+LiberationSans")).size(), needsAnotherFont);
        // Subsets: the whole file is smaller than the outlines of one of its fonts.
        const QRawFont arial = QRawFont::fromFont(QFont(QStringLiteral("Arial")));
        // The file is smaller than one full font's outline table, which only subsets allow.
        QVERIFY(QFileInfo(file).size() < arial.fontTable("glyf").size());
    }

    void pdfThatFailsLeavesNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dataError");
        QTest::newRow("directory missing") << "missing/report.pdf" << false;
        QTest::newRow("name of a directory") << "." << false;
        // The name is valid; the failure comes from the data while pages are written.
        QTest::newRow("data error while writing") << "report.pdf" << true;
    }
    void pdfThatFailsLeavesNoFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, dataError);
        // A data error while the pages are written: the page header reads
        // the database each time a page is drawn.
        bool failing = false;
        ReportDefinition definition = fixture::listing({.bodyHeight = 30});
        definition.pageHeader.beforePrint = [&failing](BandEvent&) {
            if (failing)
                throw platform::db::DbError(QStringLiteral("ORA-03113: end-of-file on communication channel"));
        };
        fixture::Run run(definition, fixture::manyLines(60, 3));
        Report& report = run.report;
        report.layout();
        QVERIFY(report.pageCount() > 20); // past the pages kept from the pass: writing composes pages again
        // Only the data-error row makes the header throw.
        failing = dataError;
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        if (dataError)
            QVERIFY_THROWS_EXCEPTION(platform::db::DbError, writePdf(report, file));
        else
            QVERIFY_THROWS_EXCEPTION(ReportError, writePdf(report, file));
        // A failed write leaves nothing in the folder, not even a partial file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void pdfOnTwoThreadsIsTheFileOfOne_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("all pages") << 1 << -1;
        QTest::newRow("pages 3 to 30") << 3 << 30;
        QTest::newRow("one page") << 7 << 7;
    }
    void pdfOnTwoThreadsIsTheFileOfOne()
    {
        // Far more pages than wait for the worker and than the report keeps,
        // a picture copied for every page, and a text in a fallback font.
        QFETCH(int, from);
        QFETCH(int, to);
        QImage logo(24, 12, QImage::Format_ARGB32);
        // Semi-transparent green, so the picture needs a mask too.
        logo.fill(qRgba(0, 128, 0, 200));
        ReportDefinition definition = fixture::listing({.bodyHeight = 30});
        definition.pageHeader.elements.push_back(Picture{"logo", {100, 0, 24, 12}, logo});
        definition.pageHeader.elements.push_back(Label{"note", {40, 0, 50, 4}, fixture::style(), "Nota ★"});
        definition.pageHeader.height = 14;
        // A new copy per page, as in pdfWritesEachPictureOnce.
        definition.pageHeader.beforePrint = [logo](BandEvent& e) { e.setImage(QStringLiteral("logo"), logo.copy()); };
        fixture::Run run(definition, fixture::manyLines(200, 3));
        run.report.layout();
        QVERIFY(run.report.pageCount() > 40);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("threads.pdf"));
        // Writes the same file with the given worker count and returns its bytes, or empty if it
        // cannot be read.
        const auto written = [&](int threads) {
            PdfOptions options;
            options.fromPage = from;
            options.toPage = to;
            options.threads = threads;
            // A fixed creation time, so both writes can be compared byte for byte.
            options.created = QDateTime(QDate(2024, 5, 17), QTime(10, 30), Qt::UTC);
            writePdf(run.report, file, options);
            QFile pdf(file);
            return pdf.open(QIODevice::ReadOnly) ? pdf.readAll() : QByteArray();
        };
        const QByteArray one = written(1);
        QVERIFY(one.startsWith("%PDF-1.4"));
        QVERIFY(one.contains("/CreationDate (D:20240517103000Z)"));
        // Worked: pages 3 to 30 give 28 pages; to -1 runs to the last page.
        QCOMPARE(pdfPages(file), (to < 0 ? run.report.pageCount() : to) - from + 1);
        const QByteArray two = written(2);
        QCOMPARE(two.size(), one.size());
        // Two threads give exactly the bytes of one.
        QVERIFY(two == one);
    }

    void pdfInAFontItCannotEmbedGoesThroughQt()
    {
        // A report font with PostScript outlines: the direct writer gives
        // up when it meets it (on its worker) and Qt's writer takes over.
        const QString family = QStringLiteral("Nimbus Sans");
        QFont font(family);
        font.setPointSizeF(8);
        const QRawFont raw = QRawFont::fromFont(font);
        // Skips unless the font loads and has no glyf table, i.e. its outlines are not TrueType.
        if (!raw.isValid() || !raw.fontTable("glyf").isEmpty())
            QSKIP("No font with PostScript outlines on this machine (fonts-urw-base35)");
        ReportDefinition definition = fixture::listing({.bodyHeight = 30});
        TextStyle postScript = fixture::style();
        postScript.font.family = family;
        // A footer label in that font, so every page needs it.
        definition.pageFooter.elements.push_back(Label{"footnote", {60, 0, 40, 4}, postScript, "Rodapé"});
        fixture::Run run(definition, fixture::manyLines(60, 3));
        run.report.layout();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qt.pdf"));
        PdfOptions options;
        // Two threads, so the direct writer meets the font on its worker.
        options.threads = 2;
        writePdf(run.report, file, options);
        QCOMPARE(pdfPages(file), run.report.pageCount());
        const QString text = runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        // The label on every page, once each.
        QCOMPARE(text.count(QStringLiteral("Rodapé")), run.report.pageCount());
        QVERIFY(runTool(QStringLiteral("pdffonts"), {file}).contains(QLatin1String("NimbusSans")));
    }

    void printerPrintsTheChosenPages_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("pages");
        // From 0 leaves the printer's range: all pages.
        QTest::newRow("all pages") << true << 0 << 0 << -1;
        QTest::newRow("pages 2 to 3") << true << 2 << 3 << 2;
        // Pages 3 to 999 on a report with fewer pages: the count minus two.
        QTest::newRow("range past the end") << true << 3 << 999 << -3;
        // A refused dialog prints nothing and returns false.
        QTest::newRow("cancelled") << false << 0 << 0 << 0;
    }
    void printerPrintsTheChosenPages()
    {
        QFETCH(bool, accept);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, pages);
        QTemporaryDir dir;
        PrintToFileDialogs dialogs;
        dialogs.file = dir.filePath(QStringLiteral("printed.pdf"));
        dialogs.printDialogAccepts = accept;
        dialogs.from = from;
        dialogs.to = to;
        fixture::Run run(fixture::listing({.bodyHeight = 40}));
        // printToPrinter returns whether the dialog was accepted.
        QCOMPARE(printToPrinter(run.report), accept);
        QCOMPARE(dialogs.shown, 1);
        const int count = run.report.pageCount();
        // Worked: -1 means all pages, -3 the count minus two, any other value that exact number.
        const int expected = pages == -1 ? count : pages == -3 ? count - 2 : pages;
        if (expected == 0) {
            QVERIFY(!QFile::exists(dialogs.file));
            return;
        }
        QCOMPARE(pdfPages(dialogs.file), expected);
        const QString text = runTool(QStringLiteral("pdftotext"), {dialogs.file, QStringLiteral("-")});
        // The first page printed shows its own number and the report's total.
        QVERIFY(text.contains(QStringLiteral("Página %1 de %2").arg(std::max(from, 1)).arg(count)));
    }

    void outputSettingsChooseTheDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("dialogsShown");
        QTest::addColumn<bool>("throws");
        QTest::newRow("PDF file") << "PDFFile" << 0 << false;
        QTest::newRow("printer") << "Printer" << 1 << false;
        QTest::newRow("screen needs a viewer") << "Screen" << 0 << true;
        // Device names match regardless of case.
        QTest::newRow("a name in another case") << "pdffile" << 0 << false;
        // An unknown name throws ReportError.
        QTest::newRow("no such device") << "Plotter" << 0 << true;
    }
    void outputSettingsChooseTheDevice()
    {
        QFETCH(QString, device);
        QFETCH(int, dialogsShown);
        QFETCH(bool, throws);
        QTemporaryDir dir;
        PrintToFileDialogs dialogs;
        dialogs.file = dir.filePath(QStringLiteral("printer.pdf"));
        fixture::Run run(fixture::listing({.bodyHeight = 40}));
        run.report.layout();
        OutputSettings output = run.report.output();
        output.deviceType = device;
        output.textFileName = dir.filePath(QStringLiteral("file.pdf"));
        // Changing output settings keeps the laid-out pages, as the next check confirms.
        run.report.setOutput(output); // per run, keeping the pages
        QVERIFY(run.report.isLaidOut());
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(ReportError, printToDevice(run.report));
            return;
        }
        QVERIFY(printToDevice(run.report));
        QCOMPARE(dialogs.shown, dialogsShown);
        // The printer goes to the dialog's file; the PDF device to textFileName.
        const QString written = dialogsShown ? dialogs.file : output.textFileName;
        QCOMPARE(pdfPages(written), run.report.pageCount());
    }

    void viewerPaging_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("argument");
        QTest::addColumn<int>("expected"); // -1: last page, -2: page before last
        QTest::newRow("next") << "next" << 0 << 2;
        QTest::newRow("last") << "last" << 0 << -1;
        QTest::newRow("prior from last") << "priorFromLast" << 0 << -2;
        QTest::newRow("first") << "first" << 0 << 1;
        QTest::newRow("go to 3") << "goto" << 3 << 3;
        // Page numbers below 1 go to the first page.
        QTest::newRow("go to 0") << "goto" << 0 << 1;
        QTest::newRow("go to -5") << "goto" << -5 << 1;
        // Past the end goes to the last page.
        QTest::newRow("go past the end") << "goto" << 9999 << -1;
        // Prior on the first page stays there.
        QTest::newRow("prior at the first") << "prior" << 0 << 1;
    }
    void viewerPaging()
    {
        QFETCH(QString, action);
        QFETCH(int, argument);
        QFETCH(int, expected);
        fixture::Run run(fixture::listing({.bodyHeight = 40}), fixture::manyLines(10, 3));
        ReportViewer viewer;
        viewer.resize(800, 600);
        viewer.setReport(&run.report);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QSignalSpy changes(&viewer, &ReportViewer::pageChanged);
        viewer.generate();
        // The viewer shows page 1 right after generate, before the count ends.
        QCOMPARE(viewer.absolutePageNo(), 1);
        QTRY_VERIFY(!viewer.isBusy());
        const int count = viewer.pageCount();
        QVERIFY(count > 3);
        // The status shows the total once the count is done.
        QCOMPARE(viewer.statusText(), QStringLiteral("Página 1 de %1").arg(count));

        if (action == QLatin1String("next"))
            viewer.nextPage();
        else if (action == QLatin1String("last"))
            viewer.lastPage();
        else if (action == QLatin1String("priorFromLast")) {
            viewer.lastPage();
            viewer.priorPage();
        } else if (action == QLatin1String("first")) {
            viewer.gotoPage(3);
            viewer.firstPage();
        } else if (action == QLatin1String("prior"))
            viewer.priorPage();
        else
            viewer.gotoPage(argument);
        // Resolves -1 and -2 to the last page and the one before it.
        const int page = expected == -1 ? count : expected == -2 ? count - 1 : expected;
        QCOMPARE(viewer.absolutePageNo(), page);
        // The last pageChanged signal carries the page now shown.
        QCOMPARE(changes.last().at(0).toInt(), page);
        QCOMPARE(viewer.statusText(), QStringLiteral("Página %1 de %2").arg(page).arg(count));
    }

    void viewerZoomAndScrolling()
    {
        // A 250 mm body makes the page taller than the viewer, so page width needs vertical
        // scrolling.
        fixture::Run run(fixture::listing({.bodyHeight = 250}), fixture::manyLines(40, 3));
        ReportViewer viewer;
        viewer.resize(700, 500);
        viewer.setReport(&run.report);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.generate();
        QTRY_VERIFY(!viewer.isBusy());
        QVERIFY(viewer.pageCount() >= 2);
        // The widget inside the scroll area that the page is painted on.
        const QWidget* canvas = viewer.scrollArea()->widget();
        QCoreApplication::processEvents();

        // Page width: as wide as the viewport, scrolling only downwards.
        QCOMPARE(viewer.zoomSetting(), ReportViewer::ZoomSetting::PageWidth);
        QVERIFY(canvas->width() <= viewer.scrollArea()->viewport()->width());
        // As wide as the viewport, give or take two pixels.
        QVERIFY(canvas->width() >= viewer.scrollArea()->viewport()->width() - 2);
        QCOMPARE(viewer.horizontalScrollBar()->maximum(), 0);
        QVERIFY(viewer.verticalScrollBar()->maximum() > 0);

        // Whole page: no scrolling at all.
        viewer.setZoomSetting(ReportViewer::ZoomSetting::WholePage);
        QCoreApplication::processEvents();
        QVERIFY(canvas->height() <= viewer.scrollArea()->viewport()->height());
        // Whole page fits both ways: no vertical scrolling.
        QCOMPARE(viewer.verticalScrollBar()->maximum(), 0);

        // A percentage: the page at that size, plus the margin around it.
        viewer.setZoomPercentage(100);
        QCOMPARE(viewer.scale(), 1.0);
        // At 100%, the 150 mm paper in screen pixels plus the margin on both sides.
        QCOMPARE(canvas->width(), int(150 / 25.4 * viewer.logicalDpiX()) + 2 * viewer.pageMargin());
        viewer.setZoomPercentage(0);
        // Zero is raised to the 10% minimum.
        QCOMPARE(viewer.zoomPercentage(), 10);

        // Scrolling within a page, and a new page shown from its top.
        viewer.setZoomPercentage(150);
        QCoreApplication::processEvents();
        QVERIFY(viewer.isAtTop());
        viewer.scrollToBottom();
        QVERIFY(viewer.isAtBottom());
        // At the bottom, the scroll value is the canvas height minus the visible height.
        QCOMPARE(viewer.verticalScrollBar()->value(),
                 canvas->height() - viewer.clientHeight());
        viewer.nextPage();
        QCOMPARE(viewer.absolutePageNo(), 2);
        // A new page always starts at its top.
        QVERIFY(viewer.isAtTop());
    }

    void viewerPrintsOnlyWhenIdle()
    {
        QTemporaryDir dir;
        PrintToFileDialogs dialogs;
        dialogs.file = dir.filePath(QStringLiteral("preview.pdf"));
        // 2000 rows, so the count is still running right after generate.
        fixture::Run run(fixture::listing({.bodyHeight = 40}), fixture::manyLines(400, 5));
        ReportViewer viewer;
        viewer.setReport(&run.report);
        viewer.generate();
        QVERIFY(viewer.isBusy());
        // Printing while busy refuses without showing the dialog.
        QVERIFY(!viewer.print());
        QCOMPARE(dialogs.shown, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.isBusy(), 20000);
        // Page 2 alone, through the dialog's range.
        dialogs.from = dialogs.to = 2;
        QVERIFY(viewer.print());
        // One page written.
        QCOMPARE(pdfPages(dialogs.file), 1);
    }
};

// Creates the application the widget tests need and runs every private slot as a test.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
