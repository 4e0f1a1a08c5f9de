#pragma once

// The VEN111 commission report without its window: the company list and the
// report statement as the host's database answers them, the parameters of a
// run, and the banded layout (landscape A4). The filter window and the
// command-line runner both build their runs from here, so a report printed
// from either is the same report.

#include "platform/core/datetime.h"
#include "platform/report/report_definition.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::db {
class Query;
}
namespace platform::report {
class BandEvent;
}

namespace ven111 {

// Q_Empresa: the companies the session's user may work with, each with its
// order-entry parameter (FILTRO_DIGITACAO_PEDIDO), in RAZAO_SOCIAL order.
QStringList companyListStatement();
// Q_PermissaoUsuario: the user's VISUALIZAR_REGIOES.
QStringList regionPermissionStatement();
// Q_Relatorio, as stored.
QStringList reportStatement();

// ---- The filter window's exit checks ----------------------------------------
// Each runs on the alias "Data_Base" as the session's user and answers the
// name the window's label shows, or nothing when the code is not one that
// user may choose. The window and the runner both check through them, so
// the runner accepts exactly what the window would. Throws
// platform::db::DbError.

// Q_PermissaoUsuario's answer: the user's VISUALIZAR_REGIOES, 0 without an
// employee row or a value.
double regionPermission();
// Team mode: the sales team `code` (compared as text) among the teams
// assigned to the user; its description.
std::optional<QString> checkTeamCode(const QString& code);
// Region mode: with `visualizarRegioes` 0, the region `number` among the
// user's own regions; with any other value, any region. Its name.
std::optional<QString> checkRegionNumber(const QString& number, double visualizarRegioes);
// The agent (not 0) with at least one order in `company` that the user may
// see: in team mode of a team assigned to him (the team `teamCode` unless it
// is "0") or taken for one, in region mode in a region he may see. His
// corporate name.
std::optional<QString> checkAgent(double agent, double company, bool regionMode, const QString& teamCode);
// The window's warning for an agent the check refuses.
QString invalidAgentMessage();

// Region mode: the company's FILTRO_DIGITACAO_PEDIDO is exactly "R"; anything
// else (another letter, "r", null) is team mode.
bool isRegionMode(const QString& filtroDigitacaoPedido);

// What one run of the report asks for.
struct ReportFilters {
    double company = 0;       // CODIGO_EMPRESA
    double agent = 0;         // 0: every agent
    platform::TDateTime startDate = 0;
    platform::TDateTime endDate = 0;
    bool regionMode = false;
    QString teamOrRegion = QStringLiteral("0"); // the sales-team field's text; "0": all
};

// Binds the filters to Q_Relatorio's parameters: dates without their time
// parts, EQUIPE_REGIAO as text in team mode and as a number read with the
// library's number format in region mode (platform::ConvertError when the
// text is no number).
void bindReportParameters(platform::db::Query& relatorio, const ReportFilters& filters);

// The texts of the page header, as the filter window shows its filters.
struct HeaderTexts {
    QString company;  // the company combo's text: "( 01) NAME"
    QString agent;    // agent field text, a blank, agent label: "0 < Todos >"
    QString period;   // "dd/mm/yyyy a dd/mm/yyyy"
};
HeaderTexts headerTexts(const QString& companyText, const QString& agentText, const QString& agentName,
                        const QString& startDateText, const QString& endDateText);

// Names of the layout's bands and the elements set at print time.
inline constexpr auto kHeaderBand = "ppHeaderBand1";
inline constexpr auto kDetailBand = "ppDetailBand1";
inline constexpr auto kAgentGroup = "ppGroup2";
inline constexpr auto kTeamGroup = "ppGroup1";
inline constexpr auto kAgentFooter = "ppGroupFooterBand2";
inline constexpr auto kTeamFooter = "ppGroupFooterBand1";
inline constexpr auto kSummaryBand = "ppSummaryBand1";
inline constexpr auto kFooterBand = "ppFooterBand1";
inline constexpr auto kLogo = "ppImage1";
inline constexpr auto kCompanyText = "ppEmpresaRelatorio";
inline constexpr auto kAgentText = "ppAgenteRelatorio";
inline constexpr auto kPeriodText = "ppEmpresaPeriodoRelatorio";

// The report's layout (ppRelatorio), with no before-print handlers: the
// caller installs its own (see fillPageHeader, showAgentSubtotal).
platform::report::ReportDefinition reportDefinition();

// The page header's before-print work: the logo (an empty picture for none)
// and the three filter lines.
void fillPageHeader(platform::report::BandEvent& event, const QImage& logo, const HeaderTexts& texts);
// The detail's before-print work: the agent subtotal prints only for an
// agent with more than one line in the sales team (quantidade_aliquotas).
void showAgentSubtotal(platform::report::BandEvent& event);

} // namespace ven111
