/*
 * Builds parent links from flat paths. add() splits a path into names and looks up each folder
 * prefix, keyed by the names joined with '/', in m_folders. A known folder reuses its index; a
 * missing one is handed over first with size and time 0. Indexes come from m_next in hand-over
 * order.
 */
#include "ImageTree.h"

namespace albarium::scan {

qint64 ImageTree::hand(qint64 parent, std::string_view name, EntryKind kind, qint64 size,
                       qint64 mtime)
{
    ScannedEntry entry;
    entry.index = m_next++;
    entry.parent = parent;
    entry.name = QByteArray(name.data(), qsizetype(name.size()));
    entry.kind = kind;
    entry.size = kind == EntryKind::Folder ? 0 : size;
    entry.mtime = mtime;
    m_handOver(entry);
    return entry.index;
}

void ImageTree::add(std::string_view path, EntryKind kind, qint64 size, qint64 mtime)
{
    m_names.clear();
    while (!path.empty()) {
        const std::size_t slash = std::min(path.find('/'), path.size());
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".")
            m_names.push_back(name);
        // A trailing slash or a run of slashes only yields empty names, which are dropped.
        path.remove_prefix(std::min(slash + 1, path.size()));
    }
    m_key.clear();
    qint64 parent = -1;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const std::string_view name = m_names[i];
        const bool last = i + 1 == m_names.size();
        // A name that is not a folder is handed over without being recorded in m_folders.
        if (last && kind != EntryKind::Folder) {
            hand(parent, name, kind, size, mtime);
            return;
        }
        if (!m_key.empty())
            m_key.push_back('/');
        m_key.append(name);
        const auto known = m_folders.find(m_key);
        if (known != m_folders.end()) {
            parent = known->second;
            continue;
        }
        // For "a/b/c" as a file with nothing known yet: a gets index 0 with parent -1, b gets 1
        // with parent 0, and c gets 2 with parent 1. A folder made this way keeps its zero time
        // even if its own record comes later.
        parent = last ? hand(parent, name, kind, size, mtime)
                      : hand(parent, name, EntryKind::Folder, 0, 0);
        m_folders.emplace(m_key, parent);
    }
}

} // namespace albarium::scan
