#include "pesquisa_global5_report.h"

#include "bound_grid.h"
#include "query_model.h"

#include "framework/toolbar.h"
#include "platform/core/variant.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTableView>
#include <stdexcept>

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

using platform::ui::connectGuarded;

namespace {

constexpr int kSelColumnWidth = 41;
constexpr int kFirstDataColumnMinWidth = 50;
constexpr int kLastDataColumn = 9;
// A list has to be longer than this for its columns to be fitted to their
// contents; shorter lists stretch across the grid.
constexpr int kStretchedEntries = 3;
const QColor kSelectedRowBackground(10, 36, 106);

// A parameter that has to hold an integer.
int integerParameter(const QVariant& value, const char* name)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        throw std::invalid_argument(std::string("Could not convert ") + name + " into an integer");
    return number;
}

// A 1-based position in a list as its 0-based index, or -1 outside it.
int listIndex(int position, int count)
{
    return position >= 1 && position <= count ? position - 1 : -1;
}

// The bottom bar's glyphs: a check box marked, unmarked, or half marked for
// the inversion, drawn by the style of the day.
QIcon checkBoxGlyph(const QWidget* widget, QStyle::StateFlag state)
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    QStyleOptionButton option;
    option.rect = QRect(1, 1, 14, 14);
    option.state = QStyle::State_Enabled | state;
    option.palette = widget->palette();
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    return QIcon(glyph);
}

constexpr int kGlyphButtonHeight = 27;

framework::SpeedButton* glyphButton(QWidget* bar, const QString& name, const QString& hint, const QIcon& glyph)
{
    auto* button = new framework::SpeedButton(bar, name, QString(), hint);
    button->setFixedSize(28, kGlyphButtonHeight);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(glyph);
    return button;
}

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : LocateSearchDialog(QStringLiteral("F_PesquisaGlobal5Report"), parent)
{
    resize(526, 380);
    move(209, 128);
    buildSearchPanel();
    buildGrid();
    buildMultipleSelectionBar();

    connectGuarded(chkAtivos, &QAbstractButton::clicked, this, &TF_PesquisaGlobal5Report::chkAtivosClick);
    connectGuarded(chkInativos, &QAbstractButton::clicked, this, &TF_PesquisaGlobal5Report::chkInativosClick);
    connectGuarded(b_SelecionarTodos, &QAbstractButton::clicked, this,
                   &TF_PesquisaGlobal5Report::b_SelecionarTodosClick);
    connectGuarded(b_DesmarcarTodos, &QAbstractButton::clicked, this,
                   &TF_PesquisaGlobal5Report::b_DesmarcarTodosClick);
    connectGuarded(b_InverterSelecao, &QAbstractButton::clicked, this,
                   &TF_PesquisaGlobal5Report::b_InverterSelecaoClick);
    platform::ui::runGuarded(this, [this] { FormCreate(this); });
}

// Panel1: on the left Panel5 with the field list, the operator list and the
// search box above the situation boxes (pnlAtivo); on the right Panel3 with
// the case modes.
void TF_PesquisaGlobal5Report::buildSearchPanel()
{
    Panel1->setFixedHeight(57);
    clearSearchPanelLayout();
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(4, 2, 4, 2);

    Panel5 = new QFrame(Panel1);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* search = new QGridLayout(Panel5);
    search->setContentsMargins(0, 0, 0, 0);
    search->setVerticalSpacing(2);
    search->addWidget(ComboBox1, 0, 0);
    search->addWidget(ComboBox2, 0, 1);
    search->addWidget(Word_Search, 0, 2);
    search->setColumnStretch(2, 1);

    pnlAtivo = new QFrame(Panel5);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    auto* situations = new QHBoxLayout(pnlAtivo);
    situations->setContentsMargins(0, 0, 0, 0);
    situations->addWidget(chkAtivos);
    situations->addWidget(chkInativos);
    situations->addStretch();
    search->addWidget(pnlAtivo, 1, 0, 1, -1);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* caseModes = new QVBoxLayout(Panel3);
    caseModes->setContentsMargins(0, 0, 0, 0);
    caseModes->setSpacing(0);
    caseModes->addWidget(RadioMaiuscula);
    caseModes->addWidget(RadioMinuscula);
    caseModes->addWidget(RadioIdentico);

    panel->addWidget(Panel5, 1);
    panel->addWidget(Panel3);
}

// The grid shows DataSource1 through eleven fixed columns, whole rows
// selected, each cell drawn through cxGrid1DBTableView1CustomDrawCell. It
// keeps no title-click sort of the family: a sort would reopen the query
// and lose the marks.
void TF_PesquisaGlobal5Report::buildGrid()
{
    cxGrid1 = DBGrid1;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = new lookup::BoundColumnsModel(*DataSource1, gridColumnCount, this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setCheckBoxColumn(grdColunSelecionado, QStringLiteral("1"), QStringLiteral("0"));
    for (int column = 1; column <= kLastDataColumn; ++column)
        cxGrid1DBTableView1->setTitleAlignment(column, Qt::AlignCenter);
    setGridModel(cxGrid1DBTableView1);

    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setItemDelegate(new lookup::CustomDrawDelegate(
        [this](lookup::GridCellCanvas& canvas, const lookup::GridCellViewInfo& cell) {
            cxGrid1DBTableView1CustomDrawCell(cxGrid1, canvas, cell);
        },
        cxGrid1));
    QHeaderView* titles = cxGrid1->horizontalHeader();
    disconnect(titles, &QHeaderView::sectionClicked, this, nullptr);
    titles->setSectionsClickable(false);
    titles->setSectionResizeMode(grdColunSelecionado, QHeaderView::Fixed);
    titles->resizeSection(grdColunSelecionado, kSelColumnWidth);
    cxGrid1->setColumnHidden(grdAtivo, true);
}

void TF_PesquisaGlobal5Report::buildMultipleSelectionBar()
{
    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    // As high as its 27 px buttons, which a 25 px bar would cut.
    pnlMultiplasSelecao->setFixedHeight(kGlyphButtonHeight);
    b_SelecionarTodos = glyphButton(pnlMultiplasSelecao, QStringLiteral("b_SelecionarTodos"),
                                    QStringLiteral("Selecionar Todos"), checkBoxGlyph(this, QStyle::State_On));
    b_DesmarcarTodos = glyphButton(pnlMultiplasSelecao, QStringLiteral("b_DesmarcarTodos"),
                                   QStringLiteral("Desmarcar Todos"), checkBoxGlyph(this, QStyle::State_Off));
    b_InverterSelecao = glyphButton(pnlMultiplasSelecao, QStringLiteral("b_InverterSelecao"),
                                    QStringLiteral("Inverter Seleção"), checkBoxGlyph(this, QStyle::State_NoChange));
    auto* bar = new QHBoxLayout(pnlMultiplasSelecao);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(0);
    bar->addWidget(b_SelecionarTodos);
    bar->addWidget(b_DesmarcarTodos);
    bar->addWidget(b_InverterSelecao);
    bar->addStretch();
    qobject_cast<QBoxLayout*>(layout())->addWidget(pnlMultiplasSelecao);
}

void TF_PesquisaGlobal5Report::FormCreate(QObject* /*Sender*/)
{
    LimpaParametros();
}

void TF_PesquisaGlobal5Report::LimpaParametros()
{
    parametrosPesquisa = TParametrosPesquisa();
}

void TF_PesquisaGlobal5Report::MontaConsulta()
{
    closeQuery();
    reopenWith(lookup::aliasedStatement(parametrosPesquisa.Sql));
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    const auto closeAtEnd = qScopeGuard([this] { closeQuery(); });
    try {
        const bool multiSelect = parametrosPesquisa.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multiSelect);
        cxGrid1->setColumnHidden(grdColunSelecionado, !multiSelect);

        cxGrid1DBTableView1->unbindAll();
        if (parametrosPesquisa.nomeCampoAtivo.isEmpty()
            && parametrosPesquisa.Sql.toUpper().contains(QLatin1String("ATIVO")))
            parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!parametrosPesquisa.nomeCampoAtivo.isEmpty());
        if (situationShown())
            cxGrid1DBTableView1->bind(grdAtivo, parametrosPesquisa.nomeCampoAtivo);

        MontaConsulta();
        showSearchControls(true);
        Pesquisar1->setEnabled(true);
        prepareColumns(multiSelect);
        ComboBox1->setCurrentIndex(listIndex(integerParameter(parametrosPesquisa.DefaultField, "DefaultField"),
                                             ComboBox1->count()));
        ComboBox2->setCurrentIndex(listIndex(
            integerParameter(parametrosPesquisa.DefaultOperator, "DefaultOperator"), ComboBox2->count()));

        if (execModal() != QDialog::Accepted)
            return nullptr; // closing has put the parameters back already
        std::unique_ptr<QStringList> values = chosenValues();
        LimpaParametros();
        return values;
    } catch (...) {
        LimpaParametros();
        return nullptr;
    }
}

// The field list and the grid's columns from the opened statement: every
// field listed and bound to its column (in multi-select mode field i to
// column i, so SEL lands on the check box; otherwise to column i + 1), the
// active flag left out of the list, columns beyond the list hidden, then
// SEL left out of the list too. A statement with more fields than the grid
// has columns fails here.
void TF_PesquisaGlobal5Report::prepareColumns(bool multiSelect)
{
    const QString activeFlag = parametrosPesquisa.nomeCampoAtivo;
    int activeField = -1;
    int selEntry = -1;
    ComboBox1->clear();
    for (int field = 0; field < DataSource1->columnCount(); ++field) {
        const QString name = DataSource1->fieldName(field);
        ComboBox1->addItem(name);
        if (name.toUpper() == activeFlag)
            activeField = field;
        if (multiSelect && name.toUpper() == QLatin1String("SEL"))
            selEntry = field;
        cxGrid1DBTableView1->bind(multiSelect ? field : field + 1, name);
    }
    if (activeField >= 0) {
        ComboBox1->removeItem(activeField);
        if (selEntry > activeField)
            --selEntry;
    }

    const int shownColumns = ComboBox1->count() + (multiSelect ? 0 : 1);
    for (int column = 1; column <= kLastDataColumn; ++column)
        cxGrid1->setColumnHidden(column, column >= shownColumns);
    if (multiSelect)
        cxGrid1DBTableView1->setCaption(grdColunSelecionado, QString());
    sizeColumns(ComboBox1->count() > kStretchedEntries);
    if (selEntry >= 0)
        ComboBox1->removeItem(selEntry);
}

// Fitted to the contents, or stretched across the grid. The check-box
// column keeps its width; the first data column is never narrower than 50.
void TF_PesquisaGlobal5Report::sizeColumns(bool bestFit)
{
    QHeaderView* titles = cxGrid1->horizontalHeader();
    for (int column = 1; column < gridColumnCount; ++column)
        titles->setSectionResizeMode(column, bestFit ? QHeaderView::Interactive : QHeaderView::Stretch);
    if (bestFit) {
        fitColumns();
        titles->resizeSection(grdColunSelecionado, kSelColumnWidth);
        if (titles->sectionSize(1) < kFirstDataColumnMinWidth)
            titles->resizeSection(1, kFirstDataColumnMinWidth);
    }
}

// A search reloads the rows; the columns keep their widths and visibility.
void TF_PesquisaGlobal5Report::afterOpen() {}

bool TF_PesquisaGlobal5Report::situationShown() const
{
    return !pnlAtivo->isHidden();
}

int TF_PesquisaGlobal5Report::selField() const
{
    const int field = DataSource1->fieldIndex(QStringLiteral("SEL"));
    if (field < 0)
        throw platform::db::DbError(QStringLiteral("Field 'SEL' not found"));
    return field;
}

// The search always starts from the base statement, so it drops the marks
// and any earlier condition; the situation line narrows it to the active or
// inactive rows.
void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject* /*Sender*/)
{
    if (situationShown() && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        platform::ui::showMessage(platform::ui::MessageType::Information,
                                  QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"), this);
        return;
    }
    lookup::HourglassCursor hourglass;
    MontaConsulta();
    QStringList lines = statementWithSearch();
    if (situationShown())
        lines << lookup::situationLine(parametrosPesquisa.nomeCampoAtivo, chkAtivos->isChecked(),
                                       chkInativos->isChecked());
    reopenWith(lines);
    pickSingleMatch();
}

void TF_PesquisaGlobal5Report::chkAtivosClick(QObject* /*Sender*/)
{
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobal5Report::chkInativosClick(QObject* /*Sender*/)
{
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobal5Report::gridDoubleClicked()
{
    cxGrid1DBTableView1DblClick(cxGrid1);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject* /*Sender*/)
{
    const int row = currentRow();
    if (row < 0)
        return;
    if (parametrosPesquisa.utilizaMultiplasSelecao)
        DataSource1->post(row, selField(), 1);
    B_OKClick(B_OK);
}

// Every row of the result gets the mark `marked` gives for its SEL. The
// grid's current row stays where it was.
void TF_PesquisaGlobal5Report::setMarks(const std::function<bool(const QVariant& sel)>& marked)
{
    if (DataSource1->rowCount() == 0)
        return;
    const int sel = selField();
    DataSource1->forEachRow(
        [&](int row) { DataSource1->post(row, sel, marked(DataSource1->value(row, sel)) ? 1 : 0); });
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject* /*Sender*/)
{
    setMarks([](const QVariant&) { return true; });
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject* /*Sender*/)
{
    setMarks([](const QVariant&) { return false; });
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject* /*Sender*/)
{
    setMarks([](const QVariant& sel) { return sel.toDouble() == 0; });
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(QObject* /*Sender*/, lookup::GridCellCanvas& ACanvas,
                                                                 const lookup::GridCellViewInfo& AViewInfo)
{
    if (AViewInfo.selected) {
        ACanvas.brush = kSelectedRowBackground;
        ACanvas.fontColor = Qt::white;
    } else {
        const bool inactive =
            situationShown() && cxGrid1DBTableView1->displayText(AViewInfo.row, grdAtivo) != QLatin1String("1");
        ACanvas.fontColor = inactive ? Qt::red : Qt::black;
    }
    ACanvas.fillRect(AViewInfo.bounds);
}

void TF_PesquisaGlobal5Report::FormShow(QObject* /*Sender*/)
{
    Word_Search->setFocus();
    Word_Search->selectAll();
    chkInativos->setChecked(false); // setChecked runs no click handler
    chkAtivos->setChecked(true);
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobal5Report::FormCloseQuery(QObject* /*Sender*/, bool& CanClose)
{
    if (result() != QDialog::Accepted)
        LimpaParametros();
    CanClose = true;
}

void TF_PesquisaGlobal5Report::done(int result)
{
    setResult(result);
    bool canClose = true;
    platform::ui::runGuarded(this, [&] { FormCloseQuery(this, canClose); });
    if (canClose)
        LocateSearchDialog::done(result);
}

// The text of column ResultField of every chosen row.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::chosenValues()
{
    auto values = std::make_unique<QStringList>();
    auto valueText = [this](int row, int field) {
        if (field < 0 || field >= DataSource1->columnCount())
            throw std::out_of_range("Field index out of range");
        return platform::varToStr(DataSource1->value(row, field));
    };
    try {
        const int resultField = integerParameter(parametrosPesquisa.ResultField, "ResultField");
        if (!parametrosPesquisa.utilizaMultiplasSelecao) {
            values->append(valueText(currentRow(), resultField - 1));
        } else if (DataSource1->rowCount() == 1 && !DataSource1->ensureRows(2)) {
            values->append(valueText(0, resultField));
        } else {
            const int sel = selField();
            DataSource1->forEachRow([&](int row) {
                if (platform::varToStr(DataSource1->value(row, sel)) == QLatin1String("1"))
                    values->append(valueText(row, resultField));
            });
        }
    } catch (...) {
        // What was collected before the failure is the result.
    }
    return values;
}
