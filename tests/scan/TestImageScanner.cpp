/*
 * Runs scanImage with a reader program over ISO images that scantest::makeImage builds from a tree
 * made in initTestCase, over hand-written bytes, and with shell scripts taking the reader's place.
 * Each test either compares the sink's listing and the summary with exact expectations, or checks
 * that the AppError message names the image and holds the expected Russian words. All images go
 * into m_dir; image() builds them from the shared m_source tree, so initTestCase must run first.
 * The scripts write their frames to descriptor 3. brokenReader and cancelled also check with
 * waitpid that no child process is left once the scan ends.
 */
#include "AppError.h"
#include "ImageScanner.h"
#include "ScanCancelled.h"
#include "ScanTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace albarium;
using namespace albarium::scan;
using scantest::RecordingSink;

namespace {

// Path of the real reader, fixed when the test is compiled through the ALBARIUM_TOOL macro.
const QString kTool = QStringLiteral(ALBARIUM_TOOL);

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first so nested paths such as "Музыка/deep/er/x.bin" can be written
    // in one call. A failed QVERIFY or QCOMPARE here returns only from this helper, but the
    // running test is still marked failed.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The message of what the scan raised, or nothing when it scanned.
QString refusal(const QString& program, const QString& image, RecordingSink& sink,
                const ImageReaderProcess::Limits* limits = nullptr)
{
    // With no limits the default overload is used. Only AppError is caught, so ScanCancelled or
    // anything else thrown reaches the calling test.
    try {
        if (limits)
            scanImage(program, image, sink, *limits);
        else
            scanImage(program, image, sink);
    } catch (const AppError& error) {
        return error.message();
    }
    // An empty result means the scan ran to its end.
    return QString();
}

// A program standing in for the reader: a shell script doing what a broken reader might.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // The script is the "#!/bin/sh" line, then the body, then a newline. An empty path is returned
    // on failure, and callers QVERIFY that it is not empty.
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + '\n') < 0)
        return {};
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

} // namespace

class TestImageScanner : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_source;

    // Builds an image of m_source at m_dir/name. A failure is fatal because a QVERIFY could not
    // stop the caller from going on with an image that is not there.
    QString image(const QString& name, const QStringList& options)
    {
        const QString path = m_dir.filePath(name);
        const QString made = scantest::makeImage(m_source, path, options);
        if (!made.isEmpty())
            qFatal("%s", qPrintable(made));
        return path;
    }

private slots:
    // The tree holds a plain file, nested folders with Cyrillic names, an empty folder, a symlink,
    // a FIFO, and a file whose name is not valid UTF-8.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("source"));
        writeFile(m_source + QStringLiteral("/readme.txt"), "hello");
        writeFile(m_source + QStringLiteral("/Музыка/Трек 01.flac"), QByteArray(5000, 'm'));
        writeFile(m_source + QStringLiteral("/Музыка/deep/er/x.bin"), QByteArray(3000, 'x'));
        QVERIFY(QDir().mkpath(m_source + QStringLiteral("/empty")));
        QVERIFY(QFile::link(QStringLiteral("readme.txt"), m_source + QStringLiteral("/link")));
        QCOMPARE(::mkfifo(QFile::encodeName(m_source + QStringLiteral("/fifo")).constData(), 0644),
                 0);
        // A name that is not UTF-8: Rock Ridge keeps its bytes.
        const QByteArray raw = QFile::encodeName(m_source) + "/caf\xe9";
        // The POSIX open takes the name's bytes as given, here the encoded folder path followed by
        // the single byte 0xE9.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    void cleanupTestCase()
    {
        // Qt cannot name it to remove it.
        ::unlink((QFile::encodeName(m_source) + "/caf\xe9").constData());
    }

    // Each listing line is kind, path and size, sorted as the sink gives them. "link link 10"
    // carries 10, the length of its target "readme.txt". With Joliet only, the link is gone, the
    // FIFO is an empty file, and the byte name is expected as the UTF-8 replacement character (EF
    // BF BD).
    void tree_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::addColumn<QString>("label");
        QTest::newRow("Rock Ridge and Joliet")
            << QStringList{QStringLiteral("-R"), QStringLiteral("-J"), QStringLiteral("-V"),
                           QStringLiteral("MY DISC")}
            << QByteArrayList{"file caf\xe9 0",
                              "file readme.txt 5",
                              "file Музыка/deep/er/x.bin 3000",
                              "file Музыка/Трек 01.flac 5000",
                              "folder empty 0",
                              "folder Музыка 0",
                              "folder Музыка/deep 0",
                              "folder Музыка/deep/er 0",
                              "link link 10",
                              "other fifo 0"}
            << QStringLiteral("MY DISC");
        // Without Rock Ridge, genisoimage leaves the link out and makes the FIFO an empty
        // file; Joliet's names are UTF-16.
        QTest::newRow("Joliet only")
            << QStringList{QStringLiteral("-J"), QStringLiteral("-V"), QStringLiteral("Диск")}
            << QByteArrayList{"file caf\xef\xbf\xbd 0",
                              "file fifo 0",
                              "file readme.txt 5",
                              "file Музыка/deep/er/x.bin 3000",
                              "file Музыка/Трек 01.flac 5000",
                              "folder empty 0",
                              "folder Музыка 0",
                              "folder Музыка/deep 0",
                              "folder Музыка/deep/er 0"}
            << QStringLiteral("Диск");
    }

    void tree()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArrayList, expected);
        QFETCH(QString, label);
        const QString path = image(QStringLiteral("tree.iso"), options);
        RecordingSink sink;
        const ScanSummary summary = scanImage(kTool, path, sink);
        QVERIFY2(sink.faults.isEmpty(), qPrintable(sink.faults.join(QLatin1Char('\n'))));
        // The listing is a copy, so the rewrite below changes only what is compared.
        QByteArrayList listing = sink.listing();
        // genisoimage leaves out a FIFO without Rock Ridge; what it does with a byte name in
        // Joliet depends on its character set, so only its presence is held.
        if (!options.contains(QStringLiteral("-R"))) {
            // Any line for the byte name is set to the expected replacement-character form,
            // whatever bytes genisoimage wrote.
            for (QByteArray& line : listing) {
                if (line.startsWith("file caf"))
                    line = "file caf\xef\xbf\xbd 0";
            }
        }
        QCOMPARE(listing.join('\n'), expected.join('\n'));
        QCOMPARE(summary.volumeLabel, label);
        QCOMPARE(summary.sourceKind, SourceKind::Image);
        QCOMPARE(summary.sourceName, path);
        // 8005 = 5 (readme.txt) + 5000 (Трек 01.flac) + 3000 (x.bin). The link and the FIFO add
        // nothing.
        QCOMPARE(summary.totalBytes, 8005);
        // Four folders: empty, Музыка, Музыка/deep and Музыка/deep/er. The root is not counted.
        QCOMPARE(summary.folders, 4);
        QCOMPARE(summary.entries, expected.size());
        QCOMPARE(summary.unread, 0);
        // The images were just built from files just written, so every entry's time must fall
        // within an hour of now.
        for (const ScannedEntry& entry : sink.entries)
            QVERIFY(qAbs(entry.mtime - QDateTime::currentSecsSinceEpoch()) < 3600);
        QCOMPARE(sink.progressCounts.last(), expected.size());
        QFile::remove(path);
    }

    // A file whose data another name shares has that size too, as on a mounted disc.
    void sharedData_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("Rock Ridge") << QStringList{QStringLiteral("-R")};
        QTest::newRow("plain ISO 9660") << QStringList{QStringLiteral("-J")};
    }

    // a.bin, b.bin and z/c.bin are hard links to one 5000-byte file, and z/copy.bin is separate.
    // Each name is listed at full size, so totalBytes is 3 × 5000 + 300 = 15300.
    void sharedData()
    {
        QFETCH(QStringList, options);
        QTemporaryDir source;
        writeFile(source.filePath(QStringLiteral("a.bin")), QByteArray(5000, 'a'));
        writeFile(source.filePath(QStringLiteral("z/copy.bin")), QByteArray(300, 'c'));
        QCOMPARE(::link(QFile::encodeName(source.filePath(QStringLiteral("a.bin"))).constData(),
                        QFile::encodeName(source.filePath(QStringLiteral("b.bin"))).constData()),
                 0);
        QCOMPARE(::link(QFile::encodeName(source.filePath(QStringLiteral("a.bin"))).constData(),
                        QFile::encodeName(source.filePath(QStringLiteral("z/c.bin"))).constData()),
                 0);
        const QString path = m_dir.filePath(QStringLiteral("shared.iso"));
        QCOMPARE(scantest::makeImage(source.path(), path, options), QString());
        RecordingSink sink;
        const ScanSummary summary = scanImage(kTool, path, sink);
        QCOMPARE(sink.listing(),
                 (QByteArrayList{"file a.bin 5000", "file b.bin 5000", "file z/c.bin 5000",
                                 "file z/copy.bin 300", "folder z 0"}));
        QCOMPARE(summary.totalBytes, 15300);
        QFile::remove(path);
    }

    // An image built from an empty folder must scan to no entries at all, not to an error.
    void emptyImage()
    {
        QTemporaryDir empty;
        const QString path = m_dir.filePath(QStringLiteral("empty.iso"));
        QCOMPARE(scantest::makeImage(empty.path(), path, {QStringLiteral("-R")}), QString());
        // A blank volume identifier (genisoimage would write "CDROM").
        QFile file(path);
        // Sector 16 holds the primary volume descriptor, and bytes 40 to 71 of it are the 32-byte
        // volume identifier. These are overwritten with spaces.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(16 * 2048 + 40));
        QCOMPARE(file.write(QByteArray(32, ' ')), 32);
        file.close();
        RecordingSink sink;
        const ScanSummary summary = scanImage(kTool, path, sink);
        QCOMPARE(sink.count(), 0);
        QCOMPARE(summary.entries, 0);
        // The file's name stands in for the blank label.
        QCOMPARE(summary.volumeLabel, QStringLiteral("empty"));
    }

    // A UDF image whose ISO 9660 side holds its only file is read through ISO 9660. The same image
    // padded to 16 MiB is refused with a message naming UDF.
    void udf_data()
    {
        QTest::addColumn<qint64>("padTo");
        QTest::addColumn<bool>("refused");
        // A bridge whose ISO 9660 tree holds the files: read through ISO 9660.
        QTest::newRow("bridge") << qint64(0) << false;
        // The same in front of megabytes the ISO 9660 tree does not account for: a stub.
        QTest::newRow("stub") << qint64(16 * 1024 * 1024) << true;
    }

    void udf()
    {
        QFETCH(qint64, padTo);
        QFETCH(bool, refused);
        QTemporaryDir stub;
        writeFile(stub.filePath(QStringLiteral("README.TXT")), "see the UDF part");
        const QString path = m_dir.filePath(QStringLiteral("udf.iso"));
        QCOMPARE(scantest::makeImage(stub.path(), path,
                                     {QStringLiteral("-udf"), QStringLiteral("-R"),
                                      QStringLiteral("-V"), QStringLiteral("DVD")}),
                 QString());
        // QFile::resize grows the file with zero bytes up to padTo. The ISO 9660 tree accounts for
        // none of that space.
        if (padTo > 0)
            QVERIFY(QFile::resize(path, padTo));
        RecordingSink sink;
        const QString message = refusal(kTool, path, sink);
        if (refused) {
            QVERIFY2(message.contains(QStringLiteral("UDF")), qPrintable(message));
            QVERIFY(message.contains(path));
        } else {
            QCOMPARE(message, QString());
            // 16 is the length of "see the UDF part".
            QCOMPARE(sink.listing(), QByteArrayList{"file README.TXT 16"});
        }
        QFile::remove(path);
    }

    // Every row must be refused with a message naming the expected format. The UDF row places the
    // BEA01, NSR03 and TEA01 identifiers at byte 1 of sectors 16, 17 and 18. The last row has a
    // lone type-1 "CD001" descriptor and only zeros after it.
    void notAnImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("text") << QByteArray("just a text\n") << QStringLiteral("ISO 9660");
        QTest::newRow("zeros") << QByteArray(40 * 2048, '\0') << QStringLiteral("ISO 9660");
        QByteArray udfOnly(40 * 2048, '\0');
        udfOnly.replace(16 * 2048 + 1, 5, "BEA01");
        udfOnly.replace(17 * 2048 + 1, 5, "NSR03");
        udfOnly.replace(18 * 2048 + 1, 5, "TEA01");
        QTest::newRow("UDF alone") << udfOnly << QStringLiteral("UDF");
        QByteArray lonePrimary(40 * 2048, '\0');
        lonePrimary.replace(16 * 2048, 6,
                            "\x01"
                            "CD001");
        QTest::newRow("a primary descriptor and nothing else")
            << lonePrimary << QStringLiteral("ISO 9660");
    }

    void notAnImage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        const QString path = m_dir.filePath(QStringLiteral("not.iso"));
        writeFile(path, bytes);
        RecordingSink sink;
        const QString message = refusal(kTool, path, sink);
        // The message must name both the format and the path, and stay on one line, and nothing
        // may reach the sink.
        QVERIFY2(message.contains(said) && message.contains(path), qPrintable(message));
        QVERIFY(!message.contains(QLatin1Char('\n')));
        QCOMPARE(sink.count(), 0);
    }

    void notAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QString();
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("FIFO") << QStringLiteral("FIFO");
    }

    // A path that is missing, a folder or a FIFO is refused as "не удалось открыть", the message
    // for a file that could not be opened.
    void notAFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("disc.iso"));
        if (!kind.isEmpty())
            QCOMPARE(testsupport::makeNode(kind, path), QString());
        RecordingSink sink;
        const QString message = refusal(kTool, path, sink);
        QVERIFY2(message.contains(path) && message.contains(QStringLiteral("не удалось открыть")),
                 qPrintable(message));
    }

    // Each row keeps the first given number of 2048-byte sectors. 16 ends just before the
    // descriptors start at sector 16. 400 sectors (819200 bytes) cannot hold all of the
    // 2097152-byte file. A negative count drops that many sectors from the end instead.
    void truncated_data()
    {
        QTest::addColumn<qint64>("sectors");
        QTest::newRow("before the descriptors") << qint64(16);
        QTest::newRow("inside the descriptors") << qint64(17);
        QTest::newRow("before the root folder") << qint64(20);
        QTest::newRow("inside the tree") << qint64(30);
        QTest::newRow("inside a file's data") << qint64(400);
        QTest::newRow("without the run-out") << qint64(-150);
    }

    void truncated()
    {
        QFETCH(qint64, sectors);
        QTemporaryDir source;
        writeFile(source.filePath(QStringLiteral("big.bin")), QByteArray(2 << 20, 'b'));
        const QString path = m_dir.filePath(QStringLiteral("cut.iso"));
        QCOMPARE(scantest::makeImage(source.path(), path, {QStringLiteral("-R")}), QString());
        const qint64 size = QFileInfo(path).size();
        // For -150 the new size is size - 150 × 2048 = size - 307200 bytes. The test expects that
        // loss at the end to go unnoticed.
        QVERIFY(QFile::resize(path, sectors > 0 ? sectors * 2048 : size + sectors * 2048));
        RecordingSink sink;
        const QString message = refusal(kTool, path, sink);
        if (sectors < 0) {
            QCOMPARE(message, QString());
            QCOMPARE(sink.listing(), QByteArrayList{"file big.bin 2097152"});
            return;
        }
        // Each positive cut must be reported as a damaged image ("повреждён") with its path.
        QVERIFY2(message.startsWith(QStringLiteral("Образ диска «%1» повреждён").arg(path)),
                 qPrintable(message));
    }

    // What a broken or hostile reader might send, each refused in the user's words.
    void brokenReader_data()
    {
        // The rows lay a frame out as one type byte, a little-endian 32-bit length, then the
        // payload. "\377\377\377\177" is a length of 0x7fffffff. "sleep 5" keeps the script alive,
        // so the refusal must come from the frame and not from the end of the stream.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("said");
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << QStringLiteral("аварийно");
        QTest::newRow("says nothing and ends")
            << QByteArray("exit 0") << QStringLiteral("оборвалось");
        QTest::newRow("an unknown frame")
            << QByteArray("printf 'Z\\000\\000\\000\\000' >&3") << QStringLiteral("неверные");
        QTest::newRow("a frame too long")
            << QByteArray("printf 'F\\377\\377\\377\\177' >&3; sleep 5")
            << QStringLiteral("неверные");
        QTest::newRow("an entry cut short")
            << QByteArray("printf 'F\\003\\000\\000\\000abc' >&3") << QStringLiteral("неверные");
        // index 0, parent 7 (no such folder), size 0, time 0, a file named "a".
        QTest::newRow("a parent that is no folder")
            << QByteArray("printf 'F\\046\\000\\000\\000"
                          "\\000\\000\\000\\000\\000\\000\\000\\000"
                          "\\007\\000\\000\\000\\000\\000\\000\\000"
                          "\\000\\000\\000\\000\\000\\000\\000\\000"
                          "\\000\\000\\000\\000\\000\\000\\000\\000"
                          "\\000\\001\\000\\000\\000a' >&3")
            << QStringLiteral("вне всякой папки");
        // The length is 0x27 = 39 because the name "a/" is two bytes. The parent field is all 0xff
        // here.
        QTest::newRow("a name with a slash")
            << QByteArray("printf 'F\\047\\000\\000\\000"
                          "\\000\\000\\000\\000\\000\\000\\000\\000"
                          "\\377\\377\\377\\377\\377\\377\\377\\377"
                          "\\000\\000\\000\\000\\000\\000\\000\\000"
                          "\\000\\000\\000\\000\\000\\000\\000\\000"
                          "\\000\\002\\000\\000\\000a/' >&3")
            << QStringLiteral("искажённое имя");
        // The payload is an 8-byte count of 1, while no entry was sent.
        QTest::newRow("a count that differs")
            << QByteArray("printf 'D\\010\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000' "
                          ">&3")
            << QStringLiteral("число записей не совпадает");
        // After a valid end frame with a count of 0 comes one more byte, "D".
        QTest::newRow("more after the end")
            << QByteArray("printf 'D\\010\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000"
                          "\\000D' >&3")
            << QStringLiteral("сбоем");
        // The 10 payload bytes are "bad", a 0x01 byte and " thing". The expected ": bad thing" has
        // no control byte in it, and the script exits with status 1.
        QTest::newRow("a refusal of its own")
            << QByteArray("printf 'X\\012\\000\\000\\000bad\\001 thing' >&3; exit 1")
            << QStringLiteral(": bad thing");
        QTest::newRow("silence") << QByteArray("sleep 30") << QStringLiteral("без ответа");
    }

    void brokenReader()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, said);
        const QString path = image(QStringLiteral("good.iso"), {QStringLiteral("-R")});
        QTemporaryDir dir;
        const QString program = script(dir, QStringLiteral("reader"), body);
        QVERIFY(!program.isEmpty());
        // A silence limit of 1.5 s makes the "sleep 30" row end long before the script would.
        ImageReaderProcess::Limits limits = ImageReaderProcess::Limits::forImageOfSize(1 << 20);
        limits.silence = std::chrono::milliseconds(1500);
        RecordingSink sink;
        const QString message = refusal(program, path, sink, &limits);
        QVERIFY2(message.startsWith(QStringLiteral("Образ диска «%1» повреждён").arg(path)),
                 qPrintable(message));
        QVERIFY2(message.contains(said), qPrintable(message));
        // The reader is gone, not left behind.
        errno = 0;
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
    }

    // The which column picks which limit is shrunk: 0 for memory, 1 for entries, 2 for data.
    void limits_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("said");
        QTest::newRow("memory") << 0 << QStringLiteral("памяти");
        QTest::newRow("entries") << 1 << QStringLiteral("записей больше");
        QTest::newRow("data") << 2 << QStringLiteral("больше данных");
    }

    // The real reader held to limits too small for the image.
    void limits()
    {
        QFETCH(int, which);
        QFETCH(QString, said);
        const QString path = image(QStringLiteral("limits.iso"), {QStringLiteral("-R")});
        ImageReaderProcess::Limits limits = ImageReaderProcess::Limits::forImageOfSize(1 << 20);
        // Each row shrinks one limit below what the small image needs. The image has more than 3
        // entries and more than 100 bytes of data.
        if (which == 0)
            limits.memoryBytes = 1;
        else if (which == 1)
            limits.mostEntries = 3;
        else
            limits.dataBytes = 100;
        RecordingSink sink;
        const QString message = refusal(kTool, path, sink, &limits);
        QVERIFY2(message.contains(said) && message.contains(path), qPrintable(message));
    }

    // When the reader program does not exist, the message must name the program and must not call
    // the image damaged.
    void noReader()
    {
        const QString path = image(QStringLiteral("fine.iso"), {QStringLiteral("-R")});
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("no-such-program"));
        RecordingSink sink;
        const QString message = refusal(program, path, sink);
        QVERIFY2(message.contains(program) && !message.contains(QStringLiteral("повреждён")),
                 qPrintable(message));
    }

    // A reader that loops without end is stopped by the processor time it is given.
    void processorTime()
    {
        const QString path = image(QStringLiteral("busy.iso"), {QStringLiteral("-R")});
        QTemporaryDir dir;
        const QString program = script(dir, QStringLiteral("busy"), "while :; do :; done");
        ImageReaderProcess::Limits limits = ImageReaderProcess::Limits::forImageOfSize(1 << 20);
        // One second of processor time stops the busy loop. The 8-second bound checks that the
        // limit, not some longer timeout, ended the scan.
        limits.processorSeconds = 1;
        RecordingSink sink;
        QElapsedTimer clock;
        clock.start();
        const QString message = refusal(program, path, sink, &limits);
        QVERIFY2(message.contains(QStringLiteral("процессорного времени")) &&
                     message.contains(path),
                 qPrintable(message));
        QVERIFY(clock.elapsed() < 8000);
    }

    void cancelled()
    {
        const QString path = image(QStringLiteral("cancel.iso"), {QStringLiteral("-R")});
        RecordingSink sink;
        // A cancelAfter of 0 asks for cancellation before the first entry, so the scan must throw
        // ScanCancelled with nothing recorded.
        sink.cancelAfter = 0;
        QVERIFY_THROWS_EXCEPTION(ScanCancelled, scanImage(kTool, path, sink));
        QCOMPARE(sink.count(), 0);
        // While the reader is still at work: a program that never answers.
        QTemporaryDir dir;
        const QString program = script(dir, QStringLiteral("slow"), "sleep 60");
        QElapsedTimer clock;
        clock.start();
        // The sink reports cancellation only once 300 ms have passed, while the script is still
        // sleeping. Ending within 3 s means the scan checks for cancellation while it waits on a
        // silent reader.
        struct Later : RecordingSink
        {
            QElapsedTimer* clock = nullptr;
            bool cancelled() const override { return clock->elapsed() > 300; }
        } later;
        later.clock = &clock;
        QVERIFY_THROWS_EXCEPTION(ScanCancelled, scanImage(program, path, later));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        errno = 0;
        // As in brokenReader, the cancelled reader must have been reaped.
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
    }
};

// GUILESS_MAIN gives the test a core application with no GUI. The moc file is included because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestImageScanner)
#include "TestImageScanner.moc"
