/*
 * Works out which safety copies to delete. A copy is kept when it is among the newest kLatest, or
 * is the newest of a local day fewer than kDays back. Kept copies are then given up from the
 * oldest until their bytes fit the cap, except index 0.
 */
#include "CopyRotation.h"

#include <QDate>
#include <QSet>

namespace albarium {

std::vector<std::size_t> CopyRotation::toRemove(const std::vector<Item>& newestFirst,
                                                const QDateTime& now, qint64 capBytes)
{
    std::vector<bool> kept(newestFirst.size(), false);
    const QDate today = now.toLocalTime().date();
    QSet<QDate> daysSeen;
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        const QDate day = newestFirst[i].made.toLocalTime().date();
        const bool recentDay = day.daysTo(today) < kDays && !daysSeen.contains(day);
        if (recentDay)
            daysSeen.insert(day);
        kept[i] = i < std::size_t(kLatest) || recentDay;
    }
    qint64 total = 0;
    for (std::size_t i = 0; i < newestFirst.size(); ++i)
        if (kept[i])
            total += newestFirst[i].bytes;
    // The loop stops above index 0, so the newest copy survives even when it alone is over the
    // cap: sizes 5, 5, 5 with a cap of 4 keep only index 0.
    for (std::size_t i = newestFirst.size(); i-- > 1 && total > capBytes;) {
        if (!kept[i])
            continue;
        kept[i] = false;
        total -= newestFirst[i].bytes;
    }
    std::vector<std::size_t> removed;
    for (std::size_t i = newestFirst.size(); i-- > 0;)
        if (!kept[i])
            removed.push_back(i);
    return removed;
}

} // namespace albarium
