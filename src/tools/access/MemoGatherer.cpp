/*
 * Puts together the bytes of an Access memo field. The field's 12-byte header gives the length and
 * how the text is kept: in the row itself, in one LVAL row, or in a chain of LVAL rows, each led
 * by a pointer to the next. lvalRow turns a pointer into a page and row through PageSource,
 * records it in the shared visited set, and checks the page type, the row index, the deleted flag
 * and the row's bounds. Any mismatch ends in damaged(), which throws an AppError naming the file
 * and the field's place; an overlong text gets its own AppError.
 */
#include "MemoGatherer.h"

#include "AccessRefusal.h"
#include "AppError.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>
#include <utility>

namespace albarium::tools {

namespace {

// Jet 4 data and LVAL pages: the page type, the row count, then each row's offset with two
// flags.
constexpr unsigned char kDataPage = 0x01;
constexpr std::size_t kPageRowCount = 12;
constexpr std::size_t kPageRowOffsets = 14;
// An offset's low 13 bits give the row's start within the page; bit 0x4000 marks a deleted row.
constexpr unsigned kRowOffsetMask = 0x1fff;
constexpr unsigned kRowDeleted = 0x4000;
// A memo field: its length and how it is kept (in the row itself, in one LVAL row, or in a
// chain of LVAL rows), then a pointer to the first LVAL row (page number times 256 plus row
// number).
constexpr std::size_t kMemoOverhead = 12;
// The top two bits of the head word are flags; the low 30 bits are the length.
constexpr quint32 kMemoInRow = 0x80000000;
constexpr quint32 kMemoOneRow = 0x40000000;
constexpr quint32 kMemoLength = 0x3fffffff;
constexpr std::size_t kMemoPointer = 4;
// Each chained LVAL row begins with 4 bytes that point to the next row; its text follows.
constexpr std::size_t kLvalNext = 4;

} // namespace

MemoGatherer::MemoGatherer(PageSource& pages, std::unordered_set<quint32>& visited, QString path,
                           std::function<QString()> place)
    : m_pages(pages), m_visited(visited), m_path(std::move(path)), m_place(std::move(place))
{
}

void MemoGatherer::gather(const unsigned char* field, std::size_t size, std::string& stored)
{
    // Cleared first so that an earlier memo's bytes never remain in stored.
    stored.clear();
    if (size < kMemoOverhead)
        damaged(QCoreApplication::translate("MemoGatherer", "Поле длинного текста неполное."));
    const quint32 head = qFromLittleEndian<quint32>(field);
    const std::size_t length = head & kMemoLength;
    // For example, 1000 pages of 4096 bytes allow at most 4,096,000 bytes of text.
    const std::size_t fileBytes = std::size_t(m_pages.pageCount()) * m_pages.pageSize();
    if (length > fileBytes)
        damaged(QCoreApplication::translate("MemoGatherer",
                                            "Длина текста (%1 байт) больше всего файла.")
                    .arg(length));
    // A length larger than the file is damage; only a length that could be real, yet is larger
    // than this, gets the plain refusal.
    if (length > kLongestText)
        throw AppError(QCoreApplication::translate(
                           "MemoGatherer", "Файл «%1»: %2: текст длиннее %3 МиБ; такие тексты не "
                                           "переносятся.")
                           .arg(m_path, m_place())
                           .arg(kLongestText / (1024 * 1024)));
    if (head & kMemoInRow) {
        // The subtraction cannot wrap, since size was checked to be at least kMemoOverhead.
        if (size - kMemoOverhead < length)
            cutShort(size - kMemoOverhead, length);
        stored.assign(reinterpret_cast<const char*>(field) + kMemoOverhead, length);
        return;
    }
    quint32 pointer = qFromLittleEndian<quint32>(field + kMemoPointer);
    if (head & kMemoOneRow) {
        const std::string_view row = lvalRow(pointer);
        if (row.size() < length)
            cutShort(row.size(), length);
        stored.assign(row.substr(0, length));
        return;
    }
    // Each row adds at most what is still missing. For example, length 5000 with rows of 2000 text
    // bytes gives 2000, 2000, then 1000. A zero pointer before the length is reached means the
    // chain ended early.
    while (stored.size() < length) {
        if (pointer == 0)
            cutShort(stored.size(), length);
        const std::string_view row = lvalRow(pointer);
        // A row must hold at least one text byte after its pointer, so each pass adds something.
        // Together with the visited set, this makes the loop end.
        if (row.size() <= kLvalNext)
            cutShort(stored.size(), length);
        pointer = qFromLittleEndian<quint32>(row.data());
        stored.append(row.substr(kLvalNext, length - stored.size()));
    }
}

// The row a pointer names; each row is read once in the whole file.
std::string_view MemoGatherer::lvalRow(quint32 pointer)
{
    // For example, pointer 0x1203 names row 3 of page 0x12.
    const quint32 page = pointer >> 8;
    const unsigned row = pointer & 0xff;
    if (page == 0 || page >= m_pages.pageCount())
        damaged(QCoreApplication::translate("MemoGatherer",
                                            "Текст ссылается на страницу %1 за концом файла.")
                    .arg(page));
    // A failed insert means the row was read before: a chain that loops, or a row that two memos
    // share.
    if (!m_visited.insert(pointer).second)
        damaged(QCoreApplication::translate(
                    "MemoGatherer",
                    "Цепочка страниц текста возвращается к уже прочитанной строке %1 "
                    "страницы %2.")
                    .arg(row)
                    .arg(page));
    const std::size_t pageSize = m_pages.pageSize();
    // The returned view points into this buffer, which stays valid only until the next page()
    // call; gather uses each row before it asks for the next one.
    const unsigned char* buffer = m_pages.page(page);
    if (!buffer)
        damaged(QCoreApplication::translate("MemoGatherer",
                                            "Страницу %1 с текстом не удаётся прочитать.")
                    .arg(page));
    // Byte 0 must mark a data page and bytes 4 to 7 must read "LVAL".
    if (buffer[0] != kDataPage || std::memcmp(buffer + 4, "LVAL", 4) != 0)
        damaged(
            QCoreApplication::translate(
                "MemoGatherer", "Текст ссылается на страницу %1, на которой нет длинных текстов.")
                .arg(page));
    const auto offset = [&](unsigned n) {
        return unsigned(qFromLittleEndian<quint16>(buffer + kPageRowOffsets + 2 * n));
    };
    const unsigned rows = qFromLittleEndian<quint16>(buffer + kPageRowCount);
    // The whole offset table must fit in the page before any offset is read.
    if (row >= rows || kPageRowOffsets + 2 * std::size_t(rows) > pageSize)
        damaged(QCoreApplication::translate(
                    "MemoGatherer", "Текст ссылается на строку %1 страницы %2, а такой строки нет.")
                    .arg(row)
                    .arg(page));
    if (offset(row) & kRowDeleted)
        damaged(QCoreApplication::translate("MemoGatherer",
                                            "Текст ссылается на удалённую строку %1 страницы %2.")
                    .arg(row)
                    .arg(page));
    const std::size_t start = offset(row) & kRowOffsetMask;
    // Rows are laid out from the page's end backwards: row 0 ends at the page end, and row n ends
    // where row n-1 starts. With offsets 3900 for row 0 and 3700 for row 1, row 1 spans bytes 3700
    // to 3900.
    const std::size_t end = row == 0 ? pageSize : offset(row - 1) & kRowOffsetMask;
    // A row may not start inside the header or the offset table.
    if (start < kPageRowOffsets + 2 * std::size_t(rows) || start > end || end > pageSize)
        damaged(QCoreApplication::translate("MemoGatherer",
                                            "Строка %1 страницы %2 выходит за границы страницы.")
                    .arg(row)
                    .arg(page));
    return {reinterpret_cast<const char*>(buffer) + start, end - start};
}

void MemoGatherer::cutShort(std::size_t found, std::size_t length)
{
    damaged(
        QCoreApplication::translate("MemoGatherer", "Текст обрывается: в файле %1 из его %2 байт.")
            .arg(found)
            .arg(length));
}

// Always throws, so callers need no code after it.
void MemoGatherer::damaged(const QString& reason)
{
    throw AppError(damagedAccessFile(m_path, m_place(), reason));
}

} // namespace albarium::tools
