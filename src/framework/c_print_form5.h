#pragma once

#include "framework/form.h"
#include "platform/xlsx/xlsx_writer.h"

class QFrame;

#include <functional>

namespace framework {
class PrintDialog;
class SpeedButton;
class ToolbarPanel;
} // namespace framework
namespace platform::db {
class Query;
}
namespace platform::ui {
class Translator;
}

// The base of the library's report windows: a filter window with the report
// toolbar (B_Visualiza, B_Imprime, the hidden slots B_Exportar and B_Envia,
// B_Sair), the Enter rule of the base windows (no Esc shortcut), a printer
// dialog and a translator that speaks Portuguese, Spanish and English.
// 481 x 199, fixed border, caption "Relatorio".
//
// A derived report window supplies its preview and print work by overriding
// B_VisualizaClick and B_ImprimeClick (one handler may serve both buttons:
// the sender tells which was clicked). Creation saves those handlers and
// binds the buttons to guarded runs instead: a click first empties the
// window's active control, so the focused field's exit check runs (its error
// is reported and the click goes on); a click that arrives while a run is in
// progress, through event processing during printing for instance, is
// dropped silently; the flag is cleared however the run ends. Rebinding the
// buttons' clicked signal elsewhere bypasses the guard.
//
// Field exit checks are bound with bindExit (see framework::Form).
//
// The translator (siLang_F_Print_Form5) links to the language dispatcher
// siLangDispatcher_Main of the data module found by its component name,
// DataModule_Library, when the window is created, and takes its language
// at once; without the data module the window stays in Portuguese. The
// caption entry applies to this class's own window ("F_Print_Form5"): a
// derived window, named otherwise, keeps the caption it sets. B_Exportar has
// no entry. The standard message dialogs' labels are its free texts
// ("warning", "error", "information", "confirmation", "yes", "no", "ok",
// "cancel", "abort", "retry", "ignore", "all", "noToAll", "yesToAll",
// "help"); in Spanish and English they label every message dialog of the
// library (platform::ui::setMessageLabels), in Portuguese the dialogs keep
// their Portuguese captions and Qt's translated buttons.
namespace platform::report {
class Report;
}

class TF_Print_Form5 : public framework::Form {
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget* parent = nullptr);
    ~TF_Print_Form5() override;

    framework::PrintDialog* PrintDialog1 = nullptr;
    framework::ToolbarPanel* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QWidget* ToolBar1 = nullptr;
    framework::SpeedButton* B_Sair = nullptr;
    framework::SpeedButton* B_Imprime = nullptr;
    framework::SpeedButton* B_Visualiza = nullptr;
    QFrame* Bevel_Panel = nullptr;
    framework::SpeedButton* B_Envia = nullptr;
    platform::ui::Translator* siLang_F_Print_Form5 = nullptr;
    framework::SpeedButton* B_Exportar = nullptr;
    QFrame* ToolButton1 = nullptr;

    // Kept for derived report windows; the base never reads them.
    platform::db::Query* MainTable = nullptr;
    int QuantidadeColunas = 0;
    int forma_exportar = 0;
    QString caminho;

    // Sets up the toolbar contract (above).
    void FormCreate(QObject* Sender);
    void FormKeyPress(QObject* Sender, QChar& Key);
    virtual void FormShow(QObject* Sender);
    // Nothing in the base; a derived window overrides them.
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    // Closes the window.
    virtual void B_SairClick(QObject* Sender);
    // Opens PrintDialog1 and ignores the answer; no control of the base is
    // bound to it.
    void B_ConfiguraClick(QObject* Sender);
    // Closes the window; no control is bound to it.
    void ToolButton6Click(QObject* Sender);

    // Shows the report in a preview window of its own (F_Preview while it is
    // open) and returns when the user closes it. The report's output device
    // is the caller's business.
    void Preview(QObject* Sender, platform::report::Report* Report);

    // Export of a report window's data. exportar_relatorio opens the export
    // window (F_RelatorioExportar while it is open) on the query, the report
    // and the caller's column count, and returns when the user closes it.
    void exportar_relatorio(platform::db::Query* Q_Registro, platform::report::Report* ppRelatorio,
                            int NumeroTotalColunas);
    // Writes the query to caminho as .xlsx through XLS, replacing any file
    // there, then offers to open it. Every failure ends in the "Erro ao Gerar
    // Arquivo!" message; nothing is thrown.
    void exportar_excel2(platform::db::Query& Q_Registro, const QString& caminho);
    // Prints the report to the PDF file caminho, asking before replacing a
    // file there. The report keeps the PDF device, the file name and the
    // print dialog turned off. Errors go to the caller.
    void exportar_pdf(platform::report::Report& ppRelatorio, const QString& caminho);
    // The older spreadsheet export (first NumeroTotalColunas fields, all for
    // 0), asking before replacing a file. Errors go to the caller.
    void exportar_excel(platform::db::Query& Q_Registro, const QString& caminho, int NumeroTotalColunas);

    // The spreadsheet writer; its workbook gains an empty sheet per export.
    platform::xlsx::XlsxWriter XLS;

private:
    using ClickHandler = std::function<void(QObject* Sender)>;

    void buildTranslator();
    void publishMessageLabels(int language);
    void ExecutaVisualiza(QObject* Sender);
    void ExecutaImprime(QObject* Sender);
    void runReport(QObject* Sender, const ClickHandler& handler);

    // Opens a saved workbook for the user: the desktop's handler for the
    // file, else LibreOffice, else a warning. abrir_excel and
    // abrir_openoffice throw when they cannot start theirs.
    void abrir_planilha(const QString& arquivo);
    void abrir_excel(const QString& arquivo);
    void abrir_openoffice(const QString& arquivo);

    bool BotaoClicado = false;
    ClickHandler EventoVisualizaFilho;
    ClickHandler EventoImprimeFilho;
};
