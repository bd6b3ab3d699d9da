#pragma once

#include "EngineError.h"

#include <QString>

#include <optional>

namespace albarium {

// A catalogue file on disk: what makes it one the program may open, and opening it through
// Qt's SQLite driver (never making a file).
class SqliteFile
{
public:
    // Raises a clear error when the file cannot be a catalogue (missing, a folder, empty, an
    // Access file, not SQLite, and, unless only reading, read-only).
    static void check(const QString& path, bool forWriting = true);

    // Opens the catalogue file at path as the Qt connection name; raises on failure.
    static void open(const QString& name, const QString& path, bool readOnly, int busyTimeoutMs);

    // Why opening the file failed: the engine's error, and whether the file opened at all
    // (then it could not be read as a database).
    struct OpenFailure
    {
        EngineError error;
        bool opened = false;
    };
    // The same opening, telling the failure instead of raising it; the Qt connection is
    // removed again on failure.
    static std::optional<OpenFailure> tryOpen(const QString& name, const QString& path,
                                              bool readOnly, int busyTimeoutMs);
};

} // namespace albarium
