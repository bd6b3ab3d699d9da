#pragma once

#include <QString>

namespace albarium {

// Brings a Microsoft Access catalogue over into a new catalogue from the window: asks the
// user, picks the new file's place, runs albarium-db import-access as a child process (so
// the Access reader never runs inside the program) and shows its progress, which the user
// may cancel. On success the new catalogue is stored as the one the program opens.
class AccessImport
{
public:
    // Asks whether to bring the Access file over and does it; true when DBPath now names
    // the new catalogue. A refusal, a cancel or a failure (shown to the user) gives false
    // and leaves nothing behind.
    static bool offer(const QString& accessPath);

    // Where a catalogue brought over goes unless a file is already there:
    // $XDG_DATA_HOME/Velmora/Velmora-Albarium/Albarium.mdb.
    static QString defaultTarget();

    // albarium-db beside the program; tests name the one they built.
    static QString toolPath();
    static void setToolPath(const QString& path);
};

} // namespace albarium
