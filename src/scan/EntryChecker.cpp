/*
 * Validates scanned entries one at a time and remembers each accepted folder. Entries must arrive
 * in index order from 0, because each accepted entry advances m_next. A folder is recorded only
 * after its own entry has passed, which lets later entries name it as their parent.
 */
#include "EntryChecker.h"

#include <QCoreApplication>

namespace albarium::scan {

namespace {

// ISO 9660's dates run from 1900 to 2155; anything beyond a good deal more is damage.
constexpr qint64 kFarthestTime = qint64(1) << 40;
// No medium holds more: a petabyte.
constexpr qint64 kLargestSize = qint64(1) << 50;
constexpr qsizetype kLongestShownPath = 4096;

} // namespace

void EntryChecker::check(const ScannedEntry& entry)
{
    using frames::FrameFault;
    if (entry.index != m_next)
        throw FrameFault{QCoreApplication::translate("EntryChecker", "записи идут не по порядку")};
    // This runs after the order check, so an entry whose index equals mostEntries is the first one
    // refused.
    if (m_next >= m_mostEntries)
        throw FrameFault{QCoreApplication::translate("EntryChecker",
                                                     "записей больше, чем может вместить образ")};
    // Parent -1 is the root. Any other parent must be an earlier index that was recorded as a
    // folder, so a file can never be a parent.
    if (entry.parent != -1 && (entry.parent >= entry.index || !m_folders.count(entry.parent)))
        throw FrameFault{QCoreApplication::translate("EntryChecker", "запись вне всякой папки")};
    const QByteArray& name = entry.name;
    if (name.isEmpty() || std::size_t(name.size()) > frames::kLongestName || name.contains('/') ||
        name.contains('\0') || name == "." || name == "..")
        throw FrameFault{QCoreApplication::translate("EntryChecker", "искажённое имя")};
    if (entry.size < 0 || entry.size > kLargestSize ||
        (entry.kind == EntryKind::Folder && entry.size != 0))
        throw FrameFault{
            QCoreApplication::translate("EntryChecker", "размер вне допустимых пределов")};
    if (entry.mtime < -kFarthestTime || entry.mtime > kFarthestTime)
        throw FrameFault{
            QCoreApplication::translate("EntryChecker", "время вне допустимых пределов")};
    if (entry.kind == EntryKind::Folder)
        m_folders.emplace(entry.index, Folder{entry.parent, entry.name});
    ++m_next;
}

QByteArray EntryChecker::folderPath(qint64 index) const
{
    QByteArray path;
    // Walks up through the recorded parents until one is not found; the root's -1 never is found.
    // Example: folder 7 "b" under folder 3 "a" under the root gives "a/b". Past 4096 bytes, only
    // the last 4096 are kept, behind "…/".
    for (auto at = m_folders.find(index); at != m_folders.end();
         at = m_folders.find(at->second.parent)) {
        path = path.isEmpty() ? at->second.name : at->second.name + '/' + path;
        if (path.size() > kLongestShownPath)
            return "…/" + path.right(kLongestShownPath);
    }
    return path;
}

} // namespace albarium::scan
