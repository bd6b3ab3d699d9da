#pragma once

#include "ScanPacer.h"
#include "ScanSink.h"
#include "ScanSummary.h"
#include "UniqueFd.h"

#include <QString>
#include <sys/types.h>
#include <vector>

namespace albarium::scan {

// Walks a folder (a mounted disc, a stick, any folder) and hands every name under it to the
// sink as it is read, folder by folder; nothing of the walk is kept but the folders still to
// be entered.
//
// - Names are never followed: a symbolic link is a Link, a FIFO, socket or device is Other
//   and is never opened. The folder given itself may be reached through a link.
// - A subfolder that cannot be opened, and a name that cannot be looked at (a folder that
//   may be listed but not searched), is counted as unread and listed in the summary; the
//   subfolder is still handed over as a Folder, without contents.
// - A name that is gone by the time it is looked at (the folder changed during the scan) is
//   left out quietly: there is nothing left to record. A subfolder that is gone or replaced by
//   the time it is entered counts as unread.
// - A folder nested deeper than the open descriptors allow (one per level) counts as unread.
// - A subfolder on another file system (something mounted inside the medium) is recorded
//   but not entered: one scan is one medium.
// - A sink that asks to stop gets ScanCancelled; a folder that cannot be opened at all raises
//   AppError before anything is handed over. After an exception the entries already handed
//   over are not a whole medium and are to be dropped.
class FolderScanner
{
public:
    FolderScanner(const QString& path, ScanSink& sink);
    ScanSummary run();

private:
    struct Subfolder
    {
        QByteArray name;
        qint64 index = 0;
    };
    struct Level
    {
        UniqueFd fd;
        std::vector<Subfolder> subfolders;
        std::size_t next = 0;
        qsizetype pathLength = 0; // of m_path before this folder's own name
    };

    void list(Level& level, qint64 folderIndex);
    void enter(const Subfolder& subfolder);
    QByteArray pathOf(const QByteArray& name) const;

    QString m_source;
    ScanSink& m_sink;
    ScanPacer m_pacer;
    ScanSummary m_summary;
    std::vector<Level> m_levels;
    QByteArray m_path; // of the folder being read, relative to the root
    dev_t m_device = 0;
    qint64 m_next = 0;
};

// Scans the folder at path; see FolderScanner.
ScanSummary scanFolder(const QString& path, ScanSink& sink);

} // namespace albarium::scan
