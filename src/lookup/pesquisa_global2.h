#pragma once

#include "word_search_dialog.h"

class QPushButton;

// The previous generation of the lookup dialog: the same statement layout,
// search condition and sort as TF_PesquisaGlobal5, with "Contendo" first in
// the operator list, the always enabled search button B_Pesquisa in the
// search panel, no single-match pick, no ROWID handling and no order column.
class TF_PesquisaGlobal2 : public lookup::WordSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    QPushButton* B_Pesquisa = nullptr;

    // Column ResultField (1-based) of the confirmed row, or Null.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    void B_PesquisaClick(QObject* Sender);
    void DBGrid1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormShow(QObject* Sender) override;

protected:
    void clickSearchButton() override;
};

// The one instance between start-up and release.
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
