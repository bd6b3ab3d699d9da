#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace albarium::scan {

enum class EntryKind : int
{
    File = 0,
    Folder = 1,
    Link = 2,  // a symbolic link, never followed
    Other = 3, // a FIFO, socket or device, recorded by name and never opened
};

// One name on a medium, as a scan hands it over. Entries come in index order, and a folder
// always before the entries it holds.
struct ScannedEntry
{
    qint64 index = 0;   // 0, 1, 2... in the order handed over
    qint64 parent = -1; // an earlier Folder entry's index; -1 at the medium's root
    QByteArray name;    // the name on the medium, byte for byte (need not be UTF-8)
    qint64 size = 0;    // bytes: 0 for folders, a link's own size
    qint64 mtime = 0;   // modification time, seconds since the epoch (UTC); 0 when unknown
    EntryKind kind = EntryKind::File;
};

} // namespace albarium::scan
