/*
 * Implements the report-window base. The constructor builds the transparent toolbar and the
 * translator. FormCreate then saves the virtual preview and print handlers and binds the buttons
 * to ExecutaVisualiza and ExecutaImprime, which both pass through runReport and its BotaoClicado
 * flag. Preview and exportar_relatorio each show a child window until the user closes it, keep a
 * pointer to it while it is open, and delete it later. The export helpers write a spreadsheet or a
 * PDF after an overwrite question, and abrir_planilha tries the desktop handler, then soffice,
 * then shows a warning.
 */
#include "c_print_form5.h"

#include "platform/report/output/pdf/pdf_writer.h"
#include "platform/report/report.h"
#include "platform/ui/abort.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/language_dispatcher.h"
#include "platform/ui/translator.h"
#include "print_dialog.h"
#include "toolbar.h"
#include "u_preview.h"
#include "u_relatorio_exportar.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <memory>
#include <stdexcept>

using platform::ui::connectGuarded;

namespace {

// Returns null when there is no application, no data module or no dispatcher, and setDispatcher
// then receives null.
platform::ui::LanguageDispatcher* mainLanguageDispatcher()
{
    auto* app = platform::ui::Application::instance();
    QObject* dataModule = app ? app->findChild<QObject*>(QStringLiteral("DataModule_Library")) : nullptr;
    return dataModule ? dataModule->findChild<platform::ui::LanguageDispatcher*>(
               QStringLiteral("siLangDispatcher_Main"))
                      : nullptr;
}

using platform::ui::DialogButton;
using platform::ui::MessageType;

// Asks before a file at `path` is replaced; true when there is none or the
// user answers Yes.
bool mayOverwrite(const QString& path, QWidget* parent)
{
    // A path with no file behind it needs no question.
    if (!QFileInfo::exists(path))
        return true;
    // Only a Yes answer allows the overwrite; any other result leaves the file in place.
    return platform::ui::dialogs().message(
               MessageType::Warning,
               QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?"),
               {DialogButton::Yes, DialogButton::No}, parent)
        == DialogButton::Yes;
}

void showExported(QWidget* parent)
{
    platform::ui::showMessage(MessageType::Information, QStringLiteral("Relatório exportado com sucesso"), parent);
}

} // namespace

TF_Print_Form5::TF_Print_Form5(QWidget* parent) : framework::Form(parent)
{
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowTitle(QStringLiteral("Relatorio"));
    setFontColor(Qt::black);
    setBorderIcons(false, false);
    setKeyPreview(true);

    PrintDialog1 = new framework::PrintDialog(this, QStringLiteral("PrintDialog1"));
    // Unlike the white toolbar of the ordinary windows, this one uses the transparent look.
    Panel_ToolBar = new framework::ToolbarPanel(this, framework::ToolbarPanel::ToolBarLook::Transparent);
    Panel_TopToolBar = Panel_ToolBar->Panel_TopToolBar;
    ToolBar1 = Panel_ToolBar->ToolBar1;
    Bevel_Panel = Panel_ToolBar->Bevel_Panel;
    B_Visualiza = Panel_ToolBar->addButton(QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                           QStringLiteral("Exibir o relatório em vídeo"));
    B_Imprime = Panel_ToolBar->addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                         QStringLiteral("Imprimir o relatório"));
    B_Exportar = Panel_ToolBar->addButton(QStringLiteral("B_Exportar"), QStringLiteral("E&xportar"),
                                          QStringLiteral("Exportar"));
    B_Exportar->hide();
    B_Envia = Panel_ToolBar->addButton(QStringLiteral("B_Envia"), QStringLiteral("&Envia"),
                                       QStringLiteral("Enviar E-mail"));
    B_Envia->hide();
    B_Sair = Panel_ToolBar->addButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                      QStringLiteral("Fechar a janela"));
    ToolButton1 = Panel_ToolBar->addDivider(QStringLiteral("ToolButton1"));
    // The translator is built after every button has been created and named, because its entries
    // name them by those object names.
    buildTranslator();

    setFixedBorder(true);
    setClientSize(481, 199);

    connectGuarded(this, &Form::shown, this, &TF_Print_Form5::FormShow);
    connectGuarded(this, &Form::keyPress, this, &TF_Print_Form5::FormKeyPress);
    connectGuarded(B_Sair, &QAbstractButton::clicked, this, &TF_Print_Form5::B_SairClick);

    // FormCreate runs last, so the buttons it connects already exist.
    FormCreate(this);
}

TF_Print_Form5::~TF_Print_Form5() = default;

void TF_Print_Form5::buildTranslator()
{
    // The language order given here, Portuguese, Spanish then English, is the order of every value
    // list below.
    siLang_F_Print_Form5 = new platform::ui::Translator(
        this, {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")});
    siLang_F_Print_Form5->setObjectName(QStringLiteral("siLang_F_Print_Form5"));
    auto& t = *siLang_F_Print_Form5;
    const QByteArray caption("text");
    const QByteArray hint("hint");
    t.addProperty(QStringLiteral("F_Print_Form5"), "windowTitle", {"Relatorio", "Reporte", "Report"});
    t.addProperty(QStringLiteral("B_Visualiza"), caption, {"&Visualiza", "&Ver", "&View"});
    t.addProperty(QStringLiteral("B_Imprime"), caption, {"&Imprime", "&Imprime", "&Print"});
    t.addProperty(QStringLiteral("B_Envia"), caption, {"&Envia", "&Envia", "&Send"});
    t.addProperty(QStringLiteral("B_Sair"), caption, {"&Sair", "&Salir", "E&xit"});
    t.addProperty(QStringLiteral("B_Visualiza"), hint,
                  {"Exibir o relatório em vídeo", "Vea el informe en video", "View the report on video"});
    t.addProperty(QStringLiteral("B_Imprime"), hint,
                  {"Imprimir o relatório", "Imprimir el informe", "Print the report"});
    t.addProperty(QStringLiteral("B_Envia"), hint, {"Enviar E-mail", "Enviar correo", "Send E-mail"});
    t.addProperty(QStringLiteral("B_Sair"), hint, {"Fechar a janela", "Cierre la ventana", "Close the window"});

    // The standard message dialogs' labels; the design column holds the
    // platform's own (English) texts.
    t.addText(QStringLiteral("warning"), {"Warning", "Advertencia", "Warning"});
    t.addText(QStringLiteral("error"), {"Error", "Error", "Error"});
    t.addText(QStringLiteral("information"), {"Information", "Información", "Information"});
    t.addText(QStringLiteral("confirmation"), {"Confirm", "Confirmar", "Confirm"});
    t.addText(QStringLiteral("yes"), {"&Yes", "&Sí", "&Yes"});
    t.addText(QStringLiteral("no"), {"&No", "&No", "&No"});
    t.addText(QStringLiteral("ok"), {"OK", "OK", "OK"});
    t.addText(QStringLiteral("cancel"), {"Cancel", "Cancelar", "Cancel"});
    t.addText(QStringLiteral("abort"), {"&Abort", "&Abortar", "&Abort"});
    t.addText(QStringLiteral("retry"), {"&Retry", "&Reintente", "&Retry"});
    t.addText(QStringLiteral("ignore"), {"&Ignore", "&Pasar por alto", "&Ignore"});
    t.addText(QStringLiteral("all"), {"&All", "&Todo", "&All"});
    t.addText(QStringLiteral("noToAll"), {"N&o to All", "N&o a todo", "N&o to All"});
    t.addText(QStringLiteral("yesToAll"), {"Yes to &All", "Sí &a todo", "Yes to &All"});
    t.addText(QStringLiteral("help"), {"&Help", "&Ayudar", "&Help"});

    // The connection is made before setDispatcher, so a relabelling caused by setting the
    // dispatcher already publishes the dialog labels.
    connect(&t, &platform::ui::Translator::relabelled, this, &TF_Print_Form5::publishMessageLabels);
    t.setDispatcher(mainLanguageDispatcher());
}

// Labels the message dialogs of the whole library, as the platform's
// dialog texts are shared. In the design language the platform's own texts
// stand: the Portuguese captions and Qt's buttons in its loaded translation.
void TF_Print_Form5::publishMessageLabels(int language)
{
    // Language 1 publishes an empty map, which leaves the platform's own dialog texts in place.
    if (language == 1) {
        platform::ui::setMessageLabels({});
        return;
    }
    QHash<QString, QString> labels;
    // Only these eight of the fifteen texts are published. For example, "abort" and "help" are
    // registered but never passed to setMessageLabels.
    for (const char* name : {"warning", "error", "information", "confirmation", "ok", "cancel", "yes", "no"})
        labels.insert(QLatin1String(name), siLang_F_Print_Form5->text(QLatin1String(name)));
    platform::ui::setMessageLabels(labels);
}

void TF_Print_Form5::FormCreate(QObject* /*Sender*/)
{
    // Queued events are handled before the buttons are bound.
    QCoreApplication::processEvents();
    // The handlers the buttons have now: virtual, so a derived window's
    // overrides are the ones saved.
    EventoVisualizaFilho = [this](QObject* sender) { B_VisualizaClick(sender); };
    EventoImprimeFilho = [this](QObject* sender) { B_ImprimeClick(sender); };
    // The buttons are connected to the guarded runs, never directly to B_VisualizaClick or
    // B_ImprimeClick.
    connectGuarded(B_Visualiza, &QAbstractButton::clicked, this, &TF_Print_Form5::ExecutaVisualiza);
    connectGuarded(B_Imprime, &QAbstractButton::clicked, this, &TF_Print_Form5::ExecutaImprime);
    // Starts with no run in progress.
    BotaoClicado = false;
}

void TF_Print_Form5::FormKeyPress(QObject* /*Sender*/, QChar& Key)
{
    framework::applyEnterRule(*this, Key);
}

void TF_Print_Form5::FormShow(QObject* /*Sender*/) {}

void TF_Print_Form5::B_VisualizaClick(QObject* /*Sender*/) {}

void TF_Print_Form5::B_ImprimeClick(QObject* /*Sender*/) {}

void TF_Print_Form5::B_SairClick(QObject* /*Sender*/)
{
    close();
}

void TF_Print_Form5::Preview(QObject* /*Sender*/, platform::report::Report* Report)
{
    auto* app = platform::ui::Application::instance();
    // Without an application the preview has no parent window.
    auto preview = std::make_unique<TF_Preview>(app ? app->ensureOwnerWindow() : nullptr);
    // The pointer is set before Execute, so code that runs during the preview can reach the window
    // through F_Preview.
    F_Preview = preview.get();
    // Released in every case, after the events still waiting for it.
    const auto release = qScopeGuard([&preview] {
        // The pointer is cleared only if it still names this preview; a preview opened later and
        // stored there is left alone.
        if (F_Preview == preview.get())
            F_Preview = nullptr;
        // The unique_ptr gives up ownership and deleteLater removes the window, so events still
        // queued for it do not reach a deleted object.
        preview.release()->deleteLater();
    });
    // If Execute throws, the guard still clears the pointer and schedules the deletion.
    preview->Execute(Report);
}

void TF_Print_Form5::B_ConfiguraClick(QObject* /*Sender*/)
{
    PrintDialog1->Execute(this);
}

void TF_Print_Form5::ToolButton6Click(QObject* /*Sender*/)
{
    close();
}

void TF_Print_Form5::ExecutaVisualiza(QObject* Sender)
{
    runReport(Sender, EventoVisualizaFilho);
}

void TF_Print_Form5::ExecutaImprime(QObject* Sender)
{
    runReport(Sender, EventoImprimeFilho);
}

void TF_Print_Form5::runReport(QObject* Sender, const ClickHandler& handler)
{
    // Emptying the active control makes the focused field's exit check run before the report work
    // starts.
    setActiveControl(nullptr); // the focused field's exit check runs now
    if (BotaoClicado)
        platform::ui::Abort(); // a click during a run: dropped without a message
    // The flag is set before the handler runs, so a click that arrives through event processing
    // inside the handler sees it.
    BotaoClicado = true;
    // The QPointer becomes null if the window is destroyed during the handler, so the guard then
    // skips the flag instead of writing to a deleted object.
    const QPointer<TF_Print_Form5> self(this);
    // The guard clears the flag whether the handler returns or throws.
    const auto clearFlag = qScopeGuard([self] {
        if (self)
            self->BotaoClicado = false;
    });
    handler(Sender);
}

void TF_Print_Form5::exportar_relatorio(platform::db::Query* Q_Registro, platform::report::Report* ppRelatorio,
                                        int NumeroTotalColunas)
{
    auto* app = platform::ui::Application::instance();
    auto window = std::make_unique<TF_RelatorioExportar>(app ? app->ensureOwnerWindow() : nullptr);
    F_RelatorioExportar = window.get();
    // Released in every case, after the events still waiting for it.
    const auto release = qScopeGuard([&window] {
        if (F_RelatorioExportar == window.get())
            F_RelatorioExportar = nullptr;
        window.release()->deleteLater();
    });
    // All three fields are set before exec, so the export window has them from the moment it
    // opens.
    window->Q_Registro = Q_Registro;
    window->ppRelatorio = ppRelatorio;
    window->NumeroTotalColunas = NumeroTotalColunas;
    window->exec();
}

void TF_Print_Form5::exportar_excel2(platform::db::Query& Q_Registro, const QString& caminho)
{
    try {
        // The try covers the export, the question and abrir_planilha. Any std::exception from them
        // leads to the same message, and exceptions of other types pass through.
        XLS.exportQuery(Q_Registro, caminho);
        const DialogButton answer = platform::ui::dialogs().message(
            MessageType::Confirmation, QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?"),
            {DialogButton::Yes, DialogButton::No}, this, QStringLiteral(".:: Processo Concluído ::."));
        // The spreadsheet is opened only on Yes.
        if (answer == DialogButton::Yes)
            abrir_planilha(caminho);
    } catch (const std::exception&) {
        platform::ui::showMessage(MessageType::Information,
                                  QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o "
                                                 "programa: Office ou OpenOffice."),
                                  this);
    }
}

void TF_Print_Form5::exportar_pdf(platform::report::Report& ppRelatorio, const QString& caminho)
{
    // Declining the overwrite returns with no message and leaves the report unchanged.
    if (!mayOverwrite(caminho, this))
        return;
    // The definition is copied, its output changed, and then stored back, so these settings stay
    // on the report after the export.
    platform::report::ReportDefinition definition = ppRelatorio.definition();
    definition.output.deviceType = QStringLiteral("PDFFile");
    definition.output.textFileName = caminho;
    definition.output.showPrintDialog = false;
    ppRelatorio.setDefinition(std::move(definition));
    // What the "PDFFile" device does; an earlier file is replaced only once
    // the new one is complete.
    platform::report::writePdf(ppRelatorio, caminho);
    // The success message appears only after writePdf returns without throwing.
    showExported(this);
}

void TF_Print_Form5::exportar_excel(platform::db::Query& Q_Registro, const QString& caminho,
                                    int NumeroTotalColunas)
{
    if (!mayOverwrite(caminho, this))
        return;
    {
        // The inner block ends before the message, so the cursor is restored before the message
        // box appears, and the guard restores it if the export throws.
        setCursor(Qt::WaitCursor);
        const auto restoreCursor = qScopeGuard([this] { unsetCursor(); });
        platform::xlsx::XlsxWriter::exportAsSpreadsheetApplication(Q_Registro, caminho, NumeroTotalColunas);
    }
    showExported(this);
}

void TF_Print_Form5::abrir_planilha(const QString& arquivo)
{
    // Each opener signals failure by throwing. The exception is swallowed and the next way is
    // tried, and the first one that succeeds returns.
    try {
        abrir_excel(arquivo);
        return;
    } catch (const std::exception&) {
    }
    try {
        abrir_openoffice(arquivo);
        return;
    } catch (const std::exception&) {
    }
    // The warning appears only when both ways have failed.
    platform::ui::dialogs().message(MessageType::Warning,
                                    QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\n"
                                                   "Verifique se algum destes softwares estão instalado!"),
                                    {DialogButton::Ok}, this, QStringLiteral(".:: Advertência ::."));
}

// The spreadsheet application is whatever the desktop opens the file with.
void TF_Print_Form5::abrir_excel(const QString& arquivo)
{
    // A false result from openFile becomes an exception, which abrir_planilha catches before it
    // falls back to LibreOffice.
    if (!platform::ui::dialogs().openFile(arquivo))
        throw std::runtime_error("no application opens the workbook");
}

// The office suite: LibreOffice, started on its own with the file.
void TF_Print_Form5::abrir_openoffice(const QString& arquivo)
{
    // findExecutable searches the PATH and returns an empty string when soffice is not found.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        throw std::runtime_error("LibreOffice is not installed");
    // The file is passed as an absolute path, so a relative arquivo does not depend on the started
    // program's working directory.
    if (!platform::ui::dialogs().startProgram(soffice, {QFileInfo(arquivo).absoluteFilePath()}))
        throw std::runtime_error("LibreOffice did not start");
}
