#pragma once

#include <QIcon>
#include <QString>

namespace albarium {

class TApplication;

// The name the desktop knows the program by: its menu entry, icon and metainfo all carry
// it, and Wayland matches the windows to the menu entry through it. It is the maker's
// domain (velmora.example) reversed.
QString desktopFileId();

// The program's own icon, compiled into the program so it never depends on where the
// program is installed.
QIcon programIcon();

// Gives the application object the program's title, names, version, desktop id and icon.
void applyProgramInfo(TApplication& app);

} // namespace albarium
