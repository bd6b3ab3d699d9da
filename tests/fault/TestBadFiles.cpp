/*
 * Fuzzes the two file formats the program reads: a catalogue made by CatalogueFile::create and a
 * settings file written through WriteRegValue, each saved once in initTestCase as a sound copy.
 * For each data row, damageCatalogue or damageSettings rebuilds the same damaged bytes from the
 * row's case number, both when the row is named and when it runs, because the generator is seeded
 * from that number. The catalogue test opens the damaged file through Connection and DataSet and
 * tries a list, an insert and an edit. The settings test reads every value and then tries one
 * write. Counters of opened and refused files are checked at the end, so the damage cannot all
 * stop at the first checks.
 */
#include "AppError.h"
#include "CatalogueFile.h"
#include "Connection.h"
#include "DataSet.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <functional>
#include <random>

using testsupport::readFile;

using namespace albarium;

namespace {

// Number of data rows per test. Since index % 10 picks the kind of damage, 320 cases give 32 rows
// of each kind.
constexpr int kCatalogueCases = 320;
constexpr int kSettingsCases = 320;
// Page size the damage cases assume. initTestCase checks that the sound catalogue is a whole
// number of these pages, which the page-based cases rely on.
constexpr int kPageSize = 4096;

// Replaces the file at path with bytes. A failed open or a short write aborts the whole run
// through qFatal, so no test goes on to read stale content.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Draws from the closed range, so both low and high can come out.
int uniform(std::mt19937& rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// Overwrites count randomly picked bytes in [from, to] with random values. The end is clamped to
// the last index, so callers may pass the size: for a 16384-byte file, to = 16384 becomes 16383. A
// position can be drawn twice and a byte can get its old value back, so fewer than count bytes may
// change. An empty range stops the loop at once.
void flipBytes(std::mt19937& rng, QByteArray& bytes, int from, int to, int count)
{
    to = qMin(to, int(bytes.size()) - 1);
    for (int i = 0; i < count && from <= to; ++i)
        bytes[uniform(rng, from, to)] = char(uniform(rng, 0, 255));
}

// Writes value big-endian: 0x1234 puts 0x12 at at and 0x34 at at+1. Both indexes must already
// exist in bytes.
void put16(QByteArray& bytes, int at, quint16 value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 0xff);
}

// Big-endian over four bytes, shifting by 24, 16, 8 and then 0: 0x01020304 becomes 01 02 03 04.
void put32(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// One damaged copy of a sound catalogue; the case number picks the kind of damage and
// seeds it, so every run makes the same files.
QByteArray damageCatalogue(const QByteArray& sound, int index, QString& kind)
{
    // Seeding from the index alone is what lets the data function and the test function rebuild
    // identical bytes for the same row.
    std::mt19937 rng(0xA1BA0000u + quint32(index));
    QByteArray bytes = sound;
    // Counts whole pages only. A trailing partial page would not be counted.
    const int pages = int(bytes.size()) / kPageSize;
    // Row 13 gets case 3 (header bytes) and row 20 gets case 0 (truncation).
    switch (index % 10) {
    case 0:
        kind = QStringLiteral("truncated anywhere");
        // Keeps between 0 and size-1 bytes, so the file always gets shorter and can become empty.
        bytes.truncate(uniform(rng, 0, int(bytes.size()) - 1));
        break;
    case 1:
        kind = QStringLiteral("truncated near a page boundary");
        // Cuts from 2 bytes before to 100 bytes after a page start. For page 2 and an offset of -2
        // the length is 8190. qMax stops a negative length when page 0 meets -2.
        bytes.truncate(qMax(0, uniform(rng, 0, pages - 1) * kPageSize + uniform(rng, -2, 100)));
        break;
    case 2:
        kind = QStringLiteral("bytes changed anywhere");
        flipBytes(rng, bytes, 0, int(bytes.size()), uniform(rng, 1, 24));
        break;
    case 3:
        kind = QStringLiteral("file header changed");
        // Only bytes 16 to 99 are touched, so the first 16 bytes stay as they were.
        flipBytes(rng, bytes, 16, 99, uniform(rng, 1, 4));
        break;
    case 4:
        kind = QStringLiteral("schema page changed");
        // Runs from just after the 100-byte header to the end of the first page. flipBytes clamps
        // the end, kPageSize, to 4095.
        flipBytes(rng, bytes, 100, kPageSize, uniform(rng, 1, 12));
        break;
    case 5: {
        kind = QStringLiteral("a page cleared or filled with noise");
        const int page = uniform(rng, 0, pages - 1);
        const bool noise = uniform(rng, 0, 1) == 1;
        // On page 0 the first 100 bytes are skipped, so the header survives. Every other page is
        // rewritten whole.
        for (int i = page * kPageSize + (page == 0 ? 100 : 0); i < (page + 1) * kPageSize; ++i)
            bytes[i] = noise ? char(uniform(rng, 0, 255)) : '\0';
        break;
    }
    case 6: {
        kind = QStringLiteral("two pages swapped");
        // Page 0 is never picked. a and b may be equal, and then the file is unchanged.
        const int a = uniform(rng, 1, pages - 1);
        const int b = uniform(rng, 1, pages - 1);
        // pageA is copied before the first replace overwrites it. Without this copy, the second
        // replace would write page b back onto itself.
        const QByteArray pageA = bytes.mid(a * kPageSize, kPageSize);
        bytes.replace(a * kPageSize, kPageSize, bytes.mid(b * kPageSize, kPageSize));
        bytes.replace(b * kPageSize, kPageSize, pageA);
        break;
    }
    case 7: {
        kind = QStringLiteral("header field set to an odd value");
        // put16 keeps only the low 16 bits, so 65536 and 0x80000000 both write 0 as the page size
        // and 0x7fffffff writes 0xffff. bytes[20] keeps only the low byte, so 512 writes 0 there.
        static const quint32 odd[] = {0, 1, 2, 3, 0x7fffffff, 0x80000000, 0xffffffff, 65536, 512};
        const quint32 value = odd[uniform(rng, 0, int(std::size(odd)) - 1)];
        switch (uniform(rng, 0, 5)) {
        case 0:
            put16(bytes, 16, quint16(value)); // page size
            break;
        case 1:
            bytes[20] = char(value); // reserved bytes per page
            break;
        case 2:
            put32(bytes, 28, value); // size in pages
            break;
        case 3:
            put32(bytes, 32, value); // first freelist page
            break;
        case 4:
            put32(bytes, 52, value); // largest root page (auto-vacuum)
            break;
        default:
            put32(bytes, 56, value); // text encoding
            break;
        }
        break;
    }
    case 8:
        kind = QStringLiteral("noise appended");
        // Appends between 1 and 12288 random bytes, which often leaves a partial page at the end.
        for (int i = uniform(rng, 1, 3 * kPageSize); i > 0; --i)
            bytes.append(char(uniform(rng, 0, 255)));
        break;
    default: {
        kind = QStringLiteral("bytes inserted");
        // at may equal the size, and then the noise lands at the very end.
        const int at = uniform(rng, 0, int(bytes.size()));
        QByteArray noise;
        for (int i = uniform(rng, 1, 64); i > 0; --i)
            noise.append(char(uniform(rng, 0, 255)));
        bytes.insert(at, noise);
        break;
    }
    }
    return bytes;
}

// Both keys are used to write the sound settings and again to read every value back in
// damagedSettings.
const QString kStartUp = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
const QString kOther = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\Other");

// The values of the sound settings file, each read back as its own kind.
QList<std::tuple<QString, QString, RegValue>> settingsValues()
{
    // Each value is written in initTestCase and later given to ReadRegValue as the kind to read
    // back. The strings hold quotes, backslashes, semicolons, line breaks, non-Latin text and a
    // 400-character run, and one value has an empty name.
    return {
        {kStartUp, QStringLiteral("DBPath"),
         QStringLiteral("/home/я/Мои \"диски\"\\old;Mode=1/Albarium.mdb")},
        {kStartUp, QStringLiteral("Count"), qint32(-123456)},
        {kStartUp, QStringLiteral("Flag"), quint8(200)},
        {kStartUp, QStringLiteral("Scale"), 1.25},
        {kStartUp, QStringLiteral("Price"), RegCurrency{123456789}},
        {kStartUp, QStringLiteral("When"), RegDate{45000.5}},
        {kStartUp, QStringLiteral("Lines"), QStringLiteral("first\nsecond\r\nthird")},
        {kOther, QString(), QStringLiteral("the default value")},
        {kOther, QStringLiteral("Long"), QString(400, QChar(0x0416))},
    };
}

// Returns a damaged copy of the settings text, seeded from the index in the same way as
// damageCatalogue so each row can be reproduced.
QByteArray damageSettings(const QByteArray& sound, int index, QString& kind)
{
    std::mt19937 rng(0x5E770000u + quint32(index));
    QByteArray bytes = sound;
    // The text is split once up front so cases 4 and 5 can rejoin the lines with newlines. The
    // other cases edit the bytes directly.
    QList<QByteArray> lines = bytes.split('\n');
    // Picks a random line index. A text ending in a newline yields an empty last element, which
    // can also be picked.
    const auto anyLine = [&] { return uniform(rng, 0, int(lines.size()) - 1); };
    switch (index % 10) {
    case 0:
        kind = QStringLiteral("truncated");
        bytes.truncate(uniform(rng, 0, int(bytes.size()) - 1));
        break;
    case 1:
        kind = QStringLiteral("bytes changed");
        flipBytes(rng, bytes, 0, int(bytes.size()), uniform(rng, 1, 8));
        break;
    case 2: {
        kind = QStringLiteral("syntax inserted");
        // Syntax tokens of the settings file plus raw non-ASCII byte sequences. One to four of
        // them are inserted at random positions.
        static const char* const tokens[] = {"\"",       "\\",
                                             "[",        "]",
                                             "=",        "@",
                                             "\n",       "\r",
                                             "\t",       "hex(",
                                             "hex(7):",  "dword:",
                                             ",",        "\\\n",
                                             "hex:",     "-",
                                             "\n[",      "]\n",
                                             ":",        "\xff",
                                             "\xfe\xff", "\xef\xbb\xbf",
                                             "\xc3",     "\xed\xa0\x80",
                                             "\n@=-"};
        for (int n = uniform(rng, 1, 4); n > 0; --n) {
            const char* token = tokens[uniform(rng, 0, int(std::size(tokens)) - 1)];
            bytes.insert(uniform(rng, 0, int(bytes.size())), QByteArray(token));
        }
        // A NUL byte is always inserted as well. Half the time the last byte is then chopped, and
        // that byte may be the NUL itself.
        bytes.insert(uniform(rng, 0, int(bytes.size())), '\0');
        if (uniform(rng, 0, 1) == 0)
            bytes.chop(1);
        break;
    }
    case 3: {
        kind = QStringLiteral("a piece removed");
        // remove clips at the end of the array, so a start near the end only shortens the tail.
        const int at = uniform(rng, 0, int(bytes.size()) - 1);
        bytes.remove(at, uniform(rng, 1, 80));
        break;
    }
    case 4:
        kind = QStringLiteral("a line repeated");
        // The insert position and the copied line are drawn separately, so the copy can land far
        // from its source.
        lines.insert(anyLine(), lines.at(anyLine()));
        bytes = lines.join('\n');
        break;
    case 5: {
        kind = QStringLiteral("two lines swapped");
        const int a = anyLine();
        const int b = anyLine();
        // a and b may be the same line, and then the text is unchanged.
        std::swap(lines[a], lines[b]);
        bytes = lines.join('\n');
        break;
    }
    case 6: {
        kind = QStringLiteral("a digit changed");
        for (int n = uniform(rng, 1, 3); n > 0; --n) {
            const int at = uniform(rng, 0, int(bytes.size()) - 1);
            // Only hex digits are replaced, so many draws change nothing. sizeof is 10 including
            // the terminating NUL, so indices 0 to 8 cover the nine characters.
            static const char replacements[] = "g0fF9x ,\\";
            if (std::isxdigit(uchar(bytes.at(at))))
                bytes[at] = replacements[uniform(rng, 0, int(sizeof replacements) - 2)];
        }
        break;
    }
    case 7: {
        kind = QStringLiteral("UTF-16 and bytes changed");
        // Re-encodes the text as UTF-16 in host byte order after two fixed leading bytes. Flips
        // start at index 2 so those two bytes are kept, and chopping one byte leaves an odd
        // length.
        const QString text = QString::fromUtf8(bytes);
        bytes = QByteArray("\xff\xfe", 2) +
                QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        flipBytes(rng, bytes, 2, int(bytes.size()), uniform(rng, 0, 6));
        if (uniform(rng, 0, 2) == 0)
            bytes.chop(1);
        break;
    }
    case 8: {
        kind = QStringLiteral("long hex value");
        // Appends a new key with one hex value of 1 to 30000 comma-separated items. Every 25th
        // item ends its line with a backslash and a newline. Half the time a stray backslash is
        // then added at the very end.
        QByteArray hex =
            "[HKEY_CURRENT_USER\\Software\\Velmora\\Velmora-Albarium\\StartUpInfo\\Big]\n"
            "\"Big\"=hex(" +
            QByteArray::number(uniform(rng, 0, 0xffff), 16) + "):";
        for (int n = uniform(rng, 1, 30000); n > 0; --n)
            hex += n % 25 == 0 ? "00,\\\n  " : "ab,";
        if (uniform(rng, 0, 1) == 0)
            hex += "\\";
        bytes += hex;
        break;
    }
    default:
        kind = QStringLiteral("first line changed");
        // Flips only bytes of the first line. When there is no newline, indexOf gives -1 and qMax
        // raises the end to 1, so only bytes 0 and 1 can change.
        flipBytes(rng, bytes, 0, int(qMax(qsizetype(1), bytes.indexOf('\n'))), uniform(rng, 1, 3));
        break;
    }
    return bytes;
}

// Runs one step the program would take; a clear error is an acceptable outcome.
bool attempt(const std::function<void()>& step, QStringList& errors)
{
    // Only AppError counts as a clear error and is recorded. Any other exception propagates out of
    // the test function and fails the row.
    try {
        step();
        return true;
    } catch (const AppError& error) {
        errors << error.message();
        return false;
    }
}

} // namespace

// Damaged files give a clear error or work; they never crash, hang or trip a sanitizer.
class TestBadFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    testsupport::PrivateConfig m_config;
    // Sound copies made once in initTestCase. Each row damages its own copy and leaves these
    // unchanged.
    QByteArray m_soundCatalogue;
    QByteArray m_soundSettings;
    // Tallies across all rows, checked in cleanupTestCase.
    int m_settingsRead = 0;
    int m_settingsRefused = 0;
    int m_opened = 0;
    int m_refused = 0;

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("sound.mdb"));
        CatalogueFile::create(path, 50);
        m_soundCatalogue = readFile(path);
        // The page cases draw whole pages from the sound catalogue, so it must be several pages
        // long and end on a page boundary.
        QVERIFY(m_soundCatalogue.size() >= 4 * kPageSize);
        QCOMPARE(m_soundCatalogue.size() % kPageSize, 0);

        for (const auto& [key, name, value] : settingsValues())
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, key, name, value);
        // The settings file is read back after every value has been written. The two checks ensure
        // hex(1): and dword: entries exist for the damage cases to hit.
        m_soundSettings = readFile(RegistryFilePath());
        QVERIFY(m_soundSettings.contains("hex(1):"));
        QVERIFY(m_soundSettings.contains("dword:"));
    }

    void damagedCatalogue_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < kCatalogueCases; ++i) {
            QString kind;
            // The bytes are built here only to get the kind label for the row name.
            // damagedCatalogue rebuilds them from the same index.
            damageCatalogue(m_soundCatalogue, i, kind);
            QTest::addRow("%03d %s", i, qPrintable(kind)) << i;
        }
    }
    void damagedCatalogue()
    {
        QFETCH(int, index);
        QString kind;
        const QByteArray bytes = damageCatalogue(m_soundCatalogue, index, kind);
        // A fresh directory per row, so no row sees files left by another.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Albarium.mdb"));
        writeFile(path, bytes);

        QStringList errors;
        // The result of problems is ignored. It only has to return on every damaged file without
        // crashing or hanging.
        CatalogueFile::problems(path);
        {
            // This scope ends before the connectionNames check, so the connection and both data
            // sets are destroyed before it runs.
            Connection connection;
            connection.setConnectionString(Connection::buildConnectionString(path));
            if (!attempt([&] { connection.setConnected(true); }, errors)) {
                // A refused file is left exactly as it was.
                QCOMPARE(readFile(path), bytes);
                ++m_refused;
            } else {
                ++m_opened;
                DataSet list;
                list.setConnection(&connection);
                list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
                // A failed step is recorded and the next step still runs, so every step is tried
                // on each file that opened.
                attempt([&] { list.Open(); }, errors);

                DataSet editor;
                editor.setConnection(&connection);
                editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
                attempt(
                    [&] {
                        // Opens the editor on IDDisc = -1 and inserts a row from there, with a
                        // 3000-character comment as a long value.
                        editor.setParameterValue(0, -1);
                        editor.Open();
                        editor.Insert();
                        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Number")),
                                               QStringLiteral("777"));
                        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Comment")),
                                               QString(3000, QLatin1Char('c')));
                        editor.Post();
                    },
                    errors);
                // Closed before it is reopened with a different parameter value.
                editor.Close();
                attempt(
                    [&] {
                        editor.setParameterValue(0, 7);
                        editor.Open();
                        // Edits only when exactly one row has IDDisc = 7, since a damaged file may
                        // have lost it.
                        if (editor.RecordCount() == 1) {
                            editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")),
                                                   QStringLiteral("changed"));
                            editor.Post();
                        }
                    },
                    errors);
            }
        }
        // Each recorded message must have visible text, not only whitespace.
        for (const QString& error : std::as_const(errors))
            QVERIFY2(!error.trimmed().isEmpty(), "an error without a message");
        // Whatever happened, nothing of the connection stays behind.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
    }

    void damagedSettings_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < kSettingsCases; ++i) {
            QString kind;
            // As in damagedCatalogue_data, the bytes are built only for the row label.
            damageSettings(m_soundSettings, i, kind);
            QTest::addRow("%03d %s", i, qPrintable(kind)) << i;
        }
    }
    void damagedSettings()
    {
        QFETCH(int, index);
        QString kind;
        const QByteArray bytes = damageSettings(m_soundSettings, index, kind);
        // Every settings row writes to the same settings file path, so each row replaces what the
        // previous one left there.
        const QString path = RegistryFilePath();
        writeFile(path, bytes);

        QStringList errors;
        bool damaged = false;
        // Each value is read as its own kind, as a string and as a 32-bit integer, so reads with
        // the wrong kind are exercised on damaged text too.
        for (const auto& [key, name, kindOf] : settingsValues()) {
            for (const RegValue& wanted : {kindOf, RegValue(QString()), RegValue(qint32(0))}) {
                try {
                    ReadRegValue(RegRoot::HKEY_CURRENT_USER, key, name, wanted);
                } catch (const RegistryFileDamaged& error) {
                    damaged = true;
                    errors << error.message();
                } catch (const AppError& error) {
                    errors << error.message();
                }
            }
        }
        const RegValue written(QStringLiteral("/new/Albarium.mdb"));
        const auto write = [&] {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUp, QStringLiteral("DBPath"), written);
        };
        if (damaged) {
            ++m_settingsRefused;
            // A file that cannot be read is never written over: the user may still mend it.
            QVERIFY_THROWS_EXCEPTION(RegistryFileDamaged, write());
            QCOMPARE(readFile(path), bytes);
            // The first recorded message must name the settings file path.
            QVERIFY(errors.first().contains(path));
        } else {
            ++m_settingsRead;
            // A file that can be read can be written, and keeps what it was given.
            write();
            // Reading the value back as a string must return exactly what was written.
            QCOMPARE(ReadRegValue(RegRoot::HKEY_CURRENT_USER, kStartUp, QStringLiteral("DBPath"),
                                  QString()),
                     written);
        }
        for (const QString& error : std::as_const(errors))
            QVERIFY2(!error.trimmed().isEmpty(), "an error without a message");
    }

    void cleanupTestCase()
    {
        // Prints the split between opened and refused files even when every check passes.
        qInfo("catalogues opened: %d, refused: %d; settings read: %d, refused: %d", m_opened,
              m_refused, m_settingsRead, m_settingsRefused);
        // The damage must reach past the first checks, or the reading code is never tried.
        QVERIFY(m_opened >= kCatalogueCases / 4);
        // 320 / 10 requires at least 32 settings files read, and the next line requires at least
        // 80 refused.
        QVERIFY(m_settingsRead >= kSettingsCases / 10);
        QVERIFY(m_settingsRefused >= kSettingsCases / 4);
    }
};

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestBadFiles)
#include "TestBadFiles.moc"
