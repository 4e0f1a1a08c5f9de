#pragma once

#include "framework/c_form5.h"

#include <memory>

class QLabel;
class QTableView;

namespace framework {
class SpeedButton;
}
namespace lookup {
class BoundColumnsModel;
class QueryModel;
} // namespace lookup
namespace platform::db {
class Query;
}
namespace platform::report {
class BandEvent;
class QueryPipeline;
class Report;
} // namespace platform::report

// Lists the accounting inconsistencies the database recorded for an
// accounting error, with a printed version (portrait A4). It lives for one
// such error (see TF_Erro::Translate).
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender) override;
    void B_ImprimeClick(QObject* Sender);
    // Before the report prints: the heading's company and period.
    void RelatorioBeforePrint(platform::report::BandEvent& Sender);

    // Reads the inconsistencies again; the grid and its footer follow.
    void reopen();
    int rowCount() const;

    QFrame* ToolButton1 = nullptr;
    framework::SpeedButton* B_Imprime = nullptr;
    std::unique_ptr<platform::db::Query> Q_Inconsistencia;
    QTableView* cxGrid1DBTableView1 = nullptr;
    QLabel* footerTotal = nullptr;
    std::unique_ptr<platform::report::Report> Relatorio;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

private:
    void buildGrid();
    void updateFooter();

    lookup::QueryModel* DS_Inconsistencia = nullptr;
    lookup::BoundColumnsModel* m_gridColumns = nullptr;
    std::unique_ptr<platform::report::QueryPipeline> m_pipeline;
};

extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;
