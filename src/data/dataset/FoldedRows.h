#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace albarium {

class ColumnData;
class FilterWords;

// The texts of a few columns of a snapshot as the list's filter matches them: folded
// (foldedForMatching) once, as UTF-8. Made whole and never changed afterwards, so a filter
// may run over it on another thread while the list goes on. A column that repeats a few
// texts (a media type, a comment shared by many discs) keeps each folded text once and a
// small number per row; any other keeps one buffer and one offset per row.
class FoldedRows
{
public:
    // Folds the columns' rows; null columns (not in the result) are left out.
    static std::shared_ptr<const FoldedRows> build(const std::vector<const ColumnData*>& columns);

    std::size_t rowCount() const { return m_rows; }
    // A text as these rows hold it: foldedForMatching's result as UTF-8, made without
    // going through UTF-16 where the text allows.
    static std::string folded(QByteArrayView utf8);
    std::size_t heapBytes() const;

    // The snapshot rows, in ascending order, whose columns hold every word, each in any of
    // them. Only `within` (ascending rows) is looked at when given. Empty (no value) when
    // `stop` turned true before the answer was whole: a newer filter wants the work.
    // `withinHolds`, when given, are the words every row of `within` is known to hold.
    std::optional<std::vector<int>> matching(const FilterWords& words,
                                             const std::vector<int>* within = nullptr,
                                             const std::atomic<bool>* stop = nullptr,
                                             const FilterWords* withinHolds = nullptr) const;

private:
    struct Column
    {
        // Repeated: each row's number into `texts`, kNone for a Null.
        std::vector<unsigned char> pick;
        std::vector<std::string> texts;
        // Otherwise: row r's text is bytes[offsets[r], offsets[r + 1]).
        std::vector<std::size_t> offsets;
        std::string bytes;
        bool repeated = false;
    };
    static constexpr unsigned char kNone = 0xff;

    static Column foldColumn(const ColumnData& column);
    // Sets holds[row] for each row one of whose columns holds the word; false when stopped.
    bool markHolding(const std::string& word, std::vector<char>& holds,
                     const std::atomic<bool>* stop) const;

    std::size_t m_rows = 0;
    std::vector<Column> m_columns;
};

} // namespace albarium
