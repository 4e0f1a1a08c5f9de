#pragma once

#include "locate_search_dialog.h"

#include <QVariant>
#include <functional>
#include <memory>

class QCheckBox;

namespace lookup {
class BoundColumnsModel;
class GridCellCanvas;
struct GridCellViewInfo;
} // namespace lookup

// The parameters of one call of TF_PesquisaGlobal5Report::Open. The dialog
// puts them back to these defaults after every use, so a caller fills them
// before every Open.
struct TParametrosPesquisa {
    // The caller's SELECT, without a terminating semicolon. In multi-select
    // mode its first column is SEL (1 marked, 0 not); an active-flag column
    // (1 for active rows) comes last; at most nine data columns besides.
    QString Sql;
    // The column returned: 1-based over the statement's columns with single
    // selection, counted from 0 (the ResultField-th column after SEL) in
    // multi-select mode.
    QVariant ResultField = 1;
    // 1-based in the field list, which leaves out SEL and the active flag.
    QVariant DefaultField = 2;
    // 1-based in the operator list; 3 is "Contendo".
    QVariant DefaultOperator = 3;
    // The active-flag column, in upper case. Empty: "ATIVO" when the
    // statement mentions ATIVO anywhere.
    QString nomeCampoAtivo;
    // Kept only: this dialog always offers the search panel.
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

// The lookup dialog for report filters: the current generation's search
// over the caller's statement, plus
//  - multi-select mode, where the user marks rows with check boxes and the
//    dialog returns one column of every marked row. The marks live in the
//    rows' local change cache; they never reach the database and are gone
//    at the next search;
//  - active/inactive filtering on the active-flag column, with the
//    "Ativos" / "Inativos" boxes, inactive rows drawn in red;
//  - a grid of eleven fixed columns: the check box (0), nine data columns
//    (1 to 9) and the hidden active flag (10).
// One instance serves every use; the search text, the case mode and the
// window's place and size carry over, the situation boxes are reset at
// every show.
class TF_PesquisaGlobal5Report : public lookup::LocateSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

    // The grid's columns by position.
    static constexpr int grdColunSelecionado = 0;
    static constexpr int grdAtivo = 10;
    static constexpr int gridColumnCount = 11;

    TParametrosPesquisa parametrosPesquisa;

    QTableView* cxGrid1 = nullptr;                           // the grid (DBGrid1 of the family)
    lookup::BoundColumnsModel* cxGrid1DBTableView1 = nullptr; // its columns over DataSource1
    QFrame* Panel5 = nullptr;                                 // field list, operators, search box
    QFrame* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QFrame* Panel3 = nullptr; // the case modes
    QFrame* pnlMultiplasSelecao = nullptr;
    framework::SpeedButton* b_SelecionarTodos = nullptr;
    framework::SpeedButton* b_DesmarcarTodos = nullptr;
    framework::SpeedButton* b_InverterSelecao = nullptr;

    // Runs the lookup that parametrosPesquisa describes. On confirmation the
    // chosen values as texts (see TParametrosPesquisa::ResultField): the
    // confirmed row's with single selection; every marked row's, in the
    // rows' order, in multi-select mode, or the only row's whether marked or
    // not. Nothing (nullptr) on cancel and on any failure, which shows no
    // message (an invalid statement, more columns than the grid binds);
    // a failure while the values are collected returns those collected so
    // far. Never throws. The caller owns the list.
    std::unique_ptr<QStringList> Open();

    // Loads the wrapper around the caller's statement and opens it.
    void MontaConsulta();
    // Puts parametrosPesquisa back to its defaults.
    void LimpaParametros();

    void B_LocalizaClick(QObject* Sender) override;
    void chkAtivosClick(QObject* Sender);
    void chkInativosClick(QObject* Sender);
    void cxGrid1DBTableView1DblClick(QObject* Sender);
    void b_SelecionarTodosClick(QObject* Sender);
    void b_DesmarcarTodosClick(QObject* Sender);
    void b_InverterSelecaoClick(QObject* Sender);
    void cxGrid1DBTableView1CustomDrawCell(QObject* Sender, lookup::GridCellCanvas& ACanvas,
                                           const lookup::GridCellViewInfo& AViewInfo);
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose);

    void done(int result) override;

protected:
    void afterOpen() override;
    void gridDoubleClicked() override;

private:
    void buildSearchPanel();
    void buildGrid();
    void buildMultipleSelectionBar();
    void prepareColumns(bool multiSelect);
    void sizeColumns(bool bestFit);
    bool situationShown() const;
    int selField() const;
    void setMarks(const std::function<bool(const QVariant& sel)>& marked);
    std::unique_ptr<QStringList> chosenValues();
};

// The one instance between start-up and release.
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
