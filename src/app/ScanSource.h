#pragma once

#include <QString>

class QWidget;

namespace albarium {

// Asks what to scan into a disc: a folder (a mounted disc, a USB stick, any folder) or a
// disc image, then which one.
class ScanSource
{
public:
    // The folder or image chosen, or nothing when the user gave up.
    static QString ask(QWidget* parent);
};

} // namespace albarium
