/*
 * Tests a registry-style value store kept in one text file in the registry editor's export format
 * below the configuration folder, read and written through ReadRegValue and WriteRegValue. The
 * tests cover round trips of every RegValue kind, the exact text each kind is written as, defaults
 * for absent values, and refusal of wrong kinds. They also cover damaged, special and oversized
 * files, file permissions, and locking between processes. init creates a PrivateConfig before each
 * test and cleanup drops it afterwards, and the tests expect each one to start without a settings
 * file. main also serves as the child program: given the matching arguments, the same binary runs
 * as a value writer or a lock holder instead of the tests.
 */
#include "RegistryFile.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QThread>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace albarium;

// Lets RegValue be used as a QTest data column.
Q_DECLARE_METATYPE(albarium::RegValue)

namespace {

// kKeyLine names the same key as the section header it is written under in the file.
const QString kKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
const QString kKeyLine =
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Velmora\\Velmora-Albarium\\StartUpInfo]");
// The concurrency test writes under its own key, so its values never mix with the StartUpInfo
// ones.
const QString kConcurrentKey = QStringLiteral("Software\\Velmora\\Concurrent");
// Each child writes this many values, one WriteRegValue call each, so a lost update shows up as a
// missing index.
constexpr int kValuesPerWriter = 50;

// An absent or unreadable file gives empty bytes instead of failing here, so the caller's
// comparison reports the difference.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The parent folder is created first. A failed check returns only from this helper, but the test
// is still marked as failed.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A settings file as the registry editor writes it, with the given lines under the key.
QByteArray fileWith(const QString& body)
{
    // The header line and a blank line come before the body, as every accepted file starts.
    return (QStringLiteral("Windows Registry Editor Version 5.00\n\n") + body).toUtf8();
}

RegValue read(const QString& name, const RegValue& defaultValue)
{
    // Every read and write in these tests goes to HKEY_CURRENT_USER under kKey.
    return ReadRegValue(RegRoot::HKEY_CURRENT_USER, kKey, name, defaultValue);
}

void write(const QString& name, const RegValue& value)
{
    WriteRegValue(RegRoot::HKEY_CURRENT_USER, kKey, name, value);
}

// Variants compare by kind and value; doubles by their bits, so NaN and -0 count.
bool sameValue(const RegValue& a, const RegValue& b)
{
    // Different alternatives never match, so a value written as qint8 and read back as qint32 must
    // be expected as qint32.
    if (a.index() != b.index())
        return false;
    // Comparing the raw bits makes a NaN equal to the same NaN and tells -0.0 apart from 0.0,
    // neither of which == does.
    if (const double* x = std::get_if<double>(&a))
        return std::memcmp(x, &std::get<double>(b), sizeof(double)) == 0;
    return a == b;
}

const char* kindName(const RegValue& value)
{
    static const char* const names[] = {"null",  "int8",   "uint8",    "uint16", "int32",
                                        "int64", "double", "currency", "date",   "string"};
    // index() selects the name, so the list follows RegValue's alternatives in order.
    return names[value.index()];
}

// Fails the test with the message of whatever error the call raises.
template <class F> std::optional<QString> errorOf(F&& call)
{
    // Only AppError is caught; any other exception escapes into Qt Test. A call that returns
    // normally gives nullopt, so has_value() says whether it failed.
    try {
        call();
    } catch (const AppError& error) {
        return error.message();
    }
    return std::nullopt;
}

// A file replaced by another, for example one renamed over it, gets a new inode, so an unchanged
// inode shows the file was not rewritten. The result is 0 when stat fails.
ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_ino;
}

} // namespace

class TestVelmoraRegistry : public QObject
{
    Q_OBJECT

private slots:
    // A fresh PrivateConfig per test, destroyed afterwards, keeps one test's settings file away
    // from the next.
    void init() { m_config.emplace(); }
    void cleanup() { m_config.reset(); }

    void fileIsUnderTheConfigurationFolder();
    void roundTrip_data();
    void roundTrip();
    void storedForm_data();
    void storedForm();
    void absentValueGivesTheDefault_data();
    void absentValueGivesTheDefault();
    void readCreatesTheMissingKeyOnly();
    void wrongKind_data();
    void wrongKind();
    void storedStringForms_data();
    void storedStringForms();
    void pathsRoundTrip_data();
    void pathsRoundTrip();
    void otherContentSurvivesAWrite();
    void namesIgnoreLetterCase();
    void damagedFile_data();
    void damagedFile();
    void specialFileIsRefused_data();
    void specialFileIsRefused();
    void sizeIsBounded_data();
    void sizeIsBounded();
    void unwritableFolder();
    void privateFileAndFolder();
    void concurrentWritersLoseNothing();
    void lockOfAKilledWriterIsTakenOver();

private:
    // Held in an optional so it can be made and destroyed for each test instead of living as long
    // as the test object.
    std::optional<testsupport::PrivateConfig> m_config;
};

void TestVelmoraRegistry::fileIsUnderTheConfigurationFolder()
{
    QCOMPARE(RegistryFilePath(), m_config->path() + QStringLiteral("/Velmora/registry.reg"));
}

void TestVelmoraRegistry::roundTrip_data()
{
    QTest::addColumn<RegValue>("written");
    QTest::addColumn<RegValue>("defaultValue");
    QTest::addColumn<RegValue>("expected");

    // Columns are the value written, the default given to the read, and the value expected back.
    // The narrow integer kinds come back as qint32, whatever kind the default has.
    const RegValue intDefault{qint32(7)};
    QTest::newRow("int32") << RegValue(qint32(123456)) << intDefault << RegValue(qint32(123456));
    QTest::newRow("int32 negative") << RegValue(qint32(-2)) << intDefault << RegValue(qint32(-2));
    QTest::newRow("int32 largest")
        << RegValue(qint32(2147483647)) << intDefault << RegValue(qint32(2147483647));
    // qint8 -100 is sign-extended into the dword, as the int8 -1 row of storedForm shows, and so
    // reads back as qint32 -100.
    QTest::newRow("int8 negative, sign kept")
        << RegValue(qint8(-100)) << RegValue(qint8(0)) << RegValue(qint32(-100));
    QTest::newRow("uint8") << RegValue(quint8(250)) << RegValue(quint8(0)) << RegValue(qint32(250));
    // A uint16 or int64 default still reads a stored dword as qint32, not as the default's kind.
    QTest::newRow("read by uint16 default")
        << RegValue(qint32(65535)) << RegValue(quint16(1)) << RegValue(qint32(65535));
    QTest::newRow("read by int64 default")
        << RegValue(qint32(-9)) << RegValue(qint64(1)) << RegValue(qint32(-9));
    QTest::newRow("null is stored as dword 0") << RegValue() << intDefault << RegValue(qint32(0));
    QTest::newRow("double") << RegValue(3.14159) << RegValue(0.0) << RegValue(3.14159);
    QTest::newRow("double negative zero") << RegValue(-0.0) << RegValue(1.0) << RegValue(-0.0);
    // The two NaNs are compared by bits through sameValue, so the written NaN must come back
    // unchanged.
    QTest::newRow("double NaN") << RegValue(std::nan("")) << RegValue(1.0)
                                << RegValue(std::nan(""));
    // A currency is held as a scaled 64-bit integer; storedForm shows 1.0000 stored as 10000.
    QTest::newRow("currency") << RegValue(RegCurrency{-12345678901234}) << RegValue(RegCurrency{})
                              << RegValue(RegCurrency{-12345678901234});
    QTest::newRow("date") << RegValue(RegDate{45000.75}) << RegValue(RegDate{})
                          << RegValue(RegDate{45000.75});
    QTest::newRow("string") << RegValue(QStringLiteral("Albarium")) << RegValue(QString())
                            << RegValue(QStringLiteral("Albarium"));
    // An empty stored string must win over a non-empty default, so an empty value still counts as
    // present.
    QTest::newRow("empty string") << RegValue(QString()) << RegValue(QStringLiteral("x"))
                                  << RegValue(QString());
}

void TestVelmoraRegistry::roundTrip()
{
    QFETCH(RegValue, written);
    QFETCH(RegValue, defaultValue);
    QFETCH(RegValue, expected);

    write(QStringLiteral("Value"), written);
    const RegValue result = read(QStringLiteral("Value"), defaultValue);
    // On failure, the message names the kind that actually came back.
    QVERIFY2(sameValue(result, expected), kindName(result));
}

void TestVelmoraRegistry::storedForm_data()
{
    QTest::addColumn<RegValue>("value");
    QTest::addColumn<QString>("line");

    // Each row gives the exact line written under the key: a dword is 8 lowercase hex digits, so
    // 31 becomes 0000001f.
    QTest::newRow("int32") << RegValue(qint32(31)) << QStringLiteral("\"V\"=dword:0000001f");
    // int8 -1 is sign-extended to 32 bits, giving ffffffff, while uint8 255 is zero-extended to
    // 000000ff.
    QTest::newRow("int8 -1") << RegValue(qint8(-1)) << QStringLiteral("\"V\"=dword:ffffffff");
    QTest::newRow("uint8 255") << RegValue(quint8(255)) << QStringLiteral("\"V\"=dword:000000ff");
    QTest::newRow("null") << RegValue() << QStringLiteral("\"V\"=dword:00000000");
    // Doubles are stored as binary, low byte first: 1.0 is 0x3FF0000000000000, so its last two
    // bytes are f0,3f.
    QTest::newRow("double 1") << RegValue(1.0)
                              << QStringLiteral("\"V\"=hex:00,00,00,00,00,00,f0,3f");
    // Currency 1.0000 is the integer 10000 = 0x2710, written low byte first as 10,27 followed by
    // six zero bytes.
    QTest::newRow("currency 1.0000")
        << RegValue(RegCurrency{10000}) << QStringLiteral("\"V\"=hex:10,27,00,00,00,00,00,00");
    // A date is stored as its double: 2.5 is 0x4004000000000000, so the last byte is 40.
    QTest::newRow("date 2.5") << RegValue(RegDate{2.5})
                              << QStringLiteral("\"V\"=hex:00,00,00,00,00,00,04,40");
    // Inside quotes, each backslash and each quote gets a backslash in front of it.
    QTest::newRow("quotes and backslashes escaped")
        << RegValue(QStringLiteral("C:\\Data\\\"x\""))
        << QStringLiteral("\"V\"=\"C:\\\\Data\\\\\\\"x\\\"\"");
    QTest::newRow("Cyrillic kept as text") << RegValue(QStringLiteral("/дом/Albarium.mdb"))
                                           << QStringLiteral("\"V\"=\"/дом/Albarium.mdb\"");
    // A line break cannot sit inside a quoted line, so the string is written as hex(1): UTF-16LE
    // units and a closing 00,00. For example, a, line feed, b give 61,00,0a,00,62,00.
    QTest::newRow("line break as hex(1)") << RegValue(QStringLiteral("a\nb"))
                                          << QStringLiteral("\"V\"=hex(1):61,00,0a,00,62,00,00,00");
}

void TestVelmoraRegistry::storedForm()
{
    QFETCH(RegValue, value);
    QFETCH(QString, line);

    write(QStringLiteral("V"), value);
    // The whole file must match, which also fixes the layout of a new file: header, key line,
    // value line and a closing blank line.
    const QByteArray expected = fileWith(kKeyLine + u'\n' + line + QStringLiteral("\n\n"));
    QCOMPARE(QString::fromUtf8(readBytes(RegistryFilePath())), QString::fromUtf8(expected));
}

void TestVelmoraRegistry::absentValueGivesTheDefault_data()
{
    QTest::addColumn<RegValue>("defaultValue");
    QTest::newRow("null") << RegValue();
    QTest::newRow("int8") << RegValue(qint8(-3));
    QTest::newRow("uint8") << RegValue(quint8(3));
    QTest::newRow("uint16") << RegValue(quint16(60000));
    QTest::newRow("int32") << RegValue(qint32(-70000));
    QTest::newRow("int64") << RegValue(qint64(1) << 40);
    QTest::newRow("double") << RegValue(2.5);
    QTest::newRow("currency") << RegValue(RegCurrency{5});
    QTest::newRow("date") << RegValue(RegDate{1.5});
    QTest::newRow("string") << RegValue(QStringLiteral("default"));
}

void TestVelmoraRegistry::absentValueGivesTheDefault()
{
    QFETCH(RegValue, defaultValue);
    // Writing another value first makes the key exist, so the default is tested for a missing
    // value and not just a missing key.
    write(QStringLiteral("Other"), RegValue(qint32(1)));

    const RegValue result = read(QStringLiteral("DBPath"), defaultValue);
    QVERIFY2(sameValue(result, defaultValue), kindName(result));
}

void TestVelmoraRegistry::readCreatesTheMissingKeyOnly()
{
    const QString file = RegistryFilePath();
    QVERIFY(!QFile::exists(file));

    const RegValue result = read(QStringLiteral("DBPath"), RegValue(QString()));
    QVERIFY(sameValue(result, RegValue(QString())));
    // Reading from a missing file creates it, holding only the header and an empty section for the
    // key.
    QCOMPARE(QString::fromUtf8(readBytes(file)),
             QString::fromUtf8(fileWith(kKeyLine + QStringLiteral("\n\n"))));

    // With the key in place a read leaves the file alone: not even replaced by a copy.
    const ino_t before = inodeOf(file);
    read(QStringLiteral("DBPath"), RegValue(QString()));
    QCOMPARE(inodeOf(file), before);

    // A key that exists only as the parent of a listed key is there as well.
    ReadRegValue(RegRoot::HKEY_CURRENT_USER, QStringLiteral("Software\\Velmora"),
                 QStringLiteral("DBPath"), RegValue(QString()));
    // Still the same inode, so reading under a key that exists only as a parent did not rewrite
    // the file either.
    QCOMPARE(inodeOf(file), before);
}

void TestVelmoraRegistry::wrongKind_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<RegValue>("defaultValue");

    // Each row stores one DBPath value whose form does not fit the default's kind. A dword in
    // hex(4) needs 4 bytes, and a date or currency needs exactly 8.
    QTest::newRow("dword read as string")
        << QStringLiteral("\"DBPath\"=dword:00000001") << RegValue(QString());
    QTest::newRow("binary read as string")
        << QStringLiteral("\"DBPath\"=hex:41,00,00,00") << RegValue(QString());
    QTest::newRow("string read as integer")
        << QStringLiteral("\"DBPath\"=\"12\"") << RegValue(qint32(0));
    QTest::newRow("binary read as integer")
        << QStringLiteral("\"DBPath\"=hex:01,00,00,00") << RegValue(qint32(0));
    QTest::newRow("dword of 2 bytes")
        << QStringLiteral("\"DBPath\"=hex(4):01,00") << RegValue(qint32(0));
    QTest::newRow("dword read as double")
        << QStringLiteral("\"DBPath\"=dword:00000001") << RegValue(0.0);
    QTest::newRow("binary of 4 bytes read as date")
        << QStringLiteral("\"DBPath\"=hex:01,02,03,04") << RegValue(RegDate{});
    QTest::newRow("binary of 9 bytes read as currency")
        << QStringLiteral("\"DBPath\"=hex:01,02,03,04,05,06,07,08,09") << RegValue(RegCurrency{});
    QTest::newRow("string read as double") << QStringLiteral("\"DBPath\"=\"1.5\"") << RegValue(0.0);
    // A null default accepts no stored kind, although an absent value still gives it back.
    QTest::newRow("any value read with a null default")
        << QStringLiteral("\"DBPath\"=dword:00000001") << RegValue();
}

void TestVelmoraRegistry::wrongKind()
{
    QFETCH(QString, stored);
    QFETCH(RegValue, defaultValue);

    const QByteArray content = fileWith(kKeyLine + u'\n' + stored + u'\n');
    writeBytes(RegistryFilePath(), content);
    const std::optional<QString> error =
        errorOf([&] { read(QStringLiteral("DBPath"), defaultValue); });
    // The error names the value, and the file's bytes must be unchanged by the failed read.
    QCOMPARE(error.value_or(QString()), QStringLiteral("Недопустимый тип данных у «DBPath»"));
    QCOMPARE(readBytes(RegistryFilePath()), content);
}

void TestVelmoraRegistry::storedStringForms_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    // hex(2) is the expandable-string kind; its text comes back as stored, with %HOME% left as it
    // is.
    QTest::newRow("expandable, not expanded")
        << QStringLiteral("hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00")
        << QStringLiteral("%HOME%");
    // The text ends at the first zero code unit, so the b after it is dropped.
    QTest::newRow("ends at the first zero")
        << QStringLiteral("hex(1):61,00,00,00,62,00,00,00") << QStringLiteral("a");
    // Without a terminating zero, every code unit stored is kept.
    QTest::newRow("no terminating zero")
        << QStringLiteral("hex(1):61,00,62,00") << QStringLiteral("ab");
    QTest::newRow("empty stored value") << QStringLiteral("hex(1):") << QString();
    QTest::newRow("quoted empty") << QStringLiteral("\"\"") << QString();
    // A trailing backslash continues the hex onto the next line, and the leading spaces of that
    // line are skipped.
    QTest::newRow("continued hex lines, mixed case")
        << QStringLiteral("hex(2):41,00,\\\n  42,00,\\\n    00,00") << QStringLiteral("AB");
}

void TestVelmoraRegistry::storedStringForms()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    writeBytes(RegistryFilePath(),
               fileWith(kKeyLine + QStringLiteral("\n\"DBPath\"=") + stored + u'\n'));
    // The default is a non-empty string, so any string form is accepted and an empty result cannot
    // come from the default.
    const RegValue result = read(QStringLiteral("DBPath"), RegValue(QStringLiteral("unused")));
    QVERIFY(std::holds_alternative<QString>(result));
    QCOMPARE(std::get<QString>(result), expected);
}

void TestVelmoraRegistry::pathsRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("spaces") << QStringLiteral("/home/me/My Discs/Albarium.mdb");
    QTest::newRow("Cyrillic") << QStringLiteral("/home/я/Мои диски/Albarium.mdb");
    QTest::newRow("semicolon") << QStringLiteral("/data/a;b/Albarium.mdb");
    QTest::newRow("hash") << QStringLiteral("/data/#1/Albarium.mdb");
    QTest::newRow("quotes") << QStringLiteral("/data/\"q\" 'a'/Albarium.mdb");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Data\\\\Albarium.mdb\\");
    QTest::newRow("brackets and equals") << QStringLiteral("/d/[x]=\"y\"/Albarium.mdb");
    QTest::newRow("line feed and carriage return") << QStringLiteral("/d/a\nb\r/Albarium.mdb");
    QTest::newRow("tab, leading and trailing spaces") << QStringLiteral("  /d/\tx/Albarium.mdb  ");
    QTest::newRow("outside the basic plane") << QStringLiteral("/d/\U0001F4BF/Albarium.mdb");
    QTest::newRow("ends with a backslash") << QStringLiteral("C:\\");
    // Forty copies of /d/ plus a line break force the hex(1) form and make it long enough to wrap
    // onto continued lines.
    QTest::newRow("long, with a line break: hex over several lines")
        << QStringLiteral("/d/").repeated(40) + QStringLiteral("\nAlbarium.mdb");
}

void TestVelmoraRegistry::pathsRoundTrip()
{
    QFETCH(QString, path);

    // Values written before and after DBPath check that escaping one line does not disturb its
    // neighbours.
    write(QStringLiteral("Before"), RegValue(qint32(1)));
    write(QStringLiteral("DBPath"), RegValue(path));
    write(QStringLiteral("After"), RegValue(QStringLiteral("after")));

    QCOMPARE(std::get<QString>(read(QStringLiteral("DBPath"), RegValue(QString()))), path);
    QCOMPARE(std::get<qint32>(read(QStringLiteral("Before"), RegValue(qint32(0)))), 1);
    QCOMPARE(std::get<QString>(read(QStringLiteral("After"), RegValue(QString()))),
             QStringLiteral("after"));
}

void TestVelmoraRegistry::otherContentSurvivesAWrite()
{
    // Other keys, other kinds and the default value, as someone may have written them.
    const QString others = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]\n"
                                          "@=\"default\"\n"
                                          "\"List\"=hex(7):61,00,00,00,00,00\n"
                                          "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
                                          "\"Nothing\"=hex(0):\n"
                                          "\n"
                                          "[HKEY_CURRENT_USER\\Software\\Empty]\n"
                                          "\n");
    writeBytes(RegistryFilePath(), fileWith(others));

    write(QStringLiteral("DBPath"), RegValue(QStringLiteral("/x/Albarium.mdb")));

    // The other keys and the unfamiliar kinds stay byte for byte, and the missing key is added at
    // the end, after them.
    const QByteArray expected =
        fileWith(others + kKeyLine + QStringLiteral("\n\"DBPath\"=\"/x/Albarium.mdb\"\n\n"));
    QCOMPARE(QString::fromUtf8(readBytes(RegistryFilePath())), QString::fromUtf8(expected));
}

void TestVelmoraRegistry::namesIgnoreLetterCase()
{
    // Key and value names match regardless of letter case, so the second write replaces the first
    // instead of adding another entry.
    WriteRegValue(RegRoot::HKEY_CURRENT_USER, kKey.toLower(), QStringLiteral("dbpath"),
                  RegValue(QStringLiteral("first")));
    write(QStringLiteral("DBPATH"), RegValue(QStringLiteral("second")));

    QCOMPARE(std::get<QString>(read(QStringLiteral("DBPath"), RegValue(QString()))),
             QStringLiteral("second"));
    const QString text = QString::fromUtf8(readBytes(RegistryFilePath()));
    // A single name left in any case shows the duplicate was replaced, not appended.
    QCOMPARE(text.count(QStringLiteral("dbpath"), Qt::CaseInsensitive), 1);
}

void TestVelmoraRegistry::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");

    const QByteArray header = "Windows Registry Editor Version 5.00\n\n";
    const QByteArray key =
        "[HKEY_CURRENT_USER\\Software\\Velmora\\Velmora-Albarium\\StartUpInfo]\n";
    QTest::newRow("empty file") << QByteArray() << 1;
    QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software]\n") << 1;
    QTest::newRow("older format") << QByteArray("REGEDIT4\n\n") + key << 1;
    QTest::newRow("stray line") << header + key + "DBPath=/x\n" << 4;
    QTest::newRow("value before any key") << header + "\"DBPath\"=\"/x\"\n" << 3;
    QTest::newRow("unterminated string") << header + key + "\"DBPath\"=\"/x\n" << 4;
    QTest::newRow("unterminated name") << header + key + "\"DBPath=\"/x\"\n" << 4;
    // The file holds a single backslash before t, which the reader refuses as an unknown escape
    // inside quotes.
    QTest::newRow("unknown escape") << header + key + "\"DBPath\"=\"C:\\temp\"\n" << 4;
    QTest::newRow("text after the string") << header + key + "\"DBPath\"=\"/x\" y\n" << 4;
    QTest::newRow("missing equals") << header + key + "\"DBPath\" \"/x\"\n" << 4;
    QTest::newRow("bad hex byte") << header + key + "\"A\"=hex:01,zz\n" << 4;
    QTest::newRow("hex byte of three digits") << header + key + "\"A\"=hex:012\n" << 4;
    QTest::newRow("trailing comma") << header + key + "\"A\"=hex:01,\n" << 4;
    // A continuation backslash at the very end of the file leaves the hex value unfinished.
    QTest::newRow("hex ends at end of file") << header + key + "\"A\"=hex:01,\\" << 4;
    QTest::newRow("bad kind") << header + key + "\"A\"=hex(q):01\n" << 4;
    // Nine hex digits do not fit a dword.
    QTest::newRow("bad dword") << header + key + "\"A\"=dword:123456789\n" << 4;
    QTest::newRow("unknown value form") << header + key + "\"A\"=str:x\n" << 4;
    QTest::newRow("key line not closed") << header + "[HKEY_CURRENT_USER\\Software\n" << 3;
    QTest::newRow("other root") << header + "[HKEY_LOCAL_MACHINE\\Software]\n" << 3;
    QTest::newRow("empty key name") << header + "[HKEY_CURRENT_USER\\\\Software]\n" << 3;
    // Removal lines for keys ([-…]) and values (=-) are refused rather than applied.
    QTest::newRow("key removal") << header + "[-HKEY_CURRENT_USER\\Software]\n" << 3;
    QTest::newRow("value removal") << header + key + "\"A\"=-\n" << 4;
    QTest::newRow("key listed twice") << header + key + "\n" + key << 5;
    QTest::newRow("value listed twice") << header + key + "\"A\"=dword:1\n\"a\"=dword:2\n" << 5;
    QTest::newRow("comment line") << header + "; a note\n" + key << 3;
    // A lone 0xff byte is not valid UTF-8.
    QTest::newRow("not UTF-8") << header + key + "\"A\"=\"\xff\"\n" << 4;
}

void TestVelmoraRegistry::damagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);

    const QString file = RegistryFilePath();
    writeBytes(file, content);
    // Every error starts with the file's path and the line number; the text after that is not
    // checked.
    const QString expected =
        QStringLiteral("Файл настроек «%1» повреждён в строке %2: ").arg(file).arg(line);

    std::optional<QString> error =
        errorOf([&] { read(QStringLiteral("DBPath"), RegValue(QString())); });
    QVERIFY(error.has_value());
    QVERIFY2(error->startsWith(expected), qPrintable(*error));
    // A failed read and a failed write both leave the file as it was, and the write leaves no
    // .lock file behind.
    QCOMPARE(readBytes(file), content);

    error = errorOf([&] { write(QStringLiteral("DBPath"), RegValue(QStringLiteral("/new"))); });
    QVERIFY(error.has_value());
    QVERIFY2(error->startsWith(expected), qPrintable(*error));
    QCOMPARE(readBytes(file), content);
    QVERIFY(!QFile::exists(file + QStringLiteral(".lock")));
}

void TestVelmoraRegistry::specialFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");
    // named is how the error must describe whatever is at the settings path.
    QTest::newRow("a folder") << "folder" << QStringLiteral("папка");
    QTest::newRow("a named pipe") << "fifo" << QStringLiteral("именованный канал (FIFO)");
    // The link is followed, so the error names the FIFO it points to rather than the link.
    QTest::newRow("a symbolic link to a named pipe")
        << "fifolink" << QStringLiteral("именованный канал (FIFO)");
    QTest::newRow("a device") << "device" << QStringLiteral("устройство");
}

void TestVelmoraRegistry::specialFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    const QString file = RegistryFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    const QByteArray native = QFile::encodeName(file);
    // The pipe for the link row is made in the configuration folder, outside the settings folder.
    const QByteArray pipe = QFile::encodeName(m_config->path() + QStringLiteral("/pipe"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("fifolink")) {
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        QVERIFY(QFile::link(QString::fromLocal8Bit(pipe), file));
    } else if (::geteuid() != 0) {
        // Making a device node needs root, so the row is skipped for other users.
        QSKIP("Making a device node needs root.");
    } else {
        // The numbers of the null device, but a node of its own inside the test's folder.
        QCOMPARE(::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    // Reading and writing both give up at once, in words that name the file.
    const QString expected = QStringLiteral("«%1» — %2, а не файл настроек.").arg(file, named);
    // Both a read and a write must fail, each with a message that begins the same way.
    for (const auto& call : {std::function<void()>([] { read(QStringLiteral("DBPath"), {}); }),
                             std::function<void()>([] {
                                 write(QStringLiteral("DBPath"), RegValue(QStringLiteral("/x")));
                             })}) {
        const std::optional<QString> error = errorOf(call);
        QVERIFY(error.has_value());
        QVERIFY2(error->startsWith(expected), qPrintable(*error));
    }
    // No lock is left behind, and lstat confirms the special entry was not replaced by a regular
    // file.
    QVERIFY(!QFile::exists(file + QStringLiteral(".lock")));
    struct stat after = {};
    QCOMPARE(::lstat(native.constData(), &after), 0);
    QVERIFY(!S_ISREG(after.st_mode));
}

void TestVelmoraRegistry::sizeIsBounded_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("accepted");
    // The rows sit on both sides of RegistryStore::kMaxFileBytes: exactly the limit is read, and
    // one byte more is refused.
    QTest::newRow("at the limit") << RegistryStore::kMaxFileBytes << true;
    QTest::newRow("one byte over the limit") << RegistryStore::kMaxFileBytes + 1 << false;
    QTest::newRow("eight times the limit") << 8 * RegistryStore::kMaxFileBytes << false;
}

void TestVelmoraRegistry::sizeIsBounded()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, accepted);
    const QString file = RegistryFilePath();
    // A sound file padded with blank lines up to the size.
    QByteArray content = fileWith(kKeyLine + QStringLiteral("\n\"DBPath\"=\"/x\"\n"));
    // Blank lines keep the file valid, so only its size can make it fail; size minus the real
    // content gives the padding length.
    content.append(size - content.size(), '\n');
    writeBytes(file, content);
    const auto readPath = [] { return read(QStringLiteral("DBPath"), RegValue(QString())); };
    if (accepted) {
        QVERIFY(sameValue(readPath(), RegValue(QStringLiteral("/x"))));
        return;
    }
    // The number in the message shows the limit as 1048576 bytes.
    const QString expected =
        QStringLiteral("Файл настроек «%1» повреждён: он больше 1048576 байт").arg(file);
    for (const auto& call : {std::function<void()>([&] { readPath(); }), std::function<void()>([] {
                                 write(QStringLiteral("DBPath"), RegValue(QStringLiteral("/y")));
                             })}) {
        const std::optional<QString> error = errorOf(call);
        QVERIFY(error.has_value());
        QVERIFY2(error->startsWith(expected), qPrintable(*error));
    }
    // The oversized file keeps its size after both attempts, so a refused write never truncates
    // it.
    QCOMPARE(QFileInfo(file).size(), size);
}

void TestVelmoraRegistry::unwritableFolder()
{
    // A file where the settings folder should be.
    writeBytes(m_config->path() + QStringLiteral("/Velmora"), "not a folder");
    // Both warnings must appear, one from the failed write and one from the read that could not
    // create the key, or the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Не удалось записать .*не удаётся создать")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Не удалось прочитать .*не удаётся создать")));
    // The write throws an error that names only the value, while the warning carries the reason.
    QCOMPARE(errorOf([] {
                 write(QStringLiteral("DBPath"), RegValue(QStringLiteral("/x")));
             }).value_or(QString()),
             QStringLiteral("Не удалось записать «DBPath»"));
    // The read still answers; the key is created by a later write.
    const RegValue result = read(QStringLiteral("DBPath"), RegValue(QStringLiteral("d")));
    // The read answers with the default instead of an error, even though its key could not be
    // stored.
    QVERIFY(sameValue(result, RegValue(QStringLiteral("d"))));
}

void TestVelmoraRegistry::privateFileAndFolder()
{
    write(QStringLiteral("DBPath"), RegValue(QStringLiteral("/x")));
    const QFileInfo file(RegistryFilePath());
    // The user bits are masked out because they repeat the owner bits for the current user. What
    // remains must be owner read and write for the file, and read, write and search for the
    // folder.
    QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner);
    const QFileInfo folder(file.absolutePath());
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestVelmoraRegistry::concurrentWritersLoseNothing()
{
    // Both children inherit the private configuration folder through the environment.
    QList<QProcess*> writers;
    // Two copies of this test binary run --write-values at the same time, with prefixes A and B.
    for (const QString& prefix : {QStringLiteral("A"), QStringLiteral("B")}) {
        auto* process = new QProcess(this);
        // The children's warnings reach the test's own error output.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--write-values"), prefix});
        writers.append(process);
    }
    for (QProcess* process : std::as_const(writers)) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }
    // Each of A0..A49 and B0..B49 must hold its own index; a write lost to the other child would
    // read back as the -1 default.
    for (const QString& prefix : {QStringLiteral("A"), QStringLiteral("B")}) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            const RegValue value = ReadRegValue(RegRoot::HKEY_CURRENT_USER, kConcurrentKey,
                                                prefix + QString::number(i), RegValue(qint32(-1)));
            QCOMPARE(std::get<qint32>(value), i);
        }
    }
}

void TestVelmoraRegistry::lockOfAKilledWriterIsTakenOver()
{
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child prints "locked" only once it holds the lock, so waiting for that line makes sure
    // the lock is held before the rest runs.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock")});
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    QVERIFY(QFile::exists(RegistryFilePath() + QStringLiteral(".lock")));

    // While the holder lives, a writer waits for it.
    std::optional<QString> waitingError;
    // The write blocks until the lock is free, so it runs on a thread; errorOf keeps any exception
    // from leaving that thread.
    std::thread waiting([&] {
        waitingError = errorOf([] { write(QStringLiteral("Waited"), RegValue(qint32(1))); });
    });
    // The 300 ms pause gives a writer that was not waiting time to reach the file, which is
    // checked while the holder still lives.
    QThread::msleep(300);
    const bool writtenWhileHeld = readBytes(RegistryFilePath()).contains("Waited");
    // The holder is killed without releasing its lock, so the waiting write has to take over a
    // lock left by a dead process.
    holder.kill();
    QVERIFY(holder.waitForFinished(60000));
    // Joining before the checks makes waitingError final.
    waiting.join();
    QVERIFY(!writtenWhileHeld);
    QVERIFY2(!waitingError.has_value(), qPrintable(waitingError.value_or(QString())));
    QCOMPARE(std::get<qint32>(read(QStringLiteral("Waited"), RegValue(qint32(0)))), 1);

    write(QStringLiteral("DBPath"), RegValue(QStringLiteral("/after/Albarium.mdb")));
    QCOMPARE(std::get<QString>(read(QStringLiteral("DBPath"), RegValue(QString()))),
             QStringLiteral("/after/Albarium.mdb"));
    // The lock the killed writer left behind went away with the next write.
    QVERIFY(!QFile::exists(RegistryFilePath() + QStringLiteral(".lock")));
}

// Takes the settings lock and keeps it until killed, as a writer that crashed would.
static int holdLock()
{
    // The lock lives until the end of the try block, and the 600 s sleep keeps it there; the
    // parent kills the child long before that.
    try {
        const RegistryStore store(RegistryFilePath());
        const RegistryStore::Lock lock(store, QStringLiteral("hold"));
        // stdout is a pipe to the parent, so it is flushed at once for the parent's
        // waitForReadyRead.
        fputs("locked\n", stdout);
        fflush(stdout);
        QThread::sleep(600);
    } catch (const AppError& error) {
        qWarning("%s", error.what());
        return 1;
    }
    return 0;
}

// The writer child: stores its values one write at a time, as separate program runs would.
static int writeValues(const QString& prefix)
{
    try {
        // Each value goes through its own WriteRegValue call, so every one of them has to get
        // through the lock.
        for (int i = 0; i < kValuesPerWriter; ++i)
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, kConcurrentKey, prefix + QString::number(i),
                          RegValue(qint32(i)));
    } catch (const AppError& error) {
        qWarning("%s", error.what());
        return 1;
    }
    return 0;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Child modes are chosen only on an exact argument count and flag; any other command line runs
    // the tests.
    if (argc == 3 && qstrcmp(argv[1], "--write-values") == 0)
        return writeValues(QString::fromLocal8Bit(argv[2]));
    if (argc == 2 && qstrcmp(argv[1], "--hold-lock") == 0)
        return holdLock();
    TestVelmoraRegistry test;
    // The real argc and argv go to qExec, so Qt Test's usual options still work.
    return QTest::qExec(&test, argc, argv);
}

#include "TestVelmoraRegistry.moc"
