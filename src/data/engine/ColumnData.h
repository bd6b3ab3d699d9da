#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace albarium {

// An integer of any width, as Qt's variants carry them.
bool isWholeNumber(const QVariant& value);

// One column of a dataset's snapshot. A column that holds only texts keeps them as UTF-8,
// one that holds only whole numbers keeps those, and anything else falls back to variants:
// a hundred thousand rows then open, search and sit in memory at little more than SQLite's
// own cost.
class ColumnData
{
public:
    ColumnData() = default;
    ColumnData(ColumnData&&) noexcept = default;
    ColumnData& operator=(ColumnData&&) noexcept = default;
    ColumnData(const ColumnData&) = delete;
    ColumnData& operator=(const ColumnData&) = delete;

    enum class Kind
    {
        Empty,
        Text,
        Integer,
        Mixed
    };

    Kind kind() const { return m_kind; }
    std::size_t size() const { return m_size; }
    void reserve(std::size_t rows);
    // The bytes the column holds on the heap.
    std::size_t heapBytes() const;

    void appendNull();
    void appendText(const char* utf8, qsizetype bytes);
    void appendInteger(qint64 value);
    void append(const QVariant& value);

    // The value as the program sees it: a QString for text, a qlonglong for a number.
    QVariant at(std::size_t row) const;
    void set(std::size_t row, const QVariant& value);
    // A text row's stored UTF-8 bytes, read without making a QString (null for Null);
    // only for a column of kind Text.
    QByteArrayView textBytes(std::size_t row) const
    {
        const Slice& text = m_texts[row];
        return text.data ? QByteArrayView(text.data, text.size) : QByteArrayView();
    }

    // The scans below walk the rows in the given order (position -> row) when there is
    // one, and then return a position in it; without one, positions are rows.

    // The first row from `from` on equal to the text; -1 when none is.
    int findEqualText(std::size_t from, const QString& text,
                      const std::vector<int>* order = nullptr) const;
    // The first row from `from` on holding the number; -1 when none does.
    int findEqualInteger(std::size_t from, qint64 value,
                         const std::vector<int>* order = nullptr) const;
    // The first row from `from` on containing the (non-empty) text, letter case counting.
    int findContainingText(std::size_t from, const QString& text,
                           const std::vector<int>* order = nullptr) const;

private:
    void toMixed();
    // Copies the bytes into the column's own blocks, which never move.
    const char* store(const char* bytes, qsizetype size);

    struct Slice
    {
        const char* data = nullptr; // null: the value is Null
        qsizetype size = 0;
    };

    Kind m_kind = Kind::Empty;
    std::size_t m_size = 0;
    std::size_t m_reserve = 0;
    std::size_t m_leadingNulls = 0; // nulls seen before the kind was known
    std::vector<Slice> m_texts;     // Text
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockBytes = 0;
    char* m_free = nullptr;
    std::size_t m_freeBytes = 0;
    std::vector<Slice> m_repeated; // the few texts a lookup column repeats
    bool m_lookingForRepeats = true;
    std::vector<qint64> m_integers;      // Integer
    std::vector<unsigned char> m_isNull; // Integer
    std::vector<QVariant> m_variants;    // Mixed
};

} // namespace albarium
