/*
 * Implements the scan tests' recording sink and their permission guard for root.
 * RecordingSink::entry checks each entry against those kept so far, keeps it, and only then calls
 * onEntry, so the callback can already resolve the new entry's path. progress keeps every report
 * and checks that the counts never fall. PermissionsApply clears two effective capabilities of the
 * calling thread in its constructor and restores the saved effective sets in its destructor.
 */
#include "ScanTestSupport.h"

#include <QProcess>

#include <algorithm>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using albarium::scan::EntryKind;
using albarium::scan::ScannedEntry;

namespace scantest {

void RecordingSink::entry(const ScannedEntry& entry)
{
    // Indices must run 0, 1, 2 and so on without gaps, each equal to the number of entries already
    // kept. Faults are recorded rather than thrown, and the entry is kept anyway, so a test sees
    // every break at once.
    if (entry.index != count())
        faults.append(QStringLiteral("index %1 where %2 was due").arg(entry.index).arg(count()));
    // -1 stands for the medium's root. Any other parent must index an entry already kept, and that
    // entry must be a folder.
    if (entry.parent != -1 && (entry.parent < 0 || entry.parent >= count() ||
                               entries[std::size_t(entry.parent)].kind != EntryKind::Folder))
        faults.append(QStringLiteral("entry %1 has parent %2, not an earlier folder")
                          .arg(entry.index)
                          .arg(entry.parent));
    // The name is bytes, and the check looks for the '/' byte among them.
    if (entry.name.isEmpty() || entry.name.contains('/'))
        faults.append(QStringLiteral("entry %1 has a name that is no name").arg(entry.index));
    entries.push_back(entry);
    if (onEntry)
        onEntry(entry);
}

void RecordingSink::progress(qint64 entriesSoFar, const QString& currentFolder)
{
    progressFolders.append(currentFolder);
    if (!progressCounts.isEmpty() && entriesSoFar < progressCounts.last())
        faults.append(QStringLiteral("progress went back"));
    progressCounts.append(entriesSoFar);
}

QByteArray RecordingSink::pathOf(qint64 index) const
{
    QByteArray path;
    // Walks up the parent chain, prepending each name, until it reaches -1 or an index outside the
    // kept entries. Example: entries 0 "music" (parent -1), 1 "deep" (parent 0) and 2 "er" (parent
    // 1); pathOf(2) builds "er", then "deep/er", then "music/deep/er". An out-of-range index gives
    // an empty path.
    for (qint64 at = index; at >= 0 && at < count(); at = entries[std::size_t(at)].parent)
        path = path.isEmpty() ? entries[std::size_t(at)].name
                              : entries[std::size_t(at)].name + '/' + path;
    return path;
}

QByteArrayList RecordingSink::listing() const
{
    // Indexed by the enum's value, so the enum order must stay File, Folder, Link, Other.
    static const char* const kinds[] = {"file", "folder", "link", "other"};
    QByteArrayList lines;
    for (const ScannedEntry& entry : entries)
        lines.append(QByteArray(kinds[int(entry.kind)]) + ' ' + pathOf(entry.index) + ' ' +
                     QByteArray::number(entry.size));
    // Sorted so tests can compare listings whatever order the scan met the entries in.
    std::sort(lines.begin(), lines.end());
    return lines;
}

QString makeImage(const QString& folder, const QString& image, const QStringList& options)
{
    QProcess maker;
    maker.start(QStringLiteral("genisoimage"),
                QStringList{QStringLiteral("-quiet"), QStringLiteral("-o"), image} + options +
                    QStringList{folder});
    // One minute at most. A timeout, a crash or a non-zero exit each give a message carrying
    // genisoimage's stderr.
    if (!maker.waitForFinished(60000) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0)
        return QStringLiteral("genisoimage failed: %1")
            .arg(QString::fromLocal8Bit(maker.readAllStandardError()));
    return QString();
}

namespace {

// Both capability numbers are below 32, so both bits lie in the first of the two capability words.
constexpr quint32 kOverrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;

} // namespace

PermissionsApply::PermissionsApply()
{
    // When not root, nothing is dropped: ok() stays true and the destructor does nothing.
    if (::geteuid() != 0)
        return;
    // Version 3 uses two 32-bit words per capability set, and pid 0 means the calling thread.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        m_ok = false;
        return;
    }
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // Only the effective set changes. The permitted set keeps both capabilities, which is what
    // lets the destructor raise them again.
    data[0].effective &= ~kOverrides;
    if (::syscall(SYS_capset, &header, data) != 0) {
        m_ok = false;
        return;
    }
    m_dropped = true;
}

PermissionsApply::~PermissionsApply()
{
    if (!m_dropped)
        return;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // Reads the current sets again, so only the effective words are put back and the other sets
    // stay as they are now.
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    ::syscall(SYS_capset, &header, data);
}

} // namespace scantest
