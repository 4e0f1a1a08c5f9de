#pragma once

#include "framework/c_print_form5.h"
#include "framework/date_field_edit.h"
#include "framework/keys.h"
#include "platform/core/datetime.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class TNumEdit;
class TF_Preview;

namespace framework {
class SpeedButton;
}
namespace platform::db {
class Query;
}
namespace platform::report {
class BandEvent;
class QueryPipeline;
class Report;
} // namespace platform::report

// VEN111, "Relatório Análise Comissões Faturamento x Liquidação": the filter
// window (company, sales team or region, agent, commission-entry dates) and
// the run that previews or prints the report from it.
//
// The company decides the mode: FILTRO_DIGITACAO_PEDIDO "R" organises its
// sales by region, anything else by team; the team field, its lookup, its
// check and the report parameter follow the company chosen at the moment.
// The user's VISUALIZAR_REGIOES (read at show) widens the region lookups and
// checks. Codes typed by the user reach SQL as bound parameters; the team
// code in the agent lookup's statement is a string literal with its quotes
// doubled, and the region number there a numeric literal of the converted
// number (the shared lookup dialog takes a statement without parameters).
//
// Q_Empresa's rows stream forward, so the window keeps the companies it
// listed and the chosen one's CODIGO_EMPRESA and FILTRO_DIGITACAO_PEDIDO (the
// "current row"); choosing a company in the combo makes it current, and a
// session company that is not listed leaves the combo empty with the first
// company current.
//
// B_Visualiza and B_Imprime both run B_VisualizaClick through the report
// base window's guard; the sender tells the preview from the print.
class TF_RComissoesFaturamentoLiquidacao : public TF_Print_Form5 {
    Q_OBJECT
public:
    explicit TF_RComissoesFaturamentoLiquidacao(QWidget* parent = nullptr);
    ~TF_RComissoesFaturamentoLiquidacao() override;

    QLabel* Label9 = nullptr;
    QComboBox* cmbEmpresa = nullptr;
    QLabel* Label7 = nullptr;
    framework::KeyedLineEdit* edtEquipeVenda = nullptr;
    framework::SpeedButton* SpeedButton1 = nullptr;
    QLabel* lnlEquipeVenda = nullptr;
    QLabel* Label2 = nullptr;
    TNumEdit* edtRep = nullptr;
    framework::SpeedButton* B_Agente = nullptr;
    QLabel* lblRep = nullptr;
    QLabel* Label5 = nullptr;
    framework::DateFieldEdit* edtDataFatIni = nullptr;
    framework::DateFieldEdit* edtDataFatFim = nullptr;

    std::unique_ptr<platform::db::Query> Q_Empresa;
    std::unique_ptr<platform::db::Query> Q_PermissaoUsuario;
    std::unique_ptr<platform::db::Query> Q_Relatorio;
    std::unique_ptr<platform::report::Report> ppRelatorio;

    void FormShow(QObject* Sender) override;
    void SpeedButton1Click(QObject* Sender);
    void edtEquipeVendaExit(QObject* Sender);
    void edtEquipeVendaKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void edtEquipeVendaKeyPress(QObject* Sender, QChar& Key);
    void B_AgenteClick(QObject* Sender);
    void edtRepExit(QObject* Sender);
    void edtRepKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    // A date that is no date (impossible, half typed) is told and the
    // focus goes back to its field; nothing is replaced.
    void edtDataFatExit(QObject* Sender);

    // One handler for both report buttons: the sender B_Visualiza previews,
    // any other prints.
    void B_VisualizaClick(QObject* Sender) override;
    void B_ImprimeClick(QObject* Sender) override;
    void ppHeaderBand1BeforePrint(platform::report::BandEvent& Sender);
    void ppDetailBand1BeforePrint(platform::report::BandEvent& Sender);

    // Shows the window: modeless at once (it hides when closed and lives on
    // with its owner), or modally when the server's clock and the
    // workstation's agree within three hours, both limits included, with a
    // warning otherwise. A modal call destroys the window before it returns,
    // however it ends.
    void MostrarRelatorio(bool modal);

    // The workstation's clock for the modal check; tests replace it.
    static std::function<platform::TDateTime()> LocalClock;

    // The current company row (see above); 0 and "" while there is none.
    double codigoEmpresa() const { return m_codigoEmpresa; }
    QString filtroDigitacaoPedido() const { return m_filtroDigitacaoPedido; }
    // The user's VISUALIZAR_REGIOES as read at show (0 for none).
    double visualizarRegioes() const { return m_visualizarRegioes; }

private:
    struct Company {
        double codigo = 0;
        QString razaoSocial;
        QString filtroDigitacaoPedido;
    };

    void buildControls();
    void bindHandlers();
    void buildReport();

    void reopenCompanies();
    void reopenRegionPermission();
    void selectCompanyByKey(const QVariant& codigoEmpresa);
    void makeCurrent(int companyIndex);
    bool regionMode() const;

    QString teamLookupStatement() const;
    QString agentLookupStatement() const;
    void checkTeamCode();
    void checkRegionNumber();
    void teamCodeNotFound();

    void runPreview();
    void runPrint();
    void destroyWindow();

    std::vector<Company> m_companies;
    double m_codigoEmpresa = 0;
    QString m_filtroDigitacaoPedido;
    double m_visualizarRegioes = 0;
    std::unique_ptr<platform::report::QueryPipeline> ppBDERelatorio;
};

// The most recently created VEN111 window; cleared when that window goes.
extern TF_RComissoesFaturamentoLiquidacao* F_RComissoesFaturamentoLiquidacao;

namespace ven111 {

// What the report entry point does: a new window owned by the library's
// application object, kept in F_RComissoesFaturamentoLiquidacao, shown by
// MostrarRelatorio(modal). Errors travel to the caller.
void openCommissionReport(bool modal);

} // namespace ven111
