#pragma once

#include "lookup_dialog.h"
#include "lookup_statement.h"

class QComboBox;
class QGridLayout;
class QRadioButton;

// What a lookup offers: the grid alone, or the grid with the search panel.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

namespace lookup {

// The generations that wrap the caller's statement between marker lines
// (TF_PesquisaGlobal5 and TF_PesquisaGlobal2): the search panel Panel1 with
// the field list, the operator list, the search box Word_Search and the
// three case modes; the search condition between the markers; the sort by
// a clicked column title below them. The panel's first row is the field
// list, the operator list and the search box; a generation may add its
// search button there. The case modes lie in the second row.
class WordSearchDialog : public LookupDialog {
    Q_OBJECT
public:
    QComboBox* ComboBox1 = nullptr; // the field list
    QComboBox* ComboBox2 = nullptr; // the operator list
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QAction* Localizar1 = nullptr; // of PopupMenu2

    // 1 while the search panel is offered, 0 otherwise; set by Open.
    int Tag = 0;

    // The comparison that follows the column expression in the search
    // condition, for an entry of the operator list and the search value.
    QString Predicado(const QString& operador, const QString& valor) const;

    void Localizar1Click(QObject* Sender);
    void Word_SearchKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void DBGrid1TitleClick(QObject* Sender, int Column);

protected:
    WordSearchDialog(const QString& componentName, const QString& searchItemCaption, const QStringList& operators,
                     const QString& localizarCaption, QWidget* parent);

    QGridLayout* searchPanelLayout() const { return m_panelLayout; }
    // Takes the panel's layout away (its controls stay), for a generation
    // that lays the panel out in its own way.
    void clearSearchPanelLayout();

    // Open's work: loads the wrapper around the caller's statement and opens
    // it (errors reach the caller before the window shows), sets up the
    // search panel for the style, runs the window modally and returns the
    // column of the chosen row or Null. The query is closed at the end in
    // every case.
    enum class RowidColumn { Listed, Unlisted };
    QVariant openLookup(const QString& sql, int resultField, int defaultField, int defaultOperator, pgStyle style,
                        const QString& orderField, RowidColumn rowid);

    // Shows or hides what belongs to the search (the panel at least).
    virtual void showSearchControls(bool shown);

    // The query's statement with the condition for the panel's current
    // field, operator, text and case mode between the markers.
    QStringList statementWithSearch() const;
    // Opens the query again on that statement.
    void applySearch();

private:
    void buildSearchPanel(const QStringList& operators, const QString& localizarCaption);
    void fillFieldList(int defaultField, RowidColumn rowid);
    CaseMode caseMode() const;

    QGridLayout* m_panelLayout = nullptr;
};

} // namespace lookup
