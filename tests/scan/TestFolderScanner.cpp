/*
 * Tests scanFolder on real trees made in temporary folders. It checks the entries sent to a
 * RecordingSink and the ScanSummary returned. It also checks how special files, links, names that
 * are not UTF-8, unreadable folders, folders changed or mounted on during a scan, cancellation and
 * progress pacing are handled. Every scan goes through RecordingSink, so every test also gets its
 * index, parent and name checks through sink.faults. Permission tests wrap the scan in
 * PermissionsApply so they hold under root as well. The mount test scans in a forked child that
 * has a mount namespace of its own.
 */
#include "AppError.h"
#include "FolderScanner.h"
#include "ScanCancelled.h"
#include "ScanTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace albarium;
using namespace albarium::scan;
using scantest::RecordingSink;

namespace {

// Makes a file of size bytes; parent folders included.
void makeFile(const QString& path, qint64 size)
{
    // Any missing folders on the way are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
}

// A name in bytes, so that names that are not UTF-8 can be made.
void makeRawFile(const QByteArray& path)
{
    // O_EXCL fails if the name already exists, so each call makes a new three-byte file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
    ::close(fd);
}

} // namespace

class TestFolderScanner : public QObject
{
    Q_OBJECT

private slots:
    void tree()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("disc"));
        makeFile(root + QStringLiteral("/readme.txt"), 12);
        makeFile(root + QStringLiteral("/music/a.flac"), 1000);
        makeFile(root + QStringLiteral("/music/b.flac"), 0);
        makeFile(root + QStringLiteral("/music/deep/er/c.txt"), 7);
        QVERIFY(QDir().mkpath(root + QStringLiteral("/empty")));
        // The access time is left alone (UTIME_OMIT) and only the modification time is set, so one
        // entry has a known mtime to check.
        struct timespec times[2] = {{0, UTIME_OMIT}, {1262304000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(root + QStringLiteral("/readme.txt")),
                             times, 0),
                 0);

        RecordingSink sink;
        // The scanned folder itself is not an entry; its contents are, eight in all.
        const ScanSummary summary = scanFolder(root, sink);
        QVERIFY2(sink.faults.isEmpty(), qPrintable(sink.faults.join(QLatin1Char('\n'))));
        const QByteArrayList expected = {
            "file music/a.flac 1000", "file music/b.flac 0",   "file music/deep/er/c.txt 7",
            "file readme.txt 12",     "folder empty 0",        "folder music 0",
            "folder music/deep 0",    "folder music/deep/er 0"};
        QCOMPARE(sink.listing(), expected);
        // Four files and four folders (empty, music, deep, er). The bytes add up as 12 + 1000 + 0
        // + 7 = 1019.
        QCOMPARE(summary.files, 4);
        QCOMPARE(summary.folders, 4);
        QCOMPARE(summary.entries, 8);
        QCOMPARE(summary.totalBytes, 1019);
        QCOMPARE(summary.unread, 0);
        QCOMPARE(summary.sourceKind, SourceKind::Folder);
        QCOMPARE(summary.sourceName, root);
        // For a plain folder, the label is the folder's own name.
        QCOMPARE(summary.volumeLabel, QStringLiteral("disc"));
        // Entries not given a time were made moments before, so their mtime lies within ten
        // minutes of now.
        for (const ScannedEntry& entry : sink.entries) {
            if (entry.name == "readme.txt")
                QCOMPARE(entry.mtime, 1262304000);
            else
                QVERIFY(qAbs(entry.mtime - QDateTime::currentSecsSinceEpoch()) < 600);
        }
        // One report at the end, with every entry.
        QVERIFY(!sink.progressCounts.isEmpty());
        QCOMPARE(sink.progressCounts.last(), 8);
    }

    void emptyMedium()
    {
        QTemporaryDir dir;
        RecordingSink sink;
        const ScanSummary summary = scanFolder(dir.path(), sink);
        QCOMPARE(sink.count(), 0);
        QCOMPARE(summary.entries, 0);
        QCOMPARE(summary.files + summary.folders + summary.totalBytes + summary.unread, 0);
        // An empty folder still gets exactly one progress report, counting zero.
        QCOMPARE(sink.progressCounts, QList<qint64>{0});
    }

    void notAFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QString();
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("a FIFO") << QStringLiteral("FIFO");
        QTest::newRow("a link to nothing") << QStringLiteral("link");
    }

    void notAFolder()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("нет такой"));
        // In the "missing" row nothing is made under the name. The other rows make a file, a FIFO,
        // or a link to a name that does not exist, and makeNode returns its complaint or an empty
        // string.
        if (kind == QLatin1String("file"))
            makeFile(path, 3);
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
        else if (!kind.isEmpty())
            QCOMPARE(testsupport::makeNode(kind, path), QString());
        RecordingSink sink;
        try {
            scanFolder(path, sink);
            QFAIL("something that is no folder was scanned");
        } catch (const AppError& error) {
            // Only the start of the message is compared: it opens with the path in quotes. No
            // entry may have reached the sink.
            QVERIFY2(error.message().startsWith(QStringLiteral("Папку «%1» ").arg(path)),
                     qPrintable(error.message()));
        }
        QCOMPARE(sink.count(), 0);
    }

    void nodes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("FIFO") << QStringLiteral("FIFO") << int(EntryKind::Other);
        QTest::newRow("socket") << QStringLiteral("socket") << int(EntryKind::Other);
        QTest::newRow("device") << QStringLiteral("device") << int(EntryKind::Other);
        QTest::newRow("link to its own folder") << QStringLiteral("loop") << int(EntryKind::Link);
        QTest::newRow("link to itself") << QStringLiteral("self") << int(EntryKind::Link);
        QTest::newRow("link to a file") << QStringLiteral("file link") << int(EntryKind::Link);
    }

    // Nothing is opened or followed: a FIFO would block, a loop would never end.
    void nodes()
    {
        QFETCH(QString, kind);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("m"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
        makeFile(root + QStringLiteral("/sub/target.bin"), 5);
        // The node sits in sub next to target.bin. The loop link points at sub's parent, the self
        // link at itself and the file link at target.bin; the other kinds come from makeNode.
        const QString node = root + QStringLiteral("/sub/node");
        QByteArray target;
        if (kind == QLatin1String("loop"))
            target = "..";
        else if (kind == QLatin1String("self"))
            target = "node";
        else if (kind == QLatin1String("file link"))
            target = "target.bin";
        if (!target.isEmpty()) {
            QCOMPARE(::symlink(target.constData(), QFile::encodeName(node).constData()), 0);
        } else {
            const QString made = testsupport::makeNode(kind, node);
            QVERIFY2(made.isEmpty(), qPrintable(made));
        }

        RecordingSink sink;
        const ScanSummary summary = scanFolder(root, sink);
        QVERIFY(sink.faults.isEmpty());
        // Three entries: sub, target.bin and node. The loop link brings nothing from below itself.
        QCOMPARE(sink.count(), 3);
        const ScannedEntry& found = *std::find_if(sink.entries.begin(), sink.entries.end(),
                                                  [](const auto& e) { return e.name == "node"; });
        QCOMPARE(int(found.kind), expected);
        QCOMPARE(sink.pathOf(found.index), QByteArray("sub/node"));
        // A link's size is the length of its target text, e.g. 10 for "target.bin" and 2 for "..".
        if (!target.isEmpty())
            QCOMPARE(found.size, target.size());
        QCOMPARE(summary.files, 1);
        QCOMPARE(summary.folders, 1);
        // Only the file's 5 bytes count toward totalBytes. The node is counted either as a link or
        // as an other.
        QCOMPARE(summary.totalBytes, 5);
        QCOMPARE(summary.links + summary.others, 1);
    }

    void namesAsBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.txt");
        QTest::newRow("lone continuation") << QByteArray("\x80\xbf");
        QTest::newRow("cp1251") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2");
        QTest::newRow("UTF-8") << QByteArray("Привет ☃.txt");
        QTest::newRow("control and spaces") << QByteArray(" \t\x01 x ");
    }

    void namesAsBytes()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        // The name reaches mkdir as raw bytes, bypassing Qt's file-name encoding.
        QCOMPARE(::mkdir((root + '/' + name).constData(), 0755), 0);
        makeRawFile(root + '/' + name + '/' + name);
        RecordingSink sink;
        scanFolder(dir.path(), sink);
        QVERIFY(sink.faults.isEmpty());
        // Qt cannot name these to remove them.
        const bool removed = ::unlink((root + '/' + name + '/' + name).constData()) == 0 &&
                             ::rmdir((root + '/' + name).constData()) == 0;
        // Removal is checked before the listing, so the folder is already cleaned up when a
        // listing mismatch ends the test.
        QVERIFY(removed);
        // The listing must carry the names byte for byte.
        QCOMPARE(sink.listing(),
                 QByteArrayList({"file " + name + '/' + name + " 3", "folder " + name + " 0"}));
    }

    void unreadable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArrayList>("expected");
        // In both rows, the sibling a/after.txt must still be found, so an unread folder does not
        // end the scan.
        QTest::addColumn<QByteArrayList>("unread");
        // Not to be opened at all: recorded, contents skipped.
        QTest::newRow("no permission")
            << 0000 << QByteArrayList{"file a/after.txt 1", "folder a 0", "folder a/locked 0"}
            << QByteArrayList{"a/locked"};
        // Listed, but no name in it can be looked at.
        QTest::newRow("listed, not searchable")
            << 0444 << QByteArrayList{"file a/after.txt 1", "folder a 0", "folder a/locked 0"}
            << QByteArrayList{"a/locked/one.txt", "a/locked/two.txt"};
    }

    void unreadable()
    {
        QFETCH(int, mode);
        QFETCH(QByteArrayList, expected);
        QFETCH(QByteArrayList, unread);
        QTemporaryDir dir;
        const QString locked = dir.filePath(QStringLiteral("a/locked"));
        makeFile(locked + QStringLiteral("/one.txt"), 4);
        makeFile(locked + QStringLiteral("/two.txt"), 4);
        makeFile(dir.filePath(QStringLiteral("a/after.txt")), 1);
        // The folder is locked after its files are made. It is set back to 0755 once the scan is
        // over, so the temporary folder can be removed.
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), mode_t(mode)), 0);

        RecordingSink sink;
        ScanSummary summary;
        {
            // Scoped so root's override capabilities return right after the scan. Without it, root
            // would read the locked folder and neither row would hold.
            scantest::PermissionsApply permissions;
            QVERIFY(permissions.ok());
            summary = scanFolder(dir.path(), sink);
        }
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        QVERIFY(sink.faults.isEmpty());
        QCOMPARE(sink.listing(), expected);
        // unreadPaths has no fixed order, so it is sorted before the comparison.
        QCOMPARE(summary.unread, unread.size());
        QByteArrayList listed = summary.unreadPaths;
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, unread);
    }

    void manyUnreadAreCountedNotAllListed()
    {
        QTemporaryDir dir;
        // kListedUnread + 20 folders, each with mode 0.
        for (int i = 0; i < ScanSummary::kListedUnread + 20; ++i) {
            const QString folder = dir.filePath(QStringLiteral("f%1").arg(i));
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0), 0);
        }
        RecordingSink sink;
        ScanSummary summary;
        {
            scantest::PermissionsApply permissions;
            QVERIFY(permissions.ok());
            summary = scanFolder(dir.path(), sink);
        }
        // Every one is counted as a folder and as unread, but unreadPaths keeps only kListedUnread
        // paths.
        QCOMPARE(summary.folders, ScanSummary::kListedUnread + 20);
        QCOMPARE(summary.unread, ScanSummary::kListedUnread + 20);
        QCOMPARE(summary.unreadPaths.size(), ScanSummary::kListedUnread);
    }

    void changesDuringTheScan_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("unread");
        QTest::newRow("names vanish before they are looked at") << QStringLiteral("files") << 0;
        QTest::newRow("a folder vanishes before it is entered") << QStringLiteral("folder") << 1;
        QTest::newRow("a folder becomes a link") << QStringLiteral("link") << 1;
    }

    void changesDuringTheScan()
    {
        QFETCH(QString, change);
        QFETCH(int, unread);
        QTemporaryDir dir;
        const QString busy = dir.filePath(QStringLiteral("busy"));
        // busy holds 200 files and an inner folder. other/y.txt lies outside every change and must
        // be found in each row.
        for (int i = 0; i < 200; ++i)
            makeFile(busy + QStringLiteral("/%1.txt").arg(i), 1);
        makeFile(dir.filePath(QStringLiteral("busy/inner/x.txt")), 1);
        makeFile(dir.filePath(QStringLiteral("other/y.txt")), 1);

        RecordingSink sink;
        bool changed = false;
        sink.onEntry = [&](const ScannedEntry& entry) {
            // The callback acts only once, at the first entry its row looks for.
            if (changed)
                return;
            // At the first entry inside busy, every other .txt in busy is removed. Names already
            // listed but gone when looked at must not count as unread.
            if (change == QLatin1String("files") && sink.pathOf(entry.parent) == "busy") {
                // Every other name of the folder goes while it is being read.
                for (int i = 0; i < 200; ++i) {
                    const QString name = QStringLiteral("%1.txt").arg(i);
                    if (name.toUtf8() != entry.name)
                        QFile::remove(busy + QLatin1Char('/') + name);
                }
                changed = true;
            }
            // Once busy itself has been sent, it is removed before being entered. In the link row
            // it is replaced by a link to other, which must not be followed.
            if (change != QLatin1String("files") && entry.name == "busy") {
                QVERIFY(QDir(busy).removeRecursively());
                if (change == QLatin1String("link"))
                    QVERIFY(QFile::link(dir.filePath(QStringLiteral("other")), busy));
                changed = true;
            }
        };
        const ScanSummary summary = scanFolder(dir.path(), sink);
        QVERIFY(changed);
        QVERIFY(sink.faults.isEmpty());
        // The files row expects no unread entries. The folder and link rows expect busy alone.
        QCOMPARE(summary.unread, unread);
        QVERIFY(sink.listing().contains("file other/y.txt 1"));
        if (change == QLatin1String("files"))
            // The one looked at before the change, the inner folder, and perhaps a few the
            // listing had already read but whose look came before their removal.
            QVERIFY(summary.files < 20);
        else
            QCOMPARE(summary.unreadPaths, QByteArrayList{"busy"});
    }

    // A file system mounted inside the medium is recorded as a folder but not entered; the
    // mount is made in a mount namespace of a child process's own, so nothing outside sees it.
    void mountedInside()
    {
        // unshare and mount need root.
        if (::geteuid() != 0)
            QSKIP("only root may mount");
        QTemporaryDir dir;
        const QString inner = dir.filePath(QStringLiteral("inner"));
        QVERIFY(QDir().mkpath(inner));
        makeFile(dir.filePath(QStringLiteral("outer.txt")), 2);
        int channel[2];
        QCOMPARE(::pipe(channel), 0);
        // Only the child mounts, and its results come back as text through the pipe.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            const QByteArray where = QFile::encodeName(inner);
            QByteArray said;
            // unshare gives the child its own mount namespace. Marking / recursively private keeps
            // the tmpfs mount from propagating to the parent's namespace.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", where.constData(), "tmpfs", 0, nullptr) != 0) {
                said = "no mount";
            } else {
                QFile file(inner + QStringLiteral("/hidden.txt"));
                file.open(QIODevice::WriteOnly);
                file.close();
                RecordingSink outer;
                RecordingSink mounted;
                // The outer scan must show inner as an empty folder without hidden.txt. The scan
                // of inner itself sees the mounted file system and takes "inner" as its label.
                const ScanSummary summary = scanFolder(dir.path(), outer);
                const ScanSummary own = scanFolder(inner, mounted);
                said = outer.listing().join(',') + ';' + QByteArray::number(summary.unread) + ';' +
                       mounted.listing().join(',') + ';' + own.volumeLabel.toUtf8();
            }
            // _exit leaves out the teardown of the child's copies of Qt and the test. The child
            // exits with 0 whether or not it could mount.
            [[maybe_unused]] const ssize_t written =
                ::write(channel[1], said.constData(), std::size_t(said.size()));
            ::_exit(0);
        }
        ::close(channel[1]);
        // Reads until end of file, which comes once the child has exited, because the parent
        // closed its own write end first.
        QByteArray said;
        char buffer[4096];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, got);
        ::close(channel[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A child that died instead of exiting with 0 fails the test here.
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (said == "no mount")
            QSKIP("this machine allows no mount namespace");
        // The child's text holds the outer listing, the unread count, the mount's own listing and
        // its label, joined by ';'. The mount point is neither entered nor counted as unread.
        QCOMPARE(said, QByteArray("file outer.txt 2,folder inner 0;0;file hidden.txt 0;inner"));
    }

    // While a folder is read, the reports name it from the root.
    void progressNamesTheFolder()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 300; ++i)
            makeFile(dir.filePath(QStringLiteral("Диски/второй/%1").arg(i)), 0);
        RecordingSink sink;
        // 2 ms per entry stretches the scan past 600 ms, time for several paced reports while the
        // deep folder is read.
        sink.onEntry = [](const ScannedEntry&) { QThread::msleep(2); };
        scanFolder(dir.path(), sink);
        QVERIFY2(sink.progressFolders.size() >= 3, qPrintable(sink.progressFolders.join(',')));
        // A folder is named by its path from the scan root, joined with '/'.
        QVERIFY(sink.progressFolders.contains(QStringLiteral("Диски/второй")));
        // The final report names no folder and counts 300 files plus 2 folders.
        QCOMPARE(sink.progressFolders.last(), QString());
        QCOMPARE(sink.progressCounts.last(), 302);
    }

    void cancelled_data()
    {
        QTest::addColumn<int>("after");
        QTest::newRow("before anything") << 0;
        QTest::newRow("in the first folder") << 100;
        QTest::newRow("further in") << 700;
    }

    void cancelled()
    {
        QFETCH(int, after);
        QTemporaryDir dir;
        // Ten folders of 100 empty files each: 1010 entries.
        for (int f = 0; f < 10; ++f)
            for (int i = 0; i < 100; ++i)
                makeFile(dir.filePath(QStringLiteral("%1/%2").arg(f).arg(i)), 0);
        RecordingSink sink;
        // cancelled() turns true once this many entries are kept; 0 means at once.
        sink.cancelAfter = after;
        // A cancelled scan throws ScanCancelled instead of returning a summary.
        QVERIFY_THROWS_EXCEPTION(ScanCancelled, scanFolder(dir.path(), sink));
        // Asked often: it stops within a few entries of the request.
        QVERIFY(sink.count() >= after);
        QVERIFY2(sink.count() <= after + 64, qPrintable(QString::number(sink.count())));
    }

    // About ten reports a second at most, however many entries go by.
    void progressIsPaced()
    {
        QTemporaryDir dir;
        // 20 folders of 500 files, which with the folders themselves makes 20 * 501 = 10020
        // entries.
        for (int f = 0; f < 20; ++f)
            for (int i = 0; i < 500; ++i)
                makeFile(dir.filePath(QStringLiteral("%1/%2").arg(f).arg(i)), 0);
        RecordingSink sink;
        QElapsedTimer clock;
        clock.start();
        scanFolder(dir.path(), sink);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(sink.count(), 20 * 501);
        QCOMPARE(sink.progressCounts.last(), 20 * 501);
        // At most one report per 100 ms, plus two. For example, a 350 ms scan may report at most 3
        // + 2 = 5 times.
        QVERIFY2(sink.progressCounts.size() <= elapsed / 100 + 2,
                 qPrintable(QStringLiteral("%1 reports in %2 ms")
                                .arg(sink.progressCounts.size())
                                .arg(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestFolderScanner)
#include "TestFolderScanner.moc"
