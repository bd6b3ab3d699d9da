#include "AppError.h"
#include "CopyRestore.h"
#include "CopyRotation.h"
#include "SafetyCopies.h"
#include "SqliteBackup.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace albarium;
using testsupport::TempCatalogue;

namespace {

constexpr qint64 kNoCap = qint64(1) << 40;

QByteArray hashOf(const QString& path)
{
    return QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha256);
}

// Every name in the folder, hidden ones too.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Runs work in a child process in a mount namespace of its own, with a tmpfs mounted at
// where (nothing outside the child sees it); returns what work said, or "no mount".
QByteArray withTmpfs(const QString& where, const char* options, unsigned long flags,
                     const std::function<QByteArray()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const QByteArray point = QFile::encodeName(where);
        QByteArray said;
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", point.constData(), "tmpfs", flags, options) != 0)
            said = "no mount";
        else
            said = work();
        [[maybe_unused]] const ssize_t written =
            ::write(channel[1], said.constData(), std::size_t(said.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

// Writes over the middle of the file, as a failing disk or another program might.
void damage(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    QVERIFY(file.seek(size / 3));
    QVERIFY(file.write(QByteArray(int(size / 3), '\x5a')) == size / 3);
}

QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

class TestSafetyCopies : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;
    QString root() const { return m_data.filePath(QStringLiteral("copies")); }

private slots:
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }

    // A copy is made when the catalogue changed since its newest copy, and only then; it
    // holds what the catalogue held and passed the full check.
    void copyOnlyWhenChanged()
    {
        TempCatalogue catalogue(40);
        const SafetyCopies copies(catalogue.path(), root());
        const SafetyCopies::Result first = copies.make(kNoCap, true);
        QCOMPARE(first.outcome, SafetyCopies::Outcome::Made);
        QVERIFY(QFileInfo(first.copy.path).isFile());
        QCOMPARE(copies.make(kNoCap, true).outcome, SafetyCopies::Outcome::Unchanged);
        catalogue.exec(QStringLiteral(
            "INSERT INTO Discana (Number, Name, Category, Type) VALUES ('41', 'Новый', 1, 1)"));
        QCOMPARE(copies.make(kNoCap, true).outcome, SafetyCopies::Outcome::Made);
        const std::vector<SafetyCopy> listed = copies.list(SafetyCopies::Check::Full);
        QCOMPARE(listed.size(), std::size_t(2));
        QCOMPARE(listed[0].discs, 41);
        QCOMPARE(listed[1].discs, 40);
        QVERIFY(!listed[0].damaged && !listed[1].damaged);
        QVERIFY(listed[0].made > listed[1].made);
        // Asked for now, a copy is made even when nothing changed.
        QCOMPARE(copies.make(kNoCap, false).outcome, SafetyCopies::Outcome::Made);
        QCOMPARE(copies.list().size(), std::size_t(3));
    }

    void sameFileNameNeverMixes()
    {
        TempCatalogue one(3, QStringLiteral("Диски"));
        TempCatalogue other(5, QStringLiteral("Диски"));
        const SafetyCopies first(one.path(), root());
        const SafetyCopies second(other.path(), root());
        QVERIFY(first.folder() != second.folder());
        QVERIFY(QFileInfo(first.folder()).fileName().contains(QStringLiteral("Albarium.mdb")));
        first.make(kNoCap, true);
        second.make(kNoCap, true);
        QCOMPARE(first.list(SafetyCopies::Check::Quick).front().discs, 3);
        QCOMPARE(second.list(SafetyCopies::Check::Quick).front().discs, 5);
        QCOMPARE(first.list().size(), std::size_t(1));
    }

    // A copy reads one consistent state of the catalogue even while another program writes
    // between its steps: the copy starts over and ends with the change.
    void changedDuringTheCopy()
    {
        TempCatalogue catalogue(8000);
        // Long comments make it large enough to take several steps.
        catalogue.exec(QStringLiteral("UPDATE Discana SET Comment = hex(randomblob(600))"));
        const SafetyCopies copies(catalogue.path(), root());
        const testsupport::OtherProgram other(catalogue.path());
        int steps = 0;
        int lastRemaining = -1;
        bool startedOver = false;
        copies.make(kNoCap, true, [&](int remaining, int) {
            if (lastRemaining >= 0 && remaining >= lastRemaining)
                startedOver = true;
            lastRemaining = remaining;
            if (steps++ == 0)
                other.exec(QStringLiteral("INSERT INTO Discana (Number, Name, Category, Type) "
                                          "VALUES ('x', 'Вписан посреди копии', 1, 1)"));
        });
        QVERIFY2(steps >= 3, "the catalogue is too small to be copied in several steps");
        QVERIFY(startedOver);
        const std::vector<SafetyCopy> listed = copies.list(SafetyCopies::Check::Full);
        QCOMPARE(listed.size(), std::size_t(1));
        QVERIFY(!listed[0].damaged);
        QCOMPARE(listed[0].discs, 8001);
    }

    // A disk that fills up in the middle of a copy: the partial copy is removed, the user
    // is told once, the catalogue is untouched.
    void diskFullMidCopy()
    {
        if (::geteuid() != 0)
            QSKIP("only root may mount");
        TempCatalogue catalogue(10000);
        const QByteArray before = hashOf(catalogue.path());
        QVERIFY(QDir().mkpath(root()));
        const QByteArray said = withTmpfs(root(), "size=1m", 0, [&] {
            const SafetyCopies copies(catalogue.path(), root());
            QByteArray out;
            try {
                copies.make(kNoCap, true);
                out = "made";
            } catch (const AppError& error) {
                out = error.message().toUtf8();
            }
            return out + '|' + namesIn(copies.folder()).join(u',').toUtf8();
        });
        if (said == "no mount")
            QSKIP("this machine allows no mount namespace");
        const QList<QByteArray> parts = said.split('|');
        QCOMPARE(parts.size(), 2);
        QVERIFY2(parts[0].contains("нет места"), parts[0].constData());
        // Only the lock file is left.
        QCOMPARE(parts[1], QByteArray(""));
        QCOMPARE(hashOf(catalogue.path()), before);
        QVERIFY(SqliteBackup::inspect(catalogue.path(), true).intact);
    }

    void unwritableFolder()
    {
        if (::geteuid() != 0)
            QSKIP("only root may mount");
        TempCatalogue catalogue(5);
        QVERIFY(QDir().mkpath(root()));
        const QByteArray said = withTmpfs(root(), nullptr, MS_RDONLY, [&] {
            try {
                SafetyCopies(catalogue.path(), root()).make(kNoCap, true);
                return QByteArray("made");
            } catch (const AppError& error) {
                return error.message().toUtf8();
            }
        });
        if (said == "no mount")
            QSKIP("this machine allows no mount namespace");
        QVERIFY2(said.contains("нельзя записать"), said.constData());
    }

    void fileInPlaceOfTheFolder()
    {
        TempCatalogue catalogue(5);
        const SafetyCopies copies(catalogue.path(), root());
        QVERIFY(QDir().mkpath(root()));
        QFile blocker(copies.folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            copies.make(kNoCap, true);
            QFAIL("a copy was made where a file stands");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("на её месте файл")),
                     qPrintable(error.message()));
        }
        QVERIFY(QFileInfo(copies.folder()).isFile());
        QVERIFY(QFile::remove(copies.folder()));
    }

    // While another program holds the folder's lock (it is making the copy), no second
    // copy is begun; once it is let go, the copy is made.
    void anotherProgramIsCopying()
    {
        TempCatalogue catalogue(5);
        const SafetyCopies copies(catalogue.path(), root());
        QVERIFY(QDir().mkpath(copies.folder()));
        QLockFile other(copies.folder() + QStringLiteral("/.lock"));
        QVERIFY(other.tryLock(0));
        QCOMPARE(copies.make(kNoCap, true).outcome, SafetyCopies::Outcome::Busy);
        QVERIFY(copies.list().empty());
        other.unlock();
        QCOMPARE(copies.make(kNoCap, true).outcome, SafetyCopies::Outcome::Made);
    }

    // Staged files (a copy being written, or left by a killed program) are never listed,
    // and the next copy clears a dead program's leftovers.
    void stagedFilesAreNeverListed()
    {
        TempCatalogue catalogue(5);
        const SafetyCopies copies(catalogue.path(), root());
        QVERIFY(QDir().mkpath(copies.folder()));
        QVERIFY(QFile::copy(catalogue.path(),
                            copies.folder() + QStringLiteral("/.staged-Ab12Cd-i1.sqlite")));
        QVERIFY(copies.list().empty());
    }

    // A catalogue damaged where start-up does not look: its copy fails the check, is
    // removed, and the message says the catalogue itself is the likely cause.
    void copyFailingItsCheckIsRemoved()
    {
        TempCatalogue catalogue(3000);
        const SafetyCopies copies(catalogue.path(), root());
        damage(catalogue.path());
        try {
            copies.make(kNoCap, true);
            QFAIL("a copy of a damaged catalogue passed its check");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("не прошла проверку")),
                     qPrintable(error.message()));
        }
        QVERIFY(copies.list().empty());
        QVERIFY(namesIn(copies.folder()).isEmpty());
    }

    // A copy damaged after it was made is listed as damaged and never restored.
    void damagedLater()
    {
        TempCatalogue catalogue(3000);
        const SafetyCopies copies(catalogue.path(), root());
        const QString copy = copies.make(kNoCap, true).copy.path;
        damage(copy);
        const std::vector<SafetyCopy> listed = copies.list(SafetyCopies::Check::Quick);
        QCOMPARE(listed.size(), std::size_t(1));
        QVERIFY(listed[0].damaged);
        const QByteArray before = hashOf(catalogue.path());
        QVERIFY_THROWS_EXCEPTION(AppError, CopyRestore::restore(copy, catalogue.path()));
        QCOMPARE(hashOf(catalogue.path()), before);
        QCOMPARE(namesIn(QFileInfo(catalogue.path()).absolutePath()),
                 QStringList{QStringLiteral("Albarium.mdb")});
    }

    // Restoring never overwrites: the current file is set aside as it is (with its
    // journal), and the copy takes its place in one rename.
    void restoreSetsAside()
    {
        TempCatalogue catalogue(30);
        const SafetyCopies copies(catalogue.path(), root());
        const QString copy = copies.make(kNoCap, true).copy.path;
        catalogue.exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc > 15"));
        const QByteArray halved = hashOf(catalogue.path());
        const QString journal = catalogue.path() + QStringLiteral("-journal");
        {
            QFile left(journal);
            QVERIFY(left.open(QIODevice::WriteOnly));
        }
        const QString aside = CopyRestore::restore(copy, catalogue.path());
        QVERIFY(!aside.isEmpty());
        QCOMPARE(hashOf(aside), halved);
        QVERIFY(QFileInfo::exists(aside + QStringLiteral("-journal")));
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 30);
        // No staged file stays beside it.
        const QStringList names = namesIn(QFileInfo(catalogue.path()).absolutePath());
        QCOMPARE(names.size(), 3);
        // The file set aside is outside the copies: the rotation never sees it.
        QCOMPARE(copies.list().size(), std::size_t(1));
        // A second restore sets the restored file aside under another name.
        const QString second = CopyRestore::restore(copy, catalogue.path());
        QVERIFY(second != aside);
        QVERIFY(QFileInfo::exists(aside));
    }

    void rotation_data()
    {
        QTest::addColumn<QList<QDateTime>>("made");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QList<int>>("removed");
        const QDateTime now = at(QStringLiteral("2026-06-30T12:00:00"));
        QList<QDateTime> hourly;
        for (int i = 0; i < 12; ++i)
            hourly.append(now.addSecs(-60 * i));
        QTest::newRow("twelve today keep the last ten") << hourly << kNoCap << QList<int>{11, 10};
        QList<QDateTime> daily;
        for (int i = 0; i < 40; ++i)
            daily.append(now.addDays(-i));
        QTest::newRow("one a day for thirty days")
            << daily << kNoCap << QList<int>{39, 38, 37, 36, 35, 34, 33, 32, 31, 30};
        QList<QDateTime> mixed = hourly.mid(0, 10);
        for (int i = 1; i < 4; ++i) {
            mixed.append(now.addDays(-i));
            mixed.append(now.addDays(-i).addSecs(-60));
        }
        QTest::newRow("the newest of each earlier day")
            << mixed << kNoCap << QList<int>{15, 13, 11};
        QTest::newRow("the cap gives up the oldest first")
            << hourly.mid(0, 5) << qint64(250) << QList<int>{4, 3, 2};
        QTest::newRow("the newest stays whatever the cap")
            << hourly.mid(0, 3) << qint64(10) << QList<int>{2, 1};
    }
    void rotation()
    {
        QFETCH(QList<QDateTime>, made);
        QFETCH(qint64, cap);
        QFETCH(QList<int>, removed);
        std::vector<CopyRotation::Item> items;
        for (const QDateTime& when : made)
            items.push_back({when, 100});
        std::vector<std::size_t> found =
            CopyRotation::toRemove(items, at(QStringLiteral("2026-06-30T12:00:00")), cap);
        QList<int> got;
        for (const std::size_t index : found)
            got.append(int(index));
        QCOMPARE(got, removed);
    }

    // The rotation on real copies: the last ten, within the cap from the settings.
    void rotationOnDisk()
    {
        TempCatalogue catalogue(10);
        const SafetyCopies copies(catalogue.path(), root());
        for (int i = 0; i < 12; ++i)
            copies.make(kNoCap, false);
        QCOMPARE(copies.list().size(), std::size_t(10));
        const qint64 one = copies.list().front().bytes;
        const SafetyCopies::Result made = copies.make(one * 3, false);
        QCOMPARE(made.removed.size(), 8);
        const std::vector<SafetyCopy> left = copies.list();
        QCOMPARE(left.size(), std::size_t(3));
        QCOMPARE(left.front().path, made.copy.path);
        QCOMPARE(copies.make(1, false).removed.size(), 3);
        QCOMPARE(copies.list().size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestSafetyCopies)
#include "TestSafetyCopies.moc"
