#include "DisplayOrder.h"

#include "ColumnData.h"

#include <QLocale>
#include <algorithm>

namespace albarium {

QCollator listCollator()
{
    QLocale locale;
    // The C and POSIX locales have no alphabet of their own, and Qt then compares bytes:
    // "CD10" before "CD2", every capital before every small letter. The root alphabet
    // (English's) is what people expect there.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator{locale};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

namespace {

// Blank rows in their stored order around the sorted ones.
std::vector<int> joined(std::vector<int> blank, const std::vector<int>& sorted, bool descending)
{
    if (descending) {
        std::vector<int> result = sorted;
        result.insert(result.end(), blank.begin(), blank.end());
        return result;
    }
    blank.insert(blank.end(), sorted.begin(), sorted.end());
    return blank;
}

std::vector<int> sortedNumbers(const ColumnData& column, bool descending)
{
    std::vector<int> blank;
    std::vector<std::pair<qint64, int>> keyed;
    keyed.reserve(column.size());
    for (std::size_t row = 0; row < column.size(); ++row) {
        const QVariant value = column.at(row);
        if (value.isNull())
            blank.push_back(int(row));
        else
            keyed.emplace_back(value.toLongLong(), int(row));
    }
    std::sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        if (a.first != b.first)
            return descending ? a.first > b.first : a.first < b.first;
        return a.second < b.second;
    });
    std::vector<int> sorted;
    sorted.reserve(keyed.size());
    for (const auto& item : keyed)
        sorted.push_back(item.second);
    return joined(std::move(blank), sorted, descending);
}

std::vector<int> sortedTexts(const ColumnData& column, bool descending, const QCollator& collator)
{
    struct Keyed
    {
        QCollatorSortKey key;
        int row;
    };
    std::vector<int> blank;
    std::vector<Keyed> keyed;
    keyed.reserve(column.size());
    // Each text's key is built once, so the sort itself only compares bytes.
    for (std::size_t row = 0; row < column.size(); ++row) {
        const QString text = column.at(row).toString();
        if (text.isEmpty())
            blank.push_back(int(row));
        else
            keyed.push_back(Keyed{collator.sortKey(text), int(row)});
    }
    std::sort(keyed.begin(), keyed.end(), [descending](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        if (order != 0)
            return descending ? order > 0 : order < 0;
        return a.row < b.row;
    });
    std::vector<int> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& item : keyed)
        sorted.push_back(item.row);
    return joined(std::move(blank), sorted, descending);
}

} // namespace

std::vector<int> sortedRows(const ColumnData& column, Qt::SortOrder order,
                            const QCollator& collator)
{
    const bool descending = order == Qt::DescendingOrder;
    if (column.kind() == ColumnData::Kind::Integer)
        return sortedNumbers(column, descending);
    return sortedTexts(column, descending, collator);
}

} // namespace albarium
