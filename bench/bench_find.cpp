// bench_find [PAGES]: find in a long report, as the preview's find box does.
// A listing of PAGES pages (3,500 by default; A4, a page header, 58 lines a
// page of a code, a customer's name with accents, a city and a value, and
// "Página n de m" in the page footer) whose rows are computed as they are
// read; one line, the last, holds "Ação de Teste Última".
// Prints one "name: value" line per figure (times are processor time):
//   pages, layout_ms (the page-break pass),
//   draw_all_pages_ms   every page's model made once, in order, without
//                       searching: what a search over all pages must spend,
//   find_last_page_ms   "acao de teste ultima" from page 1, without regard
//                       to case and accents: every page looked at once,
//   find_again_ms       the next match after it (round to itself; the pages
//                       are known by then),
//   find_previous_ms    the previous match, the same way,
//   find_absent_ms      a text on no page (every page looked at),
//   find_exact_ms       "Ação de Teste Última" with regard to case and
//                       accents (every page looked at),
//   find_each_page_ms   a text on every page, next from page 1 (one page),
//   peak_rss_mb, and found_on_page (must equal pages).

#include "platform/report/report.h"
#include "platform/report/report_search.h"
#include "platform/report/run/data_pipeline.h"

#include <QGuiApplication>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>

using namespace platform::report;

namespace {

constexpr int kLinesPerPage = 58;
const QString kTarget = QStringLiteral("Ação de Teste Última");

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Rows computed from their number: nothing held in memory.
class GeneratedRows : public DataPipeline {
public:
    explicit GeneratedRows(qint64 count) : m_count(count) {}

    void first() override { m_row = 0; }
    void next() override { ++m_row; }
    bool eof() const override { return m_row >= m_count; }
    int fieldCount() const override { return 4; }
    QString fieldName(int index) const override
    {
        static const QStringList names{QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("CIDADE"),
                                       QStringLiteral("VALOR")};
        return names.at(index);
    }
    QVariant value(int index) const override
    {
        switch (index) {
        case 0:
            return double(m_row + 1);
        case 1:
            return m_row == m_count - 1 ? kTarget
                                        : QStringLiteral("Distribuidora São João %1 Ltda").arg(m_row % 9973);
        case 2:
            return m_row % 3 == 0 ? QStringLiteral("Florianópolis") : QStringLiteral("Maceió");
        default:
            return double((m_row * 7919) % 1000000) / 100.0;
        }
    }

private:
    qint64 m_count;
    qint64 m_row = 0;
};

ReportDefinition listing()
{
    ReportDefinition definition;
    definition.documentName = QStringLiteral("Clientes");
    definition.pageHeader.name = QStringLiteral("header");
    definition.pageHeader.height = 12;
    definition.pageHeader.elements.push_back(
        label(QStringLiteral("Relação de Clientes por Cidade"), {0, 2, 120, 6}, arial(12, true)));
    definition.detail.name = QStringLiteral("detail");
    definition.detail.height = 4.5;
    auto column = [&](const char* field, Frame frame, const QString& format = {}, Align align = Align::Left) {
        DataText text;
        text.name = QLatin1String(field);
        text.field = QLatin1String(field);
        text.frame = frame;
        text.style = arial(8, false, false, align);
        text.displayFormat = format;
        definition.detail.elements.push_back(text);
    };
    column("CODIGO", {0, 0, 18, 4}, QStringLiteral("#,0"), Align::Right);
    column("NOME", {22, 0, 80, 4});
    column("CIDADE", {105, 0, 40, 4});
    column("VALOR", {150, 0, 40, 4}, QStringLiteral("#,0.00;-#,0.00"), Align::Right);
    definition.pageFooter.name = QStringLiteral("footer");
    definition.pageFooter.height = 8;
    SystemText page;
    page.name = QStringLiteral("page");
    page.frame = {150, 2, 40, 4};
    page.style = arial(8, false, false, Align::Right);
    page.variable = SystemVariable::PageDescription;
    definition.pageFooter.elements.push_back(page);
    return definition;
}

// Processor time of the step, in milliseconds: steadier than the clock on
// a shared machine.
double millisecondsOf(const std::function<void()>& step)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    step();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int wantedPages = argc > 1 ? QByteArray(argv[1]).toInt() : 3500;
    if (wantedPages <= 0) {
        std::fprintf(stderr, "usage: bench_find [PAGES]\n");
        return 2;
    }

    GeneratedRows rows(qint64(wantedPages) * kLinesPerPage);
    Report report(listing());
    report.setPipeline(&rows);
    const double layoutMs = millisecondsOf([&] { report.layout(); });
    const int pages = report.pageCount();

    const double drawAll = millisecondsOf([&] {
        for (int number = 1; number <= pages; ++number)
            report.page(number);
    });

    ReportSearch search(report);
    TextMatch found;
    const double lastPage = millisecondsOf([&] {
        search.setPattern(QStringLiteral("acao de teste ultima"), {});
        found = search.next(TextMatch::startOf(1));
    });
    const int foundOnPage = found.page;
    const double again = millisecondsOf([&] { found = search.next(found); });
    const double previous = millisecondsOf([&] { found = search.previous(found); });
    const double absent = millisecondsOf([&] {
        search.setPattern(QStringLiteral("texto que não existe"), {});
        search.next(TextMatch::startOf(1));
    });
    TextMatch exact;
    const double exactCase = millisecondsOf([&] {
        search.setPattern(kTarget, {true, true});
        exact = search.next(TextMatch::startOf(1));
    });
    const double eachPage = millisecondsOf([&] {
        search.setPattern(QStringLiteral("sao joao"), {});
        search.next(TextMatch::startOf(1));
    });

    std::printf("pages: %d\n", pages);
    std::printf("layout_ms: %.1f\n", layoutMs);
    std::printf("draw_all_pages_ms: %.1f\n", drawAll);
    std::printf("find_last_page_ms: %.1f\n", lastPage);
    std::printf("find_again_ms: %.2f\n", again);
    std::printf("find_previous_ms: %.2f\n", previous);
    std::printf("find_absent_ms: %.1f\n", absent);
    std::printf("find_exact_ms: %.1f\n", exactCase);
    std::printf("find_each_page_ms: %.2f\n", eachPage);
    std::printf("peak_rss_mb: %.1f\n", peakRssMb());
    std::printf("found_on_page: %d\n", foundOnPage);
    const bool right = foundOnPage == pages && found.page == pages && exact.page == pages;
    if (!right)
        std::fprintf(stderr, "the text on the last page was not found there\n");
    return right ? 0 : 1;
}
