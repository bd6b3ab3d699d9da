#pragma once

class QWidget;

namespace albarium {

// How much larger the desktop's font is than the 13-pixel one the windows are drawn for.
// 1 up to a little above that size, so that the windows keep their design on ordinary
// desktops; larger fonts (a 16 pt desktop font is about 1.6) grow the windows with them.
double desktopScale();

// Lays out a window, or a panel, built at its design size for the desktop's font: every font
// given in pixels, every place and size set by hand and every fixed size grow by
// desktopScale(). What a layout places is left to the layout. Done once per widget.
void followDesktopFont(QWidget* root);

} // namespace albarium
