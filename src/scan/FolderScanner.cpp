/*
 * Walks a folder tree depth first, using an explicit stack of levels instead of recursion. Each
 * level holds an open descriptor, the subfolders found while listing it, and a cursor into them.
 * run opens and lists the root. Each later pass either pops a finished level, restoring m_path to
 * the length saved in that level, or enters the next subfolder as a new level. Every subfolder is
 * opened by its bare name, relative to its parent's descriptor.
 */
#include "FolderScanner.h"

#include "AppError.h"
#include "DirStream.h"
#include "MountLabel.h"
#include "ScanPacer.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace albarium::scan {

namespace {

EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FolderScanner::FolderScanner(const QString& path, ScanSink& sink)
    : m_source(path), m_sink(sink), m_pacer(sink)
{
    m_summary.sourceKind = SourceKind::Folder;
    m_summary.sourceName = path;
}

QByteArray FolderScanner::pathOf(const QByteArray& name) const
{
    return m_path.isEmpty() ? name : m_path + '/' + name;
}

ScanSummary FolderScanner::run()
{
    const QByteArray root = QFile::encodeName(m_source);
    // The folder given may be reached through a link (/media/cdrom); nothing under it is.
    UniqueFd fd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw AppError(QCoreApplication::translate(
                           "FolderScanner", "Папку «%1» не удалось открыть для сканирования: %2")
                           .arg(m_source, systemText(errno)));
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        throw AppError(
            QCoreApplication::translate("FolderScanner", "Папку «%1» не удалось прочитать: %2")
                .arg(m_source, systemText(errno)));
    // The root's device stands for the medium; list and enter compare against it to stay on one
    // file system.
    m_device = info.st_dev;
    m_summary.volumeLabel = MountLabel::forFolder(m_source);

    m_pacer.checkCancelled();
    m_levels.push_back(Level{std::move(fd), {}, 0, 0});
    // The root is listed with parent -1, so a root that cannot be listed raises AppError instead
    // of counting as unread.
    list(m_levels.back(), -1);
    while (!m_levels.empty()) {
        Level& level = m_levels.back();
        if (level.next == level.subfolders.size()) {
            m_path.truncate(level.pathLength);
            m_levels.pop_back();
            continue;
        }
        // The subfolder is copied out and the cursor advanced before enter. enter pushes a new
        // level, and the growing vector may move the level this reference points into.
        const Subfolder subfolder = std::move(level.subfolders[level.next++]);
        m_pacer.checkCancelled();
        enter(subfolder);
    }
    m_pacer.finish(m_summary.entries);
    return m_summary;
}

// Opens a subfolder of the innermost level and lists it as a new level.
void FolderScanner::enter(const Subfolder& subfolder)
{
    Level& parent = m_levels.back();
    UniqueFd fd(::openat(parent.fd.get(), subfolder.name.constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        m_summary.countUnread(pathOf(subfolder.name));
        return;
    }
    struct stat info;
    // Something mounted there since it was looked at is not entered either.
    if (::fstat(fd.get(), &info) != 0) {
        m_summary.countUnread(pathOf(subfolder.name));
        return;
    }
    if (info.st_dev != m_device)
        return;
    // Example: with m_path "a", entering "b" saves 1 and makes m_path "a/b"; popping that level
    // truncates it back to "a".
    const qsizetype pathLength = m_path.size();
    m_path = pathOf(subfolder.name);
    m_levels.push_back(Level{std::move(fd), {}, 0, pathLength});
    list(m_levels.back(), subfolder.index);
}

void FolderScanner::list(Level& level, qint64 folderIndex)
{
    // The stream gets a descriptor of its own: the level's stays open for opening its
    // subfolders after the listing is closed.
    const int listed = ::fcntl(level.fd.get(), F_DUPFD_CLOEXEC, 0);
    DirStream dir(listed >= 0 ? ::fdopendir(listed) : nullptr);
    if (!dir) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        if (folderIndex < 0)
            throw AppError(
                QCoreApplication::translate("FolderScanner", "Папку «%1» не удалось прочитать: %2")
                    .arg(m_source, systemText(error)));
        m_summary.countUnread(m_path);
        return;
    }
    const int at = level.fd.get();
    ScannedEntry entry;
    entry.parent = folderIndex;
    for (;;) {
        // errno is cleared so that a null from readdir can tell the end of the listing (errno
        // still 0) from a failure.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            // A listing that breaks off leaves the rest of the folder unread.
            if (errno != 0)
                m_summary.countUnread(m_path);
            break;
        }
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        struct stat info;
        // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target. ENOENT means the
        // name went away after it was listed.
        if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                m_summary.countUnread(pathOf(QByteArray(name)));
            continue;
        }
        // Indexes go only to entries that reach the sink, so they run 0, 1, 2 without gaps across
        // the whole walk.
        entry.index = m_next++;
        entry.name = QByteArray(name);
        entry.kind = kindOf(info.st_mode);
        // A folder's size is reported as 0, whatever the file system says.
        entry.size = entry.kind == EntryKind::Folder ? 0 : qint64(info.st_size);
        entry.mtime = qint64(info.st_mtim.tv_sec);
        m_sink.entry(entry);
        m_summary.count(entry);
        // A folder on another device is still handed to the sink above, but it is never queued for
        // entering.
        if (entry.kind == EntryKind::Folder && info.st_dev == m_device)
            level.subfolders.push_back(Subfolder{entry.name, entry.index});
        if (m_pacer.due())
            m_pacer.poll(m_summary.entries, [&] { return QFile::decodeName(m_path); });
    }
}

ScanSummary scanFolder(const QString& path, ScanSink& sink)
{
    return FolderScanner(path, sink).run();
}

} // namespace albarium::scan
