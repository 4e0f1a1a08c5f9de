/*
 * Implements the window that lists accounting inconsistencies. One query over the inconsistency
 * table feeds both a read-only grid and a printable A4 report. The constructor builds the toolbar
 * button, the query, the grid and the report, then calls FormCreate and reopen, so rows are loaded
 * before the caller gets the window. reopen reloads the query and the grid model and refreshes the
 * row count in the footer label. The page header receives the company name and period computed in
 * FormCreate through its before-print hook. The print button forces printer output with a print
 * dialog.
 */
#include "u_processar_contabilizacao_inconsistencia.h"

#include "data/tarco.h"
#include "framework/toolbar.h"
#include "lookup/bound_grid.h"
#include "lookup/query_model.h"
#include "platform/core/datetime.h"
#include "platform/db/query.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_printer.h"
#include "platform/ui/guard.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>

TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

namespace report = platform::report;
using report::arial;
using report::label;

namespace {

// One listing column: its heading, the query field it binds to, and its grid width in pixels.
struct Column {
    const char* header;
    const char* field;
    int width; // 0: the rest
};
// The same table drives the grid columns and the report's column headings. Its order must
// therefore match headingLefts and the detail fields in listingDefinition.
constexpr Column kColumns[] = {{"Empresa", "CODIGO_EMPRESA", 76}, {"Data", "DATA", 74},
                               {"Chave", "CHAVE", 69},           {"Espécie", "ESPECIE", 126},
                               {"Documento", "DOCUMENTO", 146},  {"Descrição", "DESCRICAO", 0}};

report::Rule rule(double left, double top, double width)
{
    report::Rule r;
    // Zero height makes the rule a horizontal line, width long, starting at left, top.
    r.frame = {left, top, width, 0};
    return r;
}

report::DataText field(const QString& name, double left, double width, report::Align align)
{
    report::DataText d;
    d.name = name;
    d.field = name;
    // Every detail field is 3.7 tall, the detail band's height, and sits at the top of the band.
    d.frame = {left, 0, width, 3.7};
    d.style = arial(8, false, false, align);
    return d;
}

// Portrait A4 listing: a heading with the company and the period, one line per
// inconsistency with its full description wrapped, and a footer on every page.
report::ReportDefinition listingDefinition()
{
    report::ReportDefinition def;
    // The page is A4 in millimetres; with 6.35 margins on each side, 197.379 remains between the
    // margins.
    def.page.paperWidth = 210.079;
    def.page.paperHeight = 296.863;
    def.page.marginTop = 6.35;
    def.page.marginLeft = 6.35;
    def.page.marginRight = 6.35;
    def.page.marginBottom = 19.05;
    def.output.deviceType = QStringLiteral("Printer");

    report::Band& header = def.pageHeader;
    header.name = QStringLiteral("ppHeaderBand1");
    header.height = 38.1;
    header.elements = {
        label(QStringLiteral("Relação Inconsistências Contabilização"), {99.75, 11.38, 97.10, 6},
              arial(14, true, false, report::Align::Right)),
        rule(0.27, 18.26, 202.14),
        label(QStringLiteral("Empresa:"), {0.79, 20.64, 14.02, 4}, arial(9, false, true)),
        label(QString(), {15.61, 20.64, 113.24, 4}, arial(9, false, true), QStringLiteral("pplbEmpresa")),
        label(QStringLiteral("Período:"), {2.12, 25.40, 12.70, 4}, arial(9, false, true)),
        label(QString(), {15.61, 25.40, 67.73, 4}, arial(9, false, true), QStringLiteral("pplbPeriodo")),
        rule(0, 32.81, 202.14),
        rule(0, 37.31, 202.14),
    };
    // The x position of each column heading, in kColumns order. Data at 13.23 lines up with its
    // detail field at 13.23, and Descrição at 107.95 with the description memo.
    const double headingLefts[] = {0.79, 13.23, 40.22, 49.48, 86.52, 107.95};
    // Each heading is a 20-wide, 8-point label between the rules at 32.81 and 37.31; at height 3.5
    // from 33.34 it ends at 36.84.
    for (size_t i = 0; i < std::size(kColumns); ++i)
        header.elements.push_back(
            label(QString::fromUtf8(kColumns[i].header), {headingLefts[i], 33.34, 20, 3.5}, arial(8)));

    report::Band& detail = def.detail;
    detail.name = QStringLiteral("ppDetailBand1");
    detail.height = 3.7;
    detail.elements = {
        field(QStringLiteral("CODIGO_EMPRESA"), 0.53, 11.11, report::Align::Right),
        field(QStringLiteral("DATA"), 13.23, 16.93, report::Align::Left),
        field(QStringLiteral("CHAVE"), 30.96, 17.46, report::Align::Right),
        field(QStringLiteral("ESPECIE"), 49.21, 35.98, report::Align::Left),
        field(QStringLiteral("DOCUMENTO"), 86.52, 20.64, report::Align::Left),
    };
    // The report prints the full DESCRICAO_ERRO and stretches, so a long text makes the detail
    // line taller. The grid shows only the 250-character DESCRICAO cut by the query.
    report::Memo description;
    description.name = QStringLiteral("DESCRICAO_ERRO");
    description.field = QStringLiteral("DESCRICAO_ERRO");
    description.frame = {107.95, 0, 85.46, 3.7};
    description.style = arial(8);
    description.stretch = true;
    detail.elements.push_back(description);

    report::Band& footer = def.pageFooter;
    footer.name = QStringLiteral("ppFooterBand1");
    footer.height = 5.03;
    report::SystemText date;
    date.variable = report::SystemVariable::PrintDate;
    date.frame = {153.72, 0.53, 22, 4};
    date.style = arial(9);
    report::SystemText page;
    page.variable = report::SystemVariable::PageNumber;
    // The page number is right-aligned in a 7-wide box ending at x 202, in line with the right end
    // of the rules.
    page.frame = {195.00, 0.53, 7, 4};
    page.style = arial(9, false, false, report::Align::Right);
    footer.elements = {
        rule(0, 0, 202.14),
        label(QStringLiteral("Tarco - Sistemas Corporativos - RB"), {0, 0.53, 52.65, 4}, arial(9)),
        label(QStringLiteral("Emissão:"), {138.38, 0.53, 14, 4}, arial(9)),
        date,
        label(QStringLiteral("Pag.:"), {178.86, 0.53, 10, 4}, arial(9)),
        page,
    };
    return def;
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setClientSize(885, 560);
    setBorderIcons(true, true);

    ToolButton1 = Panel_ToolBar->addDivider(QStringLiteral("ToolButton1"));
    B_Imprime = Panel_ToolBar->addButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                         QStringLiteral("Imprimir o relatório"));
    platform::ui::connectGuarded(B_Imprime, &QToolButton::clicked, this,
                                 &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    // The query must exist before buildGrid and the report pipeline, since both are built on
    // *Q_Inconsistencia.
    Q_Inconsistencia = std::make_unique<platform::db::Query>(QStringLiteral("Data_Base"));
    // descricao is a 250-character cut of descricao_erro for the grid; rows are ordered by data,
    // then especie.
    Q_Inconsistencia->setSql({QStringLiteral("select i.*,"),
                              QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
                              QStringLiteral("  from tarco_fis.inconsistencia_contabilizacao i"),
                              QStringLiteral("order by i.data,"), QStringLiteral("         i.especie"),
                              QStringLiteral(" ")});
    buildGrid();

    Relatorio = std::make_unique<report::Report>(listingDefinition());
    Relatorio->setObjectName(QStringLiteral("Relatorio"));
    m_pipeline = std::make_unique<report::QueryPipeline>(*Q_Inconsistencia);
    Relatorio->setPipeline(m_pipeline.get());
    // The definition is copied, given the header's beforePrint hook, and set back. The hook
    // captures this, and the window owns Relatorio through a unique_ptr.
    auto definition = Relatorio->definition();
    definition.pageHeader.beforePrint = [this](report::BandEvent& event) { RelatorioBeforePrint(event); };
    Relatorio->setDefinition(std::move(definition));

    FormCreate(this);
    // reopen uses DS_Inconsistencia and footerTotal, both created in buildGrid above.
    reopen(); // the query opens as soon as the window is created
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The global is cleared only while it still points at this window;
    // processAccountingInconsistency may already have cleared it or moved on.
    if (F_ProcessarContabilizacaoInconsistencia == this)
        F_ProcessarContabilizacaoInconsistencia = nullptr;
}

void TF_ProcessarContabilizacaoInconsistencia::buildGrid()
{
    DS_Inconsistencia = new lookup::QueryModel(*Q_Inconsistencia, this);
    // The grid's columns are the listing's, bound to their fields by name,
    // with their own headings.
    m_gridColumns = new lookup::BoundColumnsModel(*DS_Inconsistencia, int(std::size(kColumns)), this);
    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(m_gridColumns);
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        // Binding by name maps grid column c to the field kColumns[c].field, wherever select i.*
        // puts that field.
        m_gridColumns->bind(c, QLatin1String(kColumns[c].field));
        m_gridColumns->setCaption(c, QString::fromUtf8(kColumns[c].header));
        m_gridColumns->setTitleAlignment(c, Qt::AlignCenter);
        // Description's width 0 leaves its size to the stretched last section.
        if (kColumns[c].width > 0)
            cxGrid1DBTableView1->setColumnWidth(c, kColumns[c].width);
    }
    cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footerTotal = new QLabel(this);
    footerTotal->setObjectName(QStringLiteral("cxGrid1Footer"));
    // The footer label is as wide as the first grid column, 76 pixels, and right-aligned, so the
    // total sits under Empresa.
    footerTotal->setFixedWidth(kColumns[0].width);
    footerTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
        box->addWidget(cxGrid1DBTableView1, 1);
        box->addWidget(footerTotal);
    }
}

void TF_ProcessarContabilizacaoInconsistencia::reopen()
{
    // The model is cleared before the query closes and reloaded after it opens, so it never holds
    // rows from the previous result.
    DS_Inconsistencia->clear();
    Q_Inconsistencia->close();
    Q_Inconsistencia->open();
    DS_Inconsistencia->reload();
    DS_Inconsistencia->ensureRows(std::numeric_limits<int>::max()); // the footer counts every row
    updateFooter();
}

int TF_ProcessarContabilizacaoInconsistencia::rowCount() const
{
    return DS_Inconsistencia->rowCount();
}

void TF_ProcessarContabilizacaoInconsistencia::updateFooter()
{
    // "Total:,0": the count with the library's thousands separator.
    QString digits = QString::number(rowCount());
    // Separators go in from the right every three digits. For 1234567 (size 7), inserting at 4
    // gives 1234,567, then at 1 gives 1,234,567; three digits or fewer get none.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, platform::formatSettings().thousandSeparator);
    // No space follows the colon: 1234 rows with a comma separator read Total:1,234.
    footerTotal->setText(QStringLiteral("Total:") + digits);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender)
{
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = NomeDaEmpresa(EmpresaAtual().toDouble());
    // Both ends of the period use the server's current date, so the heading shows a single day
    // written as a range.
    sPeriodoContabil = platform::dateToStr(DataHoraServidor()) + QStringLiteral(" a ")
        + platform::dateToStr(DataHoraServidor());
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender)
{
    TF_Single_Form5::FormShow(Sender);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(report::BandEvent& Sender)
{
    Sender.setText(QStringLiteral("pplbEmpresa"), sEmpresaContabil);
    Sender.setText(QStringLiteral("pplbPeriodo"), sPeriodoContabil);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject* /*Sender*/)
{
    auto definition = Relatorio->definition();
    // Each click sets printer output with a print dialog on a copy of the definition, which is
    // written back before printing.
    definition.output.deviceType = QStringLiteral("Printer");
    definition.output.showPrintDialog = true;
    Relatorio->setDefinition(std::move(definition));
    // The report reads through the pipeline built on Q_Inconsistencia, so it prints the rows
    // loaded by the last reopen.
    report::printToDevice(*Relatorio, this);
}
