#pragma once

#include "lookup_dialog.h"

class QLabel;
class QPushButton;
class QRadioButton;

// The first generation of the lookup dialog. The caller prepares it:
//   1. loads the statement into Query (with a text parameter WordSearch,
//      compared by LIKE, when the search panel is offered),
//   2. sets ResultField, 3. sets WordSearch, 4. calls Open.
// The search fills the parameter with a LIKE pattern of the upper-cased
// text; a title click orders by that column, ascending and descending in
// turn (OrdenaPorColuna). Its only popup menu is the grid's, so F3, Enter
// and Esc act only while the grid has the focus; Enter in the search panel
// searches.
class TF_PesquisaGlobal : public lookup::LookupDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

    // 1-based position of the column Open returns.
    int ResultField = 1;
    // Whether the search panel is offered.
    bool WordSearch = false;

    QLabel* Label1 = nullptr;
    QRadioButton* RadioConteudo = nullptr;
    QRadioButton* RadioIniciado = nullptr;
    QRadioButton* RadioFinalizado = nullptr;
    QPushButton* B_Pesquisa = nullptr;
    QAction* Pesquisar2 = nullptr; // of PopupMenu2

    // Column ResultField of the confirmed row (every column of it is kept
    // for GetResults), or Null. The query is closed afterwards.
    QVariant Open();
    // Column `index` (1-based) of the row the last confirmed Open chose;
    // Null outside the row.
    QVariant GetResults(int index) const;

    // Orders the grid's query by the clicked column, ascending, or
    // descending when it is ordered ascending by that column already, by
    // rewriting the whole statement text. When the reordered statement fails
    // the user is told "Erro no filtro!", the previous statement comes back
    // and the action ends silently. Does nothing for a grid over anything
    // but a query.
    void OrdenaPorColuna(QTableView* Grid, int Column);

    void B_PesquisaClick(QObject* Sender);
    void Pesquisar2Click(QObject* Sender);
    void DBGrid1TitleClick(QObject* Sender, int Column);
    void FormShow(QObject* Sender) override;

protected:
    void clickSearchButton() override;

private:
    void buildSearchPanel();
    void setSearchParameter();
    QString searchPattern() const;

    QVariantList Results;
};

// The one instance between start-up and release.
extern TF_PesquisaGlobal* F_PesquisaGlobal;
