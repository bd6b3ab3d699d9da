/*
 * Holds one column's values in the order they are appended, in the cheapest form the values so far
 * allow. A column starts Empty and only counts leading nulls; its first text or whole number makes
 * it Text, with UTF-8 bytes copied into large blocks and referred to by slices, or Integer, with a
 * null flag per row. Any value that fits neither form converts every row to a QVariant once, and
 * the column stays Mixed for good. The finders scan either the rows in stored order or the
 * positions of an order vector that maps positions to rows.
 */
#include "ColumnData.h"

#include "Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace albarium {

namespace {

// Texts are copied into blocks of 1 MiB; a longer text gets a block of exactly its own size.
constexpr std::size_t kBlockBytes = 1 << 20;
// Columns such as the category name repeat a handful of texts on every row: those rows
// point at one copy. A column that turns out to hold more texts stops looking.
constexpr std::size_t kRepeatedLimit = 16;
// Empty texts point here, so an empty text has non-null data while a null row's slice has null
// data; at() and the finders tell the two apart by that.
const char kEmpty[] = "";

// The first position from `from` on whose row matches; a stored-order scan stays a plain
// loop over the rows.
template <class Match>
int scanRows(std::size_t from, std::size_t size, const std::vector<int>* order, Match match)
{
    // Without order the result is a row; with order it is a position in order, and only positions
    // below both sizes are looked at.
    if (!order) {
        for (std::size_t row = from; row < size; ++row)
            if (match(row))
                return int(row);
        return -1;
    }
    const std::size_t end = std::min(size, order->size());
    for (std::size_t position = from; position < end; ++position)
        if (match(std::size_t((*order)[position])))
            return int(position);
    return -1;
}

} // namespace

bool isWholeNumber(const QVariant& value)
{
    // Only integer types count; bool, floating-point and other values make the column Mixed.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

const char* ColumnData::store(const char* bytes, qsizetype size)
{
    if (size == 0)
        return kEmpty;
    const std::size_t needed = std::size_t(size);
    // When the current block has too little room, its remaining bytes are left unused and a new
    // block becomes current; blocks never move, so earlier slices stay valid. Example: a 1.5 MiB
    // text with 100 bytes free gets a new 1.5 MiB block, with nothing free after it.
    if (needed > m_freeBytes) {
        const std::size_t blockBytes = std::max(kBlockBytes, needed);
        // The bytes are left uninitialized, since each one is written before it is read.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(blockBytes));
        m_blockBytes += blockBytes;
        m_free = m_blocks.back().get();
        m_freeBytes = blockBytes;
    }
    char* target = m_free;
    std::memcpy(target, bytes, needed);
    m_free += needed;
    m_freeBytes -= needed;
    return target;
}

std::size_t ColumnData::heapBytes() const
{
    // Counts whole blocks, their unused tails included, plus the vectors' capacities; memory that
    // a QVariant points to is not counted.
    return m_blockBytes + m_blocks.capacity() * sizeof(m_blocks[0]) +
           (m_texts.capacity() + m_repeated.capacity()) * sizeof(Slice) +
           m_integers.capacity() * sizeof(qint64) + m_isNull.capacity() +
           m_variants.capacity() * sizeof(QVariant);
}

void ColumnData::reserve(std::size_t rows)
{
    // Only recorded: the vectors are reserved once the first value fixes the kind, or on the
    // change to Mixed.
    m_reserve = rows;
}

void ColumnData::appendNull()
{
    switch (m_kind) {
    case Kind::Empty:
        // No storage yet; these rows are filled in as nulls once the kind is known.
        ++m_leadingNulls;
        break;
    case Kind::Text:
        m_texts.push_back(Slice{});
        break;
    case Kind::Integer:
        m_integers.push_back(0);
        m_isNull.push_back(1);
        break;
    case Kind::Mixed:
        m_variants.emplace_back();
        break;
    }
    ++m_size;
}

void ColumnData::appendText(const char* utf8, qsizetype bytes)
{
    if (m_kind == Kind::Empty) {
        m_kind = Kind::Text;
        m_texts.reserve(m_reserve);
        // Leading nulls become null slices: three nulls and then a text give null rows 0 to 2 and
        // the text at row 3.
        m_texts.resize(m_leadingNulls);
    }
    if (m_kind == Kind::Integer)
        toMixed();
    // Reached in a Mixed column, where the text is kept as a QString variant.
    if (m_kind != Kind::Text) {
        m_variants.emplace_back(wholeUtf8Text(QByteArrayView(utf8, bytes)));
        ++m_size;
        return;
    }
    // A text equal to one of the known repeated ones shares its stored bytes. Up to 16 distinct
    // texts are kept; the first new text after that turns the search off for good, and it and
    // every later text are stored separately.
    if (m_lookingForRepeats) {
        for (const Slice& known : m_repeated) {
            if (known.size == bytes && std::memcmp(known.data, utf8, std::size_t(bytes)) == 0) {
                m_texts.push_back(known);
                ++m_size;
                return;
            }
        }
        if (m_repeated.size() == kRepeatedLimit)
            m_lookingForRepeats = false;
    }
    const Slice slice{store(utf8, bytes), bytes};
    if (m_lookingForRepeats)
        m_repeated.push_back(slice);
    m_texts.push_back(slice);
    ++m_size;
}

void ColumnData::appendInteger(qint64 value)
{
    if (m_kind == Kind::Empty) {
        m_kind = Kind::Integer;
        m_integers.reserve(m_reserve);
        m_isNull.reserve(m_reserve);
        // Leading nulls become 0 with their null flag set.
        m_integers.resize(m_leadingNulls, 0);
        m_isNull.resize(m_leadingNulls, 1);
    }
    if (m_kind == Kind::Text)
        toMixed();
    if (m_kind == Kind::Integer) {
        m_integers.push_back(value);
        m_isNull.push_back(0);
    } else {
        m_variants.emplace_back(qlonglong(value));
    }
    ++m_size;
}

void ColumnData::append(const QVariant& value)
{
    if (value.isNull()) {
        appendNull();
    } else if (value.typeId() == QMetaType::QString) {
        // A string goes in as its UTF-8 bytes; any value that is neither null, string nor whole
        // number makes the column Mixed.
        const QByteArray utf8 = value.toString().toUtf8();
        appendText(utf8.constData(), utf8.size());
    } else if (isWholeNumber(value)) {
        appendInteger(value.toLongLong());
    } else {
        if (m_kind != Kind::Mixed)
            toMixed();
        m_variants.push_back(value);
        ++m_size;
    }
}

void ColumnData::toMixed()
{
    std::vector<QVariant> variants;
    variants.reserve(std::max(m_reserve, m_size));
    // Every row is read through at() before the old storage is released, since Text rows still
    // point into the blocks.
    for (std::size_t row = 0; row < m_size; ++row)
        variants.push_back(at(row));
    m_variants = std::move(variants);
    m_texts = {};
    m_blocks.clear();
    m_repeated.clear();
    m_free = nullptr;
    m_freeBytes = 0;
    m_integers = {};
    m_isNull = {};
    m_kind = Kind::Mixed;
}

QVariant ColumnData::at(std::size_t row) const
{
    // row must be below the size, which is not checked here; integers come back as qlonglong
    // whatever type they were appended as.
    switch (m_kind) {
    case Kind::Empty:
        return {};
    case Kind::Text: {
        const Slice& text = m_texts[row];
        return text.data ? QVariant(wholeUtf8Text(QByteArrayView(text.data, text.size)))
                         : QVariant();
    }
    case Kind::Integer:
        return m_isNull[row] ? QVariant() : QVariant(qlonglong(m_integers[row]));
    case Kind::Mixed:
        return m_variants[row];
    }
    return {};
}

void ColumnData::set(std::size_t row, const QVariant& value)
{
    // A row past the end is ignored.
    if (row >= m_size)
        return;
    if (value.isNull()) {
        // In an Empty column every row is already null, so nothing changes.
        if (m_kind == Kind::Text)
            m_texts[row] = Slice{};
        else if (m_kind == Kind::Integer)
            m_isNull[row] = 1;
        else if (m_kind == Kind::Mixed)
            m_variants[row] = QVariant();
        return;
    }
    if (m_kind == Kind::Text && value.typeId() == QMetaType::QString) {
        // The old bytes stay in their block until the list is closed.
        const QByteArray utf8 = value.toString().toUtf8();
        m_texts[row] = Slice{store(utf8.constData(), utf8.size()), utf8.size()};
        return;
    }
    if (m_kind == Kind::Integer && isWholeNumber(value)) {
        m_integers[row] = value.toLongLong();
        m_isNull[row] = 0;
        return;
    }
    if (m_kind != Kind::Mixed)
        toMixed();
    // Whole numbers are stored as qlonglong, as appendInteger does; strings and all other values
    // are kept as given.
    m_variants[row] = value.typeId() == QMetaType::QString || !isWholeNumber(value)
                          ? value
                          : QVariant(value.toLongLong());
}

int ColumnData::findEqualText(std::size_t from, const QString& text,
                              const std::vector<int>* order) const
{
    if (m_kind == Kind::Text) {
        // One tight pass over the lengths, comparing bytes only where they agree.
        const QByteArray wanted = text.toUtf8();
        const qsizetype length = wanted.size();
        const char* bytes = wanted.constData();
        // Sizes are compared first, so bytes are compared only where the lengths agree. Null rows
        // have null data and never match, while an empty text matches the rows that hold an empty
        // text; Integer and Empty columns never match a text.
        return scanRows(from, m_size, order, [&](std::size_t row) {
            const Slice& stored = m_texts[row];
            return stored.size == length && stored.data &&
                   std::memcmp(stored.data, bytes, std::size_t(length)) == 0;
        });
    }
    if (m_kind == Kind::Mixed) {
        return scanRows(from, m_size, order, [&](std::size_t row) {
            const QVariant& stored = m_variants[row];
            return !stored.isNull() && stored.typeId() == QMetaType::QString &&
                   *static_cast<const QString*>(stored.constData()) == text;
        });
    }
    return -1;
}

int ColumnData::findEqualInteger(std::size_t from, qint64 value,
                                 const std::vector<int>* order) const
{
    if (m_kind == Kind::Integer) {
        return scanRows(from, m_size, order, [&](std::size_t row) {
            // Null rows hold 0, so the flag keeps a search for 0 from finding them.
            return m_integers[row] == value && !m_isNull[row];
        });
    }
    if (m_kind == Kind::Mixed) {
        return scanRows(from, m_size, order, [&](std::size_t row) {
            const QVariant& stored = m_variants[row];
            // Any whole-number variant of the same value matches, whatever integer type it holds.
            return isWholeNumber(stored) && stored.toLongLong() == value;
        });
    }
    return -1;
}

int ColumnData::findContainingText(std::size_t from, const QString& text,
                                   const std::vector<int>* order) const
{
    // An empty text matches no row rather than every row.
    if (text.isEmpty())
        return -1;
    if (m_kind == Kind::Text) {
        // A UTF-8 text occurs in another exactly where its characters occur in the other's.
        const QByteArray wanted = text.toUtf8();
        return scanRows(from, m_size, order, [&](std::size_t row) {
            const Slice& stored = m_texts[row];
            // memmem finds the bytes anywhere in the row; the match is case-sensitive, as in the
            // Mixed branch.
            return stored.data && stored.size >= wanted.size() &&
                   memmem(stored.data, std::size_t(stored.size), wanted.constData(),
                          std::size_t(wanted.size())) != nullptr;
        });
    }
    if (m_kind == Kind::Mixed) {
        return scanRows(from, m_size, order, [&](std::size_t row) {
            const QVariant& stored = m_variants[row];
            // A value that is not a string never matches.
            return stored.typeId() == QMetaType::QString &&
                   static_cast<const QString*>(stored.constData())
                       ->contains(text, Qt::CaseSensitive);
        });
    }
    return -1;
}

} // namespace albarium
