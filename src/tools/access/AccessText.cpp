/*
 * Turns stored Access text into UTF-8. decodeAccessText chooses plain UTF-16LE or the compressed
 * form by the leading FF FE bytes and feeds each code unit to Utf8Writer. Utf8Writer joins
 * surrogate pairs and encodes into a string sized in advance, and the string is then cut to what
 * was written.
 */
#include "AccessText.h"

namespace albarium::tools {

namespace {

constexpr char32_t kHighFirst = 0xD800;
constexpr char32_t kLowFirst = 0xDC00;
constexpr char32_t kLowLast = 0xDFFF;

bool isHigh(char32_t unit)
{
    // High surrogates run from D800 to DBFF.
    return unit >= kHighFirst && unit < kLowFirst;
}

bool isLow(char32_t unit)
{
    return unit >= kLowFirst && unit <= kLowLast;
}

// Writes UTF-8 into a buffer sized beforehand for the longest outcome, which keeps the loop
// free of bounds checks and reallocations.
class Utf8Writer
{
public:
    explicit Utf8Writer(char* out) : m_out(out) {}

    // A high surrogate is held in m_high until the next unit arrives. A high surrogate followed by
    // anything but a low one is HalfPair, and so is a low surrogate with no high one before it.
    TextFault put(char32_t unit)
    {
        if (m_high) {
            if (!isLow(unit))
                return TextFault::HalfPair;
            // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            write(0x10000 + ((m_high - kHighFirst) << 10) + (unit - kLowFirst));
            m_high = 0;
        } else if (isHigh(unit)) {
            m_high = unit;
        } else if (isLow(unit)) {
            return TextFault::HalfPair;
        } else if (unit == 0) {
            return TextFault::NullCharacter;
        } else {
            write(unit);
        }
        return TextFault::None;
    }
    bool waiting() const { return m_high != 0; }
    char* end() const { return m_out; }

private:
    void write(char32_t c)
    {
        if (c < 0x80) {
            *m_out++ = char(c);
        } else if (c < 0x800) {
            *m_out++ = char(0xC0 | (c >> 6));
            *m_out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *m_out++ = char(0xE0 | (c >> 12));
            *m_out++ = char(0x80 | ((c >> 6) & 0x3F));
            *m_out++ = char(0x80 | (c & 0x3F));
        } else {
            *m_out++ = char(0xF0 | (c >> 18));
            *m_out++ = char(0x80 | ((c >> 12) & 0x3F));
            *m_out++ = char(0x80 | ((c >> 6) & 0x3F));
            *m_out++ = char(0x80 | (c & 0x3F));
        }
    }

    char* m_out;
    char32_t m_high = 0;
};

} // namespace

TextFault decodeAccessText(std::string_view stored, std::string& utf8)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(stored.data());
    const std::size_t size = stored.size();
    // No stored byte gives more than two bytes of UTF-8: a one-byte character at most two,
    // a code unit at most three, a surrogate pair four.
    utf8.resize(2 * size);
    Utf8Writer out(utf8.data());
    TextFault fault = TextFault::None;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool oneByte = true;
        for (std::size_t i = 2; i < size && fault == TextFault::None;) {
            // A zero byte switches modes, and the text starts in one-byte mode.
            if (bytes[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                fault = out.put(bytes[i++]);
            } else if (i + 1 < size) {
                fault = out.put(char32_t(bytes[i] | bytes[i + 1] << 8));
                i += 2;
            } else {
                // Setting the fault ends the loop; i is not advanced.
                fault = TextFault::OddLength;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < size && fault == TextFault::None; i += 2)
            fault = out.put(char32_t(bytes[i] | bytes[i + 1] << 8));
        // In plain UTF-16LE, a trailing single byte is OddLength.
        if (fault == TextFault::None && size % 2 != 0)
            fault = TextFault::OddLength;
    }
    // A text that ends on a high surrogate is incomplete.
    if (fault == TextFault::None && out.waiting())
        fault = TextFault::HalfPair;
    // The string is cut to the bytes written, so after a fault it holds the text read so far.
    utf8.resize(std::size_t(out.end() - utf8.data()));
    return fault;
}

} // namespace albarium::tools
