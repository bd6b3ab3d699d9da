/*
 * Table-driven QtTest checks of decodeAccessText, which turns the stored bytes of an Access text
 * into UTF-8 and returns a TextFault. decodes_data lists each case as the stored bytes, the UTF-8
 * text expected and the fault expected. decodes runs one row, compares the returned fault and then
 * the output string. The rows cover plain UTF-16LE with surrogate pairs, and the compressed form
 * that starts with kCompressed and uses a zero byte to enter and leave a run of two-byte
 * characters. They also cover the faults: U+0000, lone surrogate halves and an odd byte count.
 */
#include "access/AccessText.h"

#include <QTest>

using namespace albarium::tools;

Q_DECLARE_METATYPE(albarium::tools::TextFault)

namespace {

// The bytes of a text as UTF-16LE, the form Access keeps a text in when it does not compress it.
QByteArray utf16(const QString& text)
{
    // size() counts UTF-16 code units, so a surrogate pair such as the disc emoji takes four
    // bytes, copied straight from the string's own buffer with no byte-order mark.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Each int is cut to one char, so bytes({0x3d, 0xd8}) yields the raw bytes 0x3d then 0xd8, and
// zero bytes stay inside the array instead of ending it.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

const QByteArray kCompressed = bytes({0xff, 0xfe});

} // namespace

class TestAccessText : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextFault>("fault");

        QTest::newRow("nothing") << QByteArray() << QString() << TextFault::None;
        QTest::newRow("Cyrillic, uncompressed")
            << utf16("Игры и программы") << "Игры и программы" << TextFault::None;
        QTest::newRow("disc as a surrogate pair") << utf16("💿 Диск") << "💿 Диск" << TextFault::None;
        QTest::newRow("pairs of planes 1 and 2 side by side")
            << utf16("𝄞𠮷🎵") << "𝄞𠮷🎵" << TextFault::None;
        QTest::newRow("pair at the very end") << utf16("abc💽") << "abc💽" << TextFault::None;
        QTest::newRow("compression mark only") << kCompressed << QString() << TextFault::None;
        QTest::newRow("compressed Latin") << kCompressed + "Backup 2004-01"
                                          << "Backup 2004-01" << TextFault::None;
        QTest::newRow("compressed Latin-1")
            << kCompressed + bytes({'C', 0xe9, 'd', 0xe9}) << "Cédé" << TextFault::None;
        // The first zero byte opens a run of UTF-16LE characters and the second closes it, so
        // neither marker appears in the expected text.
        QTest::newRow("compressed with a two-byte run")
            << kCompressed + "Quake " + bytes({0}) + utf16("Игра") + bytes({0}) + " III"
            << "Quake Игра III" << TextFault::None;
        QTest::newRow("compressed with a pair in its two-byte run")
            << kCompressed + "CD " + bytes({0}) + utf16("💿") + bytes({0}) + "!"
            << "CD 💿!" << TextFault::None;
        QTest::newRow("compressed ending in its two-byte run")
            << kCompressed + "A" + bytes({0}) + utf16("Я") << "AЯ" << TextFault::None;

        // Decoding stops at the fault and keeps what it had, so the letter after U+0000 is missing
        // from the expected text.
        QTest::newRow("U+0000 uncompressed")
            << utf16(QStringLiteral("Меча") + QChar(0) + QStringLiteral("и")) << "Меча"
            << TextFault::NullCharacter;
        QTest::newRow("high half at the end")
            << utf16("ab") + bytes({0x3d, 0xd8}) << "ab" << TextFault::HalfPair;
        QTest::newRow("high half before a letter")
            << bytes({0x3d, 0xd8}) + utf16("a") << QString() << TextFault::HalfPair;
        QTest::newRow("low half alone")
            << utf16("a") + bytes({0xbf, 0xdc}) + utf16("b") << "a" << TextFault::HalfPair;
        QTest::newRow("two high halves")
            << bytes({0x3d, 0xd8, 0x3d, 0xd8, 0xbf, 0xdc}) << QString() << TextFault::HalfPair;
        QTest::newRow("odd length uncompressed")
            << utf16("Диск") + bytes({0x41}) << "Диск" << TextFault::OddLength;
        // Inside a run every character takes two bytes, so the lone 0x1f after the run's opening
        // zero leaves an odd count; only the A before the run is kept.
        QTest::newRow("odd length in a two-byte run")
            << kCompressed + "A" + bytes({0, 0x1f}) << "A" << TextFault::OddLength;
    }
    void decodes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        QFETCH(TextFault, fault);
        // Prefilled so that the comparison below also proves the decoder replaces the output
        // rather than appending to it, even for empty input.
        std::string utf8 = "left over from the text before";
        QCOMPARE(decodeAccessText(std::string_view(stored.constData(), std::size_t(stored.size())),
                                  utf8),
                 fault);
        // After a fault, what came before it.
        QCOMPARE(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), text);
    }
};

QTEST_GUILESS_MAIN(TestAccessText)
#include "TestAccessText.moc"
