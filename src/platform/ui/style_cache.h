#pragma once

#include <QIcon>
#include <QPalette>
#include <QStyle>

class QWidget;

namespace platform::ui {

// Qt's styles keep what they draw (icon pixmaps, button and combo box
// faces) in the process-wide pixmap cache, under keys made of the identity
// of the pixmap and of the widget's palette. A pixmap made afresh, or a
// palette set on a window (which gives every widget inside it a palette of
// its own), has a new identity in every window; Qt 6.4 never lets go of the
// keys of entries it evicts, so a window opened again and again would grow
// the process a little every time. These keep the identities the same from
// one window to the next. (A picture made for one window only, such as a
// page thumbnail, is best painted by its own delegate, never as an icon.)

// The style's standard icon, made once per process and style.
QIcon standardIcon(const QWidget* widget, QStyle::StandardPixmap which);

// Gives the widget the palette: as a palette of its own only where it
// differs from the one the widget inherits.
void applyPalette(QWidget* widget, const QPalette& palette);

// The application's palette with one colour role changed for the enabled
// states (active and inactive; a disabled control keeps the style's greyed
// colour, so it looks disabled), made once per process (and again when the
// application's palette changes): for a style option painted with colours
// of its own.
QPalette applicationPaletteWith(QPalette::ColorRole role, const QColor& color);

} // namespace platform::ui
