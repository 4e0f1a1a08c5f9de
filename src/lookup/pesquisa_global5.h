#pragma once

#include "locate_search_dialog.h"

// The current lookup dialog: the caller's statement in a grid, one search
// condition (field, operator, text, case mode) that closes the window at
// once when it leaves a single row, a sort by a clicked column title, and
// ROWID columns kept out of sight while still counted by ResultField and
// DefaultField. One instance serves every lookup, so what Open does not set
// (the search text, the case mode, the window's place and size) carries
// over from one lookup to the next.
class TF_PesquisaGlobal5 : public lookup::LocateSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    // Shows the rows of SQL (a SELECT without a terminating semicolon) and
    // returns column ResultField (1-based, over all the statement's columns)
    // of the row the user confirms, or Null on cancel or an empty grid.
    // DefaultField (counted the same way) and DefaultOperator (1-based in
    // the operator list) preselect the search with pgWordSearch; OrderField
    // names a column to order by from the start. An invalid statement
    // raises here, before the window shows.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField);

    void B_LocalizaClick(QObject* Sender) override;
    void QueryAfterOpen(platform::db::Query& DataSet);
    void FormShow(QObject* Sender) override;

protected:
    void afterOpen() override;
};

// The one instance between start-up and release.
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
