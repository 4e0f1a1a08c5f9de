/*
 * Builds the toolbar strip that sits at the top of a form and the flat buttons it holds.
 * ToolbarPanel inserts itself as the first item of the form's box layout and places its three
 * children by hand on every resize. Controls line up in ToolBar1's horizontal row through append,
 * which keeps them ahead of a trailing stretch. SpeedButton paints through the style with a shared
 * navy-caption palette and shows its hint as a tooltip only while showHint is on.
 */
#include "toolbar.h"

#include "form.h"
#include "platform/ui/style_cache.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace framework {

namespace {

const QColor kNavy(0, 0, 128);
// The 5 px strip and the 30 px toolbar end at y 35, so the 3 px bevel placed at height - 3 = 34
// overlaps the toolbar's last row by one pixel.
constexpr int kPanelHeight = 37;
constexpr int kTopStripHeight = 5;
constexpr int kToolBarHeight = 30;
constexpr int kBevelHeight = 3;
// (30 - 26) / 2 = 2 px above and below each button, which centres the 26 px buttons vertically in
// the 30 px row.
constexpr int kButtonMargin = (kToolBarHeight - kSpeedButtonHeight) / 2;

} // namespace

SpeedButton::SpeedButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint)
    : QToolButton(parent)
{
    setObjectName(name);
    setFixedSize(kSpeedButtonWidth, kSpeedButtonHeight);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFont(legacyFont(11, true));
    setText(caption);
    setHint(hint);
}

void SpeedButton::paintEvent(QPaintEvent*)
{
    // The navy caption comes with the style option, from a palette shared by
    // every button: a palette of the button's own would be new in every
    // window, and the style caches the button's face under its identity.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.palette = platform::ui::applicationPaletteWith(QPalette::ButtonText, kNavy);
    option.palette.setCurrentColorGroup(palette().currentColorGroup()); // greyed while disabled
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void SpeedButton::setHint(const QString& hint)
{
    m_hint = hint;
    updateToolTip();
}

void SpeedButton::setShowHint(bool show)
{
    m_showHint = show;
    updateToolTip();
}

void SpeedButton::updateToolTip()
{
    // An empty string removes the tooltip, so turning showHint off hides the hint while m_hint is
    // kept for when it is turned on again.
    setToolTip(m_showHint ? m_hint : QString());
}

ToolbarPanel::ToolbarPanel(QWidget* form, ToolBarLook) : QFrame(form)
{
    setObjectName(QStringLiteral("Panel_ToolBar"));
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(kPanelHeight);

    Panel_TopToolBar = new QWidget(this);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    m_row = new QHBoxLayout(ToolBar1);
    m_row->setContentsMargins(0, kButtonMargin, 0, kButtonMargin);
    m_row->setSpacing(0);
    // Added before any control: every append goes in front of it, so the stretch takes the spare
    // width and the controls stay packed from the left.
    m_row->addStretch();

    Bevel_Panel = new QFrame(this);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);

    auto* formLayout = qobject_cast<QBoxLayout*>(form->layout());
    // Without a box layout on the form, a vertical one is made with zero margins so the panel
    // touches the window's edges, and with a stretch so the panel stays at the top.
    if (!formLayout) {
        formLayout = new QVBoxLayout(form);
        formLayout->setContentsMargins(0, 0, 0, 0);
        formLayout->setSpacing(0);
        formLayout->addStretch();
    }
    formLayout->insertWidget(0, this);
}

void ToolbarPanel::paintEvent(QPaintEvent* event)
{
    // Painted, not set as a palette: see SpeedButton::paintEvent.
    QPainter(this).fillRect(rect(), Qt::white);
    QFrame::paintEvent(event);
}

void ToolbarPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Panel_TopToolBar->setGeometry(0, 0, width(), kTopStripHeight);
    ToolBar1->setGeometry(0, kTopStripHeight, width(), kToolBarHeight);
    Bevel_Panel->setGeometry(0, height() - kBevelHeight, width(), kBevelHeight);
    // The bevel covers ToolBar1's last pixel row, so it is raised to be drawn above it.
    Bevel_Panel->raise();
}

void ToolbarPanel::append(QWidget* control)
{
    m_row->insertWidget(m_row->count() - 1, control); // before the closing stretch
}

SpeedButton* ToolbarPanel::addButton(const QString& name, const QString& caption, const QString& hint)
{
    auto* button = new SpeedButton(ToolBar1, name, caption, hint);
    append(button);
    return button;
}

QFrame* ToolbarPanel::addDivider(const QString& name)
{
    auto* divider = new QFrame(ToolBar1);
    divider->setObjectName(name);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedSize(kDividerWidth, kSpeedButtonHeight);
    append(divider);
    return divider;
}

QWidget* ToolbarPanel::addSpacer(const QString& name, int width)
{
    auto* spacer = new QWidget(ToolBar1);
    spacer->setObjectName(name);
    spacer->setFixedSize(width, kSpeedButtonHeight);
    append(spacer);
    return spacer;
}

} // namespace framework
