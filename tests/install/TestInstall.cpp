/*
 * Installs the build with cmake into a temporary DESTDIR under the prefix /usr, then checks the
 * installed tree: the files and their modes, the text they carry, what the programs print in which
 * language, and what external validators and renderers say of the desktop entry, metainfo, icon
 * and manuals. initTestCase must run first, since it sets m_usr, which installed() prefixes to
 * every relative path the later tests use. Every child process goes through run(), which strips
 * display settings and points XDG config and cache into the temporary folder. The data-driven
 * tests pair a _data function filling rows with a test that fetches one row at a time.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Installs the build into a temporary folder, as a package would lay it out under /usr,
// and checks what the desktop and the user get from there, with Debian's own validators.
class TestInstall : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Stays -1 until run fills it; run stores -1000 for a crashed process, so a crash never
        // equals an expected code such as 0 or 1.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Holds the install root, the XDG config and cache folders, and scratch files such as
    // rendered.png; everything in it is removed with the test object.
    QTemporaryDir m_destdir;
    // Absolute path of root/usr inside the temporary folder, set in initTestCase; empty before
    // that.
    QString m_usr;

    // Starts the program, waits for it, and returns its exit code and both streams decoded as
    // UTF-8; extraEnv is applied after the defaults, so it overrides them.
    Run run(const QString& program, const QStringList& args,
            const QMap<QString, QString>& extraEnv = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No child inherits the session's display or a chosen Qt platform plugin, so the programs
        // run as they would without a desktop session.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // Settings and caches the programs write land in this run's folder, not the user's home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_destdir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_destdir.filePath(QStringLiteral("cache")));
        // An empty QString is inserted as an empty value, not removed; the language test relies on
        // this to blank LANGUAGE, LC_ALL and LC_MESSAGES.
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_destdir.path());
        process.start(program, args);
        // After 240000 ms (four minutes), a child still running aborts the whole test run with
        // qFatal rather than failing one check.
        if (!process.waitForFinished(240000))
            qFatal("%s did not finish", qPrintable(program));
        Run result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1000;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // A Debian tool the check needs; scripts/setup-debian installs it.
    static QString tool(const char* name, const char* package)
    {
        // findExecutable searches PATH and returns an empty string when the tool is absent, which
        // stops the run with the package to install.
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (path.isEmpty())
            qFatal("%s is missing: install the Debian package %s (scripts/setup-debian)", name,
                   package);
        return path;
    }

    // Plain string join with no existence check; for example, "bin/albarium" becomes
    // "<tmp>/root/usr/bin/albarium". It is only meaningful after initTestCase.
    QString installed(const QString& relative) const { return m_usr + QLatin1Char('/') + relative; }

    // Base name shared by the desktop entry, the metainfo file and every icon, and the value
    // expected in the entry's Icon= line.
    static QString desktopId() { return QStringLiteral("example.velmora.Albarium"); }

    // The manual as a person reads it, at a usual terminal width, with groff's warnings.
    Run readManual(const QString& name)
    {
        // -l reads the given file instead of searching the manual path; MANWIDTH and LC_ALL fix
        // the line width and encoding, so the rendered text does not depend on the user's terminal
        // or locale.
        return run(tool("man", "man-db"),
                   {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                    QStringLiteral("-l"), installed(QStringLiteral("share/man/man1/") + name)},
                   {{QStringLiteral("MANWIDTH"), QStringLiteral("80")},
                    {QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_destdir.isValid());
        m_usr = m_destdir.filePath(QStringLiteral("root/usr"));
        // With DESTDIR set to <tmp>/root and prefix /usr, files land in <tmp>/root/usr, which is
        // exactly m_usr.
        const Run result =
            run(QStringLiteral(ALBARIUM_CMAKE),
                {QStringLiteral("--install"), QStringLiteral(ALBARIUM_BUILD_DIR),
                 QStringLiteral("--prefix"), QStringLiteral("/usr")},
                {{QStringLiteral("DESTDIR"), m_destdir.filePath(QStringLiteral("root"))}});
        QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    }

    void filesInTheirPlaces_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << QStringLiteral("bin/albarium") << true;
        QTest::newRow("tool") << QStringLiteral("bin/albarium-db") << true;
        QTest::newRow("menu entry")
            << QStringLiteral("share/applications/%1.desktop").arg(desktopId()) << false;
        QTest::newRow("metainfo")
            << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(desktopId()) << false;
        QTest::newRow("scalable icon")
            << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(desktopId()) << false;
        // Eight square PNG sizes, with rows named like "icon 16x16".
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("icon %dx%d", size, size)
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png")
                       .arg(size)
                       .arg(desktopId())
                << false;
        QTest::newRow("program's manual")
            << QStringLiteral("share/man/man1/albarium.1.gz") << false;
        QTest::newRow("tool's manual")
            << QStringLiteral("share/man/man1/albarium-db.1.gz") << false;
        QTest::newRow("copyright") << QStringLiteral("share/doc/albarium/copyright") << false;
        QTest::newRow("changelog") << QStringLiteral("share/doc/albarium/changelog.gz") << false;
        QTest::newRow("English translation")
            << QStringLiteral("share/albarium/translations/albarium_en.qm") << false;
        QTest::newRow("Russian plural forms")
            << QStringLiteral("share/albarium/translations/albarium_ru.qm") << false;
    }

    void filesInTheirPlaces()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QVERIFY(file.size() > 0);
        QCOMPARE(file.isExecutable(), executable);
        // The backreference matches only square size folders: for ".../48x48/apps/...png" it
        // captures 48, and the image must load as 48x48. Scalable icons, manuals and other files
        // do not match and skip the check. An unreadable PNG gives a null image, whose size fails
        // the compare.
        const QRegularExpression size(QStringLiteral("/(\\d+)x\\1/"));
        const QRegularExpressionMatch match = size.match(path);
        if (match.hasMatch()) {
            const int side = match.captured(1).toInt();
            QCOMPARE(QImage(file.filePath()).size(), QSize(side, side));
        }
    }

    // Nothing installed may lead back to the source or the build folder.
    void noBuildPathsInTheTextFiles()
    {
        QDir share(installed(QStringLiteral("share")));
        QMap<QString, QByteArray> texts;
        for (const QString& name : {QStringLiteral("applications/%1.desktop").arg(desktopId()),
                                    QStringLiteral("metainfo/%1.metainfo.xml").arg(desktopId())}) {
            QFile file(share.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            texts.insert(name, file.readAll());
        }
        // The manuals are gzip-compressed, so their raw bytes would hide a path; they are searched
        // as text rendered by man.
        for (const QString& name :
             {QStringLiteral("albarium.1.gz"), QStringLiteral("albarium-db.1.gz")})
            texts.insert(name, readManual(name).out.toUtf8());
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            const QString& text = it.key();
            const QByteArray& content = it.value();
            // An empty text would pass both contains checks vacuously, so it is rejected first.
            QVERIFY(!content.isEmpty());
            QVERIFY2(!content.contains(QByteArrayLiteral(ALBARIUM_BUILD_DIR)), qPrintable(text));
            QVERIFY2(!content.contains(QByteArrayLiteral(ALBARIUM_SOURCE_DIR)), qPrintable(text));
        }
    }

    void versions_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("albarium") << QStringLiteral("albarium");
        QTest::newRow("albarium-db") << QStringLiteral("albarium-db");
    }

    void versions()
    {
        QFETCH(QString, program);
        const Run result =
            run(installed(QStringLiteral("bin/") + program), {QStringLiteral("--version")});
        QCOMPARE(result.exitCode, 0);
        // Exact match on stdout, so any change of the program's version string has to be made here
        // too.
        QCOMPARE(result.out, program + QStringLiteral(" 1.0.2.2\n"));
        QCOMPARE(result.err, QString());
    }

    // The installed tree lies in a folder of its own, not at its prefix: the programs find
    // their translations from where they are.
    void installedToolFollowsTheDesktopsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << QStringLiteral("en_US.UTF-8")
                                 << QStringLiteral("was not found");
        QTest::newRow("Russian") << QStringLiteral("ru_RU.UTF-8") << QStringLiteral("не найден");
    }
    void installedToolFollowsTheDesktopsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // LANGUAGE, LC_ALL and LC_MESSAGES are blanked, because each would otherwise take
        // precedence over LANG in choosing the message language.
        const Run result =
            run(installed(QStringLiteral("bin/albarium-db")),
                {QStringLiteral("check"), m_destdir.filePath(QStringLiteral("none.mdb"))},
                {{QStringLiteral("LANGUAGE"), QString()},
                 {QStringLiteral("LC_ALL"), QString()},
                 {QStringLiteral("LC_MESSAGES"), QString()},
                 {QStringLiteral("LANG"), language}});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(expected), qPrintable(result.err));
    }

    void desktopEntryValidates()
    {
        const QString entry =
            installed(QStringLiteral("share/applications/%1.desktop").arg(desktopId()));
        const Run result = run(tool("desktop-file-validate", "desktop-file-utils"), {entry});
        QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
        // Any output fails, hints included, not just a nonzero exit.
        QVERIFY2(result.out.isEmpty() && result.err.isEmpty(), qPrintable(result.out + result.err));

        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Split on '\n' only, so a line ending in '\r' would not equal the expected lines below.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // StartupWMClass is the class Qt gives the windows, the application name (the package
        // check looks at the running window's class); TryExec hides the entry without the program.
        for (const char* line : {"Name=Velmora-Albarium", "Exec=albarium", "TryExec=albarium",
                                 "StartupWMClass=Velmora-Albarium", "Icon=example.velmora.Albarium",
                                 "Categories=Office;Database;"})
            QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
        // Exactly one non-empty untranslated Comment and exactly one Russian Comment[ru] line.
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^Comment=.+"))).size() == 1);
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^Comment\\[ru\\]=.+"))).size() ==
                1);
    }

    void metainfoValidates()
    {
        // --no-net keeps the validator offline, so checks that need the network are skipped.
        const Run result =
            run(tool("appstreamcli", "appstream"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(desktopId()))});
        QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
        // Infos may stay (the validator does not know the .example domain); no warning.
        const QRegularExpression problem(QStringLiteral("^[EW]: "),
                                         QRegularExpression::MultilineOption);
        QVERIFY2(!result.out.contains(problem), qPrintable(result.out));
    }

    void svgRenders()
    {
        const QString png = m_destdir.filePath(QStringLiteral("rendered.png"));
        const Run result =
            run(tool("rsvg-convert", "librsvg2-bin"),
                {QStringLiteral("-w"), QStringLiteral("48"), QStringLiteral("-h"),
                 QStringLiteral("48"), QStringLiteral("-o"), png,
                 installed(
                     QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(desktopId()))});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QImage image(png);
        QCOMPARE(image.size(), QSize(48, 48));
        // Without an alpha channel, qAlpha returns 255 for every pixel, and the clear corner check
        // below could never pass.
        QVERIFY(image.hasAlphaChannel());
        // Something is drawn, and the corners stay clear.
        QVERIFY(qAlpha(image.pixel(24, 30)) > 0);
        QCOMPARE(qAlpha(image.pixel(0, 47)), 0);
    }

    void manualsRenderCleanly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("albarium") << QStringLiteral("albarium.1.gz")
                                  << QStringLiteral("albarium - a desktop catalogue");
        QTest::newRow("albarium-db")
            << QStringLiteral("albarium-db.1.gz") << QStringLiteral("albarium-db - make, check");
    }

    void manualsRenderCleanly()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        const Run manual = readManual(name);
        QVERIFY2(manual.exitCode == 0, qPrintable(manual.err));
        // A groff warning on stderr fails the check even when man exits with 0.
        QVERIFY2(manual.err.isEmpty(), qPrintable(manual.err));
        QVERIFY2(manual.out.contains(title), qPrintable(manual.out.left(400)));
        // lexgrog parses the NAME section as whatis indexing would; a nonzero exit means it found
        // no usable description.
        const Run whatis =
            run(tool("lexgrog", "man-db"), {installed(QStringLiteral("share/man/man1/") + name)});
        QVERIFY2(whatis.exitCode == 0, qPrintable(whatis.out + whatis.err));
    }

    // Every command and option the tool's own help lists is in its manual.
    void toolManualCoversEveryCommandAndOption()
    {
        const QString albariumDb = installed(QStringLiteral("bin/albarium-db"));
        const Run help = run(albariumDb, {QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        // A command line starts with exactly two spaces and a lowercase word followed by a space.
        // For example, "  check FILE" yields "check", while "  -h, --help" does not match because
        // it starts with '-'.
        const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z-]+) "),
                                             QRegularExpression::MultilineOption);
        QStringList commands;
        for (const QRegularExpressionMatch& match : commandLine.globalMatch(help.out))
            commands.append(match.captured(1));
        // At least four commands must be found, so a change in the help layout cannot pass by
        // matching nothing.
        QVERIFY2(commands.size() >= 4, qPrintable(help.out));
        const QString manual = readManual(QStringLiteral("albarium-db.1.gz")).out;
        const QRegularExpression option(QStringLiteral("--[a-z][a-z-]+"));
        for (const QString& command : std::as_const(commands)) {
            // The trailing space requires the command to stand as a word followed by a space in
            // the rendered manual.
            QVERIFY2(manual.contains(command + QLatin1Char(' ')), qPrintable(command));
            const Run own = run(albariumDb, {command, QStringLiteral("--help")});
            QCOMPARE(own.exitCode, 0);
            // Every --option in a command's own help must appear somewhere in the tool's manual.
            for (const QRegularExpressionMatch& match : option.globalMatch(own.out))
                QVERIFY2(manual.contains(match.captured(0)),
                         qPrintable(command + QLatin1Char(' ') + match.captured(0)));
        }
        const QString programManual = readManual(QStringLiteral("albarium.1.gz")).out;
        const Run programHelp =
            run(installed(QStringLiteral("bin/albarium")), {QStringLiteral("--help")});
        // Only options are checked for the program; its help is not searched for commands.
        for (const QRegularExpressionMatch& match : option.globalMatch(programHelp.out))
            QVERIFY2(programManual.contains(match.captured(0)), qPrintable(match.captured(0)));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
