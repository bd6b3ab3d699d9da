/*
 * Tallies each entry handed over by its kind and counts unreadable paths, keeping the names of
 * only the first kListedUnread of them.
 */
#include "ScanSummary.h"

namespace albarium::scan {

void ScanSummary::count(const ScannedEntry& entry)
{
    ++entries;
    switch (entry.kind) {
    case EntryKind::File:
        ++files;
        totalBytes += entry.size;
        break;
    case EntryKind::Folder:
        ++folders;
        break;
    case EntryKind::Link:
        ++links;
        break;
    case EntryKind::Other:
        ++others;
        break;
    }
}

void ScanSummary::countUnread(const QByteArray& relativePath)
{
    ++unread;
    // The count goes on past the list's limit.
    if (unreadPaths.size() < kListedUnread)
        unreadPaths.append(relativePath);
}

} // namespace albarium::scan
