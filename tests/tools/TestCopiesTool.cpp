/*
 * Runs the albarium-db tool as separate processes to test backup, the copies listing and restore
 * on temporary catalogues. Every run gets XDG_CONFIG_HOME and XDG_DATA_HOME inside m_home, so its
 * copies land in a folder that copiesOf can read directly through SafetyCopies. run waits for a
 * tool to finish. start returns a running QProcess, so two tools can overlap or one can be killed
 * halfway. The tests then compare the tool's output, the copies SafetyCopies lists and the files
 * left in each folder.
 */
#include "SafetyCopies.h"
#include "SqliteBackup.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using albarium::SafetyCopies;
using albarium::SafetyCopy;
using testsupport::TempCatalogue;
using testsupport::ToolRun;

namespace {

// Staged copies are hidden files named .staged-* in the copies folder; killedMidCopy expects them
// to exist on disk while SafetyCopies::list leaves them out.
QStringList hiddenFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".staged-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// albarium-db copies, backup and restore, as separate programs do them: two at once make
// one copy, a killed one leaves nothing listed, a restore sets the old file aside.
class TestCopiesTool : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both XDG folders point inside m_home, so the tool keeps its settings and its copies
        // there and not in the user's own home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        return env;
    }
    ToolRun run(const QStringList& args) const
    {
        testsupport::ToolOptions options;
        options.environment = environment();
        return testsupport::runTool(args, options);
    }
    // The copies as the program finds them under the test's own data folder.
    SafetyCopies copiesOf(const QString& catalogue) const
    {
        // This path has to match where the tool keeps copies under XDG_DATA_HOME, or list() would
        // find nothing and the counts below would fail.
        return SafetyCopies(catalogue, m_home.filePath(QStringLiteral("data")) +
                                           QStringLiteral("/Velmora/Velmora-Albarium/copies"));
    }
    std::unique_ptr<QProcess> start(const QStringList& args) const
    {
        // The process is only started; the caller waits for it, reads its output or kills it.
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(QStringLiteral(ALBARIUM_TOOL), args);
        return process;
    }

private slots:
    void backupListRestore()
    {
        TempCatalogue catalogue(25);
        const ToolRun made = run({QStringLiteral("backup"), catalogue.path()});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY2(made.out.contains(QStringLiteral("проверена")), qPrintable(made.out));
        const ToolRun again =
            run({QStringLiteral("backup"), catalogue.path(), QStringLiteral("--if-changed")});
        QVERIFY2(again.out.contains(QStringLiteral("не изменился после последней копии")),
                 qPrintable(again.out));

        const ToolRun listed = run({QStringLiteral("copies"), catalogue.path()});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(QStringLiteral("дисков: 25  цела")), qPrintable(listed.out));
        const std::vector<SafetyCopy> copies = copiesOf(catalogue.path()).list();
        QCOMPARE(copies.size(), std::size_t(1));

        // With ids 1 to 25 this keeps discs 1 to 10, so the restore has to bring the count from 10
        // back to 25, and the file set aside must hold the 10.
        catalogue.exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc > 10"));
        const ToolRun restored =
            run({QStringLiteral("restore"), copies.front().path, catalogue.path()});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 25);
        const QStringList aside =
            QDir(catalogue.folder()).entryList({QStringLiteral("Albarium.mdb.before-restore-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(restored.out.contains(aside.front()), qPrintable(restored.out));
        // The file set aside is the catalogue as it was, ten discs.
        QCOMPARE(albarium::SqliteBackup::inspect(
                     catalogue.folder() + QLatin1Char('/') + aside.front(), true)
                     .discs,
                 10);
    }

    void backupIntoAFile()
    {
        TempCatalogue catalogue(7);
        QTemporaryDir target;
        const QString file = target.filePath(QStringLiteral("Albarium.mdb"));
        const ToolRun made = run({QStringLiteral("backup"), catalogue.path(), file});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QCOMPARE(run({QStringLiteral("check"), file}).exitCode, 0);
        // Never onto an existing file.
        QCOMPARE(run({QStringLiteral("backup"), catalogue.path(), file}).exitCode, 1);
    }

    // Two programs opening one catalogue at once make one copy between them.
    void twoProgramsMakeOneCopy()
    {
        // 20000 discs make each backup long enough that the two processes run at the same time.
        TempCatalogue catalogue(20000);
        const QStringList args{QStringLiteral("backup"), catalogue.path(),
                               QStringLiteral("--if-changed")};
        const std::unique_ptr<QProcess> one = start(args);
        const std::unique_ptr<QProcess> two = start(args);
        QVERIFY(one->waitForFinished(120000));
        QVERIFY(two->waitForFinished(120000));
        QCOMPARE(one->exitCode(), 0);
        QCOMPARE(two->exitCode(), 0);
        const QString said = QString::fromUtf8(one->readAllStandardOutput()) +
                             QString::fromUtf8(two->readAllStandardOutput());
        // Both exit with 0, yet only one may report making a copy; the other has to find that copy
        // already made.
        QCOMPARE(said.count(QStringLiteral("Сделана копия")), 1);
        QCOMPARE(copiesOf(catalogue.path()).list().size(), std::size_t(1));
    }

    // A program killed in the middle of a copy: nothing of it is ever listed, and the next
    // copy clears what it left.
    void killedMidCopy()
    {
        TempCatalogue catalogue(20000);
        // hex(randomblob(2000)) is a 4000-character text, about 80 MB over 20000 discs, which
        // keeps the copy running long enough to be seen half written.
        catalogue.exec(QStringLiteral("UPDATE Discana SET Comment = hex(randomblob(2000))"));
        const SafetyCopies copies = copiesOf(catalogue.path());
        const std::unique_ptr<QProcess> tool = start({QStringLiteral("backup"), catalogue.path()});
        QVERIFY(tool->waitForStarted());
        bool caught = false;
        // Polls about every 200 microseconds until a staged file has bytes in it; if the tool ends
        // first the loop stops and the check below fails.
        for (QDeadlineTimer deadline(120000); !deadline.hasExpired() && !caught;) {
            for (const QString& name : hiddenFiles(copies.folder()))
                caught = caught || QFileInfo(copies.folder() + QLatin1Char('/') + name).size() > 0;
            if (!caught && tool->state() == QProcess::NotRunning)
                break;
            if (!caught)
                QThread::usleep(200);
        }
        QVERIFY2(caught, "the copy ended before it could be caught half written");
        tool->kill();
        QVERIFY(tool->waitForFinished());
        // The half-written file stays on disk but is listed neither by SafetyCopies nor by the
        // tool's copies command.
        QVERIFY(copies.list().empty());
        QVERIFY(!hiddenFiles(copies.folder()).isEmpty());
        const ToolRun listed = run({QStringLiteral("copies"), catalogue.path()});
        QVERIFY2(listed.out.endsWith(QStringLiteral("нет\n")), qPrintable(listed.out));

        const ToolRun next = run({QStringLiteral("backup"), catalogue.path()});
        QVERIFY2(next.exitCode == 0, qPrintable(next.err));
        QVERIFY(hiddenFiles(copies.folder()).isEmpty());
        // The next backup removed the leftover, and its own copy passes the full check with all
        // 20000 discs.
        QCOMPARE(copies.list(SafetyCopies::Check::Full).front().discs, 20000);
    }

    void damagedCopyIsListedAndRefused()
    {
        TempCatalogue catalogue(3000);
        QCOMPARE(run({QStringLiteral("backup"), catalogue.path()}).exitCode, 0);
        const QString copy = copiesOf(catalogue.path()).list().front().path;
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Overwrites the middle third of the copy with 0x5a: for a 3 MB file, bytes from 1 MB
            // to 2 MB. The inner scope closes the file before the tool reads it.
            QVERIFY(file.seek(file.size() / 3));
            file.write(QByteArray(int(file.size() / 3), '\x5a'));
        }
        const ToolRun listed = run({QStringLiteral("copies"), catalogue.path()});
        QVERIFY2(listed.out.contains(QStringLiteral("ПОВРЕЖДЕНА")), qPrintable(listed.out));
        const ToolRun restored = run({QStringLiteral("restore"), copy, catalogue.path()});
        QCOMPARE(restored.exitCode, 1);
        QVERIFY2(restored.err.contains(QStringLiteral("повреждена")), qPrintable(restored.err));
        // A refused restore sets nothing aside and stages nothing, so the folder holds only the
        // catalogue, hidden files included.
        QCOMPARE(QDir(catalogue.folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Albarium.mdb")});
    }
};

QTEST_GUILESS_MAIN(TestCopiesTool)
#include "TestCopiesTool.moc"
