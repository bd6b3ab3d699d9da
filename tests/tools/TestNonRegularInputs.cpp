/*
 * Checks that the tool refuses, promptly and with exit code 1, inputs that are not regular files:
 * named pipes, links to them, device nodes and folders given as catalog or Access files. It also
 * checks the settings file used by `--register` when that file is oversized, a folder or a pipe.
 * Each case builds the special file in a temporary folder and runs the tool. It then checks the
 * error text, and that nothing new appeared beside the input. Before every test row, `init` sets
 * up a fresh private configuration, under whose path the registry file must lie.
 */
#include "RegistryFile.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Run = testsupport::ToolRun;

Run runTool(const QStringList& args)
{
    return testsupport::runTool(args, {QString(), std::nullopt, 60000});
}

QStringList entries(const QString& folder)
{
    // Hidden and System are included so the before/after comparison also sees dot files and the
    // special nodes themselves, which `QDir` lists only under System.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

// Makes what kind names at path; the named pipe a link leads to lies next to it. Returns
// how the tool names what it found there, or nothing when the kind cannot be made here.
QString makeSpecial(const QString& kind, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? QStringLiteral("папка") : QString();
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0600) == 0 ? QStringLiteral("именованный канал (FIFO)")
                                                       : QString();
    // Both steps must succeed: for `Albarium.mdb` the pipe is `Albarium.mdb.pipe` and
    // `Albarium.mdb` becomes a symbolic link to it.
    if (kind == QLatin1String("fifolink")) {
        const QString pipe = path + QStringLiteral(".pipe");
        return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 && QFile::link(pipe, path)
                   ? QStringLiteral("именованный канал (FIFO)")
                   : QString();
    }
    // The null device's numbers, on a node of its own inside the test's folder.
    return ::geteuid() == 0 && ::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0
               ? QStringLiteral("устройство")
               : QString();
}

} // namespace

// The tool must answer at once, and plainly, when a file it is to read is a named pipe, a
// device or a folder: opening such a file could wait for good.
class TestNonRegularInputs : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_config.emplace(); }
    void cleanup() { m_config.reset(); }

    // Every command is crossed with every kind, giving 3 × 4 = 12 rows named like "check, a named
    // pipe".
    void specialInputIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        const struct
        {
            const char* kind;
            const char* label;
        } kinds[] = {{"fifo", "a named pipe"},
                     {"fifolink", "a symbolic link to a named pipe"},
                     {"device", "a device"},
                     {"folder", "a folder"}};
        const struct
        {
            const char* command;
            const char* what;
        } commands[] = {{"check", "а не файл каталога"},
                        {"export-xlsx", "а не файл каталога"},
                        {"import-access", "а не файл Access"}};
        for (const auto& command : commands) {
            for (const auto& kind : kinds)
                QTest::addRow("%s, %s", command.command, kind.label)
                    << QString::fromLatin1(command.command) << QString::fromLatin1(kind.kind)
                    << QString::fromUtf8(command.what);
        }
    }
    void specialInputIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("Albarium.mdb"));
        const QString named = makeSpecial(kind, input);
        // Only the device kind may be skipped, and only without root; any other kind that cannot
        // be made fails the row, naming that kind.
        if (named.isEmpty() && kind == QLatin1String("device") && ::geteuid() != 0)
            QSKIP("Making a device node needs root.");
        QVERIFY2(!named.isEmpty(), qPrintable(kind));
        QStringList args{command, input};
        // These commands need an output path. The import target sits in a not-yet-existing `new`
        // folder, so creating it would show in the entry comparison.
        if (command == QLatin1String("export-xlsx"))
            args << dir.filePath(QStringLiteral("report.xlsx"));
        else if (command == QLatin1String("import-access"))
            args << dir.filePath(QStringLiteral("new/Albarium.mdb"));
        // Taken before the run so that equal listings afterwards prove the tool created neither an
        // output file nor a folder.
        const QStringList before = entries(dir.path());

        const Run run = runTool(args);
        QVERIFY2(run.finished, "the tool waited on the special file");
        QCOMPARE(run.exitCode, 1);
        // Only `import-access` is held to the full sentence, e.g. «…/Albarium.mdb» — именованный
        // канал (FIFO), а не файл Access. The others must show the quoted path with the dash, and
        // the `what` text somewhere in the error.
        const QString expected = command == QLatin1String("import-access")
                                     ? QStringLiteral("«%1» — %2, %3").arg(input, named, what)
                                     : QStringLiteral("«%1» — ").arg(input);
        QVERIFY2(run.err.contains(expected) && run.err.contains(what), qPrintable(run.err));
        QCOMPARE(entries(dir.path()), before);
    }

    void registerRefusesABadSettingsFile_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("expected");
        QTest::newRow("too large")
            << "large" << QStringLiteral("Файл настроек «%1» повреждён: он больше 1048576 байт");
        QTest::newRow("a folder") << "folder" << QStringLiteral("«%1» — папка, а не файл настроек");
        QTest::newRow("a named pipe")
            << "fifo" << QStringLiteral("«%1» — именованный канал (FIFO), а не файл настроек");
    }
    void registerRefusesABadSettingsFile()
    {
        QFETCH(QString, settings);
        QFETCH(QString, expected);
        const QString file = albarium::RegistryFilePath();
        // Guards that the test writes the settings file inside the private configuration and not
        // in the user's real one.
        QVERIFY(file.startsWith(m_config->path()));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        if (settings == QLatin1String("large")) {
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write("Windows Registry Editor Version 5.00\n\n");
            // The header is 38 bytes, so the file ends up 38 bytes over `kMaxFileBytes`.
            big.write(QByteArray(albarium::RegistryStore::kMaxFileBytes, '\n'));
        } else {
            QVERIFY(!makeSpecial(settings, file).isEmpty());
        }
        QTemporaryDir dir;
        const Run run =
            runTool({QStringLiteral("create"), dir.filePath(QStringLiteral("Albarium.mdb")),
                     QStringLiteral("--register")});
        QVERIFY2(run.finished, "the tool waited on the settings file");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(expected.arg(file)), qPrintable(run.err));
        // Besides the error, the tool must not report the catalog as recorded in the settings.
        QVERIFY(!run.out.contains(QStringLiteral("записан в настройки")));
    }

private:
    // Held in an optional so `init` and `cleanup` can create and destroy it around each row.
    std::optional<testsupport::PrivateConfig> m_config;
};

QTEST_GUILESS_MAIN(TestNonRegularInputs)

#include "TestNonRegularInputs.moc"
