/*
 * Builds the root window. It sets the caption and white font, creates the white toolbar panel and
 * copies its inner widgets into fields, adds a spacer of width 1, and then fixes the border at a
 * 398 x 210 client size.
 */
#include "c_global_form5.h"

#include "toolbar.h"

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : framework::Form(parent)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFontColor(Qt::white);
    setBorderIcons(true, true);

    Panel_ToolBar = new framework::ToolbarPanel(this, framework::ToolbarPanel::ToolBarLook::White);
    // These fields are the panel's own widgets, not copies, so changing them changes the toolbar.
    Panel_TopToolBar = Panel_ToolBar->Panel_TopToolBar;
    ToolBar1 = Panel_ToolBar->ToolBar1;
    Bevel_Panel = Panel_ToolBar->Bevel_Panel;
    Panel_Separator_1 = Panel_ToolBar->addSpacer(QStringLiteral("Panel_Separator_1"), 1);

    setFixedBorder(true);
    setClientSize(398, 210);
}
