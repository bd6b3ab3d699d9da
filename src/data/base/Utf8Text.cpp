/*
 * Checks and decodes UTF-8 bytes. One forward scan finds the first byte that starts no valid
 * sequence. A decoder keeps a leading byte order mark that Qt's plain conversion would drop.
 */
#include "Utf8Text.h"

#include <QStringDecoder>

namespace albarium {

QString wholeUtf8Text(QByteArrayView bytes)
{
    // Without a leading EF BB BF, the plain conversion loses nothing.
    if (!bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes);
    // ConvertInitialBom makes the decoder put the mark into the text as U+FEFF instead of skipping
    // it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int following = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            following = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            following = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            following = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return at;
        }
        // A lead needs its following bytes in range: a three-byte lead at size-2 gives at+2 >=
        // size, so the sequence is cut short.
        if (at + following >= size)
            return at;
        for (int k = 1; k <= following; ++k) {
            const auto next = static_cast<unsigned char>(bytes[at + k]);
            if ((next & 0xC0) != 0x80)
                return at;
            code = (code << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0, below least 0x800, so this overlong form is refused.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return at;
        at += following + 1;
    }
    return -1;
}

} // namespace albarium
