/*
 * Tests StagedFile, which writes a new file under a hidden name beside its target and moves it
 * into place on commit. targets() runs every kind of existing target through both Existing
 * policies. It checks that either the new bytes end up in a regular file, or an AppError names the
 * path and leaves the folder as it was. modes() checks the final permission bits against the umask
 * and an older file's mode. The leftover tests use leftoverOfAWriter to build the files a killed
 * writer leaves, then check which ones removeLeftovers and a new StagedFile delete.
 */
#include "AppError.h"
#include "StagedFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using albarium::AppError;
using albarium::StagedFile;
using Existing = albarium::StagedFile::Existing;

namespace {

// Gives the local 8-bit form of a path, which the POSIX calls below take.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// A failing QVERIFY or QCOMPARE here returns only from this helper, but the failure is still
// recorded against the running test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// lstat does not follow links, so a link reports its own type rather than its target's; 0 stands
// for "nothing there", which is what a "missing" row records as its mode before.
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(native(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Makes what a row names at path inside dir; an empty result means made, otherwise the
// reason to skip.
QString makeThing(const QString& kind, const QString& dir, const QString& path)
{
    // Link targets are made at this sibling path, so everything stays inside the temporary folder.
    const QString other = dir + QStringLiteral("/other");
    if (kind == QLatin1String("missing"))
        return QString();
    if (kind == QLatin1String("regular file")) {
        writeFile(path, "old");
        return QString();
    }
    // mid(8) drops the eight characters of "link to ", so "link to FIFO" first makes a FIFO at
    // other and then a link to it at path.
    if (kind.startsWith(QLatin1String("link to "))) {
        const QString reason = makeThing(kind.mid(8), dir, other);
        if (!reason.isEmpty())
            return reason;
        return QFile::link(other, path) ? QString() : QStringLiteral("symlink failed");
    }
    // other is never made here, so the link points at nothing.
    if (kind == QLatin1String("dangling link"))
        return QFile::link(other, path) ? QString() : QStringLiteral("symlink failed");
    // The link points at itself, so following it can never end at a file.
    if (kind == QLatin1String("looping link"))
        return QFile::link(path, path) ? QString() : QStringLiteral("symlink failed");
    // Folders, FIFOs, sockets and devices go to testsupport::makeNode, and its answer is returned
    // unchanged as the skip reason.
    return testsupport::makeNode(kind, path);
}

// What a killed writer leaves in folder: its hidden file, no longer locked, under the name
// it was given. Made by a writer in a folder of its own, then linked into folder.
QString leftoverOfAWriter(const QString& folder)
{
    // A new StagedFile removes leftovers in its own folder (see newWriterCleansItsFolderOnly). The
    // writer therefore works in a subfolder, so making one leftover never deletes an earlier one
    // in folder.
    const QString maker = folder + QStringLiteral("/.maker");
    // An empty name means failure; callers check for it with QVERIFY.
    if (!QDir().mkpath(maker))
        return {};
    QString name;
    {
        // staged is destroyed at the closing brace without commit. Only the hard link made inside
        // the block keeps its file.
        StagedFile staged(maker + QStringLiteral("/target"), QStringLiteral(".t-"),
                          QStringLiteral(".tmp"), Existing::Refuse);
        name = QFileInfo(staged.path()).fileName();
        // A hard link shares the writer's inode, so the name in folder is the very file the writer
        // made; a copy would count as someone else's file.
        if (::link(native(staged.path()).constData(), native(folder + u'/' + name).constData()) !=
            0)
            name.clear();
    }
    // Removing maker takes away the writer's own name, leaving the link in folder as the only name
    // of the file.
    QDir(maker).removeRecursively();
    return name;
}

} // namespace

// Writing a new file in place: special files are refused, modes are kept, and the files a
// dead writer left are removed while a live writer's stay.
class TestStagedFile : public QObject
{
    Q_OBJECT

private slots:
    // replaceable is the expected outcome under ReplaceRegular and creatable the one under Refuse.
    // Only a missing target may be created, because any existing entry, even a dangling link,
    // takes the name.
    void targets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replaceable"); // with ReplaceRegular
        QTest::addColumn<bool>("creatable");   // with Refuse
        QTest::newRow("missing") << "missing" << true << true;
        QTest::newRow("regular file") << "regular file" << true << false;
        QTest::newRow("folder") << "folder" << false << false;
        QTest::newRow("FIFO") << "FIFO" << false << false;
        QTest::newRow("socket") << "socket" << false << false;
        QTest::newRow("device node") << "device" << false << false;
        // The link itself is replaced, so its target must keep "old" (checked after commit).
        QTest::newRow("link to a regular file") << "link to regular file" << true << false;
        QTest::newRow("link to a folder") << "link to folder" << false << false;
        QTest::newRow("link to a FIFO") << "link to FIFO" << false << false;
        QTest::newRow("link to a socket") << "link to socket" << false << false;
        QTest::newRow("link to a device node") << "link to device" << false << false;
        QTest::newRow("dangling link") << "dangling link" << true << false;
        QTest::newRow("looping link") << "looping link" << false << false;
    }
    void targets()
    {
        QFETCH(QString, kind);
        QFETCH(bool, replaceable);
        QFETCH(bool, creatable);
        // Each row runs both policies, each in a fresh temporary folder, so the first pass cannot
        // affect the second.
        for (const Existing existing : {Existing::ReplaceRegular, Existing::Refuse}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("target"));
            const QString skip = makeThing(kind, dir.path(), path);
            // QSKIP ends the whole row, including any pass not yet run.
            if (!skip.isEmpty())
                QSKIP(qPrintable(skip));
            // Mode and listing are taken before writing, so a refusal can be shown to have changed
            // nothing.
            const mode_t before = modeOf(path);
            const QStringList entries = QDir(dir.path())
                                            .entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
            // For example, "dangling link" under Refuse gives creatable = false, so an AppError is
            // expected.
            const bool allowed = existing == Existing::Refuse ? creatable : replaceable;
            try {
                StagedFile staged(path, QStringLiteral(".t-"), QStringLiteral(".tmp"), existing);
                writeFile(staged.path(), "new");
                staged.commit();
                // Reaching this line means commit succeeded, which fails the row if it was meant
                // to be refused.
                QVERIFY2(allowed, "written over a target that should stay");
                // Because modeOf uses lstat, this proves a link was replaced by a regular file
                // rather than written through.
                QVERIFY(S_ISREG(modeOf(path)));
                QCOMPARE(testsupport::readFile(path), QByteArray("new"));
                if (kind == QLatin1String("link to regular file"))
                    QCOMPARE(testsupport::readFile(dir.filePath(QStringLiteral("other"))),
                             QByteArray("old"));
            } catch (const AppError& error) {
                // Being refused is correct only when the row says the write is not allowed.
                QVERIFY2(!allowed, qPrintable(error.message()));
                QVERIFY2(error.message().contains(path), qPrintable(error.message()));
                // Only non-regular targets must carry this phrase. Regular files, missing targets
                // and dangling links are refused only under Refuse, because the name is taken.
                if (!kind.contains(QLatin1String("regular")) && kind != QLatin1String("missing") &&
                    kind != QLatin1String("dangling link"))
                    QVERIFY2(error.message().contains(QStringLiteral("не обычный файл")),
                             qPrintable(error.message()));
                // A refusal must leave the target's type and mode unchanged and add no staged file
                // to the folder.
                QCOMPARE(modeOf(path), before);
                QCOMPARE(QDir(dir.path())
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                         entries);
            }
        }
    }

    void modes_data()
    {
        // For new files, expected is 0666 with the umask bits cleared, for example 0666 & ~0077 =
        // 0600. A replaced file keeps its old mode whatever the umask.
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("oldMode"); // -1: no file before
        QTest::addColumn<int>("expected");
        QTest::newRow("new file, umask 022") << 0022 << -1 << 0644;
        QTest::newRow("new file, umask 077") << 0077 << -1 << 0600;
        QTest::newRow("new file, umask 002") << 0002 << -1 << 0664;
        QTest::newRow("replaced 0600, umask 022") << 0022 << 0600 << 0600;
        QTest::newRow("replaced 0664, umask 077") << 0077 << 0664 << 0664;
        QTest::newRow("replaced 0640, umask 0") << 0 << 0640 << 0640;
    }
    void modes()
    {
        QFETCH(int, umask);
        QFETCH(int, oldMode);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.xlsx"));
        if (oldMode >= 0) {
            writeFile(path, "old");
            QCOMPARE(::chmod(native(path).constData(), mode_t(oldMode)), 0);
        }
        // The umask is process-wide, so it is set only around constructing and committing the file
        // and restored right after.
        const mode_t previous = ::umask(mode_t(umask));
        {
            StagedFile staged(path, QStringLiteral(".t-"), QStringLiteral(".tmp"),
                              Existing::ReplaceRegular, false);
            writeFile(staged.path(), "new");
            staged.commit();
        }
        ::umask(previous);
        // & 07777 drops the file-type bits of st_mode and keeps the permission, setuid, setgid and
        // sticky bits.
        QCOMPARE(int(modeOf(path) & 07777), expected);
    }

    void deadWritersLeftoversGoLiveOnesStay()
    {
        QTemporaryDir dir;
        // A writer that is still at work in this process holds its file.
        StagedFile live(dir.filePath(QStringLiteral("live")), QStringLiteral(".t-"),
                        QStringLiteral(".tmp"), Existing::Refuse);
        // This journal matches the leftover pattern, but it belongs to a held file, so it must
        // stay.
        writeFile(live.path() + QStringLiteral("-journal"), "live journal");
        // Nobody holds these: their writer is gone.
        const QString leftover = leftoverOfAWriter(dir.path());
        QVERIFY(!leftover.isEmpty());
        // Expected to go: the dead writer's file, its journal, and a -wal file whose base file is
        // not present.
        const QStringList dead = {leftover, leftover + QStringLiteral("-journal"),
                                  QStringLiteral(".t-zzzzzz-i7b.tmp-wal")};
        // Other names; a name of the pattern on a file it was not made for; a link of the
        // pattern that points elsewhere.
        const QStringList others = {
            QStringLiteral(".t-Ab3dE.tmp"),           QStringLiteral(".t-Ab3dE9.tmp"),
            QStringLiteral(".t-Ab3dE9-i1.tmpx"),      QStringLiteral("t-Ab3dE9-i1.tmp"),
            QStringLiteral(".u-Ab3dE9-i1.tmp"),       QStringLiteral(".t-Ab3dE9-i01.tmp"),
            QStringLiteral(".t-Ab3dE9-i1.tmp-other"), QStringLiteral(".t-Ab3dE9-i1.tmp")};
        // mid(1) skips the leftover itself, which leftoverOfAWriter has already made.
        for (const QString& name : dead.mid(1) + others)
            writeFile(dir.filePath(name), "x");
        writeFile(dir.filePath(QStringLiteral("kept")), "the link's target");
        // A symlink with a matching name must stay, and the file it points to must keep its
        // content.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("kept")),
                            dir.filePath(QStringLiteral(".t-LINKED-i1.tmp"))));
        // A folder with a matching name must also stay.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".t-Folder-i1.tmp")));

        QStringList removed =
            StagedFile::removeLeftovers(dir.path(), QStringLiteral(".t-"), QStringLiteral(".tmp"));
        // Both lists are sorted, so only which names were removed is compared, not the order.
        removed.sort();
        QStringList expected = dead;
        expected.sort();
        QCOMPARE(removed, expected);
        for (const QString& name : others)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral(".t-LINKED-i1.tmp"))).isSymLink());
        QCOMPARE(testsupport::readFile(dir.filePath(QStringLiteral("kept"))),
                 QByteArray("the link's target"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral(".t-Folder-i1.tmp"))).isDir());
        QVERIFY(QFile::exists(live.path()));
        QVERIFY(QFile::exists(live.path() + QStringLiteral("-journal")));
    }

    // A killed writer's file, renamed or copied by the user, is the user's file now.
    void leftoverUnderAnotherFilesNameStays()
    {
        QTemporaryDir dir;
        const QString leftover = leftoverOfAWriter(dir.path());
        QVERIFY(!leftover.isEmpty());
        // Copy, remove and rename put different bytes under the same name. The name still matches,
        // but the file is not the one the writer made, so nothing is removed.
        const QString copy = dir.filePath(QStringLiteral("copy"));
        QVERIFY(QFile::copy(dir.filePath(leftover), copy));
        QVERIFY(QFile::remove(dir.filePath(leftover)));
        QVERIFY(QFile::rename(copy, dir.filePath(leftover)));
        QCOMPARE(
            StagedFile::removeLeftovers(dir.path(), QStringLiteral(".t-"), QStringLiteral(".tmp")),
            QStringList());
        QVERIFY(QFile::exists(dir.filePath(leftover)));
    }

    void newWriterCleansItsFolderOnly()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        // One leftover in dir and one in sub; only the one beside the new writer's target may go.
        const QString here = dir.filePath(leftoverOfAWriter(dir.path()));
        const QString elsewhere = dir.filePath(
            QStringLiteral("sub/") + leftoverOfAWriter(dir.filePath(QStringLiteral("sub"))));
        QVERIFY(QFileInfo(here).isFile());
        QVERIFY(QFileInfo(elsewhere).isFile());
        {
            // Constructing the writer is enough to clean its folder. Because it is destroyed
            // uncommitted, only "sub" remains afterwards.
            StagedFile staged(dir.filePath(QStringLiteral("target")), QStringLiteral(".t-"),
                              QStringLiteral(".tmp"), Existing::Refuse);
            QVERIFY(!QFile::exists(here));
            QVERIFY(QFile::exists(elsewhere));
        }
        // Not moved into place: nothing of it stays.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sub")});
    }

    void unwritableFolderNamesTheTarget()
    {
        // Not even root may make files here, so this runs everywhere.
        const QString path = QStringLiteral("/proc/albarium-staged.tmp");
        // /proc refuses new files, so the constructor must throw, and the message must name the
        // target path.
        try {
            StagedFile staged(path, QStringLiteral(".t-"), QStringLiteral(".tmp"),
                              Existing::Refuse);
            QFAIL("a file was made in /proc");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            // The message must also name the folder itself, in «» quotes.
            QVERIFY2(error.message().contains(QStringLiteral("«/proc»")),
                     qPrintable(error.message()));
        }
    }

    void refusedWhenTargetAppearsMeanwhile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        StagedFile staged(path, QStringLiteral(".t-"), QStringLiteral(".tmp"), Existing::Refuse);
        writeFile(staged.path(), "new");
        // The target appears after staging but before commit, so Refuse must be checked again at
        // commit and the other file must keep its bytes.
        writeFile(path, "someone else's");
        QVERIFY_THROWS_EXCEPTION(AppError, staged.commit());
        QCOMPARE(testsupport::readFile(path), QByteArray("someone else's"));
    }
};

// No GUI is needed. The .moc include is required because the Q_OBJECT class is declared in this
// .cpp.
QTEST_GUILESS_MAIN(TestStagedFile)
#include "TestStagedFile.moc"
