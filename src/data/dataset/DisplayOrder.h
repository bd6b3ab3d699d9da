#pragma once

#include <QCollator>
#include <vector>

namespace albarium {

class ColumnData;

// The comparison people expect in a list: the locale's alphabet (the root one under the
// C and POSIX locales), letter case ignored, digits read as numbers ("2" before "10",
// "007" beside "7").
QCollator listCollator();

// The column's rows in sorted order, as positions to rows. Null and empty values stay
// together, first when ascending and last when descending; equal values keep the order
// the statement gave them.
std::vector<int> sortedRows(const ColumnData& column, Qt::SortOrder order,
                            const QCollator& collator);

} // namespace albarium
