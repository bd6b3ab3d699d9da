#pragma once

#include "ScannedEntry.h"

#include <QByteArrayList>
#include <QString>

namespace albarium::scan {

enum class SourceKind : int
{
    Folder = 0,
    Image = 1,
};

// What a finished scan tells about the medium as a whole.
struct ScanSummary
{
    // The longest list of unread paths kept; all of them are counted.
    static constexpr int kListedUnread = 100;

    QString volumeLabel;
    SourceKind sourceKind = SourceKind::Folder;
    QString sourceName; // the folder's or the image file's path, as given
    qint64 entries = 0;
    qint64 files = 0;
    qint64 folders = 0;
    qint64 links = 0;
    qint64 others = 0;
    qint64 totalBytes = 0; // of files only
    qint64 unread = 0;
    // Paths relative to the medium's root, names joined by '/', bytes as on the medium.
    QByteArrayList unreadPaths;

    void count(const ScannedEntry& entry);
    void countUnread(const QByteArray& relativePath);
};

} // namespace albarium::scan
