/*
 * Extends the word-search dialog with a toolbar search button that is enabled only while the
 * search box holds text, and routes every programmatic search to that button's handler. It also
 * provides the pick that ends a search: one row confirms the window, and two or more rows leave
 * the first row current.
 */
#include "locate_search_dialog.h"

#include "query_model.h"

#include "framework/toolbar.h"
#include "platform/ui/abort.h"
#include "platform/ui/guard.h"

#include <QLineEdit>

namespace lookup {

using platform::ui::connectGuarded;

LocateSearchDialog::LocateSearchDialog(const QString& componentName, QWidget* parent)
    : WordSearchDialog(componentName, QStringLiteral("&Localizar"), operatorList(), QStringLiteral("Localizar"), parent)
{
    ToolButton2 = Panel_ToolBar->addDivider(QStringLiteral("ToolButton2"));
    B_Localiza = Panel_ToolBar->addButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                          QStringLiteral("Localiza um registro"));
    // The box starts empty, so the button starts disabled until Word_SearchChange sees text.
    B_Localiza->setEnabled(false);

    connectGuarded(B_Localiza, &QAbstractButton::clicked, this, &LocateSearchDialog::B_LocalizaClick);
    connectGuarded(Word_Search, &QLineEdit::textChanged, this, &LocateSearchDialog::Word_SearchChange);
}

void LocateSearchDialog::clickSearchButton()
{
    // The handler is called directly, so a search from the menu or a key runs even while the
    // button is disabled.
    B_LocalizaClick(B_Localiza);
}

void LocateSearchDialog::showSearchControls(bool shown)
{
    WordSearchDialog::showSearchControls(shown);
    // The button is shown and hidden together with the base dialog's search controls.
    B_Localiza->setVisible(shown);
}

void LocateSearchDialog::Word_SearchChange(QObject* /*Sender*/)
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void LocateSearchDialog::pickSingleMatch()
{
    // An empty result leaves the window open and does nothing.
    if (DataSource1->rowCount() == 0)
        return;
    // When a second row exists, the first row is made current and Abort ends the action, so
    // B_OKClick is reached only for exactly one row.
    if (DataSource1->ensureRows(2)) {
        selectFirstRow();
        platform::ui::Abort();
    }
    B_OKClick(B_OK);
}

} // namespace lookup
