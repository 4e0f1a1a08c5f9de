/*
 * Builds, as free functions, the SQL, parameter binding and band layout of the VEN111 commission
 * report. The lookup checks (team code, region number, agent) each open a query on the Data_Base
 * alias and return the named column of the first row, or nothing when no row matches.
 * reportStatement and bindReportParameters go together: the statement names codigo_empresa,
 * codigo_representante, data_inicial, data_final and EQUIPE_REGIAO, and the binder fills each,
 * typing EQUIPE_REGIAO by mode. reportDefinition assembles the bands and the team and agent
 * groups. fillPageHeader and showAgentSubtotal are band callbacks: one fills the header texts, the
 * other hides one-line agent subtotals.
 */
#include "ven111_report.h"

#include "data/tarco.h"
#include "platform/core/variant.h"
#include "platform/db/query.h"
#include "platform/report/layout/band_event.h"

#include <QStandardPaths>

namespace report = platform::report;
using report::arial;
using report::label;

namespace ven111 {

// Lists only companies the session may access (tarco.permissao_empresa = 1) that also have a
// tarco_ven.parametros row, whose FILTRO_DIGITACAO_PEDIDO comes along. The outer select orders by
// the composed text, which starts with the code padded by to_char, so for two-digit codes 7 reads
// "( 07) NAME" and sorts before 12.
QStringList companyListStatement()
{
    return {
        QStringLiteral("select * from("),
        QStringLiteral("select emp.codigo_empresa,"),
        QStringLiteral("       '('||to_char(emp.codigo_empresa,'09')||') '||emp.razao_social razao_social,"),
        QStringLiteral("       emp.uf,"),
        QStringLiteral("       emp.cidade ||' - ' ||emp.uf cidade,"),
        QStringLiteral("       emp.razao_social nome_empresa   ,"),
        QStringLiteral("       p.filtro_digitacao_pedido"),
        QStringLiteral("from tarco_fis.empresa emp  ,"),
        QStringLiteral("     tarco_ven.parametros p"),
        QStringLiteral("where tarco.permissao_empresa(emp.codigo_empresa) = 1"),
        QStringLiteral("  and p.codigo_empresa = emp.codigo_empresa"),
        QStringLiteral(")order by razao_social"),
    };
}

// At most the session user's employee row; regionPermission reads VISUALIZAR_REGIOES from it.
QStringList regionPermissionStatement()
{
    return {
        QStringLiteral("SELECT R.VISUALIZAR_REGIOES FROM TARCO_RH.FUNCIONARIO R"),
        QStringLiteral("WHERE R.USERNAME = USER"),
    };
}

namespace {

// Every query in this file connects through this alias.
const QString kAlias = QStringLiteral("Data_Base");

// Two forms: team mode binds CODIGO_REPRESENTANTE, CODIGO_EMPRESA and CODIGO_EQUIPE_VENDA, region
// mode only the first two; checkAgent binds the team parameter only in team mode to match.
QStringList agentCheckStatement(bool regionMode)
{
    QStringList lines{
        QStringLiteral(" SELECT /*PRG# 344*/ DISTINCT PED.CODIGO_REPRESENTANTE \"Agente\""),
        QStringLiteral("       ,REP.razao_social \"Descrição\""),
        QStringLiteral("       ,PED.SEQUENCIAL_ROMANEIO \"Romaneio\""),
        QStringLiteral("       ,PED.SEQUENCIAL_PEDIDO \"Pedido\""),
        QStringLiteral("   FROM TARCO_VEN.PEDIDO PED"),
        QStringLiteral("       ,TARCO_FIN.REPRESENTANTE REP"),
    };
    // Team mode: the agent needs an order in the company and either membership in a team the user
    // belongs to or an order whose own team the user belongs to. The team code "0" makes DECODE
    // return EV.CODIGO_EQUIPE_VENDA, so every team of the user qualifies.
    if (!regionMode) {
        lines << QStringLiteral("  WHERE PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE")
              << QStringLiteral("    AND REP.CODIGO_REPRESENTANTE = :CODIGO_REPRESENTANTE")
              << QStringLiteral("    AND PED.CODIGO_EMPRESA = :CODIGO_EMPRESA")
              << QStringLiteral("AND EXISTS (SELECT 1")
              << QStringLiteral("       FROM TARCO_VEN.EQUIPE_VENDA_MEMBRO  EM,")
              << QStringLiteral("            TARCO_VEN.EQUIPE_VENDA_USUARIO EU,")
              << QStringLiteral("            TARCO_VEN.EQUIPE_VENDA EV")
              << QStringLiteral("      WHERE EM.ID_EQUIPE_VENDA = EU.ID_EQUIPE_VENDA")
              << QStringLiteral("        AND EM.ID_EQUIPE_VENDA = EV.ID_EQUIPE_VENDA")
              << QStringLiteral("        AND EU.ID_EQUIPE_VENDA = EV.ID_EQUIPE_VENDA")
              << QStringLiteral("        AND EM.CODIGO_REPRESENTANTE = PED.CODIGO_REPRESENTANTE")
              << QStringLiteral("        AND EU.USERNAME = USER")
              << QStringLiteral("        AND EV.CODIGO_EQUIPE_VENDA = DECODE(:CODIGO_EQUIPE_VENDA, '0', "
                                "EV.CODIGO_EQUIPE_VENDA, :CODIGO_EQUIPE_VENDA)")
              << QStringLiteral("     UNION ALL")
              << QStringLiteral("     SELECT 1")
              << QStringLiteral("       FROM TARCO_VEN.EQUIPE_VENDA_USUARIO EU")
              << QStringLiteral("      WHERE EU.ID_EQUIPE_VENDA = PED.ID_EQUIPE_VENDA")
              << QStringLiteral("        AND EU.USERNAME = USER)")
              << QStringLiteral("  ORDER BY PED.SEQUENCIAL_PEDIDO DESC");
        return lines;
    }
    // Region mode: FU carries the user's VISUALIZAR_REGIOES; 1 lets any region pass, 0 requires
    // the order's region in REGIAO_USUARIO for the user. Without a FUNCIONARIO row FU is empty,
    // the cross join yields no rows and the agent is refused.
    lines << QStringLiteral("       ,(SELECT VISUALIZAR_REGIOES FROM TARCO_RH.FUNCIONARIO WHERE USERNAME = USER) FU")
          << QStringLiteral("  WHERE PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE")
          << QStringLiteral("    AND PED.CODIGO_EMPRESA = :CODIGO_EMPRESA")
          << QStringLiteral("    AND REP.CODIGO_REPRESENTANTE = :CODIGO_REPRESENTANTE")
          << QStringLiteral("    AND (((FU.VISUALIZAR_REGIOES = 0) AND  EXISTS (SELECT 1")
          << QStringLiteral("                                                     FROM TARCO_FIN.REGIAO_USUARIO RU")
          << QStringLiteral("                                                    WHERE RU.SEQUENCIAL_REGIAO_VENDA = "
                            "PED.SEQUENCIAL_REGIAO_VENDA")
          << QStringLiteral("                                                      AND RU.USUARIO = USER)) OR "
                            "(FU.VISUALIZAR_REGIOES = 1))")
          << QStringLiteral("  ORDER BY PED.SEQUENCIAL_PEDIDO DESC");
    return lines;
}

// The column `name` of the statement's first row; nothing without a row.
// The query is created for the check and released after it.
std::optional<QString> firstRow(platform::db::Query& query, const QString& name)
{
    query.open();
    // Only the first row is read; the agent check's further rows, one per order, are ignored.
    if (query.eof())
        return std::nullopt;
    return query.fieldByName(name).asString();
}

} // namespace

// A user without a FUNCIONARIO row gets 0, the same value that makes checkRegionNumber limit
// regions to the user's own.
double regionPermission()
{
    platform::db::Query query(kAlias);
    query.setSql(regionPermissionStatement());
    query.open();
    return query.eof() ? 0 : query.fieldByName(QStringLiteral("VISUALIZAR_REGIOES")).asFloat();
}

// Finds a team only if it has this code and the session user is one of its users; the result is
// its description, read from the first row.
std::optional<QString> checkTeamCode(const QString& code)
{
    platform::db::Query query(kAlias);
    query.setSql({
        QStringLiteral("select /*PRG #312*/ e.id_equipe_venda"),
        QStringLiteral("     , e.Descricao"),
        QStringLiteral("  from tarco_ven.equipe_venda e ,"),
        QStringLiteral("       tarco_ven.equipe_venda_usuario eu"),
        QStringLiteral(" where e.id_equipe_venda = eu.id_equipe_venda"),
        QStringLiteral("   and e.codigo_equipe_venda = :codigo_equipe_venda"),
        QStringLiteral("   and eu.username = user"),
    });
    query.paramByName(QStringLiteral("codigo_equipe_venda")).setAsString(code);
    return firstRow(query, QStringLiteral("Descricao"));
}

// A nonzero permission accepts any region of REGIAO_VENDA by its number through BuscaCampo, whose
// null result counts as not found; zero accepts only regions linked to the user in REGIAO_USUARIO.
std::optional<QString> checkRegionNumber(const QString& number, double visualizarRegioes)
{
    if (visualizarRegioes != 0) {
        const QVariant name = BuscaCampo(QStringLiteral("TARCO_FIN.REGIAO_VENDA"), QStringLiteral("NOME"),
                                         QStringLiteral("SEQUENCIAL_REGIAO_VENDA"), QString(), number);
        if (name.isNull())
            return std::nullopt;
        return platform::varToStr(name);
    }
    platform::db::Query query(kAlias);
    query.setSql({
        QStringLiteral("SELECT /*PRG #312*/ DISTINCT RV.SEQUENCIAL_REGIAO_VENDA"),
        QStringLiteral("      ,RV.NOME"),
        QStringLiteral("  FROM TARCO_FIN.REGIAO_VENDA RV"),
        QStringLiteral("      ,TARCO_FIN.REGIAO_USUARIO RU"),
        QStringLiteral(" WHERE RV.SEQUENCIAL_REGIAO_VENDA = RU.SEQUENCIAL_REGIAO_VENDA"),
        QStringLiteral("   AND RU.USUARIO                 = USER"),
        QStringLiteral("   AND RV.SEQUENCIAL_REGIAO_VENDA = :SEQUENCIAL_REGIAO_VENDA"),
    });
    query.paramByName(QStringLiteral("SEQUENCIAL_REGIAO_VENDA")).setAsString(number);
    return firstRow(query, QStringLiteral("NOME"));
}

// The result is the representative's name, under the alias "Descrição", so the accented spelling
// passed to firstRow must stay identical to the statement's alias.
std::optional<QString> checkAgent(double agent, double company, bool regionMode, const QString& teamCode)
{
    platform::db::Query query(kAlias);
    query.setSql(agentCheckStatement(regionMode));
    query.paramByName(QStringLiteral("CODIGO_REPRESENTANTE")).setAsFloat(agent);
    query.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(company);
    if (!regionMode)
        query.paramByName(QStringLiteral("CODIGO_EQUIPE_VENDA")).setAsString(teamCode);
    return firstRow(query, QStringLiteral("Descrição"));
}

QString invalidAgentMessage()
{
    return QStringLiteral("Representante Inválido! Não Cadastrado no Sistema ou não pertence a esta equipe!");
}

// Three levels. The innermost adds commission-account entries per order row, adding operation 'C'
// and subtracting every other operation. The middle one sums per team, agent, rate and price
// table. The outer one counts each team and agent's rows as quantidade_aliquotas: its window order
// uses the partition keys, so all rows are peers and each gets the full count. An agent or
// EQUIPE_REGIAO of 0 matches all, and the date range includes both ends.
QStringList reportStatement()
{
    return {
        QStringLiteral("select z.codigo_equipe_venda"),
        QStringLiteral("      ,z.codigo_equipe_venda id_equipe_venda"),
        QStringLiteral("      ,z.descricao_equipe_venda equipe"),
        QStringLiteral("      ,z.codigo_representante"),
        QStringLiteral("      ,z.codigo_representante||' '||z.nome_representante agente"),
        QStringLiteral("      ,z.comissao aliquota_comissao"),
        QStringLiteral("      ,z.sequencial_tabela_preco"),
        QStringLiteral("      ,z.numero_tabela"),
        QStringLiteral("      ,z.quantidade_faturado"),
        QStringLiteral("      ,z.peso_faturado"),
        QStringLiteral("      ,z.quantidade_recebido"),
        QStringLiteral("      ,z.peso_recebido"),
        QStringLiteral("      ,z.valor_recebido"),
        QStringLiteral("      ,z.valor_comissao"),
        QStringLiteral("      ,count(*)over(partition by z.codigo_equipe_venda, z.codigo_representante order by "
                       "z.codigo_equipe_venda, z.codigo_representante) quantidade_aliquotas"),
        QStringLiteral("      ,user usuario"),
        QStringLiteral(" from ("),
        QStringLiteral("select x.codigo_equipe_venda"),
        QStringLiteral("      ,x.descricao_equipe_venda"),
        QStringLiteral("      ,x.codigo_representante"),
        QStringLiteral("      ,x.nome_representante"),
        QStringLiteral("      ,x.comissao"),
        QStringLiteral("      ,x.sequencial_tabela_preco"),
        QStringLiteral("      ,x.numero_tabela"),
        QStringLiteral("      ,sum(x.quantidade_faturado) quantidade_faturado"),
        QStringLiteral("      ,sum(x.peso_faturado) peso_faturado"),
        QStringLiteral("      ,sum(x.quantidade_recebido) quantidade_recebido"),
        QStringLiteral("      ,sum(x.peso_recebido) peso_recebido"),
        QStringLiteral("      ,sum(x.valor_recebido) valor_recebido"),
        QStringLiteral("      ,sum(x.valor_comissao) valor_comissao"),
        QStringLiteral("  from ("),
        QStringLiteral("select v.codigo_equipe_venda"),
        QStringLiteral("      ,v.descricao_equipe_venda"),
        QStringLiteral("      ,v.codigo_representante"),
        QStringLiteral("      ,v.nome_representante"),
        QStringLiteral("      ,v.comissao"),
        QStringLiteral("      ,v.sequencial_tabela_preco"),
        QStringLiteral("      ,t.numero_tabela"),
        QStringLiteral("      ,v.quantidade_faturado"),
        QStringLiteral("      ,v.peso_faturado"),
        QStringLiteral("      ,v.quantidade_recebido"),
        QStringLiteral("      ,v.peso_recebido"),
        QStringLiteral("      ,sum(case when ec.operacao = 'C' then c.valor_base else c.valor_base * (-1) end) "
                       "valor_recebido"),
        QStringLiteral("      ,sum(case when ec.operacao = 'C' then c.valor else c.valor * (-1)end) valor_comissao"),
        QStringLiteral("  from tarco_fin.conta_corrente_agente c"),
        QStringLiteral("      ,tarco_ven.v_pedidos_faturados v"),
        QStringLiteral("      ,tarco_fin.especie_comissao ec"),
        QStringLiteral("      ,tarco_ven.tabela_preco t"),
        QStringLiteral(" where c.sequencial_especie_comissao = ec.sequencial_especie_comissao"),
        QStringLiteral("   and c.sequencial_pedido = v.sequencial_pedido"),
        QStringLiteral("   and c.aliquota_comissao = v.comissao"),
        QStringLiteral("   and v.sequencial_tabela_preco = t.sequencial_tabela_preco"),
        QStringLiteral("   and c.sequencial_titulo_liberacao = v.sequencial_titulo_receber"),
        QStringLiteral("   and v.codigo_empresa = :codigo_empresa"),
        QStringLiteral("   and v.codigo_representante = decode(:codigo_representante,0, v.codigo_representante, "
                       ":codigo_representante)"),
        QStringLiteral("   and c.data between :data_inicial and :data_final"),
        QStringLiteral("   and v.codigo_equipe_venda = decode(:EQUIPE_REGIAO,0,v.codigo_equipe_venda,:EQUIPE_REGIAO)"),
        QStringLiteral(" group by v.codigo_equipe_venda"),
        QStringLiteral("      ,v.descricao_equipe_venda"),
        QStringLiteral("      ,v.codigo_representante"),
        QStringLiteral("      ,v.nome_representante"),
        QStringLiteral("      ,v.comissao"),
        QStringLiteral("      ,v.sequencial_tabela_preco"),
        QStringLiteral("      ,t.numero_tabela"),
        QStringLiteral("      ,v.quantidade_faturado"),
        QStringLiteral("      ,v.peso_faturado"),
        QStringLiteral("      ,v.quantidade_recebido"),
        QStringLiteral("      ,v.peso_recebido"),
        QStringLiteral(" ) x group by x.codigo_equipe_venda"),
        QStringLiteral("      ,x.descricao_equipe_venda"),
        QStringLiteral("      ,x.codigo_representante"),
        QStringLiteral("      ,x.nome_representante"),
        QStringLiteral("      ,x.comissao"),
        QStringLiteral("      ,x.sequencial_tabela_preco"),
        QStringLiteral("      ,x.numero_tabela"),
        QStringLiteral(" ) z order by to_number(z.codigo_equipe_venda)"),
        QStringLiteral("      ,z.codigo_representante"),
        QStringLiteral("      ,z.numero_tabela"),
    };
}

// Exact, case-sensitive match: "r", "" or any other value means team mode.
bool isRegionMode(const QString& filtroDigitacaoPedido)
{
    return filtroDigitacaoPedido == QLatin1String("R");
}

// Both dates are cut to the day before binding. EQUIPE_REGIAO goes in as a number in region mode
// and as text in team mode, compared in both cases with v.codigo_equipe_venda.
void bindReportParameters(platform::db::Query& relatorio, const ReportFilters& filters)
{
    relatorio.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(filters.company);
    relatorio.paramByName(QStringLiteral("codigo_representante")).setAsFloat(filters.agent);
    relatorio.paramByName(QStringLiteral("data_inicial")).setAsDateTime(platform::dateOf(filters.startDate));
    relatorio.paramByName(QStringLiteral("data_final")).setAsDateTime(platform::dateOf(filters.endDate));
    platform::db::Param& teamOrRegion = relatorio.paramByName(QStringLiteral("EQUIPE_REGIAO"));
    if (filters.regionMode)
        teamOrRegion.setAsFloat(platform::strToFloat(filters.teamOrRegion));
    else
        teamOrRegion.setAsString(filters.teamOrRegion);
}

// The agent line joins code and name with one space, e.g. "12" and "JOAO" give "12 JOAO", and the
// period reads "<start> a <end>"; with both agent parts empty the agent line is a single space.
HeaderTexts headerTexts(const QString& companyText, const QString& agentText, const QString& agentName,
                        const QString& startDateText, const QString& endDateText)
{
    return {companyText, agentText + QLatin1Char(' ') + agentName,
            startDateText + QStringLiteral(" a ") + endDateText};
}

namespace {

constexpr double kWidth = 284.3; // printable width of landscape A4 with 6.35 mm margins
constexpr double kTextHeight = 3.5; // one line of 8 pt text

// A label whose text ends at `right`.
report::Label rightLabel(const QString& text, double right, double top, double width, report::TextStyle style)
{
    style.align = report::Align::Right;
    return label(text, {right - width, top, width, kTextHeight}, style);
}

report::Rule hRule(double left, double top, double width)
{
    report::Rule r;
    r.frame = {left, top, width, 0};
    return r;
}

// With stretch set the rule follows the band when a detail line grows, keeping the column
// separators unbroken.
report::Rule vRule(double left, double top, double height, bool stretch = false)
{
    report::Rule r;
    r.frame = {left, top, 0, height};
    r.stretchWithBand = stretch;
    return r;
}

void addVerticalRules(report::Band& band, std::initializer_list<double> lefts, double top, double height,
                      bool stretch = false)
{
    for (const double left : lefts)
        band.elements.push_back(vRule(left, top, height - top, stretch));
}

const QString kQuantityFormat = QStringLiteral("#,0.000;-#,0.000");
const QString kAmountFormat = QStringLiteral("#,0.00;-#,0.00");

// Element name and field are the same; the frame sits at the band's top, 3.7 high like the detail
// band.
report::DataText dataText(const QString& field, double left, double width, report::Align align,
                          const QString& format = {})
{
    report::DataText d;
    d.name = field;
    d.field = field;
    d.frame = {left, 0, width, 3.7};
    d.style = arial(8, false, false, align);
    d.displayFormat = format;
    return d;
}

// quantity picks the three-decimal format; any other column gets two decimals.
struct SumColumn {
    const char* field;
    double left;
    double width;
    bool quantity;
};

// Names combine prefix and field, e.g. "Agente_VALOR_COMISSAO", so the same field's sums in
// different bands keep distinct names; resetGroup names the group the sum belongs to, and the
// summary passes none.
void addSums(report::Band& band, const QString& prefix, std::initializer_list<SumColumn> columns, double top,
             const QString& resetGroup)
{
    for (const SumColumn& column : columns) {
        report::SumText sum;
        sum.name = prefix + QLatin1String(column.field);
        sum.field = QLatin1String(column.field);
        sum.frame = {column.left, top, column.width, kTextHeight};
        sum.style = arial(8, true, false, report::Align::Right);
        sum.displayFormat = column.quantity ? kQuantityFormat : kAmountFormat;
        sum.resetGroup = resetGroup;
        band.elements.push_back(sum);
    }
}

// Besides the title and logo, the header holds the company, agent and period labels named for
// fillPageHeader, the boxed program code and a two-row column heading whose lower row is split
// only from 135.2 on.
report::Band pageHeader()
{
    report::Band band;
    band.name = QLatin1String(kHeaderBand);
    band.height = 47.4;
    report::Picture logo;
    logo.name = QLatin1String(kLogo);
    logo.frame = {0.3, 0.8, 36.5, 13.2};
    const report::TextStyle italic = arial(8, false, true);
    const report::TextStyle bold = arial(8, true);
    report::Box codeBox;
    codeBox.frame = {271.5, 32.0, 13.2, 5.8};
    codeBox.fill = QColor(0xC0, 0xC0, 0xC0);
    codeBox.outline = false;
    band.elements = {
        logo,
        label(QStringLiteral("Relatório Análise Comissões Faturamento x Liquidação"), {149.0, 8.2, 135.5, 6.0},
              arial(14, true, false, report::Align::Right)),
        hRule(0, 14.8, kWidth),
        rightLabel(QStringLiteral("Empresa:"), 14.8 + 12.4, 19.8, 12.4, italic),
        label(QString(), {28.8, 19.8, 150, kTextHeight}, italic, QLatin1String(kCompanyText)),
        rightLabel(QStringLiteral("Agente:"), 17.5 + 9.8, 24.6, 9.8, italic),
        label(QString(), {28.8, 24.6, 150, kTextHeight}, italic, QLatin1String(kAgentText)),
        rightLabel(QStringLiteral("Período:"), 16.4 + 10.8, 29.4, 10.8, italic),
        label(QString(), {28.8, 29.4, 150, kTextHeight}, italic, QLatin1String(kPeriodText)),
        codeBox,
        rightLabel(QStringLiteral("VEN111"), 272.3 + 11.6, 33.1, 11.6, arial(9, true)),
        // The column heading box: two rows between full-width rules.
        hRule(0, 37.6, kWidth),
        hRule(0, 47.1, kWidth),
        hRule(135.2, 42.6, 283.9 - 135.2),
    };
    // Full-height separators of the heading box.
    addVerticalRules(band, {0, 134.3, 173.8, 242.8, 284.0}, 37.6, 47.1);
    // Half-height separators below Faturado, Recebido and Comissão, splitting them into their
    // subcolumns.
    addVerticalRules(band, {151.0, 194.2, 216.2, 255.1, 266.2}, 42.6, 47.1);
    report::TextStyle centred = bold;
    centred.align = report::Align::Center;
    band.elements.push_back(label(QStringLiteral("Faturado"), {134.4, 38.6, 174.1 - 134.4, kTextHeight}, centred));
    band.elements.push_back(label(QStringLiteral("Recebido"), {175.4, 38.6, 240.7 - 175.4, kTextHeight}, centred));
    band.elements.push_back(label(QStringLiteral("Comissão"), {244.2, 38.6, 282.8 - 244.2, kTextHeight}, centred));
    band.elements.push_back(label(QStringLiteral("Equipe"), {1.3, 43.7, 20, kTextHeight}, bold));
    band.elements.push_back(label(QStringLiteral("Agente"), {66.9, 43.7, 20, kTextHeight}, bold));
    const std::pair<const char*, double> rightHeadings[] = {{"Qtde", 150.5},  {"Peso", 173.0}, {"Qtde", 193.4},
                                                            {"Peso", 215.6},  {"Valor", 239.7}, {"%", 264.9},
                                                            {"Valor", 283.1}};
    for (const auto& [text, right] : rightHeadings)
        band.elements.push_back(rightLabel(QString::fromUtf8(text), right, 43.7, 14, bold));
    band.elements.push_back(label(QStringLiteral("Tabela"), {244.1, 43.1, 253.6 - 244.1, kTextHeight}, centred));
    return band;
}

// Shared by detail and agent footer so their separators line up; the team footer's list leaves out
// 242.8 and ends at 284.1.
const std::initializer_list<double> kDetailRules = {0, 134.3, 151.0, 173.8, 194.2, 216.2, 242.8, 255.1, 266.2, 284.0};

// Team and agent suppress repeats, so each prints once per run of equal values; the rules stretch
// with the band.
report::Band detail()
{
    report::Band band;
    band.name = QLatin1String(kDetailBand);
    band.height = 3.7;
    using report::Align;
    report::DataText team = dataText(QStringLiteral("EQUIPE"), 1.3, 64.3, Align::Left);
    team.suppressRepeats = true;
    report::DataText agent = dataText(QStringLiteral("AGENTE"), 67.2, 63.8, Align::Left);
    agent.suppressRepeats = true;
    band.elements = {
        team,
        agent,
        dataText(QStringLiteral("QUANTIDADE_FATURADO"), 135.2, 15.3, Align::Right, kQuantityFormat),
        dataText(QStringLiteral("PESO_FATURADO"), 153.7, 19.3, Align::Right, kAmountFormat),
        dataText(QStringLiteral("QUANTIDADE_RECEBIDO"), 174.9, 18.5, Align::Right, kQuantityFormat),
        dataText(QStringLiteral("PESO_RECEBIDO"), 195.0, 20.6, Align::Right, kAmountFormat),
        dataText(QStringLiteral("VALOR_RECEBIDO"), 217.2, 22.5, Align::Right, kAmountFormat),
        dataText(QStringLiteral("numero_tabela"), 244.1, 8.7, Align::Center),
        dataText(QStringLiteral("ALIQUOTA_COMISSAO"), 256.6, 8.2, Align::Right, kAmountFormat),
        dataText(QStringLiteral("VALOR_COMISSAO"), 267.7, 15.3, Align::Right, kAmountFormat),
    };
    addVerticalRules(band, kDetailRules, 0, band.height, true);
    return band;
}

// The six short rules at the top underline the sums; showAgentSubtotal decides per row whether the
// band shows.
report::Band agentFooter()
{
    report::Band band;
    band.name = QLatin1String(kAgentFooter);
    band.height = 5.3;
    for (const double left : {142.9, 165.3, 185.7, 207.9, 232.0, 275.2})
        band.elements.push_back(hRule(left, 0, 7.7));
    addSums(band, QStringLiteral("Agente_"),
            {{"QUANTIDADE_FATURADO", 135.2, 15.3, true},
             {"PESO_FATURADO", 152.1, 20.9, false},
             {"QUANTIDADE_RECEBIDO", 174.9, 18.5, true},
             {"PESO_RECEBIDO", 195.0, 20.6, false},
             {"VALOR_RECEBIDO", 217.2, 22.5, false},
             {"VALOR_COMISSAO", 267.8, 15.3, false}},
            1.2, QLatin1String(kAgentGroup));
    addVerticalRules(band, kDetailRules, 0, band.height);
    return band;
}

// Team totals sit between full-width rules at the band's top and bottom.
report::Band teamFooter()
{
    report::Band band;
    band.name = QLatin1String(kTeamFooter);
    band.height = 4.8;
    band.elements = {hRule(0, 0, kWidth), hRule(0, 4.8, kWidth)};
    addSums(band, QStringLiteral("Equipe_"),
            {{"QUANTIDADE_FATURADO", 135.2, 15.3, true},
             {"PESO_FATURADO", 152.1, 20.9, false},
             {"QUANTIDADE_RECEBIDO", 174.9, 18.5, true},
             {"PESO_RECEBIDO", 195.0, 20.6, false},
             {"VALOR_RECEBIDO", 217.2, 22.5, false},
             {"VALOR_COMISSAO", 261.1, 22.0, false}},
            0.7, QLatin1String(kTeamGroup));
    addVerticalRules(band, {0, 134.3, 151.0, 173.8, 194.2, 216.2, 255.1, 284.1}, 0, band.height);
    return band;
}

// Grand totals under the label "Total Geral:".
report::Band summary()
{
    report::Band band;
    band.name = QLatin1String(kSummaryBand);
    band.height = 7.9;
    band.elements = {hRule(0, 1.6, kWidth), hRule(0, 7.7, kWidth),
                     label(QStringLiteral("Total Geral:"), {5.6, 2.9, 20, kTextHeight}, arial(8, true))};
    addSums(band, QStringLiteral("Total_"),
            {{"QUANTIDADE_FATURADO", 125.4, 25.1, true},
             {"PESO_FATURADO", 152.1, 20.9, false},
             {"QUANTIDADE_RECEBIDO", 174.9, 18.5, true},
             {"PESO_RECEBIDO", 195.0, 20.6, false},
             {"VALOR_RECEBIDO", 217.2, 22.5, false},
             {"VALOR_COMISSAO", 261.1, 22.0, false}},
            2.9, QString());
    return band;
}

// The user name comes from the USUARIO column, which reportStatement fills from the session user.
report::Band pageFooter()
{
    report::Band band;
    band.name = QLatin1String(kFooterBand);
    band.height = 4.2;
    const report::TextStyle regular = arial(8);
    report::DataText user = dataText(QStringLiteral("USUARIO"), 115.7, 37.0, report::Align::Left);
    user.frame.top = 0.5;
    user.frame.height = kTextHeight;
    report::SystemText printed;
    printed.name = QStringLiteral("ppDataImpressao");
    printed.variable = report::SystemVariable::PrintDateTime;
    printed.frame = {246.2, 0.5, 26.2, kTextHeight};
    printed.style = regular;
    // Right-aligned, so a long page count grows towards the date, never off the page.
    report::SystemText pageDescription;
    pageDescription.name = QStringLiteral("ppPaginaDescricao");
    pageDescription.variable = report::SystemVariable::PageDescription;
    pageDescription.frame = {273.5, 0.5, 10.8, kTextHeight};
    pageDescription.style = arial(8, false, false, report::Align::Right);
    band.elements = {
        hRule(0, 0, kWidth),
        label(QStringLiteral("BROVENZA - Software"), {0, 0.5, 40, kTextHeight}, regular),
        label(QStringLiteral("Usuário:"), {104.3, 0.5, 11, kTextHeight}, regular, QStringLiteral("ppNomeUsuario")),
        user,
        printed,
        pageDescription,
    };
    return band;
}

// The header band only gets a name; keepTogether is passed on as given, true for the agent group.
report::Group group(const char* name, const char* breakField, bool keepTogether, report::Band footer)
{
    report::Group g;
    g.name = QLatin1String(name);
    g.breakField = QLatin1String(breakField);
    g.keepTogether = keepTogether;
    g.header.name = g.name + QStringLiteral("_Header");
    g.footer = std::move(footer);
    return g;
}

} // namespace

// The paper is given as portrait 210 x 297 and turned by the orientation. Groups nest in push
// order, team outside agent; the team group breaks on ID_EQUIPE_VENDA, which the statement fills
// with the team code, and the agent group on AGENTE, code and name together.
report::ReportDefinition reportDefinition()
{
    report::ReportDefinition def;
    def.documentName = QStringLiteral("Report");
    def.page.paperWidth = 210;
    def.page.paperHeight = 297;
    def.page.orientation = report::Orientation::Landscape;
    def.page.marginLeft = def.page.marginRight = def.page.marginTop = def.page.marginBottom = 6.35;
    def.output.deviceType = QStringLiteral("Screen");
    def.output.allowPrintToFile = true;
    def.output.showPrintDialog = true;
    def.output.textFileName =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Report.pdf");
    // A short page description: the page footer leaves it 10.8 mm beside the printing time.
    def.pageDescriptionFormat = QStringLiteral("%1/%2");
    def.pageHeader = pageHeader();
    def.detail = detail();
    def.groups.push_back(group(kTeamGroup, "ID_EQUIPE_VENDA", false, teamFooter()));
    def.groups.push_back(group(kAgentGroup, "AGENTE", true, agentFooter()));
    def.summary = summary();
    def.pageFooter = pageFooter();
    return def;
}

// The element names must match those pageHeader gives the logo and the three text labels.
void fillPageHeader(report::BandEvent& event, const QImage& logo, const HeaderTexts& texts)
{
    event.setImage(QLatin1String(kLogo), logo);
    event.setText(QLatin1String(kCompanyText), texts.company);
    event.setText(QLatin1String(kAgentText), texts.agent);
    event.setText(QLatin1String(kPeriodText), texts.period);
}

// An agent with two rate rows has quantidade_aliquotas 2, so the footer shows; with one row it
// hides, since its sums would repeat the single detail line.
void showAgentSubtotal(report::BandEvent& event)
{
    const bool severalLines = event.row().asFloat(QStringLiteral("quantidade_aliquotas")) > 1;
    event.setBandVisible(QLatin1String(kAgentFooter), severalLines);
}

} // namespace ven111
