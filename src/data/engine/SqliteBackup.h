#pragma once

#include "AppError.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace albarium {

// A copy or a check given up because the program is closing; nothing is shown for it.
class CopyStopped : public AppError
{
public:
    CopyStopped()
        : AppError(QCoreApplication::translate("SqliteBackup",
                                               "Копирование прервано: программа закрывается."))
    {
    }
};

// A catalogue file copied through SQLite's online backup, page by page, so the copy is
// consistent even while another program writes (a change between two steps starts the copy
// over); and the looks at a copy that only SQLite can take.
class SqliteBackup
{
public:
    // Called after each step with the pages still to copy and the source's pages; a test
    // writes into the source here.
    using StepHook = std::function<void(int remaining, int total)>;
    // Asked between steps and while a check runs: true gives the work up (CopyStopped).
    using StopCheck = std::function<bool()>;

    // Copies the database file source into target, a file of no bytes made for it. Raises
    // AppError on failure (a full disk said as such); the caller removes the target then.
    static void copy(const QString& source, const QString& target, const StepHook& hook = {},
                     const StopCheck& stop = {});

    // The file change counter in the header (bytes 24 to 27), which every committed change
    // of a file in rollback-journal mode moves on; none when the file has no SQLite header.
    static std::optional<quint32> changeCounter(const QString& path);

    struct Inspection
    {
        bool intact = false;
        QString problem; // why not, in the user's words
        qint64 discs = -1;
    };
    // Opens the file read-only and checks it: the full integrity check, or the quick one
    // (which skips comparing indexes with their tables), then counts its discs.
    // Raises CopyStopped when stop asks for it.
    static Inspection inspect(const QString& path, bool full, const StopCheck& stop = {});
};

} // namespace albarium
