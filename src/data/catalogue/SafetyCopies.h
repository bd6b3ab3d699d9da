#pragma once

#include "SqliteBackup.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace albarium {

// One safety copy as listed.
struct SafetyCopy
{
    QString path;
    QDateTime made; // UTC
    qint64 bytes = 0;
    quint32 changeCounter = 0; // the catalogue's, when the copy was begun
    // Filled in by a checked listing only.
    bool checked = false;
    bool damaged = false;
    QString problem;
    qint64 discs = -1;
};

// The safety copies of one catalogue file: a folder of its own under the copies folder
// (named after the file and a hash of its canonical path, so two catalogues of one name
// never mix), each copy written through SQLite's online backup under a hidden staged name,
// checked, and only then given its name. A copy is made only when the catalogue's file
// change counter differs from the newest copy's; the folder's lock file makes two programs
// opening one catalogue make one copy between them.
class SafetyCopies
{
public:
    // $XDG_DATA_HOME/Velmora/Velmora-Albarium/copies
    static QString defaultRoot();
    // Whether the program keeps copies of such a catalogue (a file's, not a server's).
    static bool keptFor(const QString& catalogue);

    explicit SafetyCopies(const QString& catalogue, const QString& root = defaultRoot());

    QString catalogue() const { return m_catalogue; }
    QString folder() const { return m_folder; }

    enum class Check
    {
        None,  // names and sizes only
        Quick, // the quick check and the discs counted, for a list a person reads
        Full   // the full integrity check, before a copy is restored
    };
    // The copies, newest first. Staged files (a copy being written, or left by a program
    // that was killed) are never listed.
    std::vector<SafetyCopy> list(Check check = Check::None) const;

    enum class Outcome
    {
        Made,
        Unchanged, // the newest copy already holds what the catalogue holds
        Busy       // another program is making the copy right now
    };
    struct Result
    {
        Outcome outcome = Outcome::Unchanged;
        SafetyCopy copy;
        QStringList removed; // by the rotation
    };
    // Makes a copy (when onlyWhenChanged, only if the catalogue changed since its newest
    // copy), checks it, names it and applies the rotation within capBytes. Raises AppError
    // with the user's message when no copy could be made; nothing partial stays listed.
    // stop gives the copy up (CopyStopped) and removes what was written of it.
    Result make(qint64 capBytes, bool onlyWhenChanged, const SqliteBackup::StepHook& hook = {},
                const SqliteBackup::StopCheck& stop = {}) const;

    // Removes what the rotation gives up; returns the paths removed.
    QStringList rotate(qint64 capBytes, const QDateTime& now) const;

    // The copy's date as the file name carries it; invalid for a name not of a copy.
    static QDateTime madeOf(const QString& fileName);

private:
    QString m_catalogue;
    QString m_folder;
};

} // namespace albarium
