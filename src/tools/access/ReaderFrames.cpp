/*
 * Writes and reads the fields of frame payloads. An integer is 8 little-endian bytes and a count
 * is 4. A byte string or cell is a count followed by the bytes, and an absent cell is the count
 * kNoValue alone. Encoder appends to one buffer: begin reserves a header and end patches its
 * length, so each begin is closed by end before the next begin. Decoder takes fields from the
 * front of its view and throws FrameFault when one would run past the end.
 */
#include "ReaderFrames.h"

#include "Utf8Text.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace albarium::tools::frames {

void Encoder::begin(Type type)
{
    // The frame's start is recorded so that end() can find its length field.
    m_frame = m_buffer.size();
    m_buffer.push_back(char(type));
    m_buffer.append(4, '\0');
}

void Encoder::integer(qint64 value)
{
    char bytes[8];
    qToLittleEndian<qint64>(value, bytes);
    m_buffer.append(bytes, sizeof bytes);
}

void Encoder::count(quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    m_buffer.append(bytes, sizeof bytes);
}

void Encoder::bytes(std::string_view value)
{
    count(quint32(value.size()));
    m_buffer.append(value);
}

void Encoder::cell(const std::optional<std::string_view>& value)
{
    if (value)
        bytes(*value);
    else
        count(kNoValue);
}

void Encoder::end()
{
    // For example, begin at buffer size 0 followed by one integer leaves 13 bytes; the length 13 −
    // 0 − 5 = 8 goes into bytes 1 to 4.
    qToLittleEndian<quint32>(quint32(m_buffer.size() - m_frame - kHeaderSize),
                             m_buffer.data() + m_frame + 1);
}

std::string_view Decoder::take(std::size_t size)
{
    // Checked before substr, so a short payload raises FrameFault instead of reading beyond it.
    if (size > m_rest.size())
        throw FrameFault{QCoreApplication::translate("ReaderFrames", "кадр оборван")};
    const std::string_view part = m_rest.substr(0, size);
    m_rest.remove_prefix(size);
    return part;
}

qint64 Decoder::integer()
{
    // take has made sure that 8 bytes are there.
    return qFromLittleEndian<qint64>(take(8).data());
}

quint32 Decoder::count()
{
    return qFromLittleEndian<quint32>(take(4).data());
}

std::string_view Decoder::bytes()
{
    return take(count());
}

std::optional<std::string_view> Decoder::cell()
{
    const quint32 size = count();
    if (size == kNoValue)
        return std::nullopt;
    return take(size);
}

QString Decoder::text()
{
    const std::string_view value = bytes();
    if (!isUtf8(value))
        throw FrameFault{QCoreApplication::translate("ReaderFrames", "текст не в UTF-8")};
    return wholeUtf8Text(QByteArrayView(value.data(), qsizetype(value.size())));
}

void Decoder::finish() const
{
    if (!m_rest.empty())
        throw FrameFault{
            QCoreApplication::translate("ReaderFrames", "в кадре больше данных, чем должно быть")};
}

bool isUtf8(std::string_view text)
{
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t more = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((lead & 0xe0) == 0xc0) {
            more = 1, code = lead & 0x1f, least = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            more = 2, code = lead & 0x0f, least = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            more = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The lead byte must be followed by all its continuation bytes. For example, 0xE2 with
        // only two bytes left from it, itself included, is refused.
        if (std::size_t(end - at) <= more)
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if ((at[k] & 0xc0) != 0x80)
                return false;
            code = code << 6 | (at[k] & 0x3f);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values beyond U+10FFFF, and
        // UTF-16 surrogates.
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        at += more + 1;
    }
    return true;
}

bool isWholeNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    // At most 18 digits, so every accepted value fits in qint64. A lone minus sign is refused.
    if (text.empty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace albarium::tools::frames
