#pragma once

#include <QString>
#include <QStringList>

namespace albarium {

// A new file written beside its target under a hidden temporary name
// (<prefix>XXXXXX-i<inode><suffix>: six random letters or digits, then the file's own
// inode number in hex), and moved into place only when complete.
//
// While it is written, this object holds a lock (flock) on the temporary file; the lock
// goes with the process. So a later run can tell a dead writer's leftovers from a live
// writer's file: the constructor removes, in the target's folder only, the files of the
// same name pattern (and their SQLite companions -journal, -wal, -shm) whose lock is free
// and whose inode is the one their name carries. A user's file that only looks alike
// (".notes-backup.tmp", or a leftover the user copied or renamed) is never removed.
//
// Only a regular file is ever replaced: an existing target that is a folder, a device, a
// FIFO, a socket or a symbolic link to one of them is refused. A symbolic link to a
// regular file (or to nothing) is replaced itself, as rename does; the file it points to
// is left alone. A new file gets the mode the umask allows (0666 less the umask); a
// replaced file's permission bits are kept.
class StagedFile
{
public:
    enum class Existing
    {
        Refuse,        // any existing target stays and wins
        ReplaceRegular // a regular file (or a link to one) is replaced
    };

    StagedFile(const QString& target, const QString& prefix, const QString& suffix,
               Existing existing, bool durable = true);
    // Removes the temporary file (and its companions) unless it was moved into place.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The temporary file, to be written by name.
    QString path() const { return m_path; }
    QString target() const { return m_target; }

    // Gives the file its mode and moves it into place. Durable: the data and the new name
    // reach the disk first.
    void commit();

    // Raises AppError naming the target when it may not be written under existing.
    static void checkTarget(const QString& target, Existing existing);

    // What the target is when it is not a regular file ("a FIFO", "a symbolic link to a
    // folder"); empty for a regular file, a link to one, a dangling link or no file.
    static QString specialKind(const QString& target);

    // Removes from folder the files of this name pattern whose writer is gone; returns the
    // names removed. Never follows a symbolic link; leaves other users' files alone.
    static QStringList removeLeftovers(const QString& folder, const QString& prefix,
                                       const QString& suffix);

private:
    void discard() noexcept;

    QString m_target;
    QString m_path;
    Existing m_existing;
    bool m_durable;
    int m_fd = -1;
    bool m_placed = false;
};

} // namespace albarium
