/*
 * Runs the VEN111 report window: a filter form for company, sales team or region, agent and
 * billing date range, which opens a report query and shows the result on screen or sends it to a
 * printer. FormShow loads the company list and the user's region permission. The chosen company's
 * order-entry filter decides whether the team field holds a team code or a region number, and that
 * choice changes both the lookup statements and the name checks. Exit handlers check each field
 * and fill its name label; B_VisualizaClick checks the dates, binds the filters, opens Q_Relatorio
 * and hands it to the report through the pipeline. The application object owns the window, and
 * F_RComissoesFaturamentoLiquidacao points at the one last opened.
 */
#include "u_rcomissoes_faturamento_liquidacao.h"

#include "data/tarco.h"
#include "framework/combo_box.h"
#include "framework/date_field_edit.h"
#include "framework/keys.h"
#include "framework/numedit.h"
#include "framework/toolbar.h"
#include "framework/u_preview.h"
#include "lookup/pesquisa_global5.h"
#include "platform/core/variant.h"
#include "platform/db/query.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_printer.h"
#include "platform/ui/abort.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/style_cache.h"
#include "ven111_report.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QStyle>
#include <stdexcept>

// Set by openCommissionReport to the window it adopts; the destructor clears it only while it
// still points at that window, so a newer window's pointer survives an older one's destruction.
TF_RComissoesFaturamentoLiquidacao* F_RComissoesFaturamentoLiquidacao = nullptr;

// Replaceable source of the workstation time that MostrarRelatorio compares with the server's; by
// default it reads the local clock.
std::function<platform::TDateTime()> TF_RComissoesFaturamentoLiquidacao::LocalClock = [] {
    return platform::nowLocal();
};

using platform::ui::connectGuarded;
using platform::ui::MessageType;

namespace {

// Every query of the window runs on this database alias.
const QString kAlias = QStringLiteral("Data_Base");
// Shown by the team name label while the team field reads "0", which filters on no team or region.
const QString kAllTeams = QStringLiteral("< Todas >");
// Shown by the agent name label while the agent code is 0, which filters on no agent.
const QString kAllAgents = QStringLiteral("< Todos >");

// A server clock further than this from the workstation's (in days) keeps
// the modal window from opening.
constexpr double kClockTolerance = 0.125;

// Passed to both lookup dialogs as the field to return and the field to search.
constexpr int kLookupResultField = 1;
constexpr int kLookupSearchField = 2;
constexpr int kTeamLookupOperator = 2;  // "Finalizado"
constexpr int kAgentLookupOperator = 3; // "Contendo"

// A text as an SQL string literal: in single quotes, each quote doubled.
QString sqlStringLiteral(const QString& text)
{
    // The copy is needed because replace changes the string in place. Example: O'Brien becomes
    // 'O''Brien', so a typed quote can't end the literal early.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A number as an SQL numeric literal (decimal point, no separators).
QString sqlNumberLiteral(double value)
{
    // Seventeen significant digits give back the same double, and QString::number never uses the
    // user's locale. Example: 12 gives "12", never "12,0".
    return QString::number(value, 'g', 17);
}

QString joined(const QStringList& lines)
{
    // Statements are built one clause per list entry and joined with newlines.
    return lines.join(QLatin1Char('\n'));
}

// A caption placed to the left of a field row; the top is moved down 4 to centre the 13-high label
// on a 21-high field.
QLabel* captionLabel(QWidget* parent, const QString& name, const QString& caption, int top)
{
    // Right-aligned, ending where the field column starts.
    constexpr int kRightEdge = 124;
    // With the right edge at 124 the label starts at x = 14, leaving a 6-pixel gap before the
    // fields at x = 130.
    constexpr int kWidth = 110;
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(kRightEdge - kWidth, top + 4, kWidth, 13);
    return label;
}

// Bold navy label at a fixed width of 222 that shows the name found for the code typed beside it.
QLabel* nameLabel(QWidget* parent, const QString& name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(framework::legacyFont(11, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
    label->setGeometry(left, top, 222, 13);
    return label;
}

// Icon-only 20×19 button placed beside a code field; the F3 key handlers click these same buttons.
framework::SpeedButton* lookupButton(QWidget* parent, const QString& name, int left, int top)
{
    auto* button = new framework::SpeedButton(parent, name, QString(), QStringLiteral("Pesquisa Pedidos"));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(platform::ui::standardIcon(parent, QStyle::SP_FileDialogContentsView));
    button->setFixedSize(20, 19);
    button->move(left, top);
    return button;
}

} // namespace

// The queries are made first, because buildReport wraps Q_Relatorio in the pipeline and
// bindHandlers needs the controls built by buildControls.
TF_RComissoesFaturamentoLiquidacao::TF_RComissoesFaturamentoLiquidacao(QWidget* parent) : TF_Print_Form5(parent)
{
    setObjectName(QStringLiteral("F_RComissoesFaturamentoLiquidacao"));
    setWindowTitle(QStringLiteral("VEN111 - Relatório Análise Comissões Faturamento x Liquidação"));
    // Closing a report window hides it; it never ends the host's event loop.
    setAttribute(Qt::WA_QuitOnClose, false);
    setClientSize(495, 195);

    // Statements are set once here; each later open only reruns them, with Q_Relatorio taking new
    // parameters before each run.
    Q_Empresa = std::make_unique<platform::db::Query>(kAlias);
    Q_Empresa->setSql(ven111::companyListStatement());
    Q_PermissaoUsuario = std::make_unique<platform::db::Query>(kAlias);
    Q_PermissaoUsuario->setSql(ven111::regionPermissionStatement());
    Q_Relatorio = std::make_unique<platform::db::Query>(kAlias);
    Q_Relatorio->setSql(ven111::reportStatement());

    buildControls();
    buildReport();
    bindHandlers();
}

// The global pointer is cleared only when it refers to this window, since a newer window may have
// replaced it.
TF_RComissoesFaturamentoLiquidacao::~TF_RComissoesFaturamentoLiquidacao()
{
    if (F_RComissoesFaturamentoLiquidacao == this)
        F_RComissoesFaturamentoLiquidacao = nullptr;
    // A preview still waiting for its deferred release goes before the
    // report it shows.
    qDeleteAll(findChildren<TF_Preview*>(Qt::FindDirectChildrenOnly));
    // Any layout pass still under way is cancelled before the report drops its pipeline.
    if (ppRelatorio) {
        ppRelatorio->cancelLayout();
        ppRelatorio->setPipeline(nullptr); // the pipeline goes first
    }
}

// Lays out the four filter rows at fixed pixel positions on a 495×195 client area.
void TF_RComissoesFaturamentoLiquidacao::buildControls()
{
    Label9 = captionLabel(this, QStringLiteral("Label9"), QStringLiteral("Empresa"), 71);
    cmbEmpresa = new framework::ComboBox(this);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setGeometry(130, 71, 316, 21);

    Label7 = captionLabel(this, QStringLiteral("Label7"), QStringLiteral("Equipe de Venda"), 96);
    edtEquipeVenda = new framework::KeyedLineEdit(this);
    edtEquipeVenda->setObjectName(QStringLiteral("edtEquipeVenda"));
    edtEquipeVenda->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtEquipeVenda->setGeometry(130, 96, 90, 21);
    // The field starts at "0", which matches the kAllTeams label beside it.
    edtEquipeVenda->setText(QStringLiteral("0"));
    SpeedButton1 = lookupButton(this, QStringLiteral("SpeedButton1"), 226, 96);
    lnlEquipeVenda = nameLabel(this, QStringLiteral("lnlEquipeVenda"), kAllTeams, 252, 98);

    Label2 = captionLabel(this, QStringLiteral("Label2"), QStringLiteral("Agente"), 120);
    edtRep = new TNumEdit(this);
    edtRep->setObjectName(QStringLiteral("edtRep"));
    edtRep->setAlignment(Qt::AlignRight);
    // Zero decimals and no thousands separator keep the agent code a plain whole number.
    edtRep->setDecimals(0);
    edtRep->setShowSeparator(false);
    edtRep->setGeometry(130, 120, 90, 21);
    // 0 means no agent filter, which matches the kAllAgents label.
    edtRep->setValue(0);
    B_Agente = lookupButton(this, QStringLiteral("B_Agente"), 226, 120);
    lblRep = nameLabel(this, QStringLiteral("lblRep"), kAllAgents, 252, 123);

    Label5 = captionLabel(this, QStringLiteral("Label5"), QStringLiteral("Data Faturamento"), 144);
    edtDataFatIni = new framework::DateFieldEdit(this);
    edtDataFatIni->setObjectName(QStringLiteral("edtDataFatIni"));
    edtDataFatIni->setGeometry(130, 144, 116, 21);
    edtDataFatFim = new framework::DateFieldEdit(this);
    edtDataFatFim->setObjectName(QStringLiteral("edtDataFatFim"));
    edtDataFatFim->setGeometry(252, 144, 116, 21);

    // Company, team, agent, dates; the toolbar's buttons take no focus.
    QWidget::setTabOrder(cmbEmpresa, edtEquipeVenda);
    QWidget::setTabOrder(edtEquipeVenda, edtRep);
    QWidget::setTabOrder(edtRep, edtDataFatIni);
    QWidget::setTabOrder(edtDataFatIni, edtDataFatFim);
}

// The band callbacks capture this; the window owns the report, so they can only run while the
// window exists.
void TF_RComissoesFaturamentoLiquidacao::buildReport()
{
    platform::report::ReportDefinition definition = ven111::reportDefinition();
    definition.pageHeader.beforePrint = [this](platform::report::BandEvent& event) {
        ppHeaderBand1BeforePrint(event);
    };
    definition.detail.beforePrint = [this](platform::report::BandEvent& event) { ppDetailBand1BeforePrint(event); };
    ppRelatorio = std::make_unique<platform::report::Report>(std::move(definition));
    ppRelatorio->setObjectName(QStringLiteral("ppRelatorio"));
    // The pipeline reads its rows from Q_Relatorio, so each new open of that query is what the
    // report prints.
    ppBDERelatorio = std::make_unique<platform::report::QueryPipeline>(*Q_Relatorio);
    ppRelatorio->setPipeline(ppBDERelatorio.get());
}

// connectGuarded takes this window as the context of every handler. Both date fields share one
// exit handler, which tells them apart by Sender.
void TF_RComissoesFaturamentoLiquidacao::bindHandlers()
{
    using Self = TF_RComissoesFaturamentoLiquidacao;
    // A combo change copies that company's key and filter into the fields the filters and lookups
    // read.
    connectGuarded(cmbEmpresa, &QComboBox::currentIndexChanged, this,
                   [](Self* self, QObject*, int index) { self->makeCurrent(index); });
    connectGuarded(SpeedButton1, &QToolButton::clicked, this, &Self::SpeedButton1Click);
    connectGuarded(B_Agente, &QToolButton::clicked, this, &Self::B_AgenteClick);
    connectGuarded(edtEquipeVenda, &framework::KeyedLineEdit::keyDown, this, &Self::edtEquipeVendaKeyDown);
    connectGuarded(edtEquipeVenda, &framework::KeyedLineEdit::keyPress, this, &Self::edtEquipeVendaKeyPress);
    connectGuarded(edtRep, &TNumEdit::keyDown, this, &Self::edtRepKeyDown);
    bindExit(edtEquipeVenda, this, &Self::edtEquipeVendaExit);
    bindExit(edtRep, this, &Self::edtRepExit);
    bindExit(edtDataFatIni, this, &Self::edtDataFatExit);
    bindExit(edtDataFatFim, this, &Self::edtDataFatExit);
}

// ---- Company and permission -------------------------------------------------

void TF_RComissoesFaturamentoLiquidacao::FormShow(QObject* Sender)
{
    // Companies load before the current company is chosen, and the permission loads before any
    // team or agent check can use it.
    TF_Print_Form5::FormShow(Sender);
    reopenCompanies();
    reopenRegionPermission();
    // Signals are not blocked here, so a match fires currentIndexChanged and makeCurrent makes
    // that company current.
    selectCompanyByKey(EmpresaAtual());
    // Both dates start on the server's date, so the first run covers a single day.
    edtDataFatIni->setDate(platform::dateOf(DataHoraServidor()));
    edtDataFatFim->setDate(platform::dateOf(DataHoraServidor()));
}

// Reads every company into m_companies and refills the combo box from that list.
void TF_RComissoesFaturamentoLiquidacao::reopenCompanies()
{
    // The rows stream forward: the list is kept, the query released.
    std::vector<Company> companies;
    // Closing first makes open start again from the first row; the guard closes the query on every
    // exit, including a throw while reading.
    Q_Empresa->close();
    const auto closeQuery = qScopeGuard([this] { Q_Empresa->close(); });
    Q_Empresa->open();
    for (; !Q_Empresa->eof(); Q_Empresa->next()) {
        companies.push_back({Q_Empresa->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat(),
                             Q_Empresa->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(),
                             Q_Empresa->fieldByName(QStringLiteral("FILTRO_DIGITACAO_PEDIDO")).asString()});
    }
    m_companies = std::move(companies);

    // Clearing and refilling would fire currentIndexChanged; blocking it keeps makeCurrent from
    // running on the half-built list.
    const QSignalBlocker quiet(cmbEmpresa);
    cmbEmpresa->clear();
    for (const Company& company : m_companies)
        cmbEmpresa->addItem(company.razaoSocial);
    cmbEmpresa->setCurrentIndex(-1);
    // A reopened query stands on its first row.
    m_codigoEmpresa = m_companies.empty() ? 0 : m_companies.front().codigo;
    // An empty list leaves key 0 and an empty filter, so regionMode answers for the empty filter.
    m_filtroDigitacaoPedido = m_companies.empty() ? QString() : m_companies.front().filtroDigitacaoPedido;
}

void TF_RComissoesFaturamentoLiquidacao::reopenRegionPermission()
{
    Q_PermissaoUsuario->close();
    const auto closeQuery = qScopeGuard([this] { Q_PermissaoUsuario->close(); });
    Q_PermissaoUsuario->open();
    // No employee row, or a null flag, reads 0.
    m_visualizarRegioes =
        Q_PermissaoUsuario->eof() ? 0 : Q_PermissaoUsuario->fieldByName(QStringLiteral("VISUALIZAR_REGIOES")).asFloat();
}

// The first company whose key equals the value wins. Example: key 3 at position 2 selects index 2,
// which runs makeCurrent(2).
void TF_RComissoesFaturamentoLiquidacao::selectCompanyByKey(const QVariant& codigoEmpresa)
{
    const double key = codigoEmpresa.toDouble();
    for (size_t i = 0; i < m_companies.size(); ++i) {
        if (!codigoEmpresa.isNull() && m_companies[i].codigo == key) {
            cmbEmpresa->setCurrentIndex(int(i));
            return;
        }
    }
    cmbEmpresa->setCurrentIndex(-1); // not listed: nothing shown, the current row stays
}

void TF_RComissoesFaturamentoLiquidacao::makeCurrent(int companyIndex)
{
    // Index -1 comes from clearing or from no company matching the key; it leaves the current
    // company as it was.
    if (companyIndex < 0 || size_t(companyIndex) >= m_companies.size())
        return;
    m_codigoEmpresa = m_companies[size_t(companyIndex)].codigo;
    m_filtroDigitacaoPedido = m_companies[size_t(companyIndex)].filtroDigitacaoPedido;
}

// True or false by the current company's order-entry filter text; it decides team or region in
// every check and statement.
bool TF_RComissoesFaturamentoLiquidacao::regionMode() const
{
    return ven111::isRegionMode(m_filtroDigitacaoPedido);
}

// ---- Sales team or region ---------------------------------------------------

QString TF_RComissoesFaturamentoLiquidacao::teamLookupStatement() const
{
    // Three statements: in team mode, the teams linked to the connected database user; in region
    // mode with the flag at 1, every region; otherwise only the regions linked to that user.
    if (!regionMode())
        return joined({
            QStringLiteral("select /*PRG #347*/ e.codigo_equipe_venda \"Código\", e.Descricao \"Descricao\""),
            QStringLiteral("  from tarco_ven.equipe_venda e ,"),
            QStringLiteral("       tarco_ven.equipe_venda_usuario eu"),
            QStringLiteral(" where e.id_equipe_venda = eu.id_equipe_venda"),
            QStringLiteral("   and eu.username = user"),
        });
    if (m_visualizarRegioes == 1)
        return QStringLiteral(
            "SELECT /*PRG #347*/ SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Nome\"  FROM TARCO_FIN.REGIAO_VENDA");
    return joined({
        QStringLiteral("select /*PRG #347*/ rv.sequencial_regiao_venda \"Código\", rv.nome \"Descricao\""),
        QStringLiteral("  from tarco_fin.regiao_venda rv,"),
        QStringLiteral("       tarco_fin.regiao_usuario ru"),
        QStringLiteral(" where rv.sequencial_regiao_venda = ru.sequencial_regiao_venda"),
        QStringLiteral("   and ru.usuario = user"),
    });
}

void TF_RComissoesFaturamentoLiquidacao::SpeedButton1Click(QObject* Sender)
{
    // Moving the focus here first runs the exit check of the field being left before the dialog
    // opens.
    setActiveControl(edtEquipeVenda); // the exit check of the field left runs now
    const QVariant chosen = F_PesquisaGlobal5->Open(teamLookupStatement(), kLookupResultField, kLookupSearchField,
                                                    kTeamLookupOperator, pgWordSearch, QString());
    // A null result means nothing was chosen, and the field keeps its text.
    if (chosen.isNull())
        return;
    edtEquipeVenda->setText(platform::varToStr(chosen));
    edtEquipeVenda->selectAllIfFocused(); // the next code typed replaces it
    // The chosen code goes through the same check as a typed one, which fills the name label.
    edtEquipeVendaExit(Sender);
}

void TF_RComissoesFaturamentoLiquidacao::edtEquipeVendaExit(QObject* /*Sender*/)
{
    // Whitespace or an empty field reads as "0". Only exactly "0" means all teams; "00" goes on to
    // the code check.
    if (edtEquipeVenda->text().trimmed().isEmpty())
        edtEquipeVenda->setText(QStringLiteral("0"));
    if (edtEquipeVenda->text() == QLatin1String("0")) {
        lnlEquipeVenda->setText(kAllTeams);
        return;
    }
    if (!regionMode())
        checkTeamCode();
    else
        checkRegionNumber();
}

void TF_RComissoesFaturamentoLiquidacao::checkTeamCode()
{
    if (const std::optional<QString> name = ven111::checkTeamCode(edtEquipeVenda->text()))
        lnlEquipeVenda->setText(*name);
    else
        teamCodeNotFound();
}

// In region mode, a user allowed to see regions (flag not 0) may keep an unknown number; with the
// flag at 0 it is treated as a team code not found.
void TF_RComissoesFaturamentoLiquidacao::checkRegionNumber()
{
    if (const std::optional<QString> name = ven111::checkRegionNumber(edtEquipeVenda->text(), m_visualizarRegioes))
        lnlEquipeVenda->setText(*name);
    else if (m_visualizarRegioes != 0)
        lnlEquipeVenda->clear(); // any region may be chosen: an unknown one only empties the name
    else
        teamCodeNotFound();
}

// The typed code stays, so the user can correct it; only the name is cleared.
void TF_RComissoesFaturamentoLiquidacao::teamCodeNotFound()
{
    edtEquipeVenda->setFocus(Qt::OtherFocusReason);
    lnlEquipeVenda->clear();
}

void TF_RComissoesFaturamentoLiquidacao::edtEquipeVendaKeyDown(QObject* /*Sender*/, int& Key,
                                                               Qt::KeyboardModifiers /*Shift*/)
{
    if (Key == Qt::Key_F3)
        SpeedButton1->click();
}

// Only the digits and backspace (character 8) pass; any other key is replaced by a null character.
void TF_RComissoesFaturamentoLiquidacao::edtEquipeVendaKeyPress(QObject* /*Sender*/, QChar& Key)
{
    const bool digit = Key >= QLatin1Char('0') && Key <= QLatin1Char('9');
    if (!digit && Key != QChar(8))
        Key = QChar();
}

// ---- Agent ------------------------------------------------------------------

QString TF_RComissoesFaturamentoLiquidacao::agentLookupStatement() const
{
    QStringList lines{
        QStringLiteral("SELECT DISTINCT R.CODIGO_REPRESENTANTE \"Código\","),
        QStringLiteral("                R.NOME_FANTASIA        \"Nome Fantasia\","),
        QStringLiteral("                R.RAZAO_SOCIAL         \"Razão Social\""),
    };
    if (!regionMode()) {
        // In team mode the field text goes in quoted, so the code is compared as text.
        const QString team = sqlStringLiteral(edtEquipeVenda->text());
        lines << QStringLiteral("  FROM TARCO_VEN.V_ENTIDADE           E,")
              << QStringLiteral("       TARCO_FIN.REPRESENTANTE        R,")
              << QStringLiteral("       TARCO_VEN.EQUIPE_VENDA_MEMBRO  EVM,")
              << QStringLiteral("       TARCO_VEN.EQUIPE_VENDA         EV,")
              << QStringLiteral("       (SELECT DISTINCT EVU.ID_EQUIPE_VENDA,")
              << QStringLiteral("               EVU.USERNAME,")
              << QStringLiteral("               EVU.VISUALIZA_PEDIDO_EQUIPE,")
              << QStringLiteral("               F.ID_ENTIDADE")
              << QStringLiteral("          FROM TARCO_VEN.EQUIPE_VENDA_USUARIO EVU,")
              << QStringLiteral("               TARCO_RH.FUNCIONARIO F")
              << QStringLiteral("         WHERE F.USERNAME = EVU.USERNAME")
              << QStringLiteral("           AND F.USERNAME = TRIM(USER)) EU")
              << QStringLiteral(" WHERE E.ID_ENTIDADE = R.ID_ENTIDADE")
              << QStringLiteral("   AND R.CODIGO_REPRESENTANTE = EVM.CODIGO_REPRESENTANTE")
              << QStringLiteral("   AND EVM.ID_EQUIPE_VENDA = EV.ID_EQUIPE_VENDA")
              << QStringLiteral("   AND EV.ID_EQUIPE_VENDA  = EU.ID_EQUIPE_VENDA")
              << QStringLiteral("   AND ((EU.VISUALIZA_PEDIDO_EQUIPE = 1) OR")
              << QStringLiteral("        (EU.VISUALIZA_PEDIDO_EQUIPE = 0 AND R.ID_ENTIDADE = EU.ID_ENTIDADE))")
              << QStringLiteral("   AND EV.CODIGO_EQUIPE_VENDA =  DECODE(%1, '0', EV.CODIGO_EQUIPE_VENDA, %1)")
                     .arg(team);
        return joined(lines);
    }
    // The lookup dialog takes no parameters: the region goes in as the
    // number the field converts to (a conversion error stops here).
    const QString region = sqlNumberLiteral(platform::strToFloat(edtEquipeVenda->text()));
    const bool allRegions = m_visualizarRegioes == 1;
    lines << QStringLiteral("  FROM TARCO_VEN.V_ENTIDADE           E,")
          << QStringLiteral("       TARCO_FIN.REPRESENTANTE        R,")
          << QStringLiteral("       TARCO_FIN.REGIAO_VENDA         RV,");
    // The last table in FROM takes no trailing comma, which is why each branch writes its own
    // REGIAO_REPRESENTANTE line.
    if (allRegions) {
        lines << QStringLiteral("       TARCO_FIN.REGIAO_REPRESENTANTE RR");
    } else {
        lines << QStringLiteral("       TARCO_FIN.REGIAO_REPRESENTANTE RR,")
              << QStringLiteral("       TARCO_FIN.REGIAO_USUARIO       RU");
    }
    lines << QStringLiteral(" WHERE E.ID_ENTIDADE = R.ID_ENTIDADE")
          << QStringLiteral("   AND RR.CODIGO_REPRESENTANTE = R.CODIGO_REPRESENTANTE")
          << QStringLiteral("   AND RR.SEQUENCIAL_REGIAO_VENDA = RV.SEQUENCIAL_REGIAO_VENDA")
          << QStringLiteral("   AND RV.SEQUENCIAL_REGIAO_VENDA = DECODE(%1, 0, RV.SEQUENCIAL_REGIAO_VENDA, %1)")
                 .arg(region);
    // Only a user without the all-regions flag is limited to the regions linked to them through
    // REGIAO_USUARIO.
    if (!allRegions) {
        lines << QStringLiteral("   AND RV.SEQUENCIAL_REGIAO_VENDA = RU.SEQUENCIAL_REGIAO_VENDA")
              << QStringLiteral("   AND RU.USUARIO = USER");
    }
    return joined(lines);
}

void TF_RComissoesFaturamentoLiquidacao::B_AgenteClick(QObject* Sender)
{
    const QVariant chosen = F_PesquisaGlobal5->Open(agentLookupStatement(), kLookupResultField, kLookupSearchField,
                                                    kAgentLookupOperator, pgWordSearch, QString());
    if (chosen.isNull())
        return;
    // The chosen code is stored first; the exit check then looks it up and fills the agent's name.
    edtRep->setValue(TNumEdit::Extended(chosen.toDouble()));
    edtRepExit(Sender);
}

void TF_RComissoesFaturamentoLiquidacao::edtRepExit(QObject* /*Sender*/)
{
    if (edtRep->value() == 0) {
        lblRep->setText(kAllAgents);
        return;
    }
    // The agent is checked against the current company, the mode and the team field's text, so the
    // same code can pass or fail as those change.
    const std::optional<QString> name = ven111::checkAgent(double(edtRep->value()), m_codigoEmpresa, regionMode(),
                                                           edtEquipeVenda->text());
    if (name) {
        lblRep->setText(*name);
        return;
    }
    platform::ui::showMessage(MessageType::Warning, ven111::invalidAgentMessage(), this);
    edtRep->setFocus(Qt::OtherFocusReason);
    lblRep->clear();
    // A rejected code is reset to 0, the "all agents" value, and the focus returns to the field.
    edtRep->setValue(0);
}

void TF_RComissoesFaturamentoLiquidacao::edtRepKeyDown(QObject* /*Sender*/, int& Key,
                                                       Qt::KeyboardModifiers /*Shift*/)
{
    if (Key == Qt::Key_F3)
        B_Agente->click();
}

// ---- Report run -------------------------------------------------------------

void TF_RComissoesFaturamentoLiquidacao::B_ImprimeClick(QObject* Sender)
{
    // B_Imprime is passed on as Sender, and any Sender other than B_Visualiza ends in runPrint.
    B_VisualizaClick(Sender);
}

void TF_RComissoesFaturamentoLiquidacao::edtDataFatExit(QObject* Sender)
{
    // The cast holds because this handler is bound only to the two date fields.
    static_cast<framework::DateFieldEdit*>(Sender)->checkTyped();
}

void TF_RComissoesFaturamentoLiquidacao::B_VisualizaClick(QObject* Sender)
{
    // The base handler runs first; the date checks follow, each showing its message and calling
    // Abort.
    TF_Print_Form5::B_VisualizaClick(Sender);
    // A date typed wrong never runs as another one. The toolbar's guard has
    // just run the exit check of the field that had the focus, which told
    // the user and put the focus back there.
    for (framework::DateFieldEdit* field : {edtDataFatIni, edtDataFatFim}) {
        if (!field->hasInvalidText())
            continue;
        // Only a field that doesn't have the focus is checked again here; the focused one has
        // already told the user.
        if (focusWidget() != field)
            field->checkTyped();
        platform::ui::Abort();
    }
    const std::optional<platform::TDateTime> startDate = edtDataFatIni->date();
    const std::optional<platform::TDateTime> endDate = edtDataFatFim->date();
    if (!startDate || !endDate) {
        platform::ui::showMessage(MessageType::Information, QStringLiteral("Informe a Data do Faturamento!"), this);
        platform::ui::Abort();
    }
    // Example: a start of 10/05 with an end of 09/05 stops here with a message.
    if (*endDate < *startDate) {
        platform::ui::showMessage(MessageType::Information,
                                  QStringLiteral("Data Inicial do Faturamento não pode ser maior que a final!"), this);
        platform::ui::Abort();
    }

    // Closing before binding lets the new parameters take effect when the query opens again.
    Q_Relatorio->close();
    ven111::ReportFilters filters;
    filters.company = m_codigoEmpresa;
    filters.agent = double(edtRep->value());
    filters.startDate = *startDate;
    filters.endDate = *endDate;
    filters.regionMode = regionMode();
    filters.teamOrRegion = edtEquipeVenda->text();
    ven111::bindReportParameters(*Q_Relatorio, filters);
    Q_Relatorio->open();
    // An empty result stops before the report is handed any rows.
    if (Q_Relatorio->isEmpty()) {
        platform::ui::showMessage(MessageType::Information, QStringLiteral("Não Existe Dados para Exibição"), this);
        platform::ui::Abort();
    }

    ppRelatorio->setPipeline(ppBDERelatorio.get()); // the pages of an earlier run are dropped
    if (Sender == B_Visualiza)
        runPreview();
    else
        runPrint();
}

void TF_RComissoesFaturamentoLiquidacao::runPreview()
{
    // The settings are copied, changed and set back, so every other output setting stays as it
    // was.
    platform::report::OutputSettings output = ppRelatorio->output();
    output.deviceType = QStringLiteral("Screen");
    output.allowPrintToFile = true;
    ppRelatorio->setOutput(output);

    auto preview = std::make_unique<TF_Preview>(this);
    // F_Preview points at this preview only while it runs.
    F_Preview = preview.get();
    // Released in every case, after the events still waiting for it; a
    // page-break pass still going on stops with it.
    const auto release = qScopeGuard([this, &preview] {
        ppRelatorio->cancelLayout();
        // The global is reset only if no other preview has taken it over in the meantime.
        if (F_Preview == preview.get())
            F_Preview = nullptr;
        // deleteLater instead of delete, so events still queued for the preview find it alive.
        preview.release()->deleteLater();
    });
    preview->Execute(ppRelatorio.get());
}

void TF_RComissoesFaturamentoLiquidacao::runPrint()
{
    platform::report::OutputSettings output = ppRelatorio->output();
    output.deviceType = QStringLiteral("Printer");
    ppRelatorio->setOutput(output);
    platform::report::printToDevice(*ppRelatorio, this);
}

void TF_RComissoesFaturamentoLiquidacao::ppHeaderBand1BeforePrint(platform::report::BandEvent& Sender)
{
    // With no logo, an empty image goes to the header.
    const std::unique_ptr<QImage> logo = LogotipoEmpresa();
    // The texts are read from the controls when the band prints, so they show what the controls
    // hold at that moment.
    ven111::fillPageHeader(Sender, logo ? *logo : QImage(),
                           ven111::headerTexts(cmbEmpresa->currentText(), edtRep->text(), lblRep->text(),
                                               edtDataFatIni->text(), edtDataFatFim->text()));
}

void TF_RComissoesFaturamentoLiquidacao::ppDetailBand1BeforePrint(platform::report::BandEvent& Sender)
{
    // Runs before each detail band prints.
    ven111::showAgentSubtotal(Sender);
}

// ---- Showing the window -----------------------------------------------------

void TF_RComissoesFaturamentoLiquidacao::MostrarRelatorio(bool modal)
{
    // A modeless window is only shown; the clock check and the destruction below happen only for
    // modal use.
    if (!modal) {
        show();
        return;
    }
    // The window is destroyed when this returns, whether after the warning or after exec ends.
    const auto destroy = qScopeGuard([this] { destroyWindow(); });
    const platform::TDateTime server = DataHoraServidor();
    const platform::TDateTime local = LocalClock();
    // The test is symmetric: the warning comes when the clocks differ by more than 0.125 day (3
    // hours) either way. Example: a server time of 10.50 and a local time of 10.70 fail, since
    // 10.50 + 0.125 = 10.625 is less than 10.70.
    if (server - kClockTolerance > local || server + kClockTolerance < local) {
        platform::ui::dialogs().message(MessageType::Warning,
                                        QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                                        {platform::ui::DialogButton::Ok}, this);
        return;
    }
    exec();
}

void TF_RComissoesFaturamentoLiquidacao::destroyWindow()
{
    // The application object destroys the windows it owns; any other goes
    // straight away.
    const QPointer<TF_RComissoesFaturamentoLiquidacao> self(this);
    // The QPointer shows whether release has already deleted the window, so it is never deleted
    // twice.
    if (auto* app = platform::ui::Application::instance())
        app->release(this);
    if (self)
        delete self.data();
}

namespace ven111 {

void openCommissionReport(bool modal)
{
    // The window must be adopted by the application object, and destroyWindow relies on that owner
    // to release it.
    auto* app = platform::ui::Application::instance();
    if (!app)
        throw std::logic_error("The VEN111 report was asked for outside the library's lifetime");
    // adopt takes ownership and hands back the pointer kept in the global; a second call points
    // the global at the newer window.
    F_RComissoesFaturamentoLiquidacao = app->adopt(std::make_unique<TF_RComissoesFaturamentoLiquidacao>());
    F_RComissoesFaturamentoLiquidacao->MostrarRelatorio(modal);
}

} // namespace ven111
