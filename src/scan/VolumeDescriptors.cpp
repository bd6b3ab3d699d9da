#include "VolumeDescriptors.h"

#include <QStringDecoder>
#include <QtEndian>

namespace albarium::scan {

namespace {

// The volume identifier's place in a primary or supplementary descriptor.
constexpr qsizetype kIdentifier = 40;
constexpr qsizetype kIdentifierBytes = 32;
constexpr qsizetype kSpaceSize = 80;
constexpr qsizetype kEscapes = 88;

QString withoutControls(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

QString primaryLabel(const char* sector)
{
    // d-characters by the standard; programs that write a label in UTF-8 anyway are read as
    // such, and any other bytes as Latin-1, so that none is lost.
    // A label cut inside its last character loses only that character.
    const QByteArrayView bytes(sector + kIdentifier, kIdentifierBytes);
    for (qsizetype cut = 0; cut < 4; ++cut) {
        if (cut > 0 && static_cast<unsigned char>(bytes[bytes.size() - cut]) < 0x80)
            break;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(bytes.first(bytes.size() - cut));
        if (!utf8.hasError())
            return withoutControls(decoded);
    }
    return withoutControls(QString::fromLatin1(bytes));
}

QString jolietLabel(const char* sector)
{
    QString text;
    for (qsizetype i = 0; i < kIdentifierBytes; i += 2) {
        const char16_t unit = qFromBigEndian<quint16>(sector + kIdentifier + i);
        if (unit == 0)
            break;
        // UCS-2 has no surrogates; one that stands alone would not survive as text.
        text.append(QChar::isSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit));
    }
    return withoutControls(text);
}

bool isJolietEscape(const char* sector)
{
    const char* escape = sector + kEscapes;
    return escape[0] == '%' && escape[1] == '/' &&
           (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E');
}

} // namespace

VolumeDescriptors VolumeDescriptors::parse(const QByteArray& head)
{
    VolumeDescriptors found;
    const qint64 sectors = std::min<qint64>(head.size() / kSector, kFirstSector + kMostSectors);
    qint64 at = kFirstSector;
    QString joliet;
    for (; at < sectors; ++at) {
        const char* sector = head.constData() + at * kSector;
        if (QByteArrayView(sector + 1, 5) != "CD001")
            break;
        const unsigned char type = static_cast<unsigned char>(sector[0]);
        if (type == 1 && at == kFirstSector) {
            found.iso9660 = true;
            found.label = primaryLabel(sector);
            found.volumeSectors = qFromLittleEndian<quint32>(sector + kSpaceSize);
        } else if (type == 2 && isJolietEscape(sector) && !found.joliet) {
            found.joliet = true;
            joliet = jolietLabel(sector);
        } else if (type == 255) {
            ++at;
            break;
        }
    }
    if (found.joliet && !joliet.isEmpty())
        found.label = joliet;

    // The recognition sequence: BEA01, then NSR02 or NSR03 for UDF (and perhaps others),
    // then TEA01, one per sector.
    bool extended = false;
    for (; at < sectors; ++at) {
        const QByteArrayView id(head.constData() + at * kSector + 1, 5);
        if (id == "BEA01") {
            extended = true;
        } else if (id == "TEA01") {
            break;
        } else if (id == "NSR02" || id == "NSR03") {
            found.udf = found.udf || extended;
        } else if (id != "BOOT2" && id != "CDW02" && id != "CD001") {
            break;
        }
    }
    return found;
}

} // namespace albarium::scan
