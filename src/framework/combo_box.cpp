/*
 * Draws the combo box like QComboBox, but marks it keyboard-focused whenever it has focus.
 */
#include "combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace framework {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {}

void ComboBox::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the focus frame only when State_KeyboardFocusChange is set.
    if (hasFocus())
        option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace framework
