#pragma once

#include <QString>

namespace albarium {

// Puts a safety copy back in a catalogue's place without overwriting anything: the copy is
// checked in full (a damaged one is refused), written beside the catalogue under a staged
// name, the current file is set aside as it is (a second name for the same file, with any
// journal it has), and the staged file is renamed over the catalogue in one step.
class CopyRestore
{
public:
    // Returns the path of the file set aside; empty when there was no catalogue file. The
    // set-aside file belongs to no rotation and is never removed by the program.
    static QString restore(const QString& copy, const QString& catalogue);

    // "<catalogue>.before-restore-<yyyyMMdd-HHmmss>", with "-2", "-3"... when taken.
    static QString setAsideName(const QString& catalogue);
};

} // namespace albarium
