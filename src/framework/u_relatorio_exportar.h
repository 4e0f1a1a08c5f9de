#pragma once

#include "framework/c_consult_form5.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class TF_Print_Form5;

namespace framework {
class SpeedButton;
}
namespace platform::report {
class Report;
}

// The export window a report window opens (TF_Print_Form5::exportar_relatorio):
// the user picks a format ("Excel" or "PDF") and a path, and "&Salvar"
// exports through a hidden report window of its own, which lives as long as
// this one (F_Print_Form5), so its spreadsheet writer keeps its workbook
// from one export to the next. The window stays open after an export.
class TF_RelatorioExportar : public TF_Consult_Form5 {
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget* parent = nullptr);
    ~TF_RelatorioExportar() override;

    QLabel* Label1 = nullptr;
    QComboBox* cxComboFormaExportar = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* caminho = nullptr;
    framework::SpeedButton* b_arquivo = nullptr;

    // Set by the caller before the window is shown; not owned.
    platform::db::Query* Q_Registro = nullptr;
    platform::report::Report* ppRelatorio = nullptr;
    // Kept for the caller; neither format reads it.
    int NumeroTotalColunas = 0;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender) override;
    void FormDestroy(QObject* Sender);
    // The save dialog (default suffix "xlsx"); a chosen name goes to caminho.
    void b_arquivoClick(QObject* Sender);
    // Exports in the chosen format: item 0 writes the query as .xlsx to
    // caminho, anything else prints the report to caminho + ".pdf".
    void B_LocalizaClick(QObject* Sender) override;

private:
    void buildBody();
    // The chosen item's index, -1 for a typed text that is no item.
    int formatIndex() const;

    std::unique_ptr<TF_Print_Form5> m_hiddenReportWindow;
};

// The export window while it is open, and its hidden report window.
extern TF_RelatorioExportar* F_RelatorioExportar;
extern TF_Print_Form5* F_Print_Form5;
