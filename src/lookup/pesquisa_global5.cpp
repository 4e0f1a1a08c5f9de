#include "pesquisa_global5.h"

#include "query_model.h"

#include "framework/toolbar.h"
#include "platform/db/query.h"
#include "platform/ui/abort.h"
#include "platform/ui/guard.h"

#include <QFrame>
#include <QLineEdit>
#include <QTableView>

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

using platform::ui::connectGuarded;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : WordSearchDialog(QStringLiteral("F_PesquisaGlobal5"), QStringLiteral("&Localizar"), lookup::operatorList(),
                       QStringLiteral("Localizar"), parent)
{
    resize(540, 438);
    move(209, 128);
    Panel1->setFixedHeight(54);

    ToolButton2 = Panel_ToolBar->addDivider(QStringLiteral("ToolButton2"));
    B_Localiza = Panel_ToolBar->addButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                          QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);

    connectGuarded(B_Localiza, &QAbstractButton::clicked, this, &TF_PesquisaGlobal5::B_LocalizaClick);
    connectGuarded(Word_Search, &QLineEdit::textChanged, this, &TF_PesquisaGlobal5::Word_SearchChange);
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField)
{
    return openLookup(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField, RowidColumn::Unlisted);
}

void TF_PesquisaGlobal5::clickSearchButton()
{
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobal5::showSearchControls(bool shown)
{
    WordSearchDialog::showSearchControls(shown);
    B_Localiza->setVisible(shown);
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject* /*Sender*/)
{
    lookup::HourglassCursor hourglass;
    applySearch();
    pickSingleMatch();
}

// One row closes the window with it chosen. Two rows or more leave the
// first one current and end the triggering action silently, so what it
// would do next (such as moving the focus to the grid) is skipped. Never
// reads more than two rows, whatever the size of the result.
void TF_PesquisaGlobal5::pickSingleMatch()
{
    if (DataSource1->rowCount() == 0)
        return;
    if (DataSource1->ensureRows(2)) {
        selectFirstRow();
        platform::ui::Abort();
    }
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal5::Word_SearchChange(QObject* /*Sender*/)
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::afterOpen()
{
    QueryAfterOpen(*Query);
}

void TF_PesquisaGlobal5::QueryAfterOpen(platform::db::Query& DataSet)
{
    for (int column = 0; column < DataSet.fieldCount(); ++column)
        DBGrid1->setColumnHidden(column, DataSet.field(column).fieldName().toUpper() == QLatin1String("ROWID"));
}

void TF_PesquisaGlobal5::FormShow(QObject* /*Sender*/)
{
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}
