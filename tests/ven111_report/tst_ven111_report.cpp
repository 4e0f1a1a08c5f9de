// The commission report's rows and pages for a company whose few orders and
// commission entries are written out below, so every figure can be checked
// by hand; and the same report on the embedded engine and on a PostgreSQL
// server, row by row, for the same demo data.

#include "common/host_fixture.h"
#include "common/page_ink.h"
#include "common/pg_server.h"
#include "common/test_classes.h"
#include "hostdb/postgres_database.h"
#include "platform/db/database.h"
#include "platform/db/postgres_engine.h"
#include "platform/db/query.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/report.h"
#include "platform/report/run/data_pipeline.h"
#include "reports/ven111/ven111_report.h"

#include <QGuiApplication>
#include <cmath>

using platform::db::Query;
namespace report = platform::report;

namespace {

constexpr int kCompany = 9;

// Company 9, organised by teams: five orders of agents 10, 20 and 30 in the
// teams '1' (id 1), '2' (id 2) and '10' (id 3), each billed by one invoice
// with one title, and their commission entries in March 2024.
//
//   order    agent team table rate  qty  weight  value   title paid   entries (kind 1 credit, 2 debit)
//   9000001   10    '1'  1     2     100  1000    10000   10000        03-10 C 4000/80, 03-15 C 6000/120
//   9000002   10    '1'  2     3      50   500     5000    5000        03-10 C 5000/150
//   9000003   10    '10' 1     2      10   100     1000    1000        03-12 C 1000/20
//   9000004   20    '1'  1     2      20   200     2000    1000        03-10 C 500/10, 03-11 D 1500/30
//   9000005   30    '2'  1     2       5    50      300     300        03-20 C 300/6
//   9000006   10    '1'  1     2      30   300     3000    3000        03-14 C 3000/60, 04-01 C 100/2 (April)
void addFixtureCompany(HostFixture& host)
{
    // Company 9 starts as a copy of every column of company 1's row, with only its code and name
    // changed, so the report finds a complete company row without this fixture naming each column.
    host.exec(QStringLiteral("CREATE TEMP TABLE empresa9 AS SELECT * FROM tarco_fis__empresa WHERE codigo_empresa = 1"));
    host.exec(QStringLiteral("UPDATE empresa9 SET codigo_empresa = 9, razao_social = 'EMPRESA DE TESTE'"));
    host.exec(QStringLiteral("INSERT INTO tarco_fis__empresa SELECT * FROM empresa9"));
    // The second value is the mode flag that regionMode() later switches to 'R' and back; 'E' is
    // not region mode (see modeOfCompany), so company 9 groups its lines by team.
    host.exec(QStringLiteral("INSERT INTO tarco_ven__parametros VALUES (9, 'E')"));
    // The orders point at these ids, 9901 and 9902, while the report's table column shows each
    // table's number, 1 or 2; order 9000002 is the only one on 9902, which is why ag10t2 carries
    // table 2.
    host.exec(QStringLiteral("INSERT INTO tarco_ven__tabela_preco VALUES (9901, 9, 1, 'T1', 2, '2024-01-01 00:00:00'),"
                             " (9902, 9, 2, 'T2', 3, '2024-01-01 00:00:00')"));
    // team is the team's id (1, 2 or 3, where id 3 has code '10') and region is the number region
    // mode reports; paid is what the order's single title has received out of value.
    struct Order {
        int id, agent, team, region, table;
        double rate, qty, weight, value, paid;
    };
    const Order orders[] = {
        {9000001, 10, 1, 1, 9901, 2, 100, 1000, 10000, 10000}, {9000002, 10, 1, 1, 9902, 3, 50, 500, 5000, 5000},
        {9000003, 10, 3, 2, 9901, 2, 10, 100, 1000, 1000},     {9000004, 20, 1, 1, 9901, 2, 20, 200, 2000, 1000},
        {9000005, 30, 2, 2, 9901, 2, 5, 50, 300, 300},         {9000006, 10, 1, 1, 9901, 2, 30, 300, 3000, 3000},
    };
    // Orders need an existing entity, so the smallest id in the host's data is borrowed; an empty
    // entity table would make this NULL.
    const QVariant entity = host.scalar(QStringLiteral("SELECT min(id_entidade) FROM tarco__entidade"));
    const QString day = QStringLiteral("2024-03-01 00:00:00");
    for (const Order& o : orders) {
        // The values are positional and follow the table's column order; the order id also fills
        // the second slot, and the constant 'F' ends every row.
        host.exec(QStringLiteral("INSERT INTO tarco_ven__pedido VALUES (?, 9, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, 'F')"),
                  {o.id, o.id, day, entity, o.agent, o.team, o.region, o.table, o.rate, o.qty, o.weight, o.value});
        // One invoice per order, sharing the order's id as sequence and invoice number; its
        // quantity, weight and total are the order's, which the report shows as its invoiced
        // figures.
        host.exec(QStringLiteral("INSERT INTO tarco_ven__nota_fiscal (sequencial_nota_fiscal, codigo_empresa,"
                                 " sequencial_pedido, numero_nota, serie, data_emissao, quantidade, peso, valor_total)"
                                 " VALUES (?, 9, ?, ?, '1', ?, ?, ?, ?)"),
                  {o.id, o.id, o.id, day, o.qty, o.weight, o.value});
        // One receivable title per order: value is the order's total and paid its received amount,
        // so order 9000004 is half paid (1000 of 2000).
        host.exec(QStringLiteral("INSERT INTO tarco_fin__titulo_receber VALUES (?, 9, ?, ?, 1, ?, ?, ?, ?, ?)"),
                  {o.id, o.id, QString::number(o.id), day, day, o.value, o.paid, day});
    }
    // kind 1 is a credit and 2 a debit; base is the amount the commission is computed on and value
    // the commission itself.
    struct Entry {
        int order;
        QString date;
        int kind;
        double base, value;
    };
    const Entry entries[] = {
        {9000001, "2024-03-10", 1, 4000, 80}, {9000001, "2024-03-15", 1, 6000, 120}, {9000002, "2024-03-10", 1, 5000, 150},
        {9000003, "2024-03-12", 1, 1000, 20}, {9000004, "2024-03-10", 1, 500, 10},   {9000004, "2024-03-11", 2, 1500, 30},
        {9000005, "2024-03-20", 1, 300, 6},   {9000006, "2024-03-14", 1, 3000, 60},  {9000006, "2024-04-01", 1, 100, 2},
    };
    // Pre-incremented below, so the nine entries get ids 9000001 to 9000009.
    int id = 9000000;
    for (const Entry& e : entries) {
        // Precondition: each entry's order must appear in orders, since the search result is
        // dereferenced unchecked.
        const Order& o = *std::find_if(std::begin(orders), std::end(orders), [&](const Order& x) { return x.id == e.order; });
        // Each entry takes its agent and rate from its order, and the order id fills both order
        // slots.
        host.exec(QStringLiteral("INSERT INTO tarco_fin__conta_corrente_agente VALUES (?, 9, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {++id, o.agent, e.date + QStringLiteral(" 00:00:00"), e.kind, o.id, o.id, o.rate, e.base, e.value});
    }
}

platform::TDateTime day(int y, int m, int d)
{
    return platform::toTDateTime(QDateTime(QDate(y, m, d), QTime(0, 0)));
}

// One report line as text: team code, agent code, table, line count, then
// the six figures with the decimals the report prints them with.
QString lineOf(Query& q)
{
    // The four key columns are read as text, so codes such as team '10' keep their text form and
    // the line count has no decimals.
    QStringList parts{q.fieldByName(QStringLiteral("CODIGO_EQUIPE_VENDA")).asString(),
                      q.fieldByName(QStringLiteral("CODIGO_REPRESENTANTE")).asString(),
                      q.fieldByName(QStringLiteral("NUMERO_TABELA")).asString(),
                      q.fieldByName(QStringLiteral("QUANTIDADE_ALIQUOTAS")).asString()};
    for (const char* field : {"QUANTIDADE_FATURADO", "PESO_FATURADO", "QUANTIDADE_RECEBIDO", "PESO_RECEBIDO",
                              "VALOR_RECEBIDO", "VALOR_COMISSAO"}) {
        // Quantities print with three decimals and weights and values with two, so for agent 10 in
        // team '1' the loop adds "130.000 1300.00 130.000 1300.00 13000.00 260.00".
        const int decimals = QLatin1String(field).startsWith(QLatin1String("QUANTIDADE")) ? 3 : 2;
        parts << QString::number(q.fieldByName(QLatin1String(field)).asFloat(), 'f', decimals);
    }
    return parts.join(QLatin1Char(' '));
}

QStringList reportLines(const ven111::ReportFilters& filters)
{
    // "Data_Base" is the alias that TestVen111Report::initTestCase registers for the host
    // fixture's connection; the query runs on whichever Database holds that alias.
    Query q(QStringLiteral("Data_Base"));
    q.setSql(ven111::reportStatement());
    ven111::bindReportParameters(q, filters);
    q.open();
    QStringList lines;
    // One text line per result row, in the statement's own order, so rows() checks the ordering as
    // well as the figures.
    for (; !q.eof(); q.next())
        lines << lineOf(q);
    return lines;
}

// The defaults, team "0" and agent 0, select every team and every agent, as the first row of
// rows_data relies on.
ven111::ReportFilters march(const QString& team = QStringLiteral("0"), double agent = 0)
{
    ven111::ReportFilters f;
    f.company = kCompany;
    f.agent = agent;
    f.startDate = day(2024, 3, 1);
    f.endDate = day(2024, 3, 31);
    f.teamOrRegion = team;
    return f;
}

// The report of company 1 over 2024, every team and agent: the one the
// reference host writes from its demo data.
void openDemoYear(Query& q)
{
    q.setSql(ven111::reportStatement());
    // Built on march() only for its team "0" and agent 0, so every team and agent is included;
    // company and dates are then replaced.
    ven111::ReportFilters filters = march();
    filters.company = 1;
    filters.startDate = day(2024, 1, 1);
    filters.endDate = day(2024, 12, 31);
    ven111::bindReportParameters(q, filters);
    q.open();
}

// Texts of one element across all pages.
QStringList printed(report::Report& r, const QString& element)
{
    QStringList out;
    // Pages are numbered from 1 up to pageCount(); only text items of the named element are
    // collected, page by page, in print order.
    for (int n = 1; n <= r.pageCount(); ++n)
        for (const report::PageItem& item : r.page(n)->items)
            if (item.kind == report::PageItem::Kind::Text && r.elementName(item.element) == element)
                out << item.displayText(r.pageCountText());
    return out;
}

} // namespace

// Lets ReportFilters be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ven111::ReportFilters)

class TestVen111Report : public QObject {
    Q_OBJECT

    std::unique_ptr<HostFixture> m_host;
    // Holds a pointer to m_host's connection, so it is reset before m_host in cleanupTestCase.
    std::unique_ptr<platform::db::Database> m_db;

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<HostFixture>();
        m_host->connect();
        // The company 9 rows are added once for the whole class; regionMode() changes its mode
        // flag and sets it back before it compares.
        addFixtureCompany(*m_host);
        m_db = std::make_unique<platform::db::Database>();
        m_db->setAliasName(QStringLiteral("Data_Base"));
        m_db->setHandle(&m_host->db);
    }

    void cleanupTestCase()
    {
        m_db.reset();
        m_host.reset();
    }

    void rows_data()
    {
        QTest::addColumn<ven111::ReportFilters>("filters");
        QTest::addColumn<QStringList>("expected");
        // Agent 10, team '1', table 1 adds up orders 9000001 and 9000006: 100+30 invoiced, 1300 in
        // weight, fully paid, so 10000+3000 received, with commission 80+120+60 = 260.
        const QString ag10t1 = QStringLiteral("1 10 1 2 130.000 1300.00 130.000 1300.00 13000.00 260.00");
        const QString ag10t2 = QStringLiteral("1 10 2 2 50.000 500.00 50.000 500.00 5000.00 150.00");
        // Order 9000004 is half paid, so half of 20 and 200 is received (10 and 100); the credit
        // of 500 less the debit of 1500 gives -1000, and 10-30 gives -20.
        const QString ag20 = QStringLiteral("1 20 1 1 20.000 200.00 10.000 100.00 -1000.00 -20.00");
        const QString ag30 = QStringLiteral("2 30 1 1 5.000 50.00 5.000 50.00 300.00 6.00");
        const QString ag10team10 = QStringLiteral("10 10 1 1 10.000 100.00 10.000 100.00 1000.00 20.00");

        // Teams in numeric order ('2' before '10'), an agent in two teams
        // counted in each, a debit making the line negative, April left out.
        QTest::newRow("March, every team and agent") << march() << QStringList{ag10t1, ag10t2, ag20, ag30, ag10team10};
        ven111::ReportFilters oneDay = march();
        // Only the 03-10 entries remain: agent 10's table 1 line keeps just order 9000001 (100
        // invoiced, 4000 received), so orders without an entry in the range are left out of the
        // invoiced figures too.
        oneDay.startDate = oneDay.endDate = day(2024, 3, 10);
        QTest::newRow("start = end: that day only")
            << oneDay
            << QStringList{QStringLiteral("1 10 1 2 100.000 1000.00 100.000 1000.00 4000.00 80.00"), ag10t2,
                           QStringLiteral("1 20 1 1 20.000 200.00 10.000 100.00 500.00 10.00")};
        ven111::ReportFilters lastDay = march();
        lastDay.startDate = day(2024, 3, 15);
        // Only the 03-15 entry of order 9000001 falls in this range: 6000 received and 120
        // commission, while the 03-14 entry of order 9000006 does not.
        lastDay.endDate = day(2024, 3, 15) + 0.75; // a time part is dropped
        QTest::newRow("end date inclusive, time dropped")
            << lastDay << QStringList{QStringLiteral("1 10 1 1 100.000 1000.00 100.000 1000.00 6000.00 120.00")};
        // The filter is compared as a team code, so "10" gives team '10' and not team '1'.
        QTest::newRow("team '10' as text") << march(QStringLiteral("10")) << QStringList{ag10team10};
        QTest::newRow("agent 20 only") << march(QStringLiteral("0"), 20) << QStringList{ag20};
        // Agent 10 in team '1' has two lines, tables 1 and 2; its team '10' line is filtered out.
        QTest::newRow("agent 10 in team '1'") << march(QStringLiteral("1"), 10) << QStringList{ag10t1, ag10t2};
        QTest::newRow("unknown team") << march(QStringLiteral("77")) << QStringList{};
        ven111::ReportFilters otherCompany = march();
        otherCompany.company = 99;
        QTest::newRow("unknown company") << otherCompany << QStringList{};
    }

    void rows()
    {
        QFETCH(ven111::ReportFilters, filters);
        QFETCH(QStringList, expected);
        // QStringList comparison covers both the order of the lines and every figure in them.
        QCOMPARE(reportLines(filters), expected);
    }

    // In region mode the team column holds the order's region number, and
    // the filter is a number.
    void regionMode()
    {
        // Region mode comes from the company's stored flag as well as the filter's regionMode, so
        // both are set here.
        m_host->exec(QStringLiteral("UPDATE tarco_ven__parametros SET filtro_digitacao_pedido = 'R' WHERE codigo_empresa = 9"));
        // Region 2 holds orders 9000003 (agent 10) and 9000005 (agent 30), which the expected
        // lines show under the code 2.
        ven111::ReportFilters filters = march(QStringLiteral("2"));
        filters.regionMode = true;
        const QStringList lines = reportLines(filters);
        // The flag is restored before QCOMPARE, since a failing compare leaves the function at
        // once and would leave company 9 in region mode for later tests.
        m_host->exec(QStringLiteral("UPDATE tarco_ven__parametros SET filtro_digitacao_pedido = 'E' WHERE codigo_empresa = 9"));
        QCOMPARE(lines, (QStringList{QStringLiteral("2 10 1 1 10.000 100.00 10.000 100.00 1000.00 20.00"),
                                     QStringLiteral("2 30 1 1 5.000 50.00 5.000 50.00 300.00 6.00")}));

        // With regionMode still set the filter is read as a number, and text that is not a whole
        // number raises ConvertError.
        filters.teamOrRegion = QStringLiteral("2a");
        QVERIFY_THROWS_EXCEPTION(platform::ConvertError, reportLines(filters));
    }

    void modeOfCompany_data()
    {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<bool>("region");
        // Only the exact upper-case "R" selects region mode; lower case, a trailing blank and a
        // null value all mean teams.
        QTest::newRow("R") << "R" << true;
        QTest::newRow("r") << "r" << false;
        QTest::newRow("E") << "E" << false;
        QTest::newRow("null") << QString() << false;
        QTest::newRow("R with blank") << "R " << false;
    }

    void modeOfCompany()
    {
        QFETCH(QString, filtro);
        QFETCH(bool, region);
        QCOMPARE(ven111::isRegionMode(filtro), region);
    }

    // The laid-out report: subtotals only for agents with several lines,
    // a footer per team, the grand total, repeats suppressed, the header's
    // filter lines and the user in the page footer.
    void layout()
    {
        Query q(QStringLiteral("Data_Base"));
        q.setSql(ven111::reportStatement());
        // The same March data as rows_data, so every printed figure is one of the lines or sums
        // worked out there.
        ven111::bindReportParameters(q, march());
        q.open();
        report::QueryPipeline pipeline(q);
        report::ReportDefinition def = ven111::reportDefinition();
        // The logo's size and colour do not matter here; the check at the end only needs a
        // non-null image on the page.
        QImage logo(8, 4, QImage::Format_RGB32);
        logo.fill(Qt::red);
        const ven111::HeaderTexts texts =
            ven111::headerTexts(QStringLiteral("( 09) EMPRESA DE TESTE"), QStringLiteral("0"),
                                QStringLiteral("< Todos >"), QStringLiteral("01/03/2024"), QStringLiteral("31/03/2024"));
        // The header handler captures logo and texts by reference; both stay alive until layout()
        // is done with them.
        def.pageHeader.beforePrint = [&](report::BandEvent& e) { ven111::fillPageHeader(e, logo, texts); };
        // Without this handler the agent subtotal rules checked below (one subtotal for agent 10
        // in team '1' only) would not be applied.
        def.detail.beforePrint = ven111::showAgentSubtotal;
        report::Report r(std::move(def));
        r.setPipeline(&pipeline);
        r.layout();
        QCOMPARE(r.pageCount(), 1);
        // Landscape A4 dimensions: 297 wide by 210 high.
        QCOMPARE(r.pageSize(), QSizeF(297, 210));

        // One team heading per team, in the report's team order '1', '2', '10'.
        QCOMPARE(printed(r, QStringLiteral("EQUIPE")),
                 (QStringList{QStringLiteral("EQUIPE VAREJO"), QStringLiteral("EQUIPE ATACADO"),
                              QStringLiteral("EQUIPE FOOD SERVICE")}));
        const QStringList agents = printed(r, QStringLiteral("AGENTE"));
        // Five lines but four agent texts: agent 10's second line in team '1' repeats the agent,
        // so it is suppressed.
        QCOMPARE(agents.size(), 4); // 10, 20, 30, and 10 again in team '10'
        QVERIFY(agents.at(0).startsWith(QLatin1String("10 ")) && agents.at(3).startsWith(QLatin1String("10 ")));
        // Figures print with dots between thousands and commas before decimals: 13000 becomes
        // "13.000,00".
        QCOMPARE(printed(r, QStringLiteral("VALOR_RECEBIDO")),
                 (QStringList{"13.000,00", "5.000,00", "-1.000,00", "300,00", "1.000,00"}));
        QCOMPARE(printed(r, QStringLiteral("QUANTIDADE_FATURADO")).first(), QStringLiteral("130,000"));
        // Orders on table 9901 have rate 2, the first line's rate.
        QCOMPARE(printed(r, QStringLiteral("ALIQUOTA_COMISSAO")).first(), QStringLiteral("2,00"));

        // Only agent 10 in team '1' has two lines.
        QCOMPARE(printed(r, QStringLiteral("Agente_VALOR_RECEBIDO")), QStringList{"18.000,00"});
        QCOMPARE(printed(r, QStringLiteral("Agente_VALOR_COMISSAO")), QStringList{"410,00"});
        // Team '1' adds 13000 + 5000 - 1000 = 17000; teams '2' and '10' have one line each.
        QCOMPARE(printed(r, QStringLiteral("Equipe_VALOR_RECEBIDO")), (QStringList{"17.000,00", "300,00", "1.000,00"}));
        // 130 + 50 + 10 received in team '1'.
        QCOMPARE(printed(r, QStringLiteral("Equipe_QUANTIDADE_RECEBIDO")), (QStringList{"190,000", "5,000", "10,000"}));
        QCOMPARE(printed(r, QStringLiteral("Total_VALOR_RECEBIDO")), QStringList{"18.300,00"});
        // 260 + 150 - 20 + 6 + 20 = 416, and at 300 the invoiced weights 1300 + 500 + 200 + 50 +
        // 100 give 2150.
        QCOMPARE(printed(r, QStringLiteral("Total_VALOR_COMISSAO")), QStringList{"416,00"});
        QCOMPARE(printed(r, QStringLiteral("Total_PESO_FATURADO")), QStringList{"2.150,00"});

        QCOMPARE(printed(r, QLatin1String(ven111::kCompanyText)), QStringList{"( 09) EMPRESA DE TESTE"});
        // The agent line joins the code and the name given to headerTexts; the period joins both
        // dates with " a ".
        QCOMPARE(printed(r, QLatin1String(ven111::kAgentText)), QStringList{"0 < Todos >"});
        QCOMPARE(printed(r, QLatin1String(ven111::kPeriodText)), QStringList{"01/03/2024 a 31/03/2024"});
        QCOMPARE(printed(r, QStringLiteral("USUARIO")), QStringList{"ADMIN"});
        const QStringList texts1 = r.page(1)->texts();
        QVERIFY(texts1.contains(QStringLiteral("Relatório Análise Comissões Faturamento x Liquidação")));
        QVERIFY(texts1.contains(QStringLiteral("VEN111")));
        QVERIFY(texts1.contains(QStringLiteral("Total Geral:")));
        bool logoPrinted = false;
        for (const report::PageItem& item : r.page(1)->items)
            logoPrinted |= item.kind == report::PageItem::Kind::Image && !item.image.isNull();
        QVERIFY(logoPrinted);
    }

    // Many agents: the report runs over several pages, and every page's
    // footer carries its page description.
    void pagesOfTheDemoCompany()
    {
        Query q(QStringLiteral("Data_Base"));
        // Uses company 1's demo data on the same "Data_Base" connection; the check below makes
        // sure the statement returns rows at all.
        openDemoYear(q);
        QVERIFY(!q.eof());
        report::QueryPipeline pipeline(q);
        report::ReportDefinition def = ven111::reportDefinition();
        // No page header handler is set here; this test checks only page count, footers and the
        // grand total.
        def.detail.beforePrint = ven111::showAgentSubtotal;
        report::Report r(std::move(def));
        r.setPipeline(&pipeline);
        r.layout();
        const int pages = r.pageCount();
        QVERIFY2(pages > 1, "the demo company's year fills several pages");
        const QStringList descriptions = printed(r, QStringLiteral("ppPaginaDescricao"));
        // One page description per page footer, each of the form "n/total", from "1/N" to "N/N".
        QCOMPARE(descriptions.size(), pages);
        QCOMPARE(descriptions.first(), QStringLiteral("1/%1").arg(pages));
        QCOMPARE(descriptions.last(), QStringLiteral("%1/%1").arg(pages));
        // The grand total prints once, however many pages the report has.
        QCOMPARE(printed(r, QStringLiteral("Total_VALOR_COMISSAO")).size(), 1);
    }
};

// The report the reference host writes from its demo data (company 1, the
// year 2024): its large figures print smaller where their columns are too
// narrow, and no text runs into a rule or another text on any page.
class TestVen111DemoPages : public QObject {
    Q_OBJECT

private slots:
    void noFigureOverprintsItsNeighbours()
    {
        // A fixture of its own with its own alias, so this class does not depend on
        // TestVen111Report's connection.
        HostFixture demo(QStringLiteral("demo"), 0);
        demo.connect();
        platform::db::Database database;
        database.setAliasName(QStringLiteral("Demo_Base"));
        database.setHandle(&demo.db);
        Query q(QStringLiteral("Demo_Base"));
        openDemoYear(q);
        report::QueryPipeline pipeline(q);
        report::ReportDefinition def = ven111::reportDefinition();
        const ven111::HeaderTexts texts =
            ven111::headerTexts(QStringLiteral("( 01) TARCO ALIMENTOS S.A."), QStringLiteral("0"),
                                QStringLiteral("< Todos >"), QStringLiteral("01/01/2024"), QStringLiteral("31/12/2024"));
        QImage logo(8, 4, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        def.pageHeader.beforePrint = [&](report::BandEvent& e) { ven111::fillPageHeader(e, logo, texts); };
        def.detail.beforePrint = ven111::showAgentSubtotal;
        report::Report r(std::move(def));
        r.setPipeline(&pipeline);
        r.layout();
        QVERIFY(r.pageCount() > 1);
        QStringList overprinted;
        int smaller = 0;
        for (int n = 1; n <= r.pageCount(); ++n) {
            const report::PagePtr page = r.page(n);
            // Each overlap found on a page adds one text to the list, which the failure message
            // prints line by line.
            overprinted << pageink::overprints(r, *page);
            for (const report::PageItem& item : page->items)
                if (item.kind == report::PageItem::Kind::Text && r.fonts().font(item.font).size < 8) {
                    QVERIFY(r.fonts().font(item.font).size >= 6);
                    ++smaller;
                }
        }
        QVERIFY2(overprinted.isEmpty(), qPrintable(overprinted.join(QLatin1Char('\n'))));
        // If nothing shrank, the demo data no longer exercises the narrow-column case and the test
        // fails.
        QVERIFY2(smaller > 0, "the demo's largest figures are wider than their columns at 8 pt");
        database.close();
    }
};

// The same report on both engines for the same demo data, row by row.
class TestVen111OnServer : public QObject {
    Q_OBJECT

private slots:
    void sameRowsOnBothEngines_data()
    {
        QTest::addColumn<int>("company");
        QTest::addColumn<QString>("team");
        QTest::addColumn<double>("agent");
        QTest::newRow("company 1, all") << 1 << "0" << 0.0;
        QTest::newRow("company 1, team '10'") << 1 << "10" << 0.0;
        QTest::newRow("company 1, agent 20") << 1 << "0" << 20.0;
        QTest::newRow("company 2 (regions), all") << 2 << "0" << 0.0;
        QTest::newRow("company 2, region 2") << 2 << "2" << 0.0;
        QTest::newRow("company 3 ('r': teams)") << 3 << "0" << 0.0;
    }

    void sameRowsOnBothEngines()
    {
        // The rows below need both connections that initTestCase opens only when a server is
        // configured.
        VEN111_SKIP_WITHOUT_SERVER();
        QFETCH(int, company);
        QFETCH(QString, team);
        QFETCH(double, agent);
        ven111::ReportFilters filters;
        filters.company = company;
        filters.agent = agent;
        filters.startDate = day(2024, 1, 1);
        filters.endDate = day(2024, 12, 31);
        // Company 2 is the demo's region-mode company, so the filter follows it; company 3 stays
        // in team mode because its flag is the lower-case 'r'.
        filters.regionMode = company == 2;
        filters.teamOrRegion = team;

        QStringList embedded = linesOn(m_embedded.get(), filters);
        QStringList server = linesOn(m_server.get(), filters);
        QVERIFY(!embedded.isEmpty());
        QCOMPARE(server.size(), embedded.size());
        // The statement orders by team, agent and table number; lines that
        // share those (one table at two rates) come in either order.
        QCOMPARE(orderKeys(server), orderKeys(embedded));
        // Sorting the whole lines compares the content whatever order tied lines come in, after
        // orderKeys has checked the order of the keys.
        embedded.sort();
        server.sort();
        for (qsizetype i = 0; i < embedded.size(); ++i)
            QCOMPARE(server.at(i), embedded.at(i));
    }

    void initTestCase()
    {
        // Without a server every member stays empty.
        if (pgtest::serverConninfo().isEmpty())
            return;
        hostdb::DemoOptions options;
        options.commissionEntries = 3000; // as the embedded fixture
        m_pg = std::make_unique<pgtest::TestDatabase>(QStringLiteral("ven111_report"));
        // The server database is built from the same demo options as the embedded fixture, so both
        // engines hold the same rows.
        hostdb::postgres::createDatabase(m_pg->conninfo(), options);
        m_host = std::make_unique<HostFixture>(QStringLiteral("embedded"));
        m_host->connect();
        m_serverConnection = m_pg->openQt(QStringLiteral("server"), platform::db::postgres::roleName(QStringLiteral("ADMIN")),
                                          platform::DeploymentSettings::value(
                                              platform::DeploymentSettings::demoPasswordKey()));
        // The session user is set to ADMIN on the server connection, the same user the embedded
        // pages print.
        platform::db::postgres::setSessionUser(platform::db::postgres::nativeHandle(m_serverConnection),
                                               QStringLiteral("ADMIN"));
        m_embedded = attach(QStringLiteral("Embedded_Base"), m_host->db);
        m_server = attach(QStringLiteral("Server_Base"), m_serverConnection);
    }

    void cleanupTestCase()
    {
        // The Database wrappers hold pointers to the connections, so they go first.
        m_embedded.reset();
        m_server.reset();
        if (m_serverConnection.isValid()) {
            m_serverConnection.close();
            // The handle is cleared before removeDatabase, since Qt expects no QSqlDatabase to
            // refer to a connection when it is removed.
            m_serverConnection = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("server"));
        }
        m_host.reset();
        m_pg.reset();
    }

private:
    static QStringList orderKeys(const QStringList& lines)
    {
        QStringList keys;
        // The first three space-separated fields of a line are team, agent and table number: the
        // statement's sort key.
        for (const QString& line : lines)
            keys << line.section(QLatin1Char(' '), 0, 2);
        return keys;
    }

    static std::unique_ptr<platform::db::Database> attach(const QString& alias, QSqlDatabase& connection)
    {
        auto db = std::make_unique<platform::db::Database>();
        db->setAliasName(alias);
        // The Database keeps the address of connection, which must outlive it; m_serverConnection
        // and m_host's connection do.
        db->setHandle(&connection);
        return db;
    }

    static QStringList linesOn(platform::db::Database* db, const ven111::ReportFilters& filters)
    {
        Query q(db->aliasName());
        q.setSql(ven111::reportStatement());
        ven111::bindReportParameters(q, filters);
        q.open();
        QStringList lines;
        for (; !q.eof(); q.next())
            lines << lineOf(q) + QLatin1Char(' ') + q.fieldByName(QStringLiteral("AGENTE")).asString()
                    + QLatin1Char(' ') + q.fieldByName(QStringLiteral("EQUIPE")).asString()
                    + QLatin1Char(' ') + QString::number(q.fieldByName(QStringLiteral("ALIQUOTA_COMISSAO")).asFloat(), 'f', 2);
        return lines;
    }

    std::unique_ptr<pgtest::TestDatabase> m_pg;
    std::unique_ptr<HostFixture> m_host;
    QSqlDatabase m_serverConnection;
    std::unique_ptr<platform::db::Database> m_embedded;
    std::unique_ptr<platform::db::Database> m_server;
};


int main(int argc, char* argv[])
{
    // A GUI application is created, not a core one, because the report lays out fonts and images.
    QGuiApplication app(argc, argv);
    const QString settings =
        QDir::temp().filePath(QStringLiteral("tst_ven111_report_%1.ini").arg(QCoreApplication::applicationPid()));
    // An existing VEN111_SETTINGS is kept; otherwise the settings go to a file named by the
    // process id in the temp directory, so simultaneous runs use separate files.
    if (qEnvironmentVariableIsEmpty("VEN111_SETTINGS"))
        qputenv("VEN111_SETTINGS", settings.toUtf8());
    TestVen111Report embedded;
    TestVen111DemoPages demo;
    TestVen111OnServer server;
    // All three classes run under one QGuiApplication, with the command line passed on to each.
    return testclasses::run({&embedded, &demo, &server}, argc, argv);
}

#include "tst_ven111_report.moc"
