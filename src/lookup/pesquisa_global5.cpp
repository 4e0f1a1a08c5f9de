/*
 * Sets up the current lookup dialog on the shared search base. Open hands the caller's parameters
 * to openLookup. A search is applied and then checked for a single match. Each opened query hides
 * its ROWID columns before the columns are fitted.
 */
#include "pesquisa_global5.h"

#include "platform/db/query.h"

#include <QFrame>
#include <QLineEdit>
#include <QTableView>

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : LocateSearchDialog(QStringLiteral("F_PesquisaGlobal5"), parent)
{
    resize(540, 438);
    move(209, 128);
    Panel1->setFixedHeight(54);
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField)
{
    return openLookup(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField, RowidColumn::Unlisted);
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject* /*Sender*/)
{
    lookup::HourglassCursor hourglass;
    applySearch();
    pickSingleMatch();
}

void TF_PesquisaGlobal5::afterOpen()
{
    QueryAfterOpen(*Query);
    fitColumns();
}

void TF_PesquisaGlobal5::QueryAfterOpen(platform::db::Query& DataSet)
{
    for (int column = 0; column < DataSet.fieldCount(); ++column)
        DBGrid1->setColumnHidden(column, DataSet.field(column).fieldName().toUpper() == QLatin1String("ROWID"));
}

void TF_PesquisaGlobal5::FormShow(QObject* /*Sender*/)
{
    // With Tag 1 the dialog starts in the search box with its text selected, so typing replaces
    // it. Any other Tag starts in the grid.
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}
