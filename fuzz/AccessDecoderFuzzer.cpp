// libFuzzer target for the Access reader's own decoding: the text decoder and the walk of a
// memo's LVAL rows. libmdb is left out: Debian's build of it is not instrumented.
//
// An input is a selector byte, then for texts the stored text, or for memos a memo field
// (12 bytes) followed by the pages it may point into, 4096 bytes each (the last one padded
// with zeros).

#include "AppError.h"
#include "access/AccessText.h"
#include "access/MemoGatherer.h"
#include "access/ReaderFrames.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using namespace albarium;
using namespace albarium::tools;

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kField = 12;

class InputPages : public PageSource
{
public:
    explicit InputPages(const std::uint8_t* data, std::size_t size) : m_bytes(data, data + size)
    {
        m_bytes.resize((size + kPage - 1) / kPage * kPage);
    }
    quint32 pageCount() const override { return quint32(m_bytes.size() / kPage); }
    std::size_t pageSize() const override { return kPage; }
    const unsigned char* page(quint32 number) override
    {
        ++m_reads;
        return number < pageCount() ? m_bytes.data() + std::size_t(number) * kPage : nullptr;
    }
    std::size_t reads() const { return m_reads; }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_reads = 0;
};

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void decodeText(const std::uint8_t* data, std::size_t size)
{
    std::string utf8;
    const TextFault fault =
        decodeAccessText(std::string_view(reinterpret_cast<const char*>(data), size), utf8);
    if (fault == TextFault::None) {
        check(frames::isUtf8(utf8));
        // At most three bytes of UTF-8 per stored byte and a half (a compressed text's
        // characters take one byte each and become at most two).
        check(utf8.size() <= 2 * size);
        check(utf8.find('\0') == std::string::npos);
    }
}

void gatherMemo(const std::uint8_t* data, std::size_t size)
{
    if (size < kField)
        return;
    InputPages pages(data + kField, size - kField);
    std::unordered_set<quint32> visited;
    MemoGatherer memos(pages, visited, QStringLiteral("fuzz.mdb"),
                       [] { return QStringLiteral("таблица Discana, строка 1"); });
    std::string stored;
    try {
        memos.gather(data, kField, stored);
    } catch (const AppError&) {
        // Every row it read, it read once.
        check(pages.reads() == visited.size());
        return;
    }
    // Whole, with no page row read twice and no more text than the pages hold.
    check(pages.reads() == visited.size());
    check(stored.size() <= std::size_t(pages.pageCount()) * kPage);
    check((qFromLittleEndian<quint32>(data) & 0x3fffffff) == stored.size());
    decodeText(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        gatherMemo(data + 1, size - 1);
    else
        decodeText(data + 1, size - 1);
    return 0;
}
