/*
 * Checks that WriteReportWorkbook fails cleanly when its target cannot be written: it must throw
 * AppError naming the path and leave the folder tree exactly as listTree saw it before. Targets
 * that cannot be written are built in a QTemporaryDir, and /proc serves as a place where no one
 * may create files. Disk-full runs go through a child Agent whose per-file byte limit is a share
 * of the size the same report takes with room enough, and the earlier report at the path must
 * survive byte for byte. The leftovers test starts an Agent that stages a hidden file and its
 * -journal, then checks that StagedFile::removeLeftovers keeps them while that agent lives and
 * removes just those two once it is killed.
 */
#include "AppError.h"
#include "ExcelReport.h"
#include "FaultSupport.h"
#include "ReportArray.h"
#include "StagedFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using testsupport::readFile;

#include <unistd.h>

using namespace albarium;
using faultsupport::Agent;
using faultsupport::listTree;

namespace {

// Three rows, filled as rows 1 to 3 for a report of size 3, each with a number, a Cyrillic name
// and a category, so the workbook holds real non-ASCII cell text.
ReportArray smallReport()
{
    ReportArray report(3);
    for (int row = 1; row <= 3; ++row) {
        report.set(row, ReportArray::Number, QString::number(row));
        report.set(row, ReportArray::Name, QStringLiteral("Диск %1").arg(row));
        report.set(row, ReportArray::Category, QStringLiteral("Музыка"));
    }
    return report;
}

// QVERIFY and QCOMPARE return from this helper only, not from the calling test, so a failed write
// is recorded but the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// A report that cannot be written says so and leaves nothing half-written behind.
class TestReportFaults : public QObject
{
    Q_OBJECT

private slots:
    void unwritableTargetIsRefusedCleanly_data()
    {
        QTest::addColumn<QString>("relativePath");
        // needsNonRoot marks the row whose refusal rests only on permission bits, which root
        // ignores.
        QTest::addColumn<bool>("needsNonRoot");
        QTest::newRow("parent is a regular file")
            << QStringLiteral("plain.txt/report.xlsx") << false;
        QTest::newRow("missing folder") << QStringLiteral("missing/report.xlsx") << false;
        QTest::newRow("missing nested folders") << QStringLiteral("a/b/c/report.xlsx") << false;
        // sub is an empty folder and full holds inner, so in both rows the target path itself is a
        // folder, and the tree check proves neither was replaced or emptied.
        QTest::newRow("target is a folder") << QStringLiteral("sub") << false;
        QTest::newRow("target is a non-empty folder") << QStringLiteral("full") << false;
        QTest::newRow("read-only folder") << QStringLiteral("locked/report.xlsx") << true;
    }
    void unwritableTargetIsRefusedCleanly()
    {
        QFETCH(QString, relativePath);
        QFETCH(bool, needsNonRoot);
        // The effective user id is the one permission checks use, so this is the right test for
        // root.
        if (needsNonRoot && ::geteuid() == 0)
            QSKIP("permission bits do not stop root");
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("plain.txt")), "not a folder");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("full/inner")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // Owner may list and enter locked but not create files in it, so only the permission bits
        // stand in the way of the write.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        // Gives the owner write access back on every exit, failed checks included. Declared after
        // dir, it runs before dir's destructor, so QTemporaryDir can still remove locked.
        const auto unlock = qScopeGuard([&] {
            QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // Taken after the fixture is built, so the final comparison sees only what the write
        // itself left.
        const QStringList before = listTree(dir.path());
        const QString path = dir.filePath(relativePath);

        try {
            WriteReportWorkbook(smallReport(), path, true);
            // Reached only if the write returns normally. An exception other than AppError is not
            // caught here and fails the test as well.
            QFAIL("the report was written");
        } catch (const AppError& error) {
            // The message must hold the full target path as given, so the user can tell which file
            // failed.
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
        // An unchanged tree means no staged temporary file, journal or partial workbook stayed
        // beside the target.
        QCOMPARE(listTree(dir.path()), before);
    }

    void systemFolderIsRefused()
    {
        // Not even root may make files here, so this runs everywhere.
        const QString path = QStringLiteral("/proc/albarium-report.xlsx");
        // /proc is a kernel file system where creating a file fails for every user, root included.
        QVERIFY_THROWS_EXCEPTION(AppError, WriteReportWorkbook(smallReport(), path, true));
        QVERIFY(!QFile::exists(path));
    }

    // The file size limit fails the writes part-way through, as a full disk would; the
    // limits are shares of what the same report needs.
    void fullDiskKeepsTheEarlierReport_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("throughLink");
        // share is the fraction of the measured size allowed per file; see the limit computed
        // below.
        QTest::newRow("no room at all") << 0.0 << false;
        QTest::newRow("room for a tenth") << 0.1 << false;
        QTest::newRow("room for three quarters") << 0.75 << false;
        QTest::newRow("one byte short") << 1.0 << false;
        // Here path names the folder through a symbolic link in another temporary folder, while
        // the checks look at the real folder, so nothing staged through the link may stay there
        // either.
        QTest::newRow("room for a tenth, folder named through a link") << 0.1 << true;
        QTest::newRow("one byte short, folder named through a link") << 1.0 << true;
    }
    void fullDiskKeepsTheEarlierReport()
    {
        QFETCH(double, share);
        QFETCH(bool, throughLink);
        // Rows the agent puts in the report, the same for the measuring run and the limited run,
        // so the measured size applies to both.
        const QString rows = QStringLiteral("3000");
        QTemporaryDir dir;
        QTemporaryDir linkDir;
        const QString via = linkDir.filePath(QStringLiteral("via"));
        // On Unix QFile::link makes a symbolic link; via points at dir.
        QVERIFY(QFile::link(dir.path(), via));
        const QString path = (throughLink ? via : dir.path()) + QStringLiteral("/report.xlsx");

        // With room enough the same run writes the report and leaves nothing else.
        {
            // A limit of 1 << 30 bytes leaves room enough; this run only measures how large the
            // finished report is.
            Agent agent({QStringLiteral("report"), path, rows, QString::number(1 << 30)});
            QVERIFY(agent.waitForExit(60000));
            QVERIFY2(agent.exitStatus() == QProcess::NormalExit && agent.exitCode() == 0,
                     agent.errors());
        }
        const qint64 needed = QFileInfo(path).size();
        // An xlsx workbook is a zip archive, and zip files begin with the bytes PK.
        QVERIFY(readFile(path).startsWith("PK"));
        // Hidden files are listed too, so a staged leftover from the successful run would show up
        // here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("report.xlsx")});

        // A short marker replaces the measured report, so the failed run can be shown not to have
        // touched it.
        writeFile(path, "the earlier report");
        const QStringList before = listTree(dir.path());
        // qMin keeps the limit at least one byte under the need: with needed 50000, share 1.0
        // gives min(50000, 49999) = 49999, share 0.1 gives 5000, and share 0.0 gives 0.
        const qint64 limit = qMin(qint64(needed * share), needed - 1);
        Agent agent({QStringLiteral("report"), path, rows, QString::number(limit)});
        QVERIFY(agent.waitForExit(60000));
        QVERIFY2(!faultsupport::hasSanitizerReport(agent.errors()), agent.errors());
        QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
        // Exit code 1 is the failure the agent must report; on a mismatch the message shows the
        // limit, the needed size and the size now at the path.
        QVERIFY2(agent.exitCode() == 1,
                 qPrintable(QStringLiteral("with %1 of %2 bytes allowed per file the report was "
                                           "reported written, %3 bytes long")
                                .arg(limit)
                                .arg(needed)
                                .arg(QFileInfo(path).size())));
        // The error may be the first line on stderr or follow other lines, hence both forms;
        // either must begin with the Russian could-not-write-the-report text and then the path.
        QVERIFY2(
            agent.errors().contains("\nerror: " + QStringLiteral("Не удалось записать отчёт «").toUtf8() + path.toUtf8()) ||
                agent.errors().startsWith("error: " + QStringLiteral("Не удалось записать отчёт «").toUtf8() + path.toUtf8()),
            agent.errors());
        QCOMPARE(readFile(path), QByteArray("the earlier report"));
        QCOMPARE(listTree(dir.path()), before);
        // Nothing it wrote stays open, unlinked, keeping the disk full.
        const QStringList held = agent.lines().filter(QRegularExpression(QStringLiteral("^held ")));
        QVERIFY2(held.isEmpty(), qPrintable(held.join(QLatin1Char('\n'))));
    }

    // A writer's hidden file stays while its writer lives, whoever else writes into the
    // folder, and goes with the next writer once its writer was killed.
    void leftoversGoOnlyWithTheirWriter_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        // Each row is the hidden-name shape of one kind of writer, given both to the staging agent
        // and to removeLeftovers.
        QTest::newRow("create") << QStringLiteral(".Albarium-") << QStringLiteral(".tmp");
        QTest::newRow("import-access")
            << QStringLiteral(".Albarium-import-") << QStringLiteral(".tmp");
        QTest::newRow("report") << QStringLiteral(".report-") << QStringLiteral(".xlsx.tmp");
    }
    void leftoversGoOnlyWithTheirWriter()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        Agent agent(
            {QStringLiteral("stage"), dir.filePath(QStringLiteral("target")), prefix, suffix});
        // Waits for one line starting with staged, which carries the path of the file the agent
        // staged.
        QVERIFY2(agent.waitForLinesStartingWith(QStringLiteral("staged "), 1, 30000),
                 agent.errors());
        QString staged =
            agent.lines().filter(QRegularExpression(QStringLiteral("^staged "))).value(0);
        // Drops the seven characters of "staged " to keep just the path.
        staged.remove(0, 7);
        QVERIFY2(!staged.isEmpty(), agent.errors());
        const QString journal = staged + QStringLiteral("-journal");
        QVERIFY(QFile::exists(staged));
        QVERIFY(QFile::exists(journal));

        // The live writer's files stay, both for a plain sweep and for a real report.
        QCOMPARE(StagedFile::removeLeftovers(dir.path(), prefix, suffix), QStringList());
        // A real report written into the same folder must also leave the live writer's files
        // alone.
        WriteReportWorkbook(smallReport(), dir.filePath(QStringLiteral("report.xlsx")), true);
        QVERIFY(QFile::exists(staged));
        QVERIFY(QFile::exists(journal));

        // Killing the agent does not remove its files; they stay until a later sweep.
        agent.kill();
        QVERIFY(QFile::exists(staged));
        QStringList removed = StagedFile::removeLeftovers(dir.path(), prefix, suffix);
        // Sorted before comparing; the expected list is already in order, since the journal name
        // is the staged name with -journal appended and so sorts after it.
        removed.sort();
        QCOMPARE(removed,
                 QStringList({QFileInfo(staged).fileName(), QFileInfo(journal).fileName()}));
        // Only the report written while the agent lived remains, hidden files included.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("report.xlsx")});
    }
};

QTEST_GUILESS_MAIN(TestReportFaults)
#include "TestReportFaults.moc"
