#pragma once

#include "ScannedEntry.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace albarium::scan {

// Turns the paths an archive reader gives into entries with parents: every folder is handed
// over before anything in it, those the image names only through their contents included
// (with no time), and a folder named twice once only.
class ImageTree
{
public:
    using HandOver = std::function<void(const ScannedEntry&)>;
    explicit ImageTree(HandOver handOver) : m_handOver(std::move(handOver)) {}

    // path: names joined by '/'; empty names and "." are dropped.
    void add(std::string_view path, EntryKind kind, qint64 size, qint64 mtime);
    qint64 count() const { return m_next; }

private:
    qint64 hand(qint64 parent, std::string_view name, EntryKind kind, qint64 size, qint64 mtime);

    HandOver m_handOver;
    std::unordered_map<std::string, qint64> m_folders;
    std::string m_key;
    std::vector<std::string_view> m_names;
    qint64 m_next = 0;
};

} // namespace albarium::scan
