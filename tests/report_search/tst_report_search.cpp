// Find in a report: folding for comparison, the order of matches over the
// pages (forwards, backwards, round the ends), what is searched (the printed
// texts, page count included) and where a match prints.

#include "platform/report/output/font_cache.h"
#include "platform/report/page.h"
#include "platform/report/report.h"
#include "platform/report/report_search.h"
#include "platform/report/run/data_pipeline.h"

#include <QtTest>

using namespace platform::report;

// Registers SearchOptions with Qt's meta-type system; without it the type could not be a QTest
// column or be read back by QFETCH in matchesInReadingOrder.
Q_DECLARE_METATYPE(platform::report::SearchOptions)

namespace {

// 10 lines a page (a little over 100 mm for them, 10 mm lines), then a
// footer "Página n de m"; line n prints its number (right-aligned) and a
// name.
constexpr int kLinesPerPage = 10;

ReportDefinition listing()
{
    ReportDefinition definition;
    // The paper comes to 121.2 in all: taking away the footer's 8 and the 2 * 6.35 term leaves
    // 100.5, which holds 10 detail lines of height 10 but not 11. matchesInReadingOrder relies on
    // this when it expects 6 pages for 60 lines.
    definition.page.paperHeight = 100.5 + 2 * 6.35 + 8;
    definition.detail.name = QStringLiteral("detail");
    definition.detail.height = 10;
    DataText number;
    number.name = QStringLiteral("numero");
    number.field = QStringLiteral("N");
    // The number's frame ends at x = 30 and the name's starts at 40, so lineOf can pick out the
    // number column by its right edge being under 40.
    number.frame = {0, 0, 30, 5};
    // Right-aligned, so the printed number ends at the frame's right edge; areaOfAMatch's "17" row
    // relies on that.
    number.style = arial(10, false, false, Align::Right);
    number.displayFormat = QStringLiteral("#,0");
    definition.detail.elements.push_back(number);
    DataText name;
    name.name = QStringLiteral("nome");
    name.field = QStringLiteral("NOME");
    name.frame = {40, 0, 100, 5};
    name.style = arial(10);
    definition.detail.elements.push_back(name);
    definition.pageFooter.name = QStringLiteral("footer");
    definition.pageFooter.height = 8;
    SystemText page;
    page.name = QStringLiteral("pagina");
    // The footer text lies at x 150 to 190, away from the number column, so lineOf never mistakes
    // it for a line number.
    page.frame = {150, 1, 40, 5};
    page.variable = SystemVariable::PageDescription;
    definition.pageFooter.elements.push_back(page);
    return definition;
}

// `count` lines named "Linha n", some of them named otherwise.
TablePipeline lines(int count, const QMap<int, QString>& names)
{
    // Each row is {N, NOME}: N as a double for the "#,0" format, NOME taken from `names` when the
    // line is listed there, else "Linha i".
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({double(i), names.value(i, QStringLiteral("Linha %1").arg(i))});
    return TablePipeline({QStringLiteral("N"), QStringLiteral("NOME")}, rows);
}

int pageOfLine(int line)
{
    return (line - 1) / kLinesPerPage + 1;
}

// The line a match lies on, read back from the number printed beside it.
int lineOf(Report& report, const TextMatch& match)
{
    // Takes the matched item, then scans the same page for a text item on the same top edge whose
    // right edge is under 40. That can only be the number column. It returns -1 if there is none.
    const PagePtr page = report.page(match.page);
    const PageItem& item = page->items.at(size_t(match.item));
    for (const PageItem& other : page->items)
        if (other.kind == PageItem::Kind::Text && other.rect.top() == item.rect.top() && other.rect.right() < 40)
            return other.text.toInt();
    return -1;
}

} // namespace

class TestReportSearch : public QObject {
    Q_OBJECT

private slots:
    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("matchAccents");
        QTest::addColumn<QString>("folded");
        // Each entry is the index in the original text of one folded character. One more entry at
        // the end maps the end of the folded text to the end of the original.
        QTest::addColumn<QList<int>>("origin"); // empty: one character for each
        QTest::newRow("neither") << "São Paulo" << false << false << "sao paulo" << QList<int>{};
        QTest::newRow("case only") << "São Paulo" << true << false << "Sao Paulo" << QList<int>{};
        QTest::newRow("accents only") << "AÇÃO Ü" << false << true << "ação ü" << QList<int>{};
        QTest::newRow("both") << "AÇÃO" << true << true << "AÇÃO" << QList<int>{};
        QTest::newRow("cedilla, tilde, acute, circumflex") << "ÇçÃãÉéÔô" << false << false << "ccaaeeoo"
                                                           << QList<int>{};
        // Four characters (S, a, combining tilde, o) fold to three. The tilde is dropped, so o
        // comes from index 3 and the end maps to 4.
        QTest::newRow("written decomposed") << QString::fromUtf8("Sa\u0303o") << false << false << "sao"
                                            << QList<int>{0, 1, 3, 4};
        QTest::newRow("beyond Latin") << QString::fromUtf8("ΆΒΓ") << false << false
                                      << QString::fromUtf8("αβγ") << QList<int>{};
        // One precomposed Hangul syllable folds to two jamo letters. Both take origin 1, so the
        // folded text is one longer than the original: 'b' maps to 2 and the end maps to 3.
        QTest::newRow("a syllable decomposing to two letters")
            << QString::fromUtf8("a\uAC00b") << false << false << QString::fromUtf8("a\u1100\u1161b")
            << QList<int>{0, 1, 1, 2, 3};
    }

    void folding()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, matchAccents);
        QFETCH(QString, folded);
        QFETCH(QList<int>, origin);
        // SearchOptions is built as {matchCase, matchAccents}, the order the later tests use too.
        const FoldedText result = foldText(text, {matchCase, matchAccents});
        QCOMPARE(result.text, folded);
        // An empty expectation means one folded character per original character, so the origin is
        // 0, 1, …, text.size(). That is size() + 1 entries, counting the end.
        if (origin.isEmpty())
            for (int i = 0; i <= text.size(); ++i)
                origin << i;
        // Copied into a QList so that QCOMPARE compares like types, whatever container
        // result.origin is.
        QCOMPARE(QList<int>(result.origin.begin(), result.origin.end()), origin);
    }

    // Forwards and backwards over 6 pages, round the ends, from a page or
    // from a match.
    void matchesInReadingOrder_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<SearchOptions>("options");
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QList<int>>("forwards");  // lines of the matches found one after another
        QTest::addColumn<QList<int>>("backwards"); // the same with previous()
        // Default options ignore both case and accents, so "sao paulo" matches all three renamed
        // lines.
        const SearchOptions loose{};
        const SearchOptions exact{true, true};
        QTest::newRow("from the first page") << "sao paulo" << loose << 1 << QList<int>{3, 25, 48, 3}
                                             << QList<int>{48, 25, 3, 48};
        QTest::newRow("from a page in the middle") << "sao paulo" << loose << 4 << QList<int>{48, 3, 25}
                                                   << QList<int>{25, 3, 48};
        QTest::newRow("with case and accents") << "São Paulo" << exact << 1 << QList<int>{3, 3} << QList<int>{3, 3};
        QTest::newRow("case only") << "SAO" << SearchOptions{true, false} << 1 << QList<int>{25, 25}
                                   << QList<int>{25, 25};
        QTest::newRow("nowhere") << "Recife" << loose << 2 << QList<int>{} << QList<int>{};
        // An empty pattern finds nothing, the same as a pattern that occurs nowhere.
        QTest::newRow("empty pattern") << "" << loose << 2 << QList<int>{} << QList<int>{};
    }

    void matchesInReadingOrder()
    {
        QFETCH(QString, pattern);
        QFETCH(SearchOptions, options);
        QFETCH(int, fromPage);
        QFETCH(QList<int>, forwards);
        QFETCH(QList<int>, backwards);
        TablePipeline rows = lines(60, {{3, QStringLiteral("São Paulo")},
                                        {25, QStringLiteral("SAO PAULO")},
                                        {48, QStringLiteral("Ir a são paulo amanhã")}});
        Report report(listing());
        report.setPipeline(&rows);
        report.layout();
        QCOMPARE(report.pageCount(), 6);
        ReportSearch search(report);
        search.setPattern(pattern, options);
        for (const bool forward : {true, false}) {
            QList<int> seen;
            // startOf(page) is a position before everything on that page, so the first next() can
            // return a match at the very top of it.
            TextMatch at = TextMatch::startOf(fromPage);
            // Runs as many steps as matches are expected, but at least one, so the empty rows
            // still call next()/previous() once and must get an invalid match.
            for (int step = 0; step < std::max(1, int((forward ? forwards : backwards).size())); ++step) {
                at = forward ? search.next(at) : search.previous(at);
                if (!at.isValid())
                    break;
                // The page a match reports must be the page its line was laid out on, found from
                // the number printed beside it.
                QCOMPARE(at.page, pageOfLine(lineOf(report, at)));
                seen << lineOf(report, at);
            }
            QCOMPARE(seen, forward ? forwards : backwards);
        }
    }

    // Several matches in one text come one after another, without overlap.
    void matchesWithinOneText()
    {
        TablePipeline rows = lines(5, {{2, QStringLiteral("ana banana ananás")}});
        Report report(listing());
        report.setPipeline(&rows);
        report.layout();
        ReportSearch search(report);
        search.setPattern(QStringLiteral("ana"), {});
        QList<int> starts;
        for (const TextMatch& match : search.matchesOn(1)) {
            QCOMPARE(match.length, 3);
            starts << match.start;
        }
        // "banana" holds "ana" at 5 and 7, but 7 would overlap the match at 5, so only 5 counts.
        // The same happens in "ananás": after 11, the next "ana" at 13 ("aná" folded) is skipped.
        QCOMPARE(starts, (QList<int>{0, 5, 11}));
        // next() goes through them in order, then round to the first.
        TextMatch at = TextMatch::startOf(1);
        QList<int> order;
        // Four steps over three matches: the fourth goes round to the first, because no other page
        // holds a match.
        for (int i = 0; i < 4; ++i) {
            at = search.next(at);
            order << at.start;
        }
        QCOMPARE(order, (QList<int>{0, 5, 11, 0}));
        // previous() from the first match goes round backwards to the last one on the same page.
        QCOMPARE(search.previous(at).start, 11);
    }

    // What prints is searched: the page count once known. A new pass
    // forgets what was known of the pages.
    void searchesThePrintedTexts()
    {
        // 1234 lines at 10 per page make 124 pages, so every footer ends in "de 124".
        TablePipeline rows = lines(1234, {});
        Report report(listing());
        report.setPipeline(&rows);
        report.layout();
        ReportSearch search(report);
        search.setPattern(QStringLiteral("de 124"), {});
        // Every footer matches "de 124": from the start of page 7 the hit is page 7's own footer,
        // and the next is page 8's.
        const TextMatch footer = search.next(TextMatch::startOf(7));
        QCOMPARE(footer.page, 7);
        QCOMPARE(search.next(footer).page, 8);
        search.setPattern(QStringLiteral("linha 1234"), {});
        // pageOfLine(1234) = 1233 / 10 + 1 = 124: the match lies on the last page.
        QCOMPARE(search.next(TextMatch::startOf(1)).page, 124);

        // The same pattern over other rows: what was known is forgotten.
        TablePipeline without = lines(30, {{12, QStringLiteral("Outro nome")}});
        report.setPipeline(&without);
        report.layout();
        search.setPattern(QStringLiteral("linha 12"), {});
        QVERIFY(!search.next(TextMatch::startOf(1)).isValid());
        TablePipeline with = lines(30, {});
        report.setPipeline(&with);
        report.layout();
        QCOMPARE(search.next(TextMatch::startOf(1)).page, 2);
        // previous() from the start of page 1 goes round the front and reaches the only match, on
        // page 2.
        QCOMPARE(search.previous(TextMatch::startOf(1)).page, 2);
    }

    // A match's area is the part of its text's line that it takes.
    void areaOfAMatch_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("leftEdge");  // -1 starts at the text's left, 0 inside it
        QTest::addColumn<int>("rightEdge"); // +1 ends at the text's right, 0 inside it
        QTest::newRow("start of a left-aligned name") << "Ponta" << -1 << 0;
        QTest::newRow("inside a name") << "Grossa" << 0 << 0;
        QTest::newRow("a whole right-aligned number") << "17" << -1 << 1;
    }

    void areaOfAMatch()
    {
        QFETCH(QString, pattern);
        QFETCH(int, leftEdge);
        QFETCH(int, rightEdge);
        TablePipeline rows = lines(30, {{7, QStringLiteral("Ponta Grossa do Sul")}});
        Report report(listing());
        report.setPipeline(&rows);
        report.layout();
        ReportSearch search(report);
        // Exact matching, so each pattern finds its text as written.
        search.setPattern(pattern, {true, true});
        const TextMatch match = search.next(TextMatch::startOf(1));
        QVERIFY(match.isValid());
        const PageItem& item = report.page(match.page)->items.at(size_t(match.item));
        const QRectF area = search.area(match);
        // The area must be exactly as wide as the pattern set in the item's font, to within 0.01.
        const double width = report.fonts().width(item.font, pattern);
        QVERIFY2(qAbs(area.width() - width) < 0.01, qPrintable(QString::number(area.width())));
        QCOMPARE(area.top(), item.rect.top());
        QVERIFY(area.height() > 0 && area.height() <= item.rect.height());
        // A right-aligned text starts where its full width, measured back from the frame's right
        // edge, begins. A left-aligned one starts at the frame's left edge.
        const double textLeft = item.align == Align::Right ? item.rect.right() - report.fonts().width(item.font, item.text)
                                                           : item.rect.left();
        if (leftEdge < 0)
            QCOMPARE(area.left(), textLeft);
        else
            QVERIFY(area.left() > textLeft + 1);
        if (rightEdge > 0)
            QVERIFY(qAbs(area.right() - item.rect.right()) < 0.01);
        else
            QVERIFY(area.right() < item.rect.right() - 1);
    }
};

QTEST_MAIN(TestReportSearch)
#include "tst_report_search.moc"
