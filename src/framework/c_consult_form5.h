#pragma once

#include "framework/c_form5.h"

namespace framework {
class PrintDialog;
}
namespace platform::db {
class Query;
}

// What a data grid's title click hands over: the clicked column's field name
// and the query the grid shows (its data source's dataset).
struct TitleClickColumn {
    QString FieldName;
    platform::db::Query* DataSet = nullptr;
};

// The base of consultation windows: the locate button (its click leaves the
// focused field first, so that field's exit check runs before the derived
// window's own work), buttons for details, printing and a graph, a printer
// dialog for derived windows, and ordering a grid's query by a clicked column
// title.
class TF_Consult_Form5 : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget* parent = nullptr);

    QFrame* ToolButton1 = nullptr;
    framework::SpeedButton* B_Localiza = nullptr;
    framework::SpeedButton* b_detalhe = nullptr;
    framework::SpeedButton* b_imprime = nullptr;
    framework::SpeedButton* b_grafico = nullptr;
    framework::PrintDialog* PrintDialog1 = nullptr;

    // Empties the window's active control, so that control's exit check runs
    // now. A derived window calls it first, then does its locate or save work.
    virtual void B_LocalizaClick(QObject* Sender);

    // Orders the column's query by that column: everything from the last
    // "/* Clausula ORDER BY */" line on (from the second line on) is
    // replaced, the "/* Clausula WHERE */" line is added at the first
    // ordering, and the query opens again. A database error goes to the
    // caller, the new ORDER BY lines staying in the text. The grid's view of
    // the rows is the binder's to refresh.
    void CliqueTitulo(const TitleClickColumn& Column);
};

namespace framework {
// The statement lines ordered by one column, as CliqueTitulo writes them:
// the field name goes in double quotes, each double quote in it doubled.
QStringList orderedByColumn(QStringList lines, const QString& fieldName);
} // namespace framework
