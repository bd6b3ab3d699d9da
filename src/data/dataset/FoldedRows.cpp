#include "FoldedRows.h"

#include "ColumnData.h"
#include "FilterWords.h"
#include "TextFold.h"
#include "Utf8Text.h"

#include <algorithm>
#include <string.h>
#include <thread>

namespace albarium {

namespace {

// The column store keeps one copy of each text a lookup column repeats, so rows that share
// a text share its address; more than this many addresses means the texts are the rows' own.
constexpr std::size_t kRepeatedLimit = 32;
constexpr std::size_t kStopCheckRows = 4096;
constexpr std::size_t kStopCheckBytes = std::size_t(1) << 20;
// Rows given fewer than this share of the list are checked one by one.
constexpr std::size_t kFewRowsShare = 16;

void appendUtf8(std::string& target, char32_t c)
{
    if (c < 0x80) {
        target.push_back(char(c));
    } else if (c < 0x800) {
        target.push_back(char(0xc0 | (c >> 6)));
        target.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        target.push_back(char(0xe0 | (c >> 12)));
        target.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        target.push_back(char(0x80 | (c & 0x3f)));
    } else {
        target.push_back(char(0xf0 | (c >> 18)));
        target.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        target.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        target.push_back(char(0x80 | (c & 0x3f)));
    }
}

// Blocks whose characters composing never changes and never moves (no combining marks, none
// that composes with what precedes it, none with a singleton decomposition): there folding
// is each character's own case folding, as Qt folds a text, with 'ё' taken for 'е'.
bool keepsItsForm(char32_t c)
{
    struct Range
    {
        char32_t first;
        char32_t last;
    };
    static constexpr Range kStable[] = {
        {0x0080, 0x02ff}, {0x0370, 0x0373},   {0x0375, 0x037d},  {0x037f, 0x0386}, {0x0388, 0x03ff},
        {0x0400, 0x0482}, {0x048a, 0x04ff},   {0x05d0, 0x05ea},  {0x05f0, 0x05f4}, {0x2010, 0x2027},
        {0x2030, 0x205e}, {0x3000, 0x3029},   {0x3030, 0x303f},  {0x3041, 0x3096}, {0x309b, 0x30ff},
        {0x4e00, 0x9fff}, {0x1f300, 0x1f6ff}, {0x1f900, 0x1f9ff}};
    for (const Range& range : kStable)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

// foldedForMatching's result, without its three copies of the text, where every character
// keeps its form; false, and nothing written, for any other text.
bool appendFoldedQuickly(std::string& target, QByteArrayView utf8)
{
    const std::size_t start = target.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = bytes[i];
        if (c < 0x80) {
            target.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c));
            ++i;
            continue;
        }
        const int length = (c & 0xe0) == 0xc0   ? 2
                           : (c & 0xf0) == 0xe0 ? 3
                           : (c & 0xf8) == 0xf0 ? 4
                                                : 0;
        bool valid = length > 0 && i + length <= size;
        if (valid) {
            c &= 0x3f >> (length - 1);
            for (int k = 1; k < length && valid; ++k) {
                valid = (bytes[i + k] & 0xc0) == 0x80;
                c = (c << 6) | (bytes[i + k] & 0x3f);
            }
        }
        // Overlong forms and anything unusual go the long way.
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || c < kLeast[length] || !keepsItsForm(c)) {
            target.resize(start);
            return false;
        }
        char32_t folded = QChar::toCaseFolded(c);
        if (folded == 0x451)
            folded = 0x435;
        appendUtf8(target, folded);
        i += length;
    }
    return true;
}

void appendFolded(std::string& target, QByteArrayView utf8)
{
    if (appendFoldedQuickly(target, utf8))
        return;
    const QByteArray folded = foldedForMatching(wholeUtf8Text(utf8)).toUtf8();
    target.append(folded.constData(), std::size_t(folded.size()));
}

bool contains(const char* text, std::size_t size, const std::string& word)
{
    return size >= word.size() && memmem(text, size, word.data(), word.size()) != nullptr;
}

} // namespace

FoldedRows::Column FoldedRows::foldColumn(const ColumnData& column)
{
    Column folded;
    const std::size_t rows = column.size();
    if (column.kind() == ColumnData::Kind::Text) {
        std::vector<const char*> seen;
        bool repeated = true;
        for (std::size_t row = 0; row < rows && repeated; ++row) {
            const char* at = column.textBytes(row).data();
            if (at && std::find(seen.begin(), seen.end(), at) == seen.end()) {
                seen.push_back(at);
                repeated = seen.size() <= kRepeatedLimit;
            }
        }
        if (repeated) {
            folded.repeated = true;
            folded.pick.resize(rows, kNone);
            for (std::size_t row = 0; row < rows; ++row) {
                const QByteArrayView text = column.textBytes(row);
                if (!text.data())
                    continue;
                const auto found = std::find(seen.begin(), seen.end(), text.data());
                folded.pick[row] = static_cast<unsigned char>(found - seen.begin());
            }
            for (const char* at : seen) {
                // The rows sharing an address share the text; any one of them says it.
                const auto row = std::size_t(
                    std::find_if(folded.pick.begin(), folded.pick.end(),
                                 [&](unsigned char p) { return p != kNone && seen[p] == at; }) -
                    folded.pick.begin());
                std::string text;
                appendFolded(text, column.textBytes(row));
                folded.texts.push_back(std::move(text));
            }
            return folded;
        }
    }
    folded.offsets.reserve(rows + 1);
    folded.offsets.push_back(0);
    // Folding rarely changes a text's length: one buffer of about the texts' size, never
    // grown by doubling nor copied to fit, which would leave freed memory the size of the
    // list with the thread that folded it.
    if (column.kind() == ColumnData::Kind::Text) {
        std::size_t bytes = 0;
        for (std::size_t row = 0; row < rows; ++row)
            bytes += std::size_t(column.textBytes(row).size());
        folded.bytes.reserve(bytes + bytes / 32 + 64);
    }
    for (std::size_t row = 0; row < rows; ++row) {
        if (column.kind() == ColumnData::Kind::Text) {
            const QByteArrayView text = column.textBytes(row);
            if (text.data())
                appendFolded(folded.bytes, text);
        } else if (column.kind() != ColumnData::Kind::Empty) {
            const QVariant value = column.at(row);
            if (!value.isNull())
                appendFolded(folded.bytes, value.toString().toUtf8());
        }
        folded.offsets.push_back(folded.bytes.size());
    }
    if (folded.bytes.capacity() - folded.bytes.size() > folded.bytes.size() / 8)
        folded.bytes.shrink_to_fit();
    return folded;
}

std::shared_ptr<const FoldedRows> FoldedRows::build(const std::vector<const ColumnData*>& columns)
{
    auto rows = std::make_shared<FoldedRows>();
    std::vector<const ColumnData*> present;
    for (const ColumnData* column : columns)
        if (column)
            present.push_back(column);
    rows->m_columns.resize(present.size());
    rows->m_rows = present.empty() ? 0 : present.front()->size();
    // Folding is most of the work and each column is its own: a large list folds its
    // columns side by side.
    const bool large = rows->m_rows >= 50000 && present.size() > 1;
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 0; i < present.size(); ++i) {
            auto fold = [&, i] { rows->m_columns[i] = foldColumn(*present[i]); };
            if (large && i + 1 < present.size())
                helpers.emplace_back(fold);
            else
                fold();
        }
    }
    return rows;
}

std::size_t FoldedRows::heapBytes() const
{
    std::size_t bytes = m_columns.capacity() * sizeof(Column);
    for (const Column& column : m_columns) {
        bytes += column.pick.capacity() + column.offsets.capacity() * sizeof(std::size_t) +
                 column.bytes.capacity() + column.texts.capacity() * sizeof(std::string);
        for (const std::string& text : column.texts)
            bytes += text.capacity();
    }
    return bytes;
}

std::string FoldedRows::folded(QByteArrayView utf8)
{
    std::string text;
    appendFolded(text, utf8);
    return text;
}

bool FoldedRows::markHolding(const std::string& word, std::vector<char>& holds,
                             const std::atomic<bool>* stop) const
{
    for (const Column& column : m_columns) {
        if (column.repeated) {
            std::vector<char> textHolds;
            for (const std::string& text : column.texts)
                textHolds.push_back(text.find(word) != std::string::npos);
            for (std::size_t row = 0; row < m_rows; ++row)
                if (column.pick[row] != kNone && textHolds[column.pick[row]])
                    holds[row] = 1;
            continue;
        }
        // One pass over the column's bytes; a hit names its row, and the search goes on
        // from the next row.
        const char* begin = column.bytes.data();
        const std::size_t size = column.bytes.size();
        std::size_t from = 0;
        std::size_t checked = 0;
        std::size_t row = 0;
        while (from < size) {
            if (stop && from - checked > kStopCheckBytes) {
                if (stop->load(std::memory_order_relaxed))
                    return false;
                checked = from;
            }
            const void* hit = memmem(begin + from, size - from, word.data(), word.size());
            if (!hit)
                break;
            const std::size_t at = std::size_t(static_cast<const char*>(hit) - begin);
            // Hits come in order, so the row only moves forward.
            while (column.offsets[row + 1] <= at)
                ++row;
            const std::size_t end = column.offsets[row + 1];
            if (at + word.size() <= end) {
                holds[row] = 1;
                from = end;
            } else {
                // Across two rows' texts: no hit, look again just after it.
                from = at + 1;
            }
        }
    }
    return true;
}

std::optional<std::vector<int>> FoldedRows::matching(const FilterWords& words,
                                                     const std::vector<int>* within,
                                                     const std::atomic<bool>* stop,
                                                     const FilterWords* withinHolds) const
{
    std::vector<std::string> list;
    // The rows given already hold the words of the filter that chose them.
    for (const std::string& word : words.words())
        if (!within || !withinHolds ||
            std::find(withinHolds->words().begin(), withinHolds->words().end(), word) ==
                withinHolds->words().end())
            list.push_back(word);
    // A few rows are quickest checked one by one; many in a pass over each column.
    if (within && within->size() < m_rows / kFewRowsShare) {
        std::vector<std::vector<std::vector<char>>> textHolds(m_columns.size());
        for (std::size_t c = 0; c < m_columns.size(); ++c)
            for (const std::string& text : m_columns[c].texts) {
                std::vector<char> holds;
                for (const std::string& word : list)
                    holds.push_back(text.find(word) != std::string::npos);
                textHolds[c].push_back(std::move(holds));
            }
        const auto rowMatches = [&](std::size_t row) {
            for (std::size_t w = 0; w < list.size(); ++w) {
                bool found = false;
                for (std::size_t c = 0; c < m_columns.size() && !found; ++c) {
                    const Column& column = m_columns[c];
                    if (column.repeated) {
                        const unsigned char pick = column.pick[row];
                        found = pick != kNone && textHolds[c][pick][w];
                    } else {
                        const std::size_t from = column.offsets[row];
                        found = contains(column.bytes.data() + from, column.offsets[row + 1] - from,
                                         list[w]);
                    }
                }
                if (!found)
                    return false;
            }
            return true;
        };
        std::vector<int> result;
        for (std::size_t i = 0; i < within->size(); ++i) {
            if (stop && i % kStopCheckRows == 0 && stop->load(std::memory_order_relaxed))
                return std::nullopt;
            const std::size_t row = std::size_t((*within)[i]);
            if (row < m_rows && rowMatches(row))
                result.push_back(int(row));
        }
        return result;
    }

    std::vector<char> keep(m_rows, within ? 0 : 1);
    if (within)
        for (const int row : *within)
            if (row >= 0 && std::size_t(row) < m_rows)
                keep[std::size_t(row)] = 1;
    std::vector<char> holds;
    for (const std::string& word : list) {
        holds.assign(m_rows, 0);
        if (!markHolding(word, holds, stop))
            return std::nullopt;
        for (std::size_t row = 0; row < m_rows; ++row)
            keep[row] &= holds[row];
    }
    std::vector<int> result;
    for (std::size_t row = 0; row < m_rows; ++row)
        if (keep[row])
            result.push_back(int(row));
    return result;
}

} // namespace albarium
