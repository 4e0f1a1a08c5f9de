#pragma once

// A small commission listing for the report engine's tests: teams, agents,
// quantities and notes, laid out on a page whose height the test chooses so
// page breaks fall where the test wants them.

#include "platform/report/layout/band_event.h"
#include "platform/report/report.h"
#include "platform/report/report_definition.h"
#include "platform/report/run/data_pipeline.h"

#include <QStringList>
#include <QVariant>

namespace fixture {

using namespace platform::report;

inline const QStringList kFields{QStringLiteral("TEAM"), QStringLiteral("AGENT"), QStringLiteral("QTY"),
                                 QStringLiteral("LINES"), QStringLiteral("NOTE")};

// One row: team, agent, quantity, note. LINES (the agent's lines within the
// team) is filled in by rows().
struct Line {
    QString team;
    QString agent;
    double qty;
    QString note = {};
};

inline QList<QVariantList> rows(const QList<Line>& lines)
{
    QList<QVariantList> out;
    for (const Line& line : lines) {
        qlonglong count = 0;
        for (const Line& other : lines)
            count += other.team == line.team && other.agent == line.agent;
        out.append({line.team, line.agent, line.qty, count, line.note.isEmpty() ? QVariant() : line.note});
    }
    return out;
}

// Three teams; "01 Ana" sells in two of them; "03 Caio" has a negative line.
inline QList<Line> commissions()
{
    return {
        {"Norte", "01 Ana", 1}, {"Norte", "01 Ana", 2},   {"Norte", "01 Ana", 3},  {"Norte", "02 Bia", 10},
        {"Norte", "03 Caio", -4.5}, {"Norte", "03 Caio", 100}, {"Sul", "01 Ana", 1000}, {"Sul", "01 Ana", 2000},
        {"Leste", "04 Davi", 5}, {"Leste", "04 Davi", 5}, {"Leste", "04 Davi", 5},   {"Leste", "04 Davi", 5},
    };
}

// `count` agents "Agent n" of one team, each with `perAgent` lines.
inline QList<Line> manyLines(int count, int perAgent)
{
    QList<Line> out;
    for (int agent = 1; agent <= count; ++agent)
        for (int line = 1; line <= perAgent; ++line)
            out.append({"Norte", QStringLiteral("Agent %1").arg(agent, 3, 10, QLatin1Char('0')),
                        double(agent * 100 + line)});
    return out;
}

constexpr double kLine = 4.0;   // detail and footer height
constexpr double kHeader = 8.0; // page header
constexpr double kFooter = 5.0; // page footer
constexpr double kMargin = 5.0;

struct Options {
    double bodyHeight = 200; // room for bands between page header and footer
    bool keepAgentsTogether = false;
    bool reprintOnNewPage = false;
    bool teamGroup = true;
};

inline TextStyle style(Align align = Align::Left, bool bold = false)
{
    TextStyle s;
    s.font.size = 8;
    s.font.bold = bold;
    s.align = align;
    return s;
}

inline const QString kMoney = QStringLiteral("#,0.00;-#,0.00");

inline Band sumFooter(const QString& name, const QString& sumName, const QString& resetGroup)
{
    Band band;
    band.name = name;
    band.height = kLine;
    band.elements.push_back(SumText{sumName, {60, 0, 25, kLine}, style(Align::Right, true), "QTY", kMoney, resetGroup});
    return band;
}

// Page header "Listagem", detail TEAM | AGENT | QTY with column rules,
// agent footer and team footer summing QTY, summary with the grand total,
// page footer "Página n de m" and the print date.
inline ReportDefinition listing(const Options& options = {})
{
    ReportDefinition d;
    d.page.paperWidth = 150;
    d.page.paperHeight = 2 * kMargin + kHeader + kFooter + options.bodyHeight;
    d.page.marginLeft = d.page.marginTop = d.page.marginRight = d.page.marginBottom = kMargin;

    d.pageHeader.name = "pageHeader";
    d.pageHeader.height = kHeader;
    TextStyle title = style();
    title.font.size = 12;
    title.font.bold = true;
    d.pageHeader.elements.push_back(Label{"title", {0, 0, 100, 6}, title, "Listagem"});
    d.pageHeader.elements.push_back(Rule{"titleRule", {0, 7, 140, 0}});

    d.detail.name = "detail";
    d.detail.height = kLine;
    DataText team{"team", {0, 0, 30, kLine}, style(), "TEAM"};
    team.suppressRepeats = true;
    team.reprintOnNewPage = options.reprintOnNewPage;
    DataText agent{"agent", {30, 0, 30, kLine}, style(), "AGENT"};
    agent.suppressRepeats = true;
    agent.reprintOnNewPage = options.reprintOnNewPage;
    d.detail.elements.push_back(team);
    d.detail.elements.push_back(agent);
    d.detail.elements.push_back(DataText{"qty", {60, 0, 25, kLine}, style(Align::Right), "QTY", kMoney});
    for (double x : {0.0, 60.0, 85.0}) {
        Rule rule{QStringLiteral("rule%1").arg(x), {x, 0, 0, kLine}};
        rule.stretchWithBand = true;
        d.detail.elements.push_back(rule);
    }

    if (options.teamGroup) {
        Group teams{"teams", "TEAM"};
        teams.footer = sumFooter("teamFooter", "teamSum", "teams");
        d.groups.push_back(teams);
    }
    Group agents{"agents", "AGENT"};
    agents.keepTogether = options.keepAgentsTogether;
    agents.footer = sumFooter("agentFooter", "agentSum", "agents");
    d.groups.push_back(agents);

    d.summary.name = "summary";
    d.summary.height = kLine;
    d.summary.elements.push_back(Label{"totalLabel", {0, 0, 30, kLine}, style(Align::Left, true), "Total Geral:"});
    d.summary.elements.push_back(SumText{"grandTotal", {60, 0, 25, kLine}, style(Align::Right, true), "QTY", kMoney});

    d.pageFooter.name = "pageFooter";
    d.pageFooter.height = kFooter;
    d.pageFooter.elements.push_back(Rule{"footerRule", {0, 0, 140, 0}});
    d.pageFooter.elements.push_back(
        SystemText{"pageDescription", {100, 1, 40, 4}, style(Align::Right), SystemVariable::PageDescription});
    d.pageFooter.elements.push_back(
        SystemText{"printDate", {0, 1, 30, 4}, style(), SystemVariable::PrintDate});
    return d;
}

// A report over in-memory rows, with a fixed print date (13/12/2023).
struct Run {
    explicit Run(ReportDefinition definition, const QList<Line>& lines = commissions())
        : pipeline(kFields, rows(lines)), report(std::move(definition))
    {
        report.setPipeline(&pipeline);
        report.setPrintDateTime(45273.5);
    }
    TablePipeline pipeline;
    Report report;
};

} // namespace fixture
