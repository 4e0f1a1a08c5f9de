/*
 * Adds the consultation buttons to the toolbar inherited from TF_Single_Form5 and reorders a
 * grid's query when one of its column titles is clicked. orderedByColumn rewrites the statement
 * lines around the two marker comments, and CliqueTitulo runs the query's current text through it
 * and reopens the query under a wait cursor. The locate button's only base work is to empty the
 * active control.
 */
#include "c_consult_form5.h"

#include "platform/db/query.h"
#include "platform/ui/guard.h"
#include "print_dialog.h"
#include "toolbar.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <stdexcept>

using platform::ui::connectGuarded;

namespace {

// Whole lines holding these texts mark where the WHERE and ORDER BY parts begin, so a statement
// can be cut at the marker and rewritten.
const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
const QString kOrderByMarker = QStringLiteral("/* Clausula ORDER BY */");

} // namespace

QStringList framework::orderedByColumn(QStringList lines, const QString& fieldName)
{
    qsizetype marker = -1;
    // Searching from the end makes the last marker win. The loop stops at index 1, so a marker on
    // the first line is never found, and that line is never cut away.
    for (qsizetype i = lines.size() - 1; i >= 1; --i) {
        if (lines.at(i).contains(kOrderByMarker)) {
            marker = i;
            break;
        }
    }
    // The erase also removes the marker line, which is why the marker is appended again below in
    // both cases.
    if (marker >= 0)
        lines.erase(lines.begin() + marker, lines.end());
    else
        lines.append(kWhereMarker);
    lines.append(kOrderByMarker);
    QString quoted = fieldName;
    // A field named a"b is written as "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    lines.append(QStringLiteral("ORDER BY \"") + quoted + QLatin1Char('"'));
    return lines;
}

TF_Consult_Form5::TF_Consult_Form5(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_Consult_Form5"));
    setWindowTitle(QStringLiteral("F_Consult_Form5"));
    setBorderIcons(true, true);

    B_Sair->setHint(QStringLiteral("Fechar a janela"));
    ToolButton1 = Panel_ToolBar->addDivider(QStringLiteral("ToolButton1"));
    B_Localiza = Panel_ToolBar->addButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                          QStringLiteral("Localiza um registro"));
    B_Localiza->setShowHint(false); // follows the window's hint setting, which is off
    b_detalhe = Panel_ToolBar->addButton(QStringLiteral("b_detalhe"), QStringLiteral("&Detalhes"),
                                         QStringLiteral("Exibir detalhes do item selecionado"));
    b_imprime = Panel_ToolBar->addButton(QStringLiteral("b_imprime"), QStringLiteral("&Imprime"),
                                         QStringLiteral("Imprimir os dados da consulta"));
    b_grafico = Panel_ToolBar->addButton(QStringLiteral("b_grafico"), QStringLiteral("&Gráfico"),
                                         QStringLiteral("Exibir o gráfico da consulta"));
    // The graph button is created but hidden from the start.
    b_grafico->hide();

    PrintDialog1 = new framework::PrintDialog(this, QStringLiteral("PrintDialog1"));

    connectGuarded(B_Localiza, &QAbstractButton::clicked, this, &TF_Consult_Form5::B_LocalizaClick);
}

void TF_Consult_Form5::B_LocalizaClick(QObject* /*Sender*/)
{
    // Emptying the active control moves focus off the field being edited, so its exit check runs
    // before any work a derived window adds after calling this.
    setActiveControl(nullptr);
}

void TF_Consult_Form5::CliqueTitulo(const TitleClickColumn& Column)
{
    // A title click on a grid with no query is a programming error, reported by throwing rather
    // than being ignored.
    if (!Column.DataSet)
        throw std::logic_error("CliqueTitulo: the grid shows no query");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The scope guard restores the cursor even when setSql or open throws, so the wait cursor
    // never stays on.
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    platform::db::Query& query = *Column.DataSet;
    // The text is replaced before open, so if open fails the query keeps the new ORDER BY lines.
    query.setSql(framework::orderedByColumn(query.sql(), Column.FieldName));
    query.open();
}
