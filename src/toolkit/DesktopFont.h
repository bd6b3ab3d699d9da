#pragma once

class QFont;
class QWidget;

namespace albarium {

// How much larger the desktop's font is than the 13-pixel one the windows are drawn for.
// 1 up to a little above that size, so that the windows keep their design on ordinary
// desktops; larger fonts (a 16 pt desktop font is about 1.6) grow the windows with them.
double desktopScale();

// How much wider a text runs in this font than in the same family at the design's 13 pixels,
// measured on letters and digits of both alphabets; never below 1. What the design sizes
// by hand for a text (a grid's column) grows by it, so that what fitted still fits.
double textScale(const QFont& font);

// Lays out a window, or a panel, built at its design size for the desktop's font: every font
// given in pixels, every place and size set by hand and every fixed size grow by
// desktopScale(). What a layout places is left to the layout. Done once per widget.
void followDesktopFont(QWidget* root);

} // namespace albarium
