/*
 * Runs the first-generation lookup dialog. Its search panel has three mode radio buttons, the
 * search box and a search button, and Enter in the panel runs the search through PopupMenu2. A
 * search fills the WordSearch parameter with a LIKE pattern and reopens the query. The show
 * handler shows or hides the panel according to WordSearch and opens the query. Open runs the
 * window modally, keeps the confirmed row's columns in Results and closes the query on every exit.
 * Title clicks rewrite the statement through toggledOrderText and reopen it, bringing the previous
 * statement back on failure.
 */
#include "pesquisa_global.h"

#include "lookup_statement.h"
#include "query_model.h"

#include "platform/db/query.h"
#include "platform/ui/abort.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

using platform::ui::connectGuarded;

namespace {

// The search modes' "Times New Roman", italic.
QRadioButton* searchModeButton(QWidget* parent, const QString& componentName, const QString& caption,
                               const QString& hint)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(componentName);
    button->setToolTip(hint);
    QFont italic(QStringLiteral("Liberation Serif"));
    italic.setPixelSize(parent->font().pixelSize());
    italic.setItalic(true);
    button->setFont(italic);
    return button;
}

// Closes the model's query on a new statement and opens it again, the grid
// showing its first rows.
void reopenGrid(QTableView& grid, lookup::QueryModel& model, const QStringList& lines,
                const platform::db::Params& params)
{
    platform::db::Query& query = model.query();
    // The model is emptied before the statement changes. If open throws, the grid stays empty and
    // the error goes to the caller.
    model.clear();
    query.setSql(lines);
    // The parameters are set after setSql, so the open uses the ones passed in.
    query.params() = params;
    query.open();
    model.reload();
    if (model.rowCount() > 0)
        grid.setCurrentIndex(model.index(0, 0));
}

} // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : LookupDialog(QStringLiteral("F_PesquisaGlobal"), QStringLiteral("&Pesquisar"), parent)
{
    resize(426, 336);
    placeCentred();
    buildSearchPanel();

    // Panel1 holds the search box, so its menu's Enter shortcut answers keys typed there. The grid
    // keeps F3, Enter and Esc.
    setPopupMenu(DBGrid1, PopupMenu1);
    setPopupMenu(Panel1, PopupMenu2);
    connectGuarded(Pesquisar2, &QAction::triggered, this, &TF_PesquisaGlobal::Pesquisar2Click);
    connectGuarded(B_Pesquisa, &QAbstractButton::clicked, this, &TF_PesquisaGlobal::B_PesquisaClick);
    connectGuarded(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
                   &TF_PesquisaGlobal::DBGrid1TitleClick);
}

void TF_PesquisaGlobal::buildSearchPanel()
{
    auto* rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(4, 3, 4, 3);
    rows->setSpacing(2);

    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    RadioConteudo = searchModeButton(Panel1, QStringLiteral("RadioConteudo"), QStringLiteral("Conteúdo"),
                                     QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioIniciado = searchModeButton(Panel1, QStringLiteral("RadioIniciado"), QStringLiteral("Iniciado por"),
                                     QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioFinalizado = searchModeButton(Panel1, QStringLiteral("RadioFinalizado"), QStringLiteral("Finalizado por"),
                                       QStringLiteral("Considera o final do campo para executar a pesquisa"));
    RadioConteudo->setChecked(true);
    auto* modes = new QHBoxLayout;
    modes->addWidget(Label1);
    modes->addWidget(RadioConteudo);
    modes->addWidget(RadioIniciado);
    modes->addWidget(RadioFinalizado);
    modes->addStretch();
    rows->addLayout(modes);

    // FormShow clears this text on every show.
    Word_Search->setText(QStringLiteral("%"));
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    // Keeps the button from becoming the dialog's default, so Enter reaches the popup menus.
    B_Pesquisa->setAutoDefault(false);
    auto* search = new QHBoxLayout;
    search->addWidget(Word_Search, 1);
    search->addWidget(B_Pesquisa);
    rows->addLayout(search);

    Pesquisar2 = addMenuItem(PopupMenu2, QStringLiteral("Pesquisar2"), QStringLiteral("&Localizar"),
                             QKeySequence(Qt::Key_Return));
}

QVariant TF_PesquisaGlobal::Open()
{
    // Runs on every return and on an exception, after the row values have been read.
    const auto closeAtEnd = qScopeGuard([this] { closeQuery(); });
    if (execModal() != QDialog::Accepted)
        return QVariant();
    // This may throw for a ResultField the statement lacks. Results then keeps the earlier row. A
    // cancel leaves it unchanged too.
    const QVariant result = currentRowValue(ResultField);
    Results = DataSource1->rowValues(currentRow());
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // Example: with 3 columns, index 0 or 4 gives Null.
    return index >= 1 && index <= Results.size() ? Results.at(index - 1) : QVariant();
}

QString TF_PesquisaGlobal::searchPattern() const
{
    // Example: "ana " with Iniciado gives "ANA%". An empty box gives "%" or "%%", which match any
    // non-null value.
    const QString text = Word_Search->text().toUpper().trimmed();
    if (RadioIniciado->isChecked())
        return text + QLatin1Char('%');
    if (RadioFinalizado->isChecked())
        return QLatin1Char('%') + text;
    return QLatin1Char('%') + text + QLatin1Char('%');
}

void TF_PesquisaGlobal::setSearchParameter()
{
    Query->paramByName(QStringLiteral("WordSearch")).setAsString(searchPattern());
}

void TF_PesquisaGlobal::clickSearchButton()
{
    // This calls the handler directly, so it runs even while the button is disabled.
    B_PesquisaClick(B_Pesquisa);
}

void TF_PesquisaGlobal::B_PesquisaClick(QObject* /*Sender*/)
{
    // The parameter must be set before the reopen. Errors from openQuery propagate with the grid
    // empty.
    setSearchParameter();
    closeQuery();
    openQuery();
}

void TF_PesquisaGlobal::Pesquisar2Click(QObject* /*Sender*/)
{
    searchThenFocusGrid();
}

void TF_PesquisaGlobal::FormShow(QObject* /*Sender*/)
{
    // Without WordSearch, F3 is disabled and the parameter is never set, so the statement need not
    // have it. The mode chosen on an earlier show stays checked.
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    Panel1->setVisible(WordSearch);
    if (WordSearch) {
        Word_Search->setFocus();
        setSearchParameter();
    } else {
        DBGrid1->setFocus();
    }
    closeQuery();
    openQuery();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(QObject* /*Sender*/, int Column)
{
    OrdenaPorColuna(DBGrid1, Column);
}

void TF_PesquisaGlobal::OrdenaPorColuna(QTableView* Grid, int Column)
{
    // Returns without change unless the grid's model is a QueryModel itself.
    auto* model = Grid ? qobject_cast<lookup::QueryModel*>(Grid->model()) : nullptr;
    if (!model)
        return;
    // The cursor is restored even when Abort unwinds below.
    lookup::HourglassCursor hourglass;
    platform::db::Query& query = model->query();
    const QStringList previous = query.sql();
    const platform::db::Params kept = query.params();
    // The statement becomes one joined text and goes back as a single line. The trailing newline
    // is dropped again by toggledOrderText.
    const QString text = previous.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString reordered = lookup::toggledOrderText(text, model->fieldName(Column));
    try {
        reopenGrid(*Grid, *model, {reordered}, kept);
    } catch (const std::exception&) {
        platform::ui::dialogs().message(platform::ui::MessageType::Error, QStringLiteral("Erro no filtro!"),
                                        {platform::ui::DialogButton::Ok}, this);
        // The earlier lines and the kept parameters are restored before the silent abort ends the
        // triggering action.
        reopenGrid(*Grid, *model, previous, kept);
        platform::ui::Abort();
    }
}
