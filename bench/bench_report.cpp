// bench_report LINES OUT.pdf [--threads N] [--baseline BASE.pdf] [--budget MB]: a
// commission listing of LINES detail lines (sales teams of about 20 agents,
// 5 lines per agent, six summed columns, A4 landscape, a page header with a
// logo, agent and team subtotals, a grand total and a page footer with
// "page n of m") read through the data layer's query from a temporary
// SQLite database and written to OUT.pdf by N threads (default: the
// writer's own choice), the run's rows kept in MB of memory (the report's
// default unless given) and the rest in a temporary file. Prints one
// "name: value" line per figure:
//   startup_rss_mb (the process with Qt and its libraries loaded, before
//   the database or any report: the part of the peak no report adds),
//   pages, layout_seconds, pdf_seconds, wall_seconds (query, layout and
//   PDF), cpu_seconds (the same, as processor time), first_page_ready_ms
//   (query opened, first page laid out and painted as a viewer would),
//   peak_rss_mb, rows_in_memory_mb, rows_in_file_mb, row_bytes (kept per
//   row), and a check of the grand total against the database's own sum.
// With --baseline, then the hand-written program the engine is measured
// against, in the same run: a bare QPdfWriter with one drawText per text,
// the same texts in the same places, written to BASE.pdf. Only its own
// work is timed (the texts come from the engine's pages, untimed):
//   baseline_wall_seconds, baseline_cpu_seconds, and wall_ratio (the
//   engine's wall_seconds over the baseline's).
//
// bench_report LINES --pages [--budget MB]: the same report counted from its
// query, then its last page and page 1 painted as a viewer paints them,
// the rows kept as above. Prints startup_rss_mb, count_seconds, last_page_ms,
// first_page_ms, rows_in_memory_mb, rows_in_file_mb, row_bytes (kept per
// row) and peak_rss_mb.

#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/layout/number_format.h"
#include "platform/report/output/font_cache.h"
#include "platform/report/output/pdf/pdf_writer.h"
#include "platform/report/report.h"
#include "platform/report/run/data_pipeline.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace platform::report;

namespace {

constexpr int kAgentsPerTeam = 20;
constexpr int kLinesPerAgent = 5;
// The same pattern strings go to the DataText and SumText elements and to NumberFormat in main, so
// the printed grand total and the database's sum are formatted alike before they are compared.
const QString kQty = QStringLiteral("#,0.000;-#,0.000");
const QString kMoney = QStringLiteral("#,0.00;-#,0.00");

// Sums user and system time of the whole process, so work done on any thread, such as the PDF
// writer's, is counted. Callers subtract a reading taken before the work.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Takes the current resident size from the VmRSS line, which is in kB. For example, "VmRSS:
// 123456 kB" gives "123456" and 123456/1024 ≈ 120.6 MB. If the file can't be read or has no such
// line, the result is 0.
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// ru_maxrss is a high-water mark in kilobytes, so it never falls. A reading late in the run still
// includes the database fill and the first-page preview.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// ------------------------------------------------------------------ data

void fill(sqlite3* db, qint64 lines)
{
    using platform::db::sqlite::exec;
    // The column names here are the ones kStatement selects and aliases. The report's fields come
    // only from those aliases.
    exec(db, QStringLiteral("CREATE TABLE comissao (seq NUMBER, codigo_equipe NUMBER, descricao_equipe VARCHAR2(40), "
                            "codigo_agente NUMBER, nome_agente VARCHAR2(40), aliquota NUMBER, numero_tabela NUMBER, "
                            "qtd_faturado NUMBER, peso_faturado NUMBER, qtd_recebido NUMBER, peso_recebido NUMBER, "
                            "valor_recebido NUMBER, valor_comissao NUMBER, linhas NUMBER)"));
    // With synchronous off and all inserts in one transaction, SQLite neither syncs nor commits
    // per row.
    exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
    exec(db, QStringLiteral("BEGIN"));
    // One statement is prepared once and rebound for every row. The bound values replace the
    // previous row's before each step.
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO comissao VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)", -1, &insert,
                       nullptr);
    // The row index i alone decides every value, so the same LINES always produces the same
    // database and the same totals.
    for (qint64 i = 0; i < lines; ++i) {
        const qint64 agentSerial = i / kLinesPerAgent;
        const qint64 team = agentSerial / kAgentsPerTeam + 1;
        const qint64 agent = agentSerial % kAgentsPerTeam + 1;
        const qint64 line = i % kLinesPerAgent;
        const QByteArray teamName = "EQUIPE DE VENDAS " + QByteArray::number(team);
        // Names repeat every 997 agent serials. The query's "agente" column also carries
        // codigo_agente, and the AGENTE group breaks on that column.
        const QByteArray agentName = "REPRESENTANTE COMERCIAL " + QByteArray::number(agentSerial % 997);
        // Every 17th row, row 0 included, gets negative amounts, so the negative sections of the
        // money pattern and negative sums are exercised.
        const double sign = (i % 17 == 0) ? -1.0 : 1.0;
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_int64(insert, 2, team);
        sqlite3_bind_text(insert, 3, teamName.constData(), int(teamName.size()), SQLITE_TRANSIENT);
        // The code is agent*10 + team%7. Team 3, agent 8 gives 83. Within a team, the codes rise
        // with the agent number, so ordering by code keeps agents 1 to 20 in sequence.
        sqlite3_bind_int64(insert, 4, agent * 10 + team % 7);
        sqlite3_bind_text(insert, 5, agentName.constData(), int(agentName.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, 1.5 + double(line) * 0.5);
        // Table numbers 100 to 104 are the last sort key, so each agent's five lines come out in
        // line order.
        sqlite3_bind_int64(insert, 7, 100 + line);
        sqlite3_bind_double(insert, 8, double(i % 1000) * 1.25);
        sqlite3_bind_double(insert, 9, double(i % 777) * 3.5);
        sqlite3_bind_double(insert, 10, double(i % 900) * 1.125);
        sqlite3_bind_double(insert, 11, double(i % 555) * 2.75);
        sqlite3_bind_double(insert, 12, sign * double(i % 10007) * 7.31);
        sqlite3_bind_double(insert, 13, sign * double(i % 10007) * 0.2193);
        // Every row stores 5 here. The detail band's beforePrint compares this column with 1, so
        // every agent subtotal stays visible.
        sqlite3_bind_int64(insert, 14, kLinesPerAgent);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The index is built after the inserts and before COMMIT. Its columns match the query's ORDER
    // BY, so SQLite can read the rows in index order instead of sorting them.
    exec(db, QStringLiteral("CREATE INDEX comissao_ordem ON comissao (codigo_equipe, codigo_agente, numero_tabela)"));
    exec(db, QStringLiteral("COMMIT"));
}

// Rows come ordered by team, then agent code, then table. This is the nesting the two groups need,
// so each team's and each agent's rows are contiguous. The constant 'BENCH' column feeds the page
// footer's USUARIO text.
const char* const kStatement =
    "select c.codigo_equipe id_equipe_venda\n"
    "      ,c.descricao_equipe equipe\n"
    "      ,c.codigo_agente||' '||c.nome_agente agente\n"
    "      ,c.aliquota aliquota_comissao\n"
    "      ,c.numero_tabela\n"
    "      ,c.qtd_faturado quantidade_faturado\n"
    "      ,c.peso_faturado\n"
    "      ,c.qtd_recebido quantidade_recebido\n"
    "      ,c.peso_recebido\n"
    "      ,c.valor_recebido\n"
    "      ,c.valor_comissao\n"
    "      ,c.linhas quantidade_aliquotas\n"
    "      ,'BENCH' usuario\n"
    "  from comissao c\n"
    " order by c.codigo_equipe, c.codigo_agente, c.numero_tabela";

// ---------------------------------------------------------------- layout

TextStyle text(double size, Align align = Align::Left, bool bold = false, bool italic = false)
{
    // Only size, weight, slant and alignment are set. Every other member keeps its default, so all
    // texts share one font family.
    TextStyle s;
    s.font.size = size;
    s.font.bold = bold;
    s.font.italic = italic;
    s.align = align;
    return s;
}

// Each x becomes a vertical rule of zero width spanning the band's height. With stretchWithBand
// set, the column lines stay joined from band to band into one grid.
void rules(Band& band, std::initializer_list<double> xs)
{
    for (double x : xs) {
        Rule rule{QString(), {x, 0, 0, band.height}};
        rule.stretchWithBand = true;
        band.elements.push_back(rule);
    }
}

// Positions and widths are in millimetres: writeByHand multiplies page item rectangles by dots per
// millimetre. The format points at kQty or kMoney, which outlive every definition.
struct SumColumn {
    const char* field;
    double left;
    double width;
    const QString* format;
};

// Each column gets a SumText named prefix + field, such as "total_VALOR_COMISSAO", which main
// looks up on the last page. A sum restarts at the named group, and an empty name sums the whole
// run.
void sums(Band& band, const QString& prefix, const QString& resetGroup, const std::vector<SumColumn>& columns,
          double top)
{
    for (const SumColumn& c : columns)
        band.elements.push_back(SumText{prefix + QLatin1String(c.field), {c.left, top, c.width, 3.5},
                                        text(8, Align::Right, true), QString::fromLatin1(c.field), *c.format,
                                        resetGroup});
}

// All coordinates are millimetres on a landscape page. The full-width rules end at 284.3, and the
// column grid uses the same x positions in the header, detail and footers.
ReportDefinition commissionListing(const QImage& logo)
{
    ReportDefinition d;
    d.page.orientation = Orientation::Landscape;

    Band& header = d.pageHeader;
    header.name = QStringLiteral("ppHeaderBand1");
    header.height = 47.4;
    // The picture is named so that the header's beforePrint can replace it by that name on every
    // page.
    header.elements.push_back(Picture{QStringLiteral("ppImage1"), {0.3, 0.8, 36.5, 13.2}, logo});
    header.elements.push_back(Label{QString(), {149.0, 8.2, 135.5, 6}, text(14, Align::Right, true),
                                    QStringLiteral("Relatório Análise Comissões Faturamento x Liquidação")});
    header.elements.push_back(Rule{QString(), {0, 14.8, 284.3, 0}});
    const std::pair<const char*, double> captions[] = {{"Empresa:", 19.8}, {"Agente:", 24.6}, {"Período:", 29.4}};
    // These three labels start empty. The header's beforePrint fills them through setText under
    // these names.
    const char* names[] = {"ppEmpresaRelatorio", "ppAgenteRelatorio", "ppEmpresaPeriodoRelatorio"};
    for (int i = 0; i < 3; ++i) {
        header.elements.push_back(Label{QString(), {14.8, captions[i].second, 12.4, 3.5},
                                        text(8, Align::Right, false, true), QString::fromUtf8(captions[i].first)});
        header.elements.push_back(Label{QString::fromLatin1(names[i]), {28.8, captions[i].second, 150, 3.5},
                                        text(8, Align::Left, false, true), QString()});
    }
    header.elements.push_back(Box{QString(), {271.5, 32.0, 13.2, 5.8}, QColor(192, 192, 192), false});
    header.elements.push_back(Label{QString(), {272.3, 33.1, 11.6, 4}, text(9, Align::Right, true), "VEN111"});
    header.elements.push_back(Rule{QString(), {0, 37.6, 284.3, 0}});
    header.elements.push_back(Rule{QString(), {0, 47.1, 284.3, 0}});
    header.elements.push_back(Rule{QString(), {135.2, 42.5, 148.7, 0}});
    // These verticals span both heading rows, from 37.6 to 47.1. The next set starts at 42.5 and
    // divides only the lower row into the sub-columns.
    for (double x : {0.0, 134.3, 173.8, 242.8, 284.0})
        header.elements.push_back(Rule{QString(), {x, 37.6, 0, 9.5}});
    for (double x : {151.0, 194.2, 216.2, 255.1, 266.2})
        header.elements.push_back(Rule{QString(), {x, 42.5, 0, 4.6}});
    header.elements.push_back(Label{QString(), {134.4, 38.6, 39.7, 3.5}, text(8, Align::Center, true), "Faturado"});
    header.elements.push_back(Label{QString(), {175.4, 38.6, 65.3, 3.5}, text(8, Align::Center, true), "Recebido"});
    header.elements.push_back(Label{QString(), {244.2, 38.6, 38.6, 3.5}, text(8, Align::Center, true),
                                    QStringLiteral("Comissão")});
    header.elements.push_back(Label{QString(), {1.3, 43.7, 30, 3.5}, text(8, Align::Left, true), "Equipe"});
    header.elements.push_back(Label{QString(), {66.9, 43.7, 30, 3.5}, text(8, Align::Left, true), "Agente"});
    // Each heading is given by its right edge, and its 15 mm label ends there. "Qtde" at 150.5
    // covers 135.5 to 150.5, so it sits right-aligned over the detail column that ends at 150.5.
    const std::pair<const char*, double> headings[] = {{"Qtde", 150.5}, {"Peso", 173.0}, {"Qtde", 193.4},
                                                       {"Peso", 215.6}, {"Valor", 239.7}, {"%", 264.9},
                                                       {"Valor", 283.1}};
    for (const auto& [caption, right] : headings)
        header.elements.push_back(
            Label{QString(), {right - 15, 43.7, 15, 3.5}, text(8, Align::Right, true), QString::fromLatin1(caption)});
    header.elements.push_back(Label{QString(), {244.1, 43.1, 9.5, 3.5}, text(8, Align::Center, true), "Tabela"});
    // The lambda holds its own copy of the logo, so the handler doesn't depend on the caller's
    // image once the definition is built.
    header.beforePrint = [logo](BandEvent& e) {
        e.setImage(QStringLiteral("ppImage1"), logo.copy()); // a new picture every page, as the host hands it out
        e.setText(QStringLiteral("ppEmpresaRelatorio"), QStringLiteral("[1] EMPRESA DEMONSTRAÇÃO LTDA"));
        e.setText(QStringLiteral("ppAgenteRelatorio"), QStringLiteral("0 < Todos >"));
        e.setText(QStringLiteral("ppEmpresaPeriodoRelatorio"), QStringLiteral("01/01/2024 a 31/12/2024"));
    };

    Band& detail = d.detail;
    detail.name = QStringLiteral("ppDetailBand1");
    detail.height = 3.7;
    DataText team{QString(), {1.3, 0, 64.3, 3.5}, text(8), "EQUIPE"};
    // Only the two name columns set suppressRepeats. The numeric columns and the table number are
    // plain DataTexts on every line.
    team.suppressRepeats = true;
    DataText agent{QString(), {67.2, 0, 63.8, 3.5}, text(8), "AGENTE"};
    agent.suppressRepeats = true;
    detail.elements.push_back(team);
    detail.elements.push_back(agent);
    // Each entry is field, left, width and format. Quantities take the three-decimal pattern and
    // the other amounts the two-decimal one.
    const std::tuple<const char*, double, double, const QString*> columns[] = {
        {"QUANTIDADE_FATURADO", 135.2, 15.3, &kQty}, {"PESO_FATURADO", 153.7, 19.3, &kMoney},
        {"QUANTIDADE_RECEBIDO", 174.9, 18.5, &kQty}, {"PESO_RECEBIDO", 195.0, 20.6, &kMoney},
        {"VALOR_RECEBIDO", 217.2, 22.5, &kMoney},    {"ALIQUOTA_COMISSAO", 256.6, 8.2, &kMoney},
        {"VALOR_COMISSAO", 267.7, 15.3, &kMoney}};
    for (const auto& [field, left, width, format] : columns)
        detail.elements.push_back(DataText{QString(), {left, 0, width, 3.5}, text(8, Align::Right),
                                           QString::fromLatin1(field), *format});
    detail.elements.push_back(DataText{QString(), {244.1, 0, 8.7, 3.5}, text(8, Align::Center), "NUMERO_TABELA"});
    // These x positions repeat the header's verticals and sub-column rules, so the detail lines
    // continue the heading's grid.
    rules(detail, {0, 134.3, 151.0, 173.8, 194.2, 216.2, 242.8, 255.1, 266.2, 284.0});
    // Visibility is decided per detail row from quantidade_aliquotas. A row holding 1 would hide
    // the agent subtotal band, which is named exactly as the agents group's footer. fill always
    // writes 5, so here the subtotal always shows.
    detail.beforePrint = [](BandEvent& e) {
        e.setBandVisible(QStringLiteral("ppGroupFooterBand2"),
                         e.row().asFloat(QStringLiteral("quantidade_aliquotas")) > 1);
    };

    // Some sum columns differ in left and width from the detail columns but end at almost the same
    // right edge. PESO_FATURADO gives 152.1+20.9 = 173.0, the same as 153.7+19.3, so right-aligned
    // totals line up under the detail figures.
    const std::vector<SumColumn> sumColumns = {
        {"QUANTIDADE_FATURADO", 135.2, 15.3, &kQty}, {"PESO_FATURADO", 152.1, 20.9, &kMoney},
        {"QUANTIDADE_RECEBIDO", 174.9, 18.5, &kQty}, {"PESO_RECEBIDO", 195.0, 20.6, &kMoney},
        {"VALOR_RECEBIDO", 217.2, 22.5, &kMoney},    {"VALOR_COMISSAO", 261.1, 22.0, &kMoney}};

    // The team group breaks on ID_EQUIPE_VENDA, the first ORDER BY key.
    Group teams{QStringLiteral("ppGroup1"), QStringLiteral("ID_EQUIPE_VENDA")};
    teams.footer.name = QStringLiteral("ppGroupFooterBand1");
    teams.footer.height = 4.8;
    // Team sums restart at ppGroup1, so each team footer shows only that team's rows.
    sums(teams.footer, QStringLiteral("team_"), teams.name, sumColumns, 0.7);
    teams.footer.elements.push_back(Rule{QString(), {0, 0, 284.3, 0}});
    teams.footer.elements.push_back(Rule{QString(), {0, 4.8, 284.3, 0}});
    rules(teams.footer, {0, 134.3, 151.0, 173.8, 194.2, 216.2, 255.1, 284.1});

    // The agent group breaks on AGENTE, the code-and-name text, and asks to be kept together.
    Group agents{QStringLiteral("ppGroup2"), QStringLiteral("AGENTE")};
    agents.keepTogether = true;
    agents.footer.name = QStringLiteral("ppGroupFooterBand2");
    agents.footer.height = 5.3;
    sums(agents.footer, QStringLiteral("agent_"), agents.name, sumColumns, 1.2);
    // These short rules, 7.7 mm wide, sit at the top of the agent footer near the right end of
    // each summed column.
    for (double x : {142.9, 165.3, 185.7, 207.9, 232.0, 275.2})
        agents.footer.elements.push_back(Rule{QString(), {x, 0, 7.7, 0}});
    rules(agents.footer, {0, 134.3, 151.0, 173.8, 194.2, 216.2, 242.8, 255.1, 266.2, 284.0});
    // The initializer list copies both groups, so later changes to teams or agents wouldn't reach
    // the definition.
    d.groups = {teams, agents};

    Band& summary = d.summary;
    summary.name = QStringLiteral("ppSummaryBand1");
    summary.height = 7.9;
    summary.elements.push_back(Label{QString(), {5.6, 2.9, 30, 3.5}, text(8, Align::Left, true), "Total Geral:"});
    // The grand total widens only the first column leftwards. 125.4+25.1 = 150.5 keeps the right
    // edge of 135.2+15.3, leaving room for larger quantities.
    std::vector<SumColumn> totals = sumColumns;
    totals[0] = {"QUANTIDADE_FATURADO", 125.4, 25.1, &kQty};
    // With no reset group, these sums run over every row. The VALOR_COMISSAO one is named
    // total_VALOR_COMISSAO for the check in main.
    sums(summary, QStringLiteral("total_"), QString(), totals, 2.9);
    summary.elements.push_back(Rule{QString(), {0, 1.6, 284.3, 0}});
    summary.elements.push_back(Rule{QString(), {0, 7.7, 284.3, 0}});

    Band& footer = d.pageFooter;
    footer.name = QStringLiteral("ppFooterBand1");
    footer.height = 4.2;
    footer.elements.push_back(Rule{QString(), {0, 0, 284.3, 0}});
    footer.elements.push_back(Label{QString(), {0, 0.5, 40, 3.5}, text(8), "BROVENZA - Software"});
    footer.elements.push_back(Label{QString(), {104.3, 0.5, 11, 3.5}, text(8), QStringLiteral("Usuário:")});
    // USUARIO is the query's constant column, so the footer prints a row value rather than a fixed
    // label.
    footer.elements.push_back(DataText{QString(), {115.7, 0.5, 37.0, 3.5}, text(8), "USUARIO"});
    footer.elements.push_back(
        SystemText{QString(), {230.0, 0.5, 26.2, 3.5}, text(8), SystemVariable::PrintDateTime});
    // This is the only named text in the footer. writeByHand fills every such item through
    // displayText with the report's page-count text.
    footer.elements.push_back(SystemText{QStringLiteral("pageDescription"), {256.0, 0.5, 28.3, 3.5},
                                         text(8, Align::Right), SystemVariable::PageDescription});
    return d;
}

QImage makeLogo()
{
    // The image is a synthetic 300×110 picture with a blue disc and a red bar, enough to make
    // every header carry an image.
    QImage logo(300, 110, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    painter.setBrush(QColor(20, 60, 140));
    painter.drawEllipse(10, 10, 90, 90);
    painter.fillRect(120, 30, 160, 50, QColor(200, 40, 40));
    return logo;
}

std::unique_ptr<platform::db::Query> openQuery()
{
    // "Data_Base" is the alias that main gives the Database wrapping the temporary SQLite
    // connection, so the alias must be set before this is called. The caller owns the open query.
    // Pipelines built on it are declared after it and destroyed before it.
    auto query = std::make_unique<platform::db::Query>(QStringLiteral("Data_Base"));
    query->setSqlText(QString::fromLatin1(kStatement));
    query->open();
    return query;
}

double databaseTotal(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    // SQLite's own sum over all rows is the reference for the printed grand total. An empty table
    // gives NULL, which sqlite3_column_double reads as 0.0.
    sqlite3_prepare_v2(db, "select sum(valor_comissao) from comissao", -1, &stmt, nullptr);
    const double total = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_double(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return total;
}

// Accumulates over several timed sections, so waiting between sections isn't counted.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

// What a programmer writes by hand with Qt alone: the texts of every page,
// one drawText each in its font, on a QPdfWriter at its own resolution.
Timing writeByHand(Report& report, const QString& fileName)
{
    // Only the work inside timed is charged. Fetching the engine's pages stays outside, so the
    // baseline pays for setup, drawing and finishing the file only.
    Timing timing;
    QElapsedTimer clock;
    const auto timed = [&](auto work) {
        const double cpuBefore = cpuSeconds();
        clock.start();
        work();
        timing.wall += double(clock.nsecsElapsed()) / 1e9;
        timing.cpu += cpuSeconds() - cpuBefore;
    };
    QPdfWriter writer(fileName);
    QPainter painter;
    std::vector<QFont> fonts;
    std::vector<QFontMetricsF> metrics;
    double dotsPerMm = 0;
    timed([&] {
        // The page layout comes from the report's own definition, so both PDFs have the same page
        // size and orientation.
        writer.setPageLayout(pageLayoutOf(report.definition().page));
        painter.begin(&writer);
        // Dots per inch over 25.4 gives dots per millimetre. At 1200 dpi that is about 47.24, so a
        // left edge of 135.2 mm lands near x = 6387.
        dotsPerMm = writer.resolution() / 25.4;
        // One QFont and one set of metrics are built per font of the report. Page items refer to
        // them by index, and the metrics are taken on the writer so widths match its resolution.
        for (int i = 0; i < report.fonts().count(); ++i) {
            const Font& font = report.fonts().font(i);
            QFont qfont(font.family);
            qfont.setPointSizeF(font.size);
            qfont.setBold(font.bold);
            qfont.setItalic(font.italic);
            fonts.push_back(qfont);
            metrics.emplace_back(qfont, &writer);
        }
    });
    // Asked once before the loop and reused for every page's page-number text.
    const QString pageCount = report.pageCountText();
    for (int number = 1; number <= report.pageCount(); ++number) {
        const PagePtr page = report.page(number);
        timed([&] {
            // The first page exists once the painter begins, so newPage is called only before
            // pages 2 onwards.
            if (number > 1)
                writer.newPage();
            for (const PageItem& item : page->items) {
                // Rules, boxes and pictures are skipped, as are texts with a negative font index.
                // The baseline draws text only.
                if (item.kind != PageItem::Kind::Text || item.font < 0)
                    continue;
                // Placed on its baseline, measured only when aligned to the right or centre.
                const QString text = item.displayText(pageCount);
                const QFontMetricsF& measure = metrics[size_t(item.font)];
                // Left-aligned text starts at the rectangle's left. Right-aligned text ends at its
                // right edge: a right of 150.5 mm at 47.24 dots/mm minus a 300-dot advance starts
                // at about 6810. Centred text is shifted back by half its advance from the middle.
                double x = item.rect.left() * dotsPerMm;
                if (item.align == Align::Right)
                    x = item.rect.right() * dotsPerMm - measure.horizontalAdvance(text);
                else if (item.align == Align::Center)
                    x = item.rect.center().x() * dotsPerMm - measure.horizontalAdvance(text) / 2;
                painter.setFont(fonts[size_t(item.font)]);
                painter.setPen(QColor::fromRgba(item.color));
                // Adding the ascent turns the rectangle's top into the baseline that drawText
                // expects.
                painter.drawText(QPointF(x, item.rect.top() * dotsPerMm + measure.ascent()), text);
            }
        });
    }
    // Ending the painter finishes the file, so it is timed as well.
    timed([&] { painter.end(); });
    return timing;
}

double paintMs(Report& report, int number)
{
    QElapsedTimer clock;
    clock.start();
    // 1123×794 pixels is A4 landscape at 96 dpi (297 mm and 210 mm × 96 / 25.4). The time includes
    // allocating and clearing this image.
    QImage screen(1123, 794, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    report.paintPage(painter, number);
    painter.end();
    return double(clock.nsecsElapsed()) / 1e6;
}

void printRowStorage(const Report& report)
{
    const Report::RowStorage rows = report.rowStorage();
    // Row figures use decimal megabytes (1e6), while the RSS figures divide kilobytes by 1024.
    std::printf("rows_in_memory_mb: %.1f\n", double(rows.bytesInMemory) / 1e6);
    std::printf("rows_in_file_mb: %.1f\n", double(rows.bytesInFile) / 1e6);
    // The divisor is at least 1, so a run with no rows prints 0 instead of dividing by zero.
    std::printf("row_bytes: %.1f\n", double(rows.bytesInMemory + rows.bytesInFile) / double(std::max<qint64>(1, rows.rows)));
}

void benchPages(const ReportDefinition& definition, qint64 budgetBytes)
{
    QElapsedTimer clock;
    // count_seconds covers opening the query, building the pipeline and the full layout.
    clock.start();
    const auto query = openQuery();
    QueryPipeline pipeline(*query);
    Report report(definition);
    // A negative budget means none was given, so the report keeps its default.
    if (budgetBytes >= 0)
        report.setRowMemoryBudget(budgetBytes);
    report.setPipeline(&pipeline);
    report.layout();
    std::printf("count_seconds: %.3f\n", double(clock.nsecsElapsed()) / 1e9);
    std::printf("pages: %d\n", report.pageCount());
    // The last page is painted before page 1, so page 1's figure comes after the whole report has
    // been laid out and painted once.
    std::printf("last_page_ms: %.1f\n", paintMs(report, report.pageCount()));
    std::printf("first_page_ms: %.1f\n", paintMs(report, 1));
    printRowStorage(report);
    std::printf("peak_rss_mb: %.1f\n", peakRssMb());
}

} // namespace

int main(int argc, char** argv)
{
    // An offscreen platform is used unless one is already chosen, so the benchmark runs without a
    // display. QApplication still provides fonts and painting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    // The default "0" passes validation. Only negative or non-numeric values stop the run.
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Threads writing the PDF."),
                                           QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption baselineOption(QStringLiteral("baseline"),
                                            QStringLiteral("Also write the hand-written program's PDF."),
                                            QStringLiteral("BASE.pdf"));
    const QCommandLineOption pagesOption(QStringLiteral("pages"),
                                         QStringLiteral("Count, then paint the last page and page 1 (no PDF)."));
    // "-1" is the sentinel for no budget, kept as -1 bytes below.
    const QCommandLineOption budgetOption(QStringLiteral("budget"),
                                          QStringLiteral("Megabytes of the run's rows kept in memory."),
                                          QStringLiteral("MB"), QStringLiteral("-1"));
    parser.addOptions({threadsOption, baselineOption, pagesOption, budgetOption});
    parser.addPositionalArgument(QStringLiteral("LINES"), QStringLiteral("Detail lines."));
    parser.addPositionalArgument(QStringLiteral("OUT.pdf"), QStringLiteral("The report's PDF (not with --pages)."));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    const bool pagesOnly = parser.isSet(pagesOption);
    // LINES is parsed only when the positional count fits the mode: 1 with --pages, 2 without. A
    // wrong count or non-numeric text gives 0, which leads to the usage text.
    const qint64 lines = arguments.size() == (pagesOnly ? 1 : 2) ? arguments[0].toLongLong() : 0;
    bool threadsValid = false;
    bool budgetValid = false;
    PdfOptions options;
    options.threads = parser.value(threadsOption).toInt(&threadsValid);
    const qint64 budgetMb = parser.value(budgetOption).toLongLong(&budgetValid);
    if (lines <= 0 || !threadsValid || options.threads < 0 || !budgetValid) {
        std::fprintf(stderr, "usage: bench_report LINES OUT.pdf [--threads N] [--baseline BASE.pdf] [--budget MB]\n"
                             "       bench_report LINES --pages [--budget MB]\n");
        return 2;
    }
    // Converts MB to bytes: 64 becomes 67,108,864. A budget of 0 stays 0 and is still applied, and
    // -1 stays -1.
    const qint64 budgetBytes = budgetMb < 0 ? -1 : budgetMb * 1024 * 1024;
    const QString output = pagesOnly ? QString() : arguments[1];

    // The temporary directory holds the database file and is removed when main returns.
    QTemporaryDir dir;
    QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    host.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
    if (!host.open())
        return 1;
    // The native handle is used directly for prepareConnection, fill and databaseTotal, outside
    // Qt's SQL layer.
    sqlite3* handle = platform::db::sqlite::nativeHandle(host);
    platform::db::sqlite::prepareConnection(handle);
    // Printed before fill and before any report, so it covers only the process with Qt and its
    // libraries loaded.
    std::printf("startup_rss_mb: %.1f\n", rssMb());
    fill(handle, lines);
    // Registers the host connection under the alias that openQuery names.
    platform::db::Database database;
    database.setAliasName(QStringLiteral("Data_Base"));
    database.setHandle(&host);

    // One definition serves the preview, the timed report and benchPages.
    const ReportDefinition definition = commissionListing(makeLogo());
    try {
        if (pagesOnly) {
            // The pages-only mode writes no PDF and returns here after closing both connections.
            benchPages(definition, budgetBytes);
            database.close();
            host.close();
            return 0;
        }
        // The first page as a preview shows it: the query opened, page 1
        // laid out (the rest would follow on zero-timers) and painted.
        QElapsedTimer firstPage;
        firstPage.start();
        {
            const auto query = openQuery();
            QueryPipeline pipeline(*query);
            Report preview(definition);
            preview.setPipeline(&pipeline);
            preview.startLayout();
            QImage screen(1123, 794, QImage::Format_ARGB32_Premultiplied);
            screen.fill(Qt::white);
            QPainter painter(&screen);
            preview.paintPage(painter, 1);
            painter.end();
            std::printf("first_page_ready_ms: %.1f\n", double(firstPage.nsecsElapsed()) / 1e6);
            // Cancelled after its figure is printed, so cancelling is not timed. The preview needs
            // no more pages.
            preview.cancelLayout();
        }

        // Processor time is taken before the query opens, so cpu_seconds covers query, layout and
        // PDF on every thread.
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const auto query = openQuery();
        QueryPipeline pipeline(*query);
        Report report(definition);
        if (budgetBytes >= 0)
            report.setRowMemoryBudget(budgetBytes);
        report.setPipeline(&pipeline);
        report.layout();
        // Read before writePdf, so pdf_seconds is the difference between the two readings of the
        // same clock.
        const double layoutSeconds = double(wall.nsecsElapsed()) / 1e9;
        writePdf(report, output, options);
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;

        // The summary's total is looked for only on the last page. If it is missing, printedTotal
        // stays empty and the check reports MISMATCH.
        const PagePtr last = report.page(report.pageCount());
        QString printedTotal;
        for (const PageItem& item : last->items)
            if (report.elementName(item.element) == QLatin1String("total_VALOR_COMISSAO"))
                printedTotal = item.text;
        // The database sum is formatted with the same money pattern as the printed total, so the
        // comparison is between texts.
        const QString expectedTotal = NumberFormat(kMoney).format(databaseTotal(handle));

        std::printf("lines: %lld\n", static_cast<long long>(lines));
        std::printf("pages: %d\n", report.pageCount());
        std::printf("layout_seconds: %.3f\n", layoutSeconds);
        std::printf("pdf_seconds: %.3f\n", wallSeconds - layoutSeconds);
        std::printf("wall_seconds: %.3f\n", wallSeconds);
        std::printf("cpu_seconds: %.3f\n", cpu);
        std::printf("peak_rss_mb: %.1f\n", peakRssMb());
        // QFileInfo reports size 0 for a missing file, so a PDF that was never written shows as
        // 0.0.
        std::printf("pdf_mb: %.1f\n", double(QFileInfo(output).size()) / 1e6);
        printRowStorage(report);
        std::printf("grand_total_check: %s (%s)\n", printedTotal == expectedTotal ? "ok" : "MISMATCH",
                    qPrintable(printedTotal));
        if (parser.isSet(baselineOption)) {
            // Flushing here makes the engine's figures appear even if the baseline run is slow or
            // fails.
            std::fflush(stdout);
            const Timing baseline = writeByHand(report, parser.value(baselineOption));
            std::printf("baseline_wall_seconds: %.3f\n", baseline.wall);
            std::printf("baseline_cpu_seconds: %.3f\n", baseline.cpu);
            // For example, an engine that takes 6.0 s against a baseline of 2.0 s gives 3.000.
            std::printf("wall_ratio: %.3f\n", wallSeconds / baseline.wall);
        }
    } catch (const std::exception& e) {
        // Any exception from the query, the layout or the PDF writer ends the run with status 1
        // and its message.
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
    // The alias wrapper is closed before the QSqlDatabase it points at.
    database.close();
    host.close();
    return 0;
}
