#pragma once

#include "word_search_dialog.h"

namespace lookup {

// The current generation's search (TF_PesquisaGlobal5 and its multi-select
// sibling): the operator list starting with "Iniciado"; the search button
// B_Localiza in the toolbar after the divider ToolButton2, enabled only
// while the search box holds text (a programmatic click, from Enter or F3,
// searches all the same); and the single-match pick that ends a search.
class LocateSearchDialog : public WordSearchDialog {
    Q_OBJECT
public:
    QFrame* ToolButton2 = nullptr; // the divider
    framework::SpeedButton* B_Localiza = nullptr;

    virtual void B_LocalizaClick(QObject* Sender) = 0;
    void Word_SearchChange(QObject* Sender);

protected:
    LocateSearchDialog(const QString& componentName, QWidget* parent);

    void clickSearchButton() override;
    void showSearchControls(bool shown) override;

    // One row confirms the window with it chosen. Two rows or more leave the
    // first one current and end the triggering action silently, so what it
    // would do next (such as moving the focus to the grid) is skipped. Never
    // reads more than two rows, whatever the size of the result.
    void pickSingleMatch();
};

} // namespace lookup
