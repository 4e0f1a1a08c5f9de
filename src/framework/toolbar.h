#pragma once

#include <QFrame>
#include <QToolButton>

class QHBoxLayout;

namespace framework {

// Toolbar speed buttons: 65 x 26 px, in the toolbar's 30 px with 2 px left
// above and below.
inline constexpr int kSpeedButtonWidth = 65;
inline constexpr int kSpeedButtonHeight = 26;
inline constexpr int kDividerWidth = 8;

// A toolbar speed button: flat, a bold navy caption under the glyph, and it
// never takes the focus, so a click leaves the focused field where it is
// until the click's handler moves it. The caption's underlined letter works
// as an Alt accelerator. The hint shows as a tooltip while showHint is on.
class SpeedButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString hint READ hint WRITE setHint)
    Q_PROPERTY(bool showHint READ showHint WRITE setShowHint)
public:
    SpeedButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint);

    QString hint() const { return m_hint; }
    void setHint(const QString& hint);
    bool showHint() const { return m_showHint; }
    void setShowHint(bool show);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateToolTip();

    QString m_hint;
    bool m_showHint = true;
};

// The white toolbar strip at the top of the host family's windows
// (Panel_ToolBar): 37 px high across the window's width, holding a 5 px white
// strip at its top (Panel_TopToolBar), the 30 px toolbar below it (ToolBar1)
// and a 3 px line along its bottom (Bevel_Panel).
//
// The toolbar lines its controls up from the left in the order they were
// added, never wrapping them; a hidden control takes no room. With every
// control visible, the offsets are those of the window definitions (B_Sair
// at 1, a divider at 66, buttons from 74 in steps of 65); a hidden slot in
// the middle closes up, as the host family's toolbars do at run time.
class ToolbarPanel : public QFrame {
    Q_OBJECT
public:
    enum class ToolBarLook { White, Transparent };

    // Becomes the first item of the form's top-level layout, which it
    // creates when the form has none. The panel paints itself white, so a
    // transparent ToolBar1 looks as the white one does.
    ToolbarPanel(QWidget* form, ToolBarLook look);

    // Append to the toolbar's row.
    SpeedButton* addButton(const QString& name, const QString& caption, const QString& hint);
    QFrame* addDivider(const QString& name);
    QWidget* addSpacer(const QString& name, int width);

    QWidget* Panel_TopToolBar = nullptr;
    QWidget* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void append(QWidget* control);

    QHBoxLayout* m_row = nullptr;
};

} // namespace framework
