#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Both programs' command lines, run as a user runs them: no display, settings and the
// working folder in a temporary folder that must stay empty, since no row here may do
// any work.
class TestCommandLines : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run run(const QString& program, const QStringList& args, const QString& folder,
            const QMap<QString, QString>& extraEnv = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.start(program, args);
        if (!process.waitForFinished(60000))
            qFatal("%s did not finish", qPrintable(program));
        Run result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1000;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    static QStringList words(const char* text)
    {
        return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    void addRow(const char* name, const char* program, const char* args, int status,
                const char* out, const char* err)
    {
        QTest::newRow(name) << QString::fromLatin1(program) << words(args) << status
                            << QString::fromUtf8(out) << QString::fromUtf8(err);
    }

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // a piece of stdout, or "" for none at all
        QTest::addColumn<QString>("err"); // a piece of stderr, or "" for none at all

        addRow("albarium --help", "albarium", "--help", 0, "Usage: albarium [OPTION]", "");
        addRow("albarium -h", "albarium", "-h", 0, "-v, --version", "");
        addRow("albarium --version", "albarium", "--version", 0, "albarium 1.0.2.2\n", "");
        addRow("albarium -v", "albarium", "-v", 0, "albarium 1.0.2.2\n", "");
        addRow("albarium Qt option before --version", "albarium", "-platform offscreen --version",
               0, "albarium 1.0.2.2\n", "");
        addRow("albarium Qt option with = and --help", "albarium", "-style=fusion -reverse --help",
               0, "Usage: albarium", "");
        addRow("albarium unknown option", "albarium", "--bogus", 2, "", "Unknown option 'bogus'");
        addRow("albarium unknown short option", "albarium", "-x", 2, "", "Unknown option 'x'");
        addRow("albarium file argument", "albarium", "Albarium.mdb", 2, "",
               "unexpected argument 'Albarium.mdb'");
        addRow("albarium Qt option without its value", "albarium", "-platform", 2, "",
               "Missing value after '-platform'");

        addRow("tool --help", "albarium-db", "--help", 0, "export-xlsx CATALOGUE OUT.xlsx", "");
        addRow("tool -h", "albarium-db", "-h", 0, "import-access SOURCE TARGET", "");
        addRow("tool help", "albarium-db", "help", 0, "create PATH [--sample N] [--register]", "");
        addRow("tool --help lists help", "albarium-db", "--help", 0, "\n  help [COMMAND]\n", "");
        addRow("tool help help", "albarium-db", "help help", 0, "Usage: albarium-db COMMAND", "");
        addRow("tool help --help", "albarium-db", "help --help", 0, "  help [COMMAND]", "");
        addRow("tool help of an unknown command", "albarium-db", "help nope", 2, "",
               "unknown command 'nope'");
        addRow("tool --version", "albarium-db", "--version", 0, "albarium-db 1.0.2.2\n", "");
        addRow("tool -v", "albarium-db", "-v", 0, "albarium-db 1.0.2.2\n", "");
        addRow("tool with nothing", "albarium-db", "", 2, "", "Usage: albarium-db COMMAND");
        // The tool's options are read by Qt, whose Russian texts the tool loads.
        addRow("tool unknown option", "albarium-db", "--bogus", 2, "",
               "Неизвестный параметр «bogus»");
        addRow("tool unknown command", "albarium-db", "frobnicate", 2, "",
               "unknown command 'frobnicate'");
        addRow("tool repeated --version", "albarium-db", "--version --version", 2, "",
               "--version is given more than once");
        addRow("tool help of two commands", "albarium-db", "help create check", 2, "",
               "at most the name of one command");

        addRow("create --help", "albarium-db", "create --help", 0,
               "Usage: albarium-db create PATH [--sample N] [--register]", "");
        addRow("check --help", "albarium-db", "check -h", 0, "Usage: albarium-db check PATH", "");
        addRow("import-access --help", "albarium-db", "import-access --help", 0,
               "Usage: albarium-db import-access SOURCE TARGET [--force] [--register]", "");
        addRow("export-xlsx --help", "albarium-db", "export-xlsx --help", 0,
               "Usage: albarium-db export-xlsx CATALOGUE OUT.xlsx [--category ID] [--force]", "");
        addRow("help export-xlsx", "albarium-db", "help export-xlsx", 0, "--category ID", "");
        addRow("--help after arguments", "albarium-db", "create x.mdb --sample 3 --help", 0,
               "--sample N", "");

        addRow("create repeated --register", "albarium-db", "create x.mdb --register --register", 2,
               "", "--register is given more than once");
        addRow("create repeated --sample", "albarium-db", "create x.mdb --sample 1 --sample 2", 2,
               "", "--sample is given more than once");
        addRow("create --sample without N", "albarium-db", "create x.mdb --sample", 2, "",
               "Отсутствует значение после «--sample»");
        addRow("create --sample negative", "albarium-db", "create x.mdb --sample=-4", 2, "",
               "--sample needs a number of discs");
        addRow("create without PATH", "albarium-db", "create --register", 2, "", "PATH is missing");
        addRow("check with two paths", "albarium-db", "check a.mdb b.mdb", 2, "",
               "unexpected argument 'b.mdb'");
        addRow("check repeated --help", "albarium-db", "check --help -h", 2, "",
               "--help is given more than once");
        addRow("import-access repeated --force", "albarium-db",
               "import-access a.mdb b.mdb --force --force", 2, "",
               "--force is given more than once");
        addRow("import-access repeated --register", "albarium-db",
               "import-access a.mdb b.mdb --register --register", 2, "",
               "Usage: albarium-db import-access");
        addRow("export-xlsx repeated --category", "albarium-db",
               "export-xlsx a.mdb out.xlsx --category 1 --category 2", 2, "",
               "--category is given more than once");
        addRow("export-xlsx repeated --force", "albarium-db",
               "export-xlsx a.mdb out.xlsx --force --force", 2, "",
               "--force is given more than once");
        addRow("-- lets a path begin with a dash", "albarium-db", "check -- -odd.mdb", 1, "",
               "-odd.mdb");
    }

    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = program == QLatin1String("albarium") ? QStringLiteral(ALBARIUM_PROGRAM)
                                                                  : QStringLiteral(ALBARIUM_TOOL);
        const Run result = run(path, args, folder.path());
        const QString said = QStringLiteral("stdout: %1\nstderr: %2").arg(result.out, result.err);
        QVERIFY2(result.exitCode == status,
                 qPrintable(QStringLiteral("exit %1\n").arg(result.exitCode) + said));
        if (out.isEmpty())
            QVERIFY2(result.out.isEmpty(), qPrintable(said));
        else
            QVERIFY2(result.out.contains(out), qPrintable(said));
        if (err.isEmpty())
            QVERIFY2(result.err.isEmpty(), qPrintable(said));
        else
            QVERIFY2(result.err.contains(err), qPrintable(said));
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    // The options the program lets through reach Qt: a platform that does not exist is
    // Qt's own error, not a usage error of the program.
    void qtOptionsReachQt()
    {
        QTemporaryDir folder;
        const Run result =
            run(QStringLiteral(ALBARIUM_PROGRAM),
                {QStringLiteral("-platform"), QStringLiteral("nosuchplatform")}, folder.path());
        QVERIFY2(result.exitCode != 0 && result.exitCode != 2, qPrintable(result.err));
        QVERIFY2(result.err.contains(QLatin1String("\"nosuchplatform\"")), qPrintable(result.err));
    }

    // Started where there is no display (over ssh, from a service), the program says so in
    // one line and ends with status 1, instead of Qt's abort and its page of advice.
    void withoutADisplay_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty for Qt's own choice
        QTest::addColumn<QString>("locale");
        QTest::newRow("xcb, C.UTF-8") << QStringLiteral("xcb") << QStringLiteral("C.UTF-8");
        QTest::newRow("xcb, ru_RU.UTF-8") << QStringLiteral("xcb") << QStringLiteral("ru_RU.UTF-8");
        QTest::newRow("as the menu entry starts it") << QString() << QStringLiteral("C.UTF-8");
    }

    void withoutADisplay()
    {
        QFETCH(QString, platform);
        QFETCH(QString, locale);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QMap<QString, QString> env{{QStringLiteral("LC_ALL"), locale}};
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const Run result = run(QStringLiteral(ALBARIUM_PROGRAM), {}, folder.path(), env);
        const QString said = QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
                                 .arg(result.exitCode)
                                 .arg(result.out, result.err);
        QVERIFY2(result.exitCode == 1, qPrintable(said));
        QVERIFY2(result.out.isEmpty(), qPrintable(said));
        QVERIFY2(result.err.startsWith(QLatin1String("albarium: ")), qPrintable(said));
        QVERIFY2(result.err.endsWith(QLatin1Char('\n')) && result.err.count(QLatin1Char('\n')) == 1,
                 qPrintable(said));
        QVERIFY2(result.err.contains(QLatin1String("DISPLAY")), qPrintable(said));
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "TestCommandLines.moc"
