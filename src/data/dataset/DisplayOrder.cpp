#include "DisplayOrder.h"

#include "ColumnData.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <unicode/ucol.h>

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

struct CollatorCloser
{
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using IcuCollator = std::unique_ptr<UCollator, CollatorCloser>;

// The same comparison as the QCollator, made on ICU directly (Qt's own collation runs on
// ICU here), so that keys can be written into one buffer and built on every core.
IcuCollator icuCollator(const QCollator& collator)
{
    const QLocale locale = collator.locale();
    const QByteArray name =
        locale.language() == QLocale::C ? QByteArrayLiteral("root") : locale.name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    IcuCollator icu(ucol_open(name.constData(), &status));
    if (U_FAILURE(status))
        return {};
    if (collator.caseSensitivity() == Qt::CaseInsensitive)
        ucol_setAttribute(icu.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    if (collator.numericMode())
        ucol_setAttribute(icu.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (collator.ignorePunctuation())
        ucol_setAttribute(icu.get(), UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    if (U_FAILURE(status))
        return {};
    return icu;
}

// One share of the rows' sort keys, written one after another: a hundred thousand small
// allocations would cost about as much as building the keys.
struct KeyShare
{
    std::vector<char> bytes;
    std::vector<std::pair<std::size_t, int>> keys; // offset in bytes, row
    std::vector<int> blank;
};

void buildKeys(const UCollator* icu, const ColumnData& column, std::size_t from, std::size_t to,
               KeyShare& share)
{
    share.keys.reserve(to - from);
    share.bytes.reserve((to - from) * 48);
    std::vector<uint8_t> key(256);
    // Stored UTF-8 is decoded into one reused buffer: a QString per row would cost about
    // a fifth of the keys' time.
    const bool utf8 = column.kind() == ColumnData::Kind::Text;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    std::vector<QChar> decoded;
    QString text;
    for (std::size_t row = from; row < to; ++row) {
        const UChar* chars = nullptr;
        int length = 0;
        if (utf8) {
            const QByteArrayView bytes = column.textBytes(row);
            if (decoded.size() < std::size_t(bytes.size()) + 1)
                decoded.resize(std::size_t(bytes.size()) + 1);
            decoder.resetState();
            const QChar* end = decoder.appendToBuffer(decoded.data(), bytes);
            chars = reinterpret_cast<const UChar*>(decoded.data());
            length = int(end - decoded.data());
        } else {
            text = column.at(row).toString();
            chars = reinterpret_cast<const UChar*>(text.utf16());
            length = int(text.size());
        }
        if (length == 0) {
            share.blank.push_back(int(row));
            continue;
        }
        int size = ucol_getSortKey(icu, chars, length, key.data(), int(key.size()));
        if (size > int(key.size())) {
            key.resize(std::size_t(size));
            size = ucol_getSortKey(icu, chars, length, key.data(), int(key.size()));
        }
        // The key ends in its own zero byte, so keys compare as C strings.
        share.keys.emplace_back(share.bytes.size(), int(row));
        share.bytes.insert(share.bytes.end(), key.begin(), key.begin() + size);
    }
}

std::vector<int> sortedTextsByIcu(const ColumnData& column, bool descending, const UCollator* icu)
{
    // Building the keys is most of a sort's work; a large list shares it out among the cores.
    constexpr std::size_t kRowsPerThread = 20000;
    const std::size_t rows = column.size();
    const std::size_t cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const std::size_t parts = std::max<std::size_t>(1, std::min(cores, rows / kRowsPerThread));
    std::vector<KeyShare> shares(parts);
    {
        std::vector<std::jthread> helpers;
        for (std::size_t part = 1; part < parts; ++part)
            helpers.emplace_back([&, part] {
                buildKeys(icu, column, rows * part / parts, rows * (part + 1) / parts,
                          shares[part]);
            });
        buildKeys(icu, column, 0, rows / parts, shares[0]);
    }
    std::vector<int> blank;
    std::vector<std::pair<const char*, int>> keyed;
    keyed.reserve(rows);
    for (const KeyShare& share : shares) {
        blank.insert(blank.end(), share.blank.begin(), share.blank.end());
        for (const auto& [offset, row] : share.keys)
            keyed.emplace_back(share.bytes.data() + offset, row);
    }
    std::sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        const int order = std::strcmp(a.first, b.first);
        if (order != 0)
            return descending ? order > 0 : order < 0;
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
    if (const IcuCollator icu = icuCollator(collator))
        return sortedTextsByIcu(column, descending, icu.get());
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
