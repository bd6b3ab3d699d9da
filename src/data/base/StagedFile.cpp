/*
 * Writes a file under a hidden name beside its target and moves it into place on commit, so the
 * target never shows a half-written file. The constructor checks the target, sweeps leftovers of
 * writers that died, and makes the file locked with flock under prefix + six random characters +
 * "-i" + its inode in hex + suffix. commit optionally syncs, checks the target again and renames;
 * until then discard, also run by the destructor, removes the file and any SQLite companions.
 * removeLeftovers removes a name only when it parses, belongs to this user, matches its inode and
 * its lock can be taken.
 */
#include "StagedFile.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albarium {

namespace {

// SQLite's files beside a database; a report has none, so looking costs nothing.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};
// Six characters from an alphabet of 62 give 62^6, about 5.7e10, names per prefix.
constexpr int kRandomLength = 6;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Names the target, which is what the user asked for, and the folder, which is at fault.
QString cannotWrite(const QString& target, const QString& folder, const QString& reason)
{
    return QCoreApplication::translate("StagedFile", "Не удалось записать «%1»: в «%2» нельзя создать новый файл (%3).")
        .arg(target, folder, reason);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QCoreApplication::translate("StagedFile", "папка");
    if (S_ISCHR(mode))
        return QCoreApplication::translate("StagedFile", "символьное устройство");
    if (S_ISBLK(mode))
        return QCoreApplication::translate("StagedFile", "блочное устройство");
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("StagedFile", "именованный канал (FIFO)");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("StagedFile", "сокет");
    return QCoreApplication::translate("StagedFile", "не обычный файл");
}

// Closes the descriptor it holds when it leaves scope, so early returns and throws do not leak it;
// a negative value is held but never closed.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString randomPart()
{
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString part;
    for (int i = 0; i < kRandomLength; ++i)
        part += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(62)]);
    return part;
}

// Accepts any ASCII letter or digit, the same set randomPart draws from; std::isalnum only ever
// sees values up to 127 here.
bool isRandomPart(QStringView text)
{
    if (text.size() != kRandomLength)
        return false;
    for (const QChar c : text)
        if (c.unicode() > 127 || !std::isalnum(c.unicode()))
            return false;
    return true;
}

// The part of a hidden name that binds it to its file: the file's inode number, in hex.
QString inodePart(ino_t inode)
{
    // For example, inode 1193046 gives "-i123456".
    return QStringLiteral("-i") + QString::number(quint64(inode), 16);
}

// Which of the pattern's names this is: the main file ("") or a companion's suffix, and
// the inode the name was made for. Returns false for any other name: a user's file that
// merely starts and ends like ours ("<prefix>backup<suffix>") is never one of them.
bool splitName(const QString& name, const QString& prefix, const QString& suffix, QString* main,
               QString* companion, quint64* inode)
{
    // With prefix "tmp-" and suffix ".db", the name "tmp-aB3xY9-i1f2.db-wal" yields inode 0x1f2,
    // main "tmp-aB3xY9-i1f2.db" and companion "-wal".
    if (!name.startsWith(prefix) ||
        !isRandomPart(QStringView(name).mid(prefix.size(), kRandomLength)))
        return false;
    qsizetype at = prefix.size() + kRandomLength;
    if (QStringView(name).mid(at, 2) != QLatin1String("-i"))
        return false;
    at += 2;
    const qsizetype digitsAt = at;
    // At most 16 lowercase hex digits are taken, enough for any 64-bit inode and the case
    // QString::number writes.
    while (at < name.size() && at - digitsAt < 16 &&
           ((name.at(at) >= QLatin1Char('0') && name.at(at) <= QLatin1Char('9')) ||
            (name.at(at) >= QLatin1Char('a') && name.at(at) <= QLatin1Char('f'))))
        ++at;
    // An empty run of digits fails the conversion first, so the leading-zero check never reads
    // past the name.
    bool ok = false;
    *inode = name.mid(digitsAt, at - digitsAt).toULongLong(&ok, 16);
    // The number as this program writes it: no leading zeros.
    if (!ok || name.at(digitsAt) == QLatin1Char('0') ||
        QStringView(name).mid(at, suffix.size()) != suffix)
        return false;
    const qsizetype suffixEnd = at + suffix.size();
    const QString rest = name.mid(suffixEnd);
    // Anything after the suffix must be exactly one of the companion endings.
    if (!rest.isEmpty()) {
        bool known = false;
        for (const char* c : kCompanions)
            known = known || rest == QLatin1String(c);
        if (!known)
            return false;
    }
    *main = name.left(suffixEnd);
    *companion = rest;
    return true;
}

// Ours, regular, not a link: only such a file is ever removed.
bool isOwnRegularFile(int dirFd, const QByteArray& name, struct stat* info)
{
    // AT_SYMLINK_NOFOLLOW makes a link that carries our name count as a link, so it is never
    // removed; files of another user are left alone too.
    return ::fstatat(dirFd, name.constData(), info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info->st_mode) && info->st_uid == ::geteuid();
}

} // namespace

// Empty means the target may be written: missing, regular, or a link to a regular file or to
// nothing; otherwise a phrase naming what is there.
QString StagedFile::specialKind(const QString& target)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat info = {};
    // An lstat failure, such as a missing target, leaves nothing in the way.
    if (::lstat(name.constData(), &info) != 0 || S_ISREG(info.st_mode))
        return QString();
    if (!S_ISLNK(info.st_mode))
        return kindOf(info.st_mode);
    // A link to nothing is no obstacle; a link that cannot be followed for any other reason, such
    // as a loop or denied access, is named as such.
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? QString()
                               : QCoreApplication::translate("StagedFile", "символическая ссылка, по которой нельзя пройти");
    if (S_ISREG(info.st_mode))
        return QString();
    return QCoreApplication::translate("StagedFile", "символическая ссылка на: %1").arg(kindOf(info.st_mode));
}

void StagedFile::checkTarget(const QString& target, Existing existing)
{
    const QString kind = specialKind(target);
    if (!kind.isEmpty())
        throw AppError(QCoreApplication::translate("StagedFile", "«%1» — %2, а не обычный файл; он оставлен как есть.")
                           .arg(target, kind));
    struct stat info = {};
    // lstat makes Refuse count any existing name, even a link leading nowhere.
    if (existing == Existing::Refuse && ::lstat(QFile::encodeName(target).constData(), &info) == 0)
        throw AppError(QCoreApplication::translate("StagedFile", "«%1» уже есть; он оставлен как есть.").arg(target));
}

StagedFile::StagedFile(const QString& target, const QString& prefix, const QString& suffix,
                       Existing existing, bool durable)
    : m_target(QFileInfo(target).absoluteFilePath()), m_existing(existing), m_durable(durable)
{
    checkTarget(target, existing);
    const QString folder = QFileInfo(m_target).absolutePath();
    // The sweep runs before the new file exists, so it can never take this one.
    removeLeftovers(folder, prefix, suffix);

    const QByteArray folderName = QFile::encodeName(folder);
    const FileDescriptor dir(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        throw AppError(cannotWrite(m_target, folder, systemError(errno)));

    // Made nameless and locked first, then given its name, which carries its inode: a
    // cleaner never sees it unlocked, and removes only a file whose name and inode agree.
    // Where the file system cannot, it is made under a name outside the pattern first.
    int fd = ::open(folderName.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // Where O_TMPFILE is not supported, the open fails and the plain way is used from the start.
    bool nameless = fd >= 0;
    if (nameless && ::flock(fd, LOCK_EX) != 0) {
        const int code = errno;
        ::close(fd);
        throw AppError(cannotWrite(m_target, folder, systemError(code)));
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    // Up to 100 random names; EEXIST tries another, and any other failure leaves the loop through
    // the branches below.
    for (int attempt = 0; attempt < 100 && m_path.isEmpty(); ++attempt) {
        const QString random = randomPart();
        int result = -1;
        QString name;
        if (nameless) {
            struct stat info = {};
            if (::fstat(fd, &info) != 0) {
                const int code = errno;
                ::close(fd);
                throw AppError(cannotWrite(m_target, folder, systemError(code)));
            }
            name = prefix + random + inodePart(info.st_ino) + suffix;
            result = ::linkat(AT_FDCWD, self.constData(), dir.get(),
                              QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW);
        } else {
            // ".new" falls outside the pattern, because splitName needs "-i" right after the
            // random part, so a sweep never removes the file while it is still unlocked.
            const QByteArray first = QFile::encodeName(prefix + random + QStringLiteral(".new"));
            fd = ::openat(dir.get(), first.constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            struct stat info = {};
            // The attempt goes on only with the file created, locked and its inode known.
            result = fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 ? 0 : -1;
            if (result == 0) {
                name = prefix + random + inodePart(info.st_ino) + suffix;
                // RENAME_NOREPLACE turns a clash with another writer's file into EEXIST instead of
                // overwriting it.
                result = ::renameat2(dir.get(), first.constData(), dir.get(),
                                     QFile::encodeName(name).constData(), RENAME_NOREPLACE);
                // Where the no-replace rename is unsupported, a link followed by an unlink gives
                // the same refusal to replace.
                if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    result = ::linkat(dir.get(), first.constData(), dir.get(),
                                      QFile::encodeName(name).constData(), 0);
                    if (result == 0)
                        ::unlinkat(dir.get(), first.constData(), 0);
                }
            }
            // A failed attempt removes its ".new" name and closes the file, keeping errno so the
            // checks below see the real cause.
            if (result != 0 && fd >= 0) {
                const int code = errno;
                ::unlinkat(dir.get(), first.constData(), 0);
                ::close(fd);
                fd = -1;
                errno = code;
            }
        }
        // A nameless failure other than EEXIST, such as no /proc to link through, switches later
        // attempts to the plain way; the failed attempt still counts toward the 100.
        if (result == 0) {
            m_path = folder + QLatin1Char('/') + name;
        } else if (nameless && errno != EEXIST) {
            // No /proc to name it through: the plain way.
            ::close(fd);
            fd = -1;
            nameless = false;
        } else if (errno != EEXIST) {
            const int code = errno;
            if (fd >= 0)
                ::close(fd);
            throw AppError(cannotWrite(m_target, folder, systemError(code)));
        }
    }
    // Every one of the 100 names was already taken.
    if (m_path.isEmpty()) {
        if (fd >= 0)
            ::close(fd);
        throw AppError(cannotWrite(m_target, folder, QCoreApplication::translate("StagedFile", "нет свободного временного имени")));
    }
    // The descriptor keeps the lock held until commit or discard.
    m_fd = fd;
}

StagedFile::~StagedFile()
{
    discard();
}

void StagedFile::discard() noexcept
{
    // Only a file not yet placed is removed: after commit its name has been moved to the target.
    if (!m_placed && !m_path.isEmpty()) {
        // The lock is still held, so no cleaner races these removals.
        for (const char* companion : kCompanions)
            ::unlink(QFile::encodeName(m_path + QLatin1String(companion)).constData());
        ::unlink(QFile::encodeName(m_path).constData());
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void StagedFile::commit()
{
    // Syncing before the rename keeps a durable commit from placing a file whose contents are not
    // yet on disk.
    if (m_durable && ::fsync(m_fd) != 0)
        throw AppError(
            QCoreApplication::translate("StagedFile", "Не удалось записать «%1»: %2").arg(m_target, systemError(errno)));
    // Looked at again: the target may have changed while the file was written.
    checkTarget(m_target, m_existing);
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_target);
    struct stat old = {};
    // A replaced regular file passes its low 0777 permission bits to the new one, so set-id bits
    // are not carried over; a new file keeps the mode it was created with.
    const bool replacing = m_existing == Existing::ReplaceRegular &&
                           ::stat(to.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && ::fchmod(m_fd, old.st_mode & 0777) != 0)
        throw AppError(
            QCoreApplication::translate("StagedFile", "Не удалось записать «%1»: %2").arg(m_target, systemError(errno)));

    int result = 0;
    if (m_existing == Existing::ReplaceRegular) {
        result = ::rename(from.constData(), to.constData());
    } else {
        result =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // Some file systems cannot rename without replacing; a hard link never replaces.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            result = ::link(from.constData(), to.constData());
            if (result == 0)
                ::unlink(from.constData());
        }
    }
    if (result != 0) {
        const int code = errno;
        // EEXIST means the no-replace rename or the link found the target taken after the last
        // check.
        if (code == EEXIST)
            throw AppError(
                QCoreApplication::translate("StagedFile", "«%1» уже есть; он оставлен как есть.").arg(m_target));
        throw AppError(QCoreApplication::translate("StagedFile", "Не удалось записать «%1»: %2").arg(m_target, systemError(code)));
    }
    // Marked placed before closing, so the destructor's discard does not unlink anything.
    m_placed = true;
    ::close(m_fd);
    m_fd = -1;
    // Syncing the folder makes the rename itself durable.
    if (m_durable) {
        // The file is in place already; a failed folder sync is no reason to call it failed.
        const int folder = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
}

QStringList StagedFile::removeLeftovers(const QString& folder, const QString& prefix,
                                        const QString& suffix)
{
    // A folder that cannot be opened removes nothing and raises no error.
    const FileDescriptor dirFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return {};
    QStringList mains;
    QStringList companions;
    {
        // The listing works on a duplicate because closedir closes the descriptor it was given,
        // while dirFd must stay open for the checks and removals below.
        const int listFd = ::dup(dirFd.get());
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return {};
        }
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            QString main;
            QString companion;
            quint64 inode = 0;
            // Names are gathered in full before anything is removed, so removals do not disturb
            // readdir.
            if (splitName(name, prefix, suffix, &main, &companion, &inode))
                (companion.isEmpty() ? mains : companions).append(name);
        }
        ::closedir(dir);
    }

    QStringList removed;
    const auto removeName = [&](const QString& name) {
        const QByteArray native = QFile::encodeName(name);
        struct stat info = {};
        if (isOwnRegularFile(dirFd.get(), native, &info) &&
            ::unlinkat(dirFd.get(), native.constData(), 0) == 0)
            removed.append(name);
    };
    for (const QString& name : std::as_const(mains)) {
        const QByteArray native = QFile::encodeName(name);
        QString main;
        QString companion;
        quint64 inode = 0;
        // The name must carry the inode of the file now under it, so a different file put under
        // that name is skipped.
        splitName(name, prefix, suffix, &main, &companion, &inode);
        struct stat listed = {};
        // The file this program made under that name, not another one given the name.
        if (!isOwnRegularFile(dirFd.get(), native, &listed) || quint64(listed.st_ino) != inode)
            continue;
        const FileDescriptor file(
            ::openat(dirFd.get(), native.constData(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened = {};
        // The file is opened and compared by device and inode, so the lock is tried on the very
        // file that was listed; a lock that cannot be taken at once means its writer is alive, and
        // the file is passed over.
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || opened.st_dev != listed.st_dev ||
            opened.st_ino != listed.st_ino)
            continue;
        // Held: its writer is alive.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Companions go first while the lock is held; the main file is then checked once more
        // before it is unlinked.
        for (const char* companion : kCompanions)
            removeName(name + QLatin1String(companion));
        struct stat now = {};
        if (isOwnRegularFile(dirFd.get(), native, &now) && now.st_ino == listed.st_ino &&
            now.st_dev == listed.st_dev && ::unlinkat(dirFd.get(), native.constData(), 0) == 0)
            removed.append(name);
    }
    // A companion whose main file is gone belongs to no writer any more.
    for (const QString& name : std::as_const(companions)) {
        QString main;
        QString companion;
        quint64 inode = 0;
        splitName(name, prefix, suffix, &main, &companion, &inode);
        struct stat info = {};
        // Only ENOENT counts as the main file being gone; any other stat failure leaves the
        // companion in place.
        if (::fstatat(dirFd.get(), QFile::encodeName(main).constData(), &info,
                      AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT)
            removeName(name);
    }
    return removed;
}

} // namespace albarium
