#pragma once

#include "framework/form.h"

class QFrame;

namespace framework {
class ToolbarPanel;
}

// The root of the host family's base windows: the white toolbar strip at the
// top (its toolbar starts with a 1 px white spacer) and no behaviour of its
// own. 398 x 210, fixed border, white font, caption "<Inserir um Título>".
//
// The family's handlers are named after the component and event and take
// the sender first. A derived window that handles an event its base already
// handles overrides the virtual handler and calls the base one first. Each
// class runs its creation handler at the end of its constructor, after its
// bases' (C++ construction order is the "base first" rule); a derived
// window's own creation work goes at the end of its constructor, and its
// clean-up in its destructor.
class TF_Global_Form5 : public framework::Form {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    framework::ToolbarPanel* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QWidget* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QWidget* Panel_Separator_1 = nullptr;
};
