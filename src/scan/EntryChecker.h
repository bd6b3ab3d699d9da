#pragma once

#include "ImageFrames.h"
#include "ScannedEntry.h"

#include <QByteArray>
#include <unordered_map>

namespace albarium::scan {

// Holds what the image reader sends to the promises a scan makes: indexes in order, each
// parent an earlier folder, names that are names, sizes and times in range, and no more
// entries than the image can describe. Raises frames::FrameFault otherwise. Keeps the
// folders only (their parent and name), for the check and to name the folder being read.
class EntryChecker
{
public:
    explicit EntryChecker(qint64 mostEntries) : m_mostEntries(mostEntries) {}

    void check(const ScannedEntry& entry);
    qint64 count() const { return m_next; }
    // The folder's path from the root, names joined by '/' (cut short when very deep).
    QByteArray folderPath(qint64 index) const;

private:
    struct Folder
    {
        qint64 parent = -1;
        QByteArray name;
    };
    qint64 m_mostEntries;
    qint64 m_next = 0;
    std::unordered_map<qint64, Folder> m_folders;
};

} // namespace albarium::scan
