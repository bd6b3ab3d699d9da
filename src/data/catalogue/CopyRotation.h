#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <vector>

namespace albarium {

// Which safety copies of a catalogue are kept: the last ten, the newest of each of the last
// thirty days, and of those no more than the size cap allows, the oldest given up first.
// The newest copy is kept whatever the cap.
class CopyRotation
{
public:
    static constexpr int kLatest = 10;
    static constexpr int kDays = 30;

    struct Item
    {
        QDateTime made;
        qint64 bytes = 0;
    };

    // The items, newest first; returns the indexes of those to remove, oldest first. Days
    // are the local calendar's.
    static std::vector<std::size_t> toRemove(const std::vector<Item>& newestFirst,
                                             const QDateTime& now, qint64 capBytes);
};

} // namespace albarium
