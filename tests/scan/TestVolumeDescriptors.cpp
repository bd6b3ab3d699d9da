/*
 * Builds small disc images in memory and checks what VolumeDescriptors::parse reports for each:
 * ISO 9660 and UDF presence, the volume label and the volume size. Image starts with 16 empty
 * sectors and adds one 2048-byte descriptor per call, while label and escape patch the most recent
 * one. ucs2 and padded shape the 32-byte label field. parse_data pairs each image with its
 * expected flags and label, parse checks them row by row, and volumeSize writes a primary's size
 * field by hand.
 */
#include "VolumeDescriptors.h"

#include <QTest>

using albarium::scan::VolumeDescriptors;

namespace {

constexpr qsizetype kSector = 2048;

// Sectors 0 to 15 empty, then one descriptor per sector of the list: a type byte and an
// identifier, then what the caller writes in.
class Image
{
public:
    void descriptor(int type, const char* id) { descriptor(type, QByteArray(id)); }
    void descriptor(int type, const QByteArray& id)
    {
        // Each descriptor starts as a zeroed sector with the type in byte 0, the identifier in
        // bytes 1 to 5 and byte 6 set to 1.
        QByteArray sector(kSector, '\0');
        sector[0] = char(type);
        // Ids must be five bytes long, because replace swaps bytes 1 to 5 for the whole id and any
        // other length would shift the rest of the sector.
        sector.replace(1, 5, id);
        sector[6] = 1;
        m_sectors.append(sector);
    }
    // label and escape write into the last descriptor added, so each must follow a descriptor
    // call; the label field starts at byte 40 and the escape sequences at byte 88.
    void label(const QByteArray& bytes) { m_sectors.last().replace(40, bytes.size(), bytes); }
    void escape(const QByteArray& bytes) { m_sectors.last().replace(88, bytes.size(), bytes); }
    // The 16 zero sectors put the first descriptor at sector 16, byte 32768, where the images
    // expect parse to look.
    QByteArray bytes() const { return QByteArray(16 * kSector, '\0') + m_sectors.join(); }

private:
    QByteArrayList m_sectors;
};

// Writes big-endian 16-bit code units, two bytes per QChar, the form the Joliet labels below take;
// "Фото 2009" gives 18 bytes.
QByteArray ucs2(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return bytes;
}

// Fills to the 32-byte width of the label field, so "MY_DISC" gets 25 spaces; the expected labels
// show the padding stripped.
QByteArray padded(const QByteArray& bytes, char with)
{
    return bytes + QByteArray(32 - bytes.size(), with);
}

} // namespace

class TestVolumeDescriptors : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("iso");
        QTest::addColumn<bool>("udf");
        QTest::addColumn<QString>("label");

        Image plain;
        plain.descriptor(1, "CD001");
        plain.label(padded("MY_DISC", ' '));
        plain.descriptor(255, "CD001");
        QTest::newRow("primary only") << plain.bytes() << true << false << "MY_DISC";

        Image utf8;
        utf8.descriptor(1, "CD001");
        utf8.label(padded("Диск 1", ' '));
        utf8.descriptor(255, "CD001");
        QTest::newRow("a primary label in UTF-8") << utf8.bytes() << true << false << "Диск 1";

        Image cut;
        cut.descriptor(1, "CD001");
        // 15 bytes of a, eight two-byte Д and a lone lead byte make exactly 32; the expected label
        // keeps the 23 whole characters and drops the cut byte.
        cut.label(QByteArray(15, 'a') + QByteArray("\xd0\x94").repeated(8) + "\xd0");
        cut.descriptor(255, "CD001");
        QTest::newRow("a UTF-8 label cut inside its last character")
            << cut.bytes() << true << false << "aaaaaaaaaaaaaaaДДДДДДДД";

        Image latin1;
        latin1.descriptor(1, "CD001");
        latin1.label(padded("CAF\xc9", ' '));
        latin1.descriptor(255, "CD001");
        QTest::newRow("a primary label in another encoding")
            << latin1.bytes() << true << false << "CAFÉ";

        Image joliet;
        joliet.descriptor(1, "CD001");
        joliet.label(padded("FOTO", ' '));
        joliet.descriptor(2, "CD001");
        joliet.escape("%/E");
        // Nine characters take 18 bytes and 14 zeros fill the field to 32. The %/E escape marks
        // this supplementary descriptor as Joliet, so its label wins over the primary's FOTO.
        joliet.label(ucs2(QStringLiteral("Фото 2009")) + QByteArray(14, '\0'));
        joliet.descriptor(255, "CD001");
        QTest::newRow("Joliet's label first") << joliet.bytes() << true << false << "Фото 2009";

        Image notJoliet;
        notJoliet.descriptor(1, "CD001");
        notJoliet.label(padded("FOTO", ' '));
        notJoliet.descriptor(2, "CD001");
        // With no escape sequence these bytes are not read as Joliet, so the primary label stays.
        notJoliet.label(ucs2(QStringLiteral("XX")));
        notJoliet.descriptor(255, "CD001");
        QTest::newRow("a supplementary descriptor without Joliet's escape")
            << notJoliet.bytes() << true << false << "FOTO";

        Image blankJoliet;
        blankJoliet.descriptor(1, "CD001");
        blankJoliet.label(padded("BACKUP", ' '));
        blankJoliet.descriptor(2, "CD001");
        blankJoliet.escape("%/@");
        // A Joliet label that is blank once trimmed falls back to the primary's.
        blankJoliet.label(ucs2(QStringLiteral("                ")));
        blankJoliet.descriptor(255, "CD001");
        QTest::newRow("a blank Joliet label") << blankJoliet.bytes() << true << false << "BACKUP";

        Image surrogate;
        surrogate.descriptor(1, "CD001");
        surrogate.descriptor(2, "CD001");
        surrogate.escape("%/C");
        // A high surrogate with no low half, then A, then code unit 1: the expected text turns the
        // surrogate into U+FFFD and drops the control.
        surrogate.label(QByteArray("\xd8\x00\x00\x41\x00\x01", 6));
        surrogate.descriptor(255, "CD001");
        QTest::newRow("a lone surrogate and a control")
            << surrogate.bytes() << true << false << "\uFFFDA";

        Image bridge;
        bridge.descriptor(1, "CD001");
        bridge.label(padded("DVD", ' '));
        bridge.descriptor(255, "CD001");
        // Type 0 descriptors after the ISO terminator form the UDF recognition sequence; the rows
        // below expect NSR02 or NSR03 to count only between BEA01 and TEA01.
        bridge.descriptor(0, "BEA01");
        bridge.descriptor(0, "NSR02");
        bridge.descriptor(0, "TEA01");
        QTest::newRow("UDF after ISO 9660") << bridge.bytes() << true << true << "DVD";

        Image nsr3;
        nsr3.descriptor(1, "CD001");
        nsr3.descriptor(255, "CD001");
        nsr3.descriptor(0, "BEA01");
        nsr3.descriptor(0, "BOOT2");
        nsr3.descriptor(0, "NSR03");
        nsr3.descriptor(0, "TEA01");
        QTest::newRow("NSR03 after a boot descriptor") << nsr3.bytes() << true << true << "";

        Image noExtended;
        noExtended.descriptor(1, "CD001");
        noExtended.descriptor(255, "CD001");
        noExtended.descriptor(0, "NSR02");
        QTest::newRow("NSR02 outside an extended area")
            << noExtended.bytes() << true << false << "";

        Image afterEnd;
        afterEnd.descriptor(1, "CD001");
        afterEnd.descriptor(255, "CD001");
        afterEnd.descriptor(0, "BEA01");
        afterEnd.descriptor(0, "TEA01");
        afterEnd.descriptor(0, "NSR02");
        QTest::newRow("NSR02 after the sequence's end") << afterEnd.bytes() << true << false << "";

        Image udfOnly;
        udfOnly.descriptor(0, "BEA01");
        udfOnly.descriptor(0, "NSR03");
        udfOnly.descriptor(0, "TEA01");
        QTest::newRow("UDF alone") << udfOnly.bytes() << false << true << "";

        Image secondPrimary;
        secondPrimary.descriptor(0, "CD001");
        secondPrimary.descriptor(1, "CD001");
        secondPrimary.descriptor(255, "CD001");
        QTest::newRow("no primary at sector 16") << secondPrimary.bytes() << false << false << "";

        QTest::newRow("nothing") << QByteArray() << false << false << "";
        // 16 sectors plus 100 bytes ends inside the primary descriptor, which must then count as
        // absent.
        QTest::newRow("cut inside the primary")
            << plain.bytes().left(16 * kSector + 100) << false << false << "";
    }

    void parse()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, iso);
        QFETCH(bool, udf);
        QFETCH(QString, label);
        const VolumeDescriptors found = VolumeDescriptors::parse(image);
        QCOMPARE(found.iso9660, iso);
        QCOMPARE(found.udf, udf);
        QCOMPARE(found.label, label);
    }

    void volumeSize()
    {
        Image image;
        image.descriptor(1, "CD001");
        QByteArray bytes = image.bytes();
        // Offset 80 of the primary holds the volume space size, stored as 32 bits little-endian
        // and then big-endian; both halves hold 0x2710, which is 10000.
        bytes.replace(16 * kSector + 80, 8, QByteArray("\x10\x27\x00\x00\x00\x00\x27\x10", 8));
        QCOMPARE(VolumeDescriptors::parse(bytes).volumeSectors, 10000);
    }
};

QTEST_GUILESS_MAIN(TestVolumeDescriptors)
#include "TestVolumeDescriptors.moc"
