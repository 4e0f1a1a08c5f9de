/*
 * Sets up the second-generation lookup dialog on WordSearchDialog. It lists its operators with
 * "Contendo" first, adds a search button to the search panel's grid layout and sizes the window.
 * Open hands its arguments straight to openLookup. Enter in the grid confirms through the grid's
 * keyDown. On show, the focus goes to the search box when it is usable and otherwise to the grid.
 */
#include "pesquisa_global2.h"

#include "framework/toolbar.h"
#include "platform/ui/guard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

using platform::ui::connectGuarded;

namespace {

// The same operators as operatorList, with "Contendo" moved to the front.
QStringList operatorsContendoFirst()
{
    return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
            QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
}

} // namespace

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : WordSearchDialog(QStringLiteral("F_PesquisaGlobal2"), QStringLiteral("&Pesquisar"), operatorsContendoFirst(),
                       QStringLiteral("&Localizar"), parent)
{
    resize(705, 440);
    placeCentred();

    QFont bold = ComboBox2->font();
    bold.setBold(true);
    ComboBox2->setFont(bold);
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setAutoDefault(false);
    // Row 0, column 3 of the search panel's grid layout.
    searchPanelLayout()->addWidget(B_Pesquisa, 0, 3);

    connectGuarded(B_Pesquisa, &QAbstractButton::clicked, this, &TF_PesquisaGlobal2::B_PesquisaClick);
    connectGuarded(DBGrid1, &framework::KeyedTableView::keyDown, this, &TF_PesquisaGlobal2::DBGrid1KeyDown);
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style)
{
    return openLookup(SQL, ResultField, DefaultField, DefaultOperator, Style, QString(), RowidColumn::Listed);
}

void TF_PesquisaGlobal2::clickSearchButton()
{
    B_PesquisaClick(B_Pesquisa);
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject* /*Sender*/)
{
    // The cursor is restored when applySearch returns or throws.
    lookup::HourglassCursor hourglass;
    applySearch();
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(QObject* /*Sender*/, int& Key, Qt::KeyboardModifiers /*Shift*/)
{
    // keyDown sees only keys that no popup menu took. Both the main and the keypad Enter confirm,
    // and Key is left as it is.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        B_OKClick(B_OK);
}

void TF_PesquisaGlobal2::FormShow(QObject* /*Sender*/)
{
    // isVisibleTo checks visibility relative to the dialog, which works before the window is up.
    if (Word_Search->isVisibleTo(this) && Word_Search->isEnabled())
        Word_Search->setFocus();
    else
        DBGrid1->setFocus();
}
