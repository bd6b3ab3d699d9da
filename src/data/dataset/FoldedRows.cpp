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

void appendFolded(std::string& target, QByteArrayView utf8)
{
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0x80) == 0;
    });
    if (ascii) {
        // What folding makes of plain ASCII, without a round trip through UTF-16.
        for (const char c : utf8)
            target.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        return;
    }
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

std::optional<std::vector<int>> FoldedRows::matching(const FilterWords& words,
                                                     const std::vector<int>* within,
                                                     const std::atomic<bool>* stop) const
{
    const std::vector<std::string>& list = words.words();
    // Whether each repeated text holds each word, found once rather than on every row.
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
    const std::size_t count = within ? within->size() : m_rows;
    for (std::size_t i = 0; i < count; ++i) {
        if (stop && i % kStopCheckRows == 0 && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        const std::size_t row = within ? std::size_t((*within)[i]) : i;
        if (row < m_rows && rowMatches(row))
            result.push_back(int(row));
    }
    return result;
}

} // namespace albarium
