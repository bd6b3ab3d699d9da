#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::PrivateConfig;
using testsupport::readFile;
using testsupport::testData;

namespace {

using Run = testsupport::ToolRun;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

struct Identity
{
    mode_t mode = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const QString& path)
{
    struct stat info = {};
    if (::lstat(native(path).constData(), &info) != 0)
        return {};
    return {info.st_mode, info.st_ino};
}

// Makes the special file a row names at path; returns why it cannot, or nothing.
QString makeSpecial(const QString& kind, const QString& path, const QString& aside)
{
    if (kind.startsWith(QLatin1String("link to "))) {
        const QString reason = makeSpecial(kind.mid(8), aside, QString());
        if (!reason.isEmpty())
            return reason;
        return QFile::link(aside, path) ? QString() : QStringLiteral("symlink failed");
    }
    return testsupport::makeNode(kind, path);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// What albarium-db writes: never over a special file, and nothing a killed run left stays.
class TestWrittenFiles : public QObject
{
    Q_OBJECT

private:
    PrivateConfig m_config;
    std::unique_ptr<testsupport::TempCatalogue> m_catalogue;

    QProcess* startTool(const QStringList& args) const
    {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(ALBARIUM_TOOL), args);
        return process;
    }

    // A tool that opened a FIFO would wait for a writer forever: it counts as hung.
    Run runTool(const QStringList& args) const
    {
        return testsupport::runTool(
            args, {QString(), testsupport::environmentWithConfig(m_config.path()), 60000});
    }

    // The arguments that make command write target.
    QStringList argumentsFor(const QString& command, const QString& target, bool force) const
    {
        QStringList args{command};
        if (command == QLatin1String("import-access"))
            args << testData(QStringLiteral("Albarium-access2000.mdb"));
        else if (command == QLatin1String("export-xlsx"))
            args << m_catalogue->path();
        args << target;
        if (force)
            args << QStringLiteral("--force");
        return args;
    }

private slots:
    void initTestCase() { m_catalogue = std::make_unique<testsupport::TempCatalogue>(20); }

    void specialTargetIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("force");
        const QStringList kinds = {
            QStringLiteral("device"),         QStringLiteral("FIFO"),
            QStringLiteral("socket"),         QStringLiteral("folder"),
            QStringLiteral("link to device"), QStringLiteral("link to FIFO"),
            QStringLiteral("link to socket"), QStringLiteral("link to folder")};
        for (const QString& kind : kinds) {
            for (const char* command : {"export-xlsx", "import-access"})
                for (const bool force : {false, true})
                    QTest::addRow("%s, %s%s", command, qPrintable(kind), force ? ", --force" : "")
                        << QString::fromLatin1(command) << kind << force;
            QTest::addRow("create, %s", qPrintable(kind))
                << QStringLiteral("create") << kind << false;
        }
    }
    void specialTargetIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(bool, force);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString aside = dir.filePath(QStringLiteral("aside"));
        const QString skip = makeSpecial(kind, target, aside);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        const Identity before = identityOf(target);
        const Identity asideBefore = identityOf(aside);
        const QStringList listed = entries(dir.path());

        const Run run = runTool(argumentsFor(command, target, force));
        QVERIFY2(run.exitCode == 1, qPrintable(run.err));
        QVERIFY2(run.err.contains(target), qPrintable(run.err));
        // A folder is named as such; everything else is refused as not a regular file.
        const QString reason =
            kind == QLatin1String("folder") || (command == QLatin1String("import-access") &&
                                                kind == QLatin1String("link to folder"))
                ? QStringLiteral("папка")
                : QStringLiteral("не обычный файл");
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY(identityOf(target) == before);
        QVERIFY(identityOf(aside) == asideBefore);
        QCOMPARE(entries(dir.path()), listed);
    }

    // --force replaces a symbolic link to a regular file by the new file; the file it
    // pointed to is left as it was.
    void forceReplacesTheLinkNotItsTarget_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("export-xlsx") << QStringLiteral("export-xlsx");
        QTest::newRow("import-access") << QStringLiteral("import-access");
    }
    void forceReplacesTheLinkNotItsTarget()
    {
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString aside = dir.filePath(QStringLiteral("aside"));
        {
            QFile file(aside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        QVERIFY(QFile::link(aside, target));
        const Run run = runTool(argumentsFor(command, target, true));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(!QFileInfo(target).isSymLink());
        QVERIFY(QFileInfo(target).isFile());
        QCOMPARE(readFile(aside), QByteArray("kept"));
    }

    // A run killed while writing leaves its hidden file; the next run in that folder
    // removes it, and a run in another folder does not.
    void nextRunRemovesAKilledRunsFile_data()
    {
        QTest::addColumn<QStringList>("slowArgs");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("create") << QStringList{QStringLiteral("create"), QStringLiteral("@"),
                                               QStringLiteral("--sample"),
                                               QStringLiteral("3000000")}
                                << QStringLiteral(".Albarium-??????"
                                                  "-i*.tmp");
    }
    void nextRunRemovesAKilledRunsFile()
    {
        QFETCH(QStringList, slowArgs);
        QFETCH(QString, pattern);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
        slowArgs.replaceInStrings(QStringLiteral("@"), dir.filePath(QStringLiteral("slow.mdb")));
        std::unique_ptr<QProcess> slow(startTool(slowArgs));
        QVERIFY(slow->waitForStarted());
        const QStringList nameFilter{pattern};
        QStringList left;
        for (QDeadlineTimer deadline(60000); left.isEmpty() && !deadline.hasExpired();) {
            QThread::msleep(50);
            left = QDir(dir.path()).entryList(nameFilter, QDir::Files | QDir::Hidden);
        }
        QVERIFY2(!left.isEmpty(), "the slow run made no temporary file");
        // Long enough for the file to have rows and a journal.
        QThread::msleep(500);
        QCOMPARE(slow->state(), QProcess::Running);
        slow->kill();
        QVERIFY(slow->waitForFinished());
        QVERIFY(!QDir(dir.path()).entryList(nameFilter, QDir::Files | QDir::Hidden).isEmpty());

        // A run that writes elsewhere leaves it alone.
        Run run = runTool({QStringLiteral("create"), dir.filePath(QStringLiteral("other/a.mdb"))});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(QDir(dir.path()).entryList(nameFilter, QDir::Files | QDir::Hidden), left);

        run = runTool({QStringLiteral("create"), dir.filePath(QStringLiteral("b.mdb"))});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(entries(dir.path()),
                 QStringList({QStringLiteral("b.mdb"), QStringLiteral("other")}));
    }
};

QTEST_GUILESS_MAIN(TestWrittenFiles)
#include "TestWrittenFiles.moc"
