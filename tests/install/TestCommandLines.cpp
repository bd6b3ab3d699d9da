/*
 * Runs both installed programs, ALBARIUM_PROGRAM and ALBARIUM_TOOL, as child processes without
 * display variables and with their XDG folders and working folder in a fresh temporary folder,
 * then checks the exit status and pieces of stdout and stderr. commandLine_data builds each case
 * through addRow, which repeats it for four locales and picks the Russian or English expected
 * text; commandLine runs it with LC_ALL set and LANGUAGE cleared. qtOptionsReachQt checks that an
 * option the program passes on is handled by Qt, and withoutADisplay checks the one-line message
 * and status 1 when no display can be opened. Every run must leave the temporary folder empty.
 */
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Both programs' command lines, run as a user runs them: no display, settings and the
// working folder in a temporary folder that must stay empty, since no row here may do
// any work.
class TestCommandLines : public QObject
{
    Q_OBJECT

    struct Run
    {
        // exitCode keeps -1 until run sets it; a process that did not exit normally gets -1000, a
        // status no row expects.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Display variables are removed so no window can open, and the XDG folders point inside
    // folder, so any settings, data, cache or runtime file a program made would land there and
    // fail the empty-folder checks. extraEnv is applied last and overrides any of these. A run
    // over 60 seconds calls qFatal, which ends the whole test binary, not just the row.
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
        // Only a normal exit carries a meaningful code; a crash maps to -1000, which never equals
        // an expected status.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1000;
        // Both streams are read only after the process ends; UTF-8 is how the expected texts are
        // written.
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The arguments, split at spaces; {} stands for an empty one.
    static QStringList words(const char* text)
    {
        // "create {} --register" gives create, an empty argument and --register; SkipEmptyParts
        // drops doubled spaces, and an empty text gives no arguments at all.
        QStringList words = QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::replace(words.begin(), words.end(), QStringLiteral("{}"), QString());
        return words;
    }

    // A text the program says, in Russian and in English; one text for both where it holds
    // no word (a version, a synopsis).
    struct Said
    {
        // Not explicit, so a single literal converts to Said where both languages print the same
        // text, and "" stands for no output.
        Said(const char* same) : russian(same), english(same) {}
        Said(const char* inRussian, const char* inEnglish) : russian(inRussian), english(inEnglish)
        {
        }
        const char* russian;
        const char* english;
    };

    // One row a locale: Russian is the language of C, of ru and of any language without a
    // translation; English that of en.
    void addRow(const char* name, const char* program, const char* args, int status, Said out,
                Said err)
    {
        // Only a locale starting with en takes the English text; de_DE, which has no translation,
        // expects Russian like C and ru_RU. Each call makes four rows, such as "albarium -v,
        // C.UTF-8" and "albarium -v, en_US.UTF-8".
        for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"}) {
            const bool english = qstrncmp(locale, "en", 2) == 0;
            QTest::addRow("%s, %s", name, locale)
                << QString::fromLatin1(program) << words(args) << QString::fromLatin1(locale)
                << status << QString::fromUtf8(english ? out.english : out.russian)
                << QString::fromUtf8(english ? err.english : err.russian);
        }
    }

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("status");
        // A piece is matched with contains, so it may be any part of the stream; "" requires the
        // stream to be empty.
        QTest::addColumn<QString>("out"); // a piece of stdout, or "" for none at all
        QTest::addColumn<QString>("err"); // a piece of stderr, or "" for none at all

        addRow("albarium --help", "albarium", "--help", 0,
               {"Использование: albarium [OPTION]", "Usage: albarium [OPTION]"}, "");
        addRow("albarium --help's options", "albarium", "--help", 0,
               {"  -v, --version   показать версию и выйти\n",
                "  -v, --version   show the version and exit\n"},
               "");
        // The short form -h must give the same help, checked here by the version line within it.
        addRow("albarium -h", "albarium", "-h", 0, "-v, --version", "");
        addRow("albarium --version", "albarium", "--version", 0, "albarium 1.0.2.2\n", "");
        addRow("albarium -v", "albarium", "-v", 0, "albarium 1.0.2.2\n", "");
        // -platform takes the next argument as its value, so offscreen is not read as a stray
        // argument and --version still prints.
        addRow("albarium Qt option before --version", "albarium", "-platform offscreen --version",
               0, "albarium 1.0.2.2\n", "");
        // One Qt option carries its value after = and one takes none; neither may stop --help.
        addRow("albarium Qt option with = and --help", "albarium", "-style=fusion -reverse --help",
               0, {"Использование: albarium", "Usage: albarium"}, "");
        // Usage errors end with status 2, an empty stdout and a pointer to --help on stderr.
        addRow("albarium unknown option", "albarium", "--bogus", 2, "",
               {"albarium: неизвестный параметр «--bogus»\nПодробнее: «albarium --help».\n",
                "albarium: unknown option '--bogus'\nTry 'albarium --help' for more.\n"});
        addRow("albarium unknown short option", "albarium", "-x", 2, "",
               {"неизвестный параметр «-x»", "unknown option '-x'"});
        // With two unknown options the message about the first, -x, must be there.
        addRow("albarium two unknown options", "albarium", "-x --bogus=1", 2, "",
               {"неизвестный параметр «-x»\n", "unknown option '-x'\n"});
        addRow("albarium file argument", "albarium", "Albarium.mdb", 2, "",
               {"лишний аргумент «Albarium.mdb»", "unexpected argument 'Albarium.mdb'"});
        // -platform as the last argument has no value, and that is a usage error of the program.
        addRow("albarium Qt option without its value", "albarium", "-platform", 2, "",
               {"нет значения после «-platform»", "missing value after '-platform'"});
        addRow("albarium Qt switch with a value", "albarium", "-reverse=1", 2, "",
               {"«-reverse» не принимает значения", "'-reverse' takes no value"});
        addRow("albarium --help with a value", "albarium", "--help=all", 2, "",
               {"«--help» не принимает значения", "'--help' takes no value"});

        // The tool's help must list its export-xlsx command with its arguments.
        addRow("tool --help", "albarium-db", "--help", 0, "export-xlsx CATALOGUE OUT.xlsx", "");
        addRow("tool --help's words", "albarium-db", "--help", 0,
               {"\nКоманды:\n  create PATH [--sample N] [--register]\n      Создаёт новый",
                "\nCommands:\n  create PATH [--sample N] [--register]\n      Make a new"},
               "");
        addRow("tool --help's usage lines", "albarium-db", "--help", 0,
               {"Использование: albarium-db COMMAND [ARGS]\n"
                "               albarium-db COMMAND --help\n",
                "Usage: albarium-db COMMAND [ARGS]\n"
                "       albarium-db COMMAND --help\n"},
               "");
        addRow("tool --help's end", "albarium-db", "--help", 0,
               {"  -v, --version   показать версию и выйти\n\nКод выхода: 0 — сделано, 1 — "
                "ошибка, 2 — неверный вызов.\n",
                "  -v, --version   show the version and exit\n\nExit status: 0 done, 1 failed, "
                "2 wrong usage.\n"},
               "");
        addRow("tool -h", "albarium-db", "-h", 0, "import-access SOURCE TARGET", "");
        addRow("tool help", "albarium-db", "help", 0, "create PATH [--sample N] [--register]", "");
        addRow("tool --help lists help", "albarium-db", "--help", 0,
               {"\n  help [COMMAND]\n      Показать эту справку или справку команды COMMAND.\n",
                "\n  help [COMMAND]\n      Show this help, or the help of COMMAND.\n"},
               "");
        addRow("tool help help", "albarium-db", "help help", 0,
               {"Использование: albarium-db COMMAND", "Usage: albarium-db COMMAND"}, "");
        addRow("tool help --help", "albarium-db", "help --help", 0, "  help [COMMAND]", "");
        addRow("tool help of an unknown command", "albarium-db", "help nope", 2, "",
               {"albarium-db: help: неизвестная команда «nope»\nПодробнее: «albarium-db --help».\n",
                "albarium-db: help: unknown command 'nope'\nTry 'albarium-db --help' for more.\n"});
        addRow("tool --version", "albarium-db", "--version", 0, "albarium-db 1.0.2.2\n", "");
        addRow("tool -v", "albarium-db", "-v", 0, "albarium-db 1.0.2.2\n", "");
        // No arguments at all is a usage error, and the usage text goes to stderr.
        addRow("tool with nothing", "albarium-db", "", 2, "",
               {"Использование: albarium-db COMMAND", "Usage: albarium-db COMMAND"});
        // The tool's options are read by Qt, whose translations the tool loads.
        addRow("tool unknown option", "albarium-db", "--bogus", 2, "",
               {"Неизвестный параметр «bogus»", "Unknown option 'bogus'"});
        addRow("tool unknown command", "albarium-db", "frobnicate", 2, "",
               {"неизвестная команда «frobnicate»", "unknown command 'frobnicate'"});
        // Repeating an option is a usage error even when the option is --version.
        addRow("tool repeated --version", "albarium-db", "--version --version", 2, "",
               {"--version указан больше одного раза", "--version is given more than once"});
        addRow("tool help of two commands", "albarium-db", "help create check", 2, "",
               {"после help указывается не больше одной команды",
                "help takes at most the name of one command"});

        addRow("create --help", "albarium-db", "create --help", 0,
               {"Использование: albarium-db create PATH [--sample N] [--register]\n"
                "Создаёт новый пустой каталог PATH",
                "Usage: albarium-db create PATH [--sample N] [--register]\n"
                "Make a new, empty catalogue at PATH"},
               "");
        addRow("create --help's columns", "albarium-db", "create --help", 0,
               {"\n\nАргументы:\n  PATH   файл нового каталога\n\nПараметры:\n"
                "  --sample N   добавить N дисков-образцов\n",
                "\n\nArguments:\n  PATH   the new catalogue file\n\nOptions:\n"
                "  --sample N   add N sample discs\n"},
               "");
        addRow("check --help", "albarium-db", "check -h", 0,
               {"Использование: albarium-db check PATH", "Usage: albarium-db check PATH"}, "");
        addRow("import-access --help", "albarium-db", "import-access --help", 0,
               {"Использование: albarium-db import-access SOURCE TARGET [--force] [--register]",
                "Usage: albarium-db import-access SOURCE TARGET [--force] [--register]"},
               "");
        addRow("export-xlsx --help", "albarium-db", "export-xlsx --help", 0,
               {"Использование: albarium-db export-xlsx CATALOGUE OUT.xlsx [--category ID] "
                "[--force]",
                "Usage: albarium-db export-xlsx CATALOGUE OUT.xlsx [--category ID] [--force]"},
               "");
        addRow("help export-xlsx", "albarium-db", "help export-xlsx", 0, "--category ID", "");
        // --help after the other arguments still wins, exits 0 and prints the create help; the
        // empty-folder check shows x.mdb was not made.
        addRow("--help after arguments", "albarium-db", "create x.mdb --sample 3 --help", 0,
               "--sample N", "");

        addRow("create repeated --register", "albarium-db", "create x.mdb --register --register", 2,
               "",
               {"albarium-db create: --register указан больше одного раза\n"
                "Использование: albarium-db create PATH [--sample N] [--register]\n"
                "Подробнее: «albarium-db create --help».\n",
                "albarium-db create: --register is given more than once\n"
                "Usage: albarium-db create PATH [--sample N] [--register]\n"
                "Try 'albarium-db create --help' for more.\n"});
        addRow("create repeated --sample", "albarium-db", "create x.mdb --sample 1 --sample 2", 2,
               "", {"--sample указан больше одного раза", "--sample is given more than once"});
        // The Missing with a capital M comes from Qt's own parser, unlike the program's lowercase
        // messages.
        addRow("create --sample without N", "albarium-db", "create x.mdb --sample", 2, "",
               {"Отсутствует значение после «--sample»", "Missing value after '--sample'"});
        // --sample=-4 gives a negative count through the = form, and is refused as not a number of
        // discs.
        addRow("create --sample negative", "albarium-db", "create x.mdb --sample=-4", 2, "",
               {"для --sample нужно число дисков", "--sample needs a number of discs"});
        addRow("create without PATH", "albarium-db", "create --register", 2, "",
               {"не указан PATH", "PATH is missing"});
        // {} becomes an empty argument, which has a message of its own apart from a missing PATH.
        addRow("create with an empty PATH", "albarium-db", "create {} --register", 2, "",
               {"albarium-db create: PATH пуст\n", "albarium-db create: PATH is empty\n"});
        addRow("check with two paths", "albarium-db", "check a.mdb b.mdb", 2, "",
               {"лишний аргумент «b.mdb»", "unexpected argument 'b.mdb'"});
        addRow("check repeated --help", "albarium-db", "check --help -h", 2, "",
               {"--help указан больше одного раза", "--help is given more than once"});
        addRow("import-access repeated --force", "albarium-db",
               "import-access a.mdb b.mdb --force --force", 2, "",
               {"--force указан больше одного раза", "--force is given more than once"});
        // Only the usage line is required here, not the repeated-option message.
        addRow("import-access repeated --register", "albarium-db",
               "import-access a.mdb b.mdb --register --register", 2, "",
               {"Использование: albarium-db import-access", "Usage: albarium-db import-access"});
        addRow("export-xlsx repeated --category", "albarium-db",
               "export-xlsx a.mdb out.xlsx --category 1 --category 2", 2, "",
               {"--category указан больше одного раза", "--category is given more than once"});
        addRow("export-xlsx --category not a number", "albarium-db",
               "export-xlsx a.mdb out.xlsx --category one", 2, "",
               {"для --category нужен номер категории", "--category needs a category id"});
        // scan needs the disc named by --number or --id; with neither it is a usage error.
        addRow("scan without a disc", "albarium-db", "scan a.mdb folder", 2, "",
               {"укажите диск ключом --number или --id", "name the disc with either --number"});
        addRow("find-file --limit 0", "albarium-db", "find-file a.mdb x --limit 0", 2, "",
               {"для --limit нужно целое число не меньше 1",
                "--limit needs a whole number of 1 or more"});
        // After -- an argument beginning with a dash is a path: the status is 1, a failed check of
        // a file that does not exist, not 2, and stderr names it.
        addRow("-- lets a path begin with a dash", "albarium-db", "check -- -odd.mdb", 1, "",
               "-odd.mdb");
    }

    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, locale);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Both paths come in as compile-time macros; the program column says which one a row runs.
        const QString path = program == QLatin1String("albarium") ? QStringLiteral(ALBARIUM_PROGRAM)
                                                                  : QStringLiteral(ALBARIUM_TOOL);
        // LANGUAGE would overrule the locale's language.
        const Run result =
            run(path, args, folder.path(),
                {{QStringLiteral("LANGUAGE"), QString()}, {QStringLiteral("LC_ALL"), locale}});
        // The stdout and stderr of the run, shown with every failed check below.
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
        // Nothing, not even the config, data, cache or runtime folders, may be made by any of
        // these runs.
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
        // Neither 0 nor 2: Qt failed to load the platform, and the program did not treat the
        // option as a usage error.
        QVERIFY2(result.exitCode != 0 && result.exitCode != 2, qPrintable(result.err));
        // Qt's message names the platform in double quotes.
        QVERIFY2(result.err.contains(QLatin1String("\"nosuchplatform\"")), qPrintable(result.err));
    }

    // Started where there is no display (over ssh, from a service), the program says so in
    // one line and ends with status 1, instead of Qt's abort and its page of advice.
    void withoutADisplay_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty for Qt's own choice
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const auto add =
            [](const char* name, const QString& platform, const QString& locale) {
                // Same rule as addRow: only a locale starting with en expects English.
                const bool english = locale.startsWith(QLatin1String("en"));
                QTest::newRow(name)
                    << platform << locale
                    << (english ? QStringLiteral("albarium: cannot open the window: ")
                                : QStringLiteral("albarium: не удалось открыть окно: "))
                    << (english ? QStringLiteral(" (neither DISPLAY nor WAYLAND_DISPLAY is set)\n")
                                : QStringLiteral(" (не задан ни DISPLAY, ни WAYLAND_DISPLAY)\n"));
            };
        add("xcb, C.UTF-8", QStringLiteral("xcb"), QStringLiteral("C.UTF-8"));
        add("xcb, ru_RU.UTF-8", QStringLiteral("xcb"), QStringLiteral("ru_RU.UTF-8"));
        add("xcb, en_US.UTF-8", QStringLiteral("xcb"), QStringLiteral("en_US.UTF-8"));
        // No QT_QPA_PLATFORM, as when the program is started from a menu entry, so Qt picks the
        // platform itself.
        add("as the menu entry starts it", QString(), QStringLiteral("C.UTF-8"));
        add("as the menu entry starts it, en_US.UTF-8", QString(), QStringLiteral("en_US.UTF-8"));
    }

    void withoutADisplay()
    {
        QFETCH(QString, platform);
        QFETCH(QString, locale);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // LANGUAGE would overrule the locale's language.
        QMap<QString, QString> env{{QStringLiteral("LANGUAGE"), QString()},
                                   {QStringLiteral("LC_ALL"), locale}};
        // An empty platform leaves QT_QPA_PLATFORM unset, since run has already removed it from
        // the environment.
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // No arguments, so the program goes on to open its window and must fail there.
        const Run result = run(QStringLiteral(ALBARIUM_PROGRAM), {}, folder.path(), env);
        const QString said = QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
                                 .arg(result.exitCode)
                                 .arg(result.out, result.err);
        QVERIFY2(result.exitCode == 1, qPrintable(said));
        QVERIFY2(result.out.isEmpty(), qPrintable(said));
        QVERIFY2(result.err.startsWith(start), qPrintable(said));
        // Exactly one newline, the one at the end: the whole message is a single line.
        QVERIFY2(result.err.endsWith(end) && result.err.count(QLatin1Char('\n')) == 1,
                 qPrintable(said));
        // The message must name the DISPLAY variable the program looked for.
        QVERIFY2(result.err.contains(QLatin1String("DISPLAY")), qPrintable(said));
        // Failing to open the window must not have left settings or any other file behind.
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "TestCommandLines.moc"
