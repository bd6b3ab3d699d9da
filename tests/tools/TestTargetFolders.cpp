#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace albarium;
using testsupport::testData;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A home as a new user has it: nothing in it, not even the settings folder.
class FreshHome
{
public:
    FreshHome() : m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        // The settings this process reads back are the home's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configPath()));
    }
    ~FreshHome() { qputenv("XDG_CONFIG_HOME", m_previousConfig); }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;

    QString path() const { return QDir(m_dir.path()).canonicalPath(); }
    QString configPath() const { return path() + QStringLiteral("/.config"); }

    // albarium-db run by the home's user, with the given umask.
    Run tool(const QStringList& args, mode_t mask = 022) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath());
        env.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/.cache"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(path());
        // The child inherits the umask of the moment it is started.
        const mode_t previous = ::umask(mask);
        process.start(QStringLiteral(ALBARIUM_TOOL), args);
        ::umask(previous);
        if (!process.waitForFinished(120000))
            qFatal("albarium-db did not finish");
        Run run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1000;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Everything in the home, hidden files included, relative to it.
    QStringList contents() const
    {
        QStringList found;
        QDirIterator it(path(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(path()).relativeFilePath(it.next()));
        found.sort();
        return found;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfig;
};

mode_t modeOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return info.st_mode & 07777;
}

QString storedDBPath()
{
    const RegValue stored =
        ReadRegValue(RegRoot::HKEY_CURRENT_USER,
                     QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"),
                     QStringLiteral("DBPath"), RegValue(QString()));
    return std::get<QString>(stored);
}

// Folder names that make a path longer than SQLite will open (512 bytes), though each
// name and the whole path are well within the file system's limits.
QString tooLongForTheEngine()
{
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names.append(QString(200, QLatin1Char('a' + i)));
    return names.join(QLatin1Char('/'));
}

} // namespace

// The commands that write a new catalogue make the folders above it that do not exist yet,
// as a new user's first catalogue needs, with the modes the user's umask allows.
class TestTargetFolders : public QObject
{
    Q_OBJECT

private slots:
    void missingFoldersAreMade_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("relative"); // the new catalogue, relative to the home
        QTest::addColumn<int>("mask");

        QTest::newRow("create, the manual's example")
            << QStringLiteral("create") << QStringLiteral("Discs/Albarium.mdb") << 022;
        QTest::newRow("create, two folders, private umask")
            << QStringLiteral("create") << QStringLiteral("Discs/Old/Albarium.mdb") << 077;
        QTest::newRow("create, group umask")
            << QStringLiteral("create") << QStringLiteral("Shared/Albarium.mdb") << 027;
        QTest::newRow("import-access, the manual's example")
            << QStringLiteral("import-access") << QStringLiteral("Discs/Albarium.mdb") << 022;
        QTest::newRow("import-access, two folders, private umask")
            << QStringLiteral("import-access") << QStringLiteral("Discs/Old/Albarium.mdb") << 077;
    }

    void missingFoldersAreMade()
    {
        QFETCH(QString, command);
        QFETCH(QString, relative);
        QFETCH(int, mask);
        FreshHome home;
        const QString target = QDir(home.path()).filePath(relative);
        QStringList args{command};
        if (command == QLatin1String("create"))
            args << target << QStringLiteral("--sample") << QStringLiteral("200");
        else
            args << testData(QStringLiteral("Albarium-access2000.mdb")) << target;
        args << QStringLiteral("--register");

        const Run run = home.tool(args, mode_t(mask));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(QFileInfo(target).isFile());
        const Run check = home.tool({QStringLiteral("check"), target});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        QCOMPARE(storedDBPath(), target);

        // Every folder between the home and the file is new, with the umask's mode.
        for (QString folder = QFileInfo(target).absolutePath(); folder != home.path();
             folder = QFileInfo(folder).absolutePath())
            QCOMPARE(modeOf(folder), mode_t(0777 & ~mask));
    }

    void madeFoldersGoWhenTheCommandFails_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("existing"); // a folder there before, relative to the home
        QTest::addColumn<QString>("relative"); // the new catalogue, relative to the home
        QTest::addColumn<QString>("message");  // a piece of the error

        QTest::newRow("create, path too long for the engine")
            << QStringLiteral("create") << QString()
            << tooLongForTheEngine() + QStringLiteral("/Albarium.mdb")
            << QStringLiteral("unable to open database file");
        QTest::newRow("create, only the folders it made go")
            << QStringLiteral("create") << QStringLiteral("Discs")
            << QStringLiteral("Discs/") + tooLongForTheEngine() + QStringLiteral("/Albarium.mdb")
            << QStringLiteral("unable to open database file");
        QTest::newRow("create, a file where a folder should be")
            << QStringLiteral("create") << QString() << QStringLiteral("notes.txt/Albarium.mdb")
            << QStringLiteral("Не удалось создать папку");
        QTest::newRow("import-access, damaged source")
            << QStringLiteral("import-access") << QStringLiteral("Discs")
            << QStringLiteral("Discs/New/Albarium.mdb") << QStringLiteral("повреждён");
    }

    void madeFoldersGoWhenTheCommandFails()
    {
        QFETCH(QString, command);
        QFETCH(QString, existing);
        QFETCH(QString, relative);
        QFETCH(QString, message);
        FreshHome home;
        if (!existing.isEmpty())
            QVERIFY(QDir(home.path()).mkpath(existing));
        QFile inTheWay(QDir(home.path()).filePath(QStringLiteral("notes.txt")));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        const QStringList before = home.contents();

        const QString target = QDir(home.path()).filePath(relative);
        QStringList args{command};
        if (command == QLatin1String("create"))
            args << target << QStringLiteral("--sample") << QStringLiteral("5");
        else
            args << testData(QStringLiteral("Albarium-access2000-memo-cut.mdb")) << target;
        args << QStringLiteral("--register");

        const Run run = home.tool(args);
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(home.contents(), before);
    }
};

QTEST_GUILESS_MAIN(TestTargetFolders)
#include "TestTargetFolders.moc"
