/*
 * Builds the export window on top of the consult form: a format combo, a path edit with a browse
 * button, and the toolbar's search button relabelled as the save action. FormCreate makes a hidden
 * report window, owned here and published through F_Print_Form5. FormDestroy clears that global
 * only while it still points at this window, then frees it. Saving checks the path, reads the
 * format from the combo's edit text and hands the query or the report to the hidden window. A
 * missing query or report throws std::logic_error.
 */
#include "u_relatorio_exportar.h"

#include "c_print_form5.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/style_cache.h"
#include "toolbar.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <stdexcept>

using platform::ui::connectGuarded;

TF_RelatorioExportar* F_RelatorioExportar = nullptr;
TF_Print_Form5* F_Print_Form5 = nullptr;

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* parent) : TF_Consult_Form5(parent)
{
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    setWindowTitle(QStringLiteral("Exportar"));

    B_Localiza->setText(QStringLiteral("&Salvar"));
    B_Localiza->setHint(QStringLiteral("Salvar"));
    b_detalhe->hide();
    b_imprime->hide();

    // The body must exist before the connection below, because b_arquivo is created inside
    // buildBody.
    buildBody();
    setClientSize(489, 168);

    connectGuarded(b_arquivo, &QAbstractButton::clicked, this, &TF_RelatorioExportar::b_arquivoClick);

    // FormCreate runs last, so the hidden report window exists by the time the constructor
    // returns.
    FormCreate(this);
}

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    FormDestroy(this);
}

void TF_RelatorioExportar::buildBody()
{
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("Panel_Exportar"));
    // Only a box layout from the base form receives the body, with stretch 1; with any other
    // layout the body stays a plain child widget.
    if (auto* formLayout = qobject_cast<QBoxLayout*>(layout()))
        formLayout->addWidget(body, 1);

    Label1 = new QLabel(QStringLiteral("Formato"), body);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 16, 120, 16);

    cxComboFormaExportar = new QComboBox(body);
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    // A text typed in is no item: it exports as PDF, like the second item.
    cxComboFormaExportar->setEditable(true);
    cxComboFormaExportar->setInsertPolicy(QComboBox::NoInsert);
    cxComboFormaExportar->setGeometry(16, 32, 145, 21);

    Label2 = new QLabel(QStringLiteral("Caminho"), body);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 64, 120, 16);

    caminho = new QLineEdit(body);
    caminho->setObjectName(QStringLiteral("caminho"));
    caminho->setGeometry(16, 80, 331, 21);

    b_arquivo = new framework::SpeedButton(body, QStringLiteral("b_arquivo"), QString(), QString());
    b_arquivo->setFixedSize(20, 22);
    b_arquivo->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b_arquivo->setIcon(platform::ui::standardIcon(this, QStyle::SP_DirOpenIcon));
    // The button sits 2 pixels right of the path edit. The edit spans x 16 to 346, since right()
    // is left + width - 1, so the button starts at 348.
    b_arquivo->move(caminho->geometry().right() + 2, 79);

    setTabOrder(cxComboFormaExportar, caminho);
}

void TF_RelatorioExportar::FormCreate(QObject* /*Sender*/)
{
    m_hiddenReportWindow = std::make_unique<TF_Print_Form5>();
    // Other code reaches the hidden window through this global; FormDestroy clears it only while
    // it still points at this window.
    F_Print_Form5 = m_hiddenReportWindow.get();
}

void TF_RelatorioExportar::FormShow(QObject* Sender)
{
    TF_Consult_Form5::FormShow(Sender);
    // Each showing resets the format to item 0, Excel, after the base form's own show handling.
    cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::FormDestroy(QObject* /*Sender*/)
{
    // Another window may have replaced the global since; clearing it only when it is still this
    // one leaves that other pointer intact.
    if (F_Print_Form5 == m_hiddenReportWindow.get())
        F_Print_Form5 = nullptr;
    m_hiddenReportWindow.reset();
}

void TF_RelatorioExportar::b_arquivoClick(QObject* /*Sender*/)
{
    // No filter, folder or name proposed: the platform's defaults apply.
    const QString chosen =
        platform::ui::dialogs().saveFileName(this, QString(), QString(), QString(), QStringLiteral("xlsx"));
    // A cancelled dialog returns an empty string, which leaves the previous path as it was.
    if (!chosen.isEmpty())
        caminho->setText(chosen);
}

void TF_RelatorioExportar::B_LocalizaClick(QObject* Sender)
{
    TF_Consult_Form5::B_LocalizaClick(Sender);
    // The path check runs after the base handler, so the base's click handling has already
    // happened even when the path is empty.
    if (caminho->text().isEmpty()) {
        platform::ui::showMessage(
            platform::ui::MessageType::Information,
            QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"), this);
        caminho->setFocus();
        return;
    }
    if (formatIndex() == 0) {
        if (!Q_Registro)
            throw std::logic_error("TF_RelatorioExportar: no query to export");
        m_hiddenReportWindow->exportar_excel2(*Q_Registro, caminho->text());
    } else {
        if (!ppRelatorio)
            throw std::logic_error("TF_RelatorioExportar: no report to export");
        // The suffix is always appended: a path /tmp/rel becomes /tmp/rel.pdf.
        m_hiddenReportWindow->exportar_pdf(*ppRelatorio, caminho->text() + QStringLiteral(".pdf"));
    }
}

// findText's default flags match exactly and case-sensitively. So "excel" typed in lower case
// gives -1, and the export goes out as PDF.
int TF_RelatorioExportar::formatIndex() const
{
    // The edit's text decides: a typed text that is no item gives -1, even
    // while the list still has an item selected.
    return cxComboFormaExportar->findText(cxComboFormaExportar->currentText());
}
