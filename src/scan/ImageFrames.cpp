/*
 * Encodes scan results into length-prefixed frames and decodes them back. begin writes a type byte
 * and a four-byte placeholder; end fills in the little-endian payload length once the payload is
 * appended. So begin and end must pair, with no other frame opened in between. cutFrame splits
 * frames off a byte stream, and the decode functions check and read each payload by its type.
 */
#include "ImageFrames.h"

#include <QCoreApplication>
#include <QtEndian>

namespace albarium::scan::frames {

namespace {

// Four 8-byte integers (index, parent, size, mtime), one kind byte and a 4-byte name length: 37
// bytes before the name.
constexpr std::size_t kEntryFixed = 4 * 8 + 1 + 4;
constexpr qsizetype kLongestError = 400;

void appendInteger(std::string& buffer, qint64 value)
{
    char bytes[8];
    qToLittleEndian<qint64>(value, bytes);
    buffer.append(bytes, sizeof bytes);
}

void appendCount(std::string& buffer, quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    buffer.append(bytes, sizeof bytes);
}

qint64 integerAt(std::string_view payload, std::size_t at)
{
    return qFromLittleEndian<qint64>(payload.data() + at);
}

} // namespace

void Encoder::begin(Type type)
{
    m_frame = m_buffer.size();
    m_buffer.push_back(char(type));
    m_buffer.append(4, '\0');
}

void Encoder::end()
{
    qToLittleEndian<quint32>(quint32(m_buffer.size() - m_frame - kHeaderSize),
                             m_buffer.data() + m_frame + 1);
}

void Encoder::entry(const ScannedEntry& entry)
{
    begin(Entry);
    appendInteger(m_buffer, entry.index);
    appendInteger(m_buffer, entry.parent);
    appendInteger(m_buffer, entry.size);
    appendInteger(m_buffer, entry.mtime);
    m_buffer.push_back(char(entry.kind));
    appendCount(m_buffer, quint32(entry.name.size()));
    m_buffer.append(entry.name.constData(), std::size_t(entry.name.size()));
    end();
}

void Encoder::done(qint64 entries)
{
    begin(Done);
    appendInteger(m_buffer, entries);
    end();
}

void Encoder::error(std::string_view text)
{
    begin(Error);
    // At most 4 * 400 bytes are sent. That is enough for 400 characters of up to four UTF-8 bytes
    // each, the most that decodeError shows.
    m_buffer.append(text.substr(0, 4 * kLongestError));
    end();
}

bool cutFrame(std::string_view bytes, Frame& frame)
{
    // False means wait for more bytes; a frame is cut only once its whole payload is present. The
    // type and length checks run first, so a damaged header is reported at once rather than
    // waiting for data that never comes.
    if (bytes.size() < kHeaderSize)
        return false;
    const char type = bytes[0];
    if (type != Entry && type != Done && type != Error)
        throw FrameFault{QCoreApplication::translate("ImageFrames", "кадр неизвестного вида")};
    const std::size_t length = qFromLittleEndian<quint32>(bytes.data() + 1);
    if (length > kLongestFrame)
        throw FrameFault{QCoreApplication::translate("ImageFrames", "кадр длиннее любой записи")};
    if (bytes.size() - kHeaderSize < length)
        return false;
    frame.type = Type(type);
    // The payload is a view into bytes, which must outlive the frame; frame.size tells the caller
    // how much to drop.
    frame.payload = bytes.substr(kHeaderSize, length);
    frame.size = kHeaderSize + length;
    return true;
}

ScannedEntry decodeEntry(std::string_view payload)
{
    if (payload.size() < kEntryFixed)
        throw FrameFault{QCoreApplication::translate("ImageFrames", "запись оборвана")};
    ScannedEntry entry;
    entry.index = integerAt(payload, 0);
    entry.parent = integerAt(payload, 8);
    entry.size = integerAt(payload, 16);
    entry.mtime = integerAt(payload, 24);
    const unsigned char kind = static_cast<unsigned char>(payload[32]);
    if (kind > int(EntryKind::Other))
        throw FrameFault{QCoreApplication::translate("ImageFrames", "запись неизвестного вида")};
    entry.kind = EntryKind(kind);
    const std::size_t length = qFromLittleEndian<quint32>(payload.data() + 33);
    // Example: a name "abc" gives a 40-byte payload with a stated length of 3; any other stated
    // length is refused.
    if (length != payload.size() - kEntryFixed)
        throw FrameFault{
            QCoreApplication::translate("ImageFrames", "длина имени в записи не совпадает")};
    entry.name = QByteArray(payload.data() + kEntryFixed, qsizetype(length));
    return entry;
}

qint64 decodeDone(std::string_view payload)
{
    if (payload.size() != 8)
        throw FrameFault{QCoreApplication::translate("ImageFrames", "конец искажён")};
    return integerAt(payload, 0);
}

QString decodeError(std::string_view payload)
{
    QString text = QString::fromUtf8(payload.data(), qsizetype(payload.size()));
    QString shown;
    for (const QChar c : std::as_const(text)) {
        // Control characters below 0x20 and DEL are dropped first. The whitespace is then
        // simplified, and the text is cut to 400 characters plus an ellipsis.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            shown.append(c);
    }
    shown = shown.simplified();
    if (shown.size() > kLongestError)
        shown = shown.left(kLongestError) + QStringLiteral("…");
    return shown;
}

} // namespace albarium::scan::frames
