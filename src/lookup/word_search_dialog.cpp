/*
 * Builds the search panel of a word-search lookup and turns its controls into statements. The
 * field, operator, search text and case mode become a condition placed in the query's statement,
 * and a clicked column title becomes its sort; either way the query is reopened on the new lines.
 * openLookup loads the caller's statement, sets the panel up for the style, runs the window
 * modally and closes the query on every way out. The field list is filled from the model's
 * columns, so it can only be filled after the query has been reopened.
 */
#include "word_search_dialog.h"

#include "query_model.h"

#include "framework/form.h"
#include "platform/db/query.h"
#include "platform/ui/guard.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>

namespace lookup {

using platform::ui::connectGuarded;

namespace {

QRadioButton* caseModeButton(QWidget* parent, const QString& componentName, const QString& caption)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(componentName);
    button->setFont(framework::legacyFont(9, true)); // the case modes' "Tahoma", bold
    return button;
}

// A 1-based position in a list as its 0-based index, or -1 outside it.
int listIndex(int position, int count)
{
    // Example: position 3 of 5 gives index 2, while 0 or 6 gives -1, which
    // QComboBox::setCurrentIndex takes as no selection.
    return position >= 1 && position <= count ? position - 1 : -1;
}

} // namespace

WordSearchDialog::WordSearchDialog(const QString& componentName, const QString& searchItemCaption,
                                   const QStringList& operators, const QString& localizarCaption, QWidget* parent)
    : LookupDialog(componentName, searchItemCaption, parent)
{
    // Must come before the connections below, since Localizar1 is created here.
    buildSearchPanel(operators, localizarCaption);
    setPopupMenu(this, PopupMenu1);
    setPopupMenu(DBGrid1, PopupMenu1);
    setPopupMenu(Word_Search, PopupMenu2);
    connectGuarded(Localizar1, &QAction::triggered, this, &WordSearchDialog::Localizar1Click);
    connectGuarded(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
                   &WordSearchDialog::DBGrid1TitleClick);
    connectGuarded(Word_Search, &framework::KeyedLineEdit::keyDown, this, &WordSearchDialog::Word_SearchKeyDown);
}

void WordSearchDialog::buildSearchPanel(const QStringList& operators, const QString& localizarCaption)
{
    // The layout belongs to Panel1. clearSearchPanelLayout deletes it and resets this pointer, so
    // searchPanelLayout then returns null.
    m_panelLayout = new QGridLayout(Panel1);
    m_panelLayout->setContentsMargins(4, 3, 4, 3);
    m_panelLayout->setVerticalSpacing(2);

    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    // As wide as its longest entry, for every statement's columns.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(false);
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The order of this list fixes the 1-based positions that openLookup's defaultOperator refers
    // to.
    ComboBox2->addItems(operators);
    m_panelLayout->addWidget(ComboBox1, 0, 0);
    m_panelLayout->addWidget(ComboBox2, 0, 1);
    // The search box is placed here but not created here; column 2 gets all spare width.
    m_panelLayout->addWidget(Word_Search, 0, 2);
    m_panelLayout->setColumnStretch(2, 1);

    RadioMaiuscula = caseModeButton(Panel1, QStringLiteral("RadioMaiuscula"), QStringLiteral("&Maiúsculas"));
    RadioMinuscula = caseModeButton(Panel1, QStringLiteral("RadioMinuscula"), QStringLiteral("Mi&núsculas"));
    RadioIdentico = caseModeButton(Panel1, QStringLiteral("RadioIdentico"), QStringLiteral("&Idêntico"));
    // With neither of the other two modes checked, caseMode falls back to this one.
    RadioMaiuscula->setChecked(true);
    auto* caseModes = new QHBoxLayout;
    caseModes->addWidget(RadioMaiuscula);
    caseModes->addWidget(RadioMinuscula);
    caseModes->addWidget(RadioIdentico);
    caseModes->addStretch();
    // A span of -1 reaches the last column, however many a generation adds to the first row.
    m_panelLayout->addLayout(caseModes, 1, 0, 1, -1);

    // The Return shortcut on PopupMenu2's item reaches Localizar1Click, which searches and then
    // focuses the grid.
    Localizar1 = addMenuItem(PopupMenu2, QStringLiteral("Localizar1"), localizarCaption, QKeySequence(Qt::Key_Return));
}

QString WordSearchDialog::Predicado(const QString& operador, const QString& valor) const
{
    return predicado(operador, valor);
}

void WordSearchDialog::Localizar1Click(QObject* /*Sender*/)
{
    searchThenFocusGrid();
}

void WordSearchDialog::Word_SearchKeyDown(QObject* /*Sender*/, int& Key, Qt::KeyboardModifiers /*Shift*/)
{
    // Covers both the main Return key and the keypad Enter; Key is read but left unchanged.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        clickSearchButton();
}

void WordSearchDialog::DBGrid1TitleClick(QObject* /*Sender*/, int Column)
{
    // The hourglass stays for the whole reopen and goes when this object leaves scope, even on an
    // exception.
    HourglassCursor hourglass;
    QStringList lines = Query->sql();
    // Column is the clicked header section, used directly as the model's column.
    replaceOrder(lines, DataSource1->fieldName(Column));
    reopenWith(lines);
}

CaseMode WordSearchDialog::caseMode() const
{
    if (RadioMinuscula->isChecked())
        return CaseMode::Minusculas;
    if (RadioIdentico->isChecked())
        return CaseMode::Identico;
    return CaseMode::Maiusculas;
}

QStringList WordSearchDialog::statementWithSearch() const
{
    QStringList lines = Query->sql();
    replaceCondition(lines, searchCondition(ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(),
                                            caseMode()));
    return lines;
}

void WordSearchDialog::applySearch()
{
    reopenWith(statementWithSearch());
}

void WordSearchDialog::clearSearchPanelLayout()
{
    delete m_panelLayout;
    m_panelLayout = nullptr;
}

void WordSearchDialog::showSearchControls(bool shown)
{
    Panel1->setVisible(shown);
}

void WordSearchDialog::fillFieldList(int defaultField, RowidColumn rowid)
{
    ComboBox1->clear();
    int rowidIndex = -1;
    for (int column = 0; column < DataSource1->columnCount(); ++column) {
        const QString name = DataSource1->fieldName(column);
        ComboBox1->addItem(name);
        // The upper-cased comparison matches any spelling of ROWID.
        if (rowid == RowidColumn::Unlisted && name.toUpper() == QLatin1String("ROWID"))
            rowidIndex = column;
    }
    // Computed against the full list, before the ROWID entry is taken out.
    int selected = listIndex(defaultField, ComboBox1->count());
    // Example: defaultField 4 gives index 3; with ROWID at index 1 it becomes 2, the same column
    // after removal. defaultField 2 would point at ROWID itself and gives no selection.
    if (rowidIndex >= 0) {
        ComboBox1->removeItem(rowidIndex);
        // The selection keeps designating its column; the ROWID column
        // itself cannot stay selected.
        if (selected == rowidIndex)
            selected = -1;
        else if (selected > rowidIndex)
            --selected;
    }
    ComboBox1->setCurrentIndex(selected);
}

QVariant WordSearchDialog::openLookup(const QString& sql, int resultField, int defaultField, int defaultOperator,
                                      pgStyle style, const QString& orderField, RowidColumn rowid)
{
    // Runs closeQuery on every exit, including an exception from reopenWith or runModal.
    const auto closeAtEnd = qScopeGuard([this] { closeQuery(); });
    Query->close();
    Query->clearSql();
    reopenWith(wrappedStatement(sql, orderField));

    const bool wordSearch = style == pgWordSearch;
    showSearchControls(wordSearch);
    Pesquisar1->setEnabled(wordSearch);
    if (wordSearch) {
        fillFieldList(defaultField, rowid);
        // An out-of-range defaultOperator leaves no operator selected.
        ComboBox2->setCurrentIndex(listIndex(defaultOperator, ComboBox2->count()));
    }
    Tag = wordSearch ? 1 : 0;
    return runModal(resultField);
}

} // namespace lookup
