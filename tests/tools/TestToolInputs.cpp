#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::PrivateConfig;
using testsupport::TempCatalogue;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A killed writer's half-done change: a large update spilled into the file, its journal
// left beside it (hot), nobody holding a lock.
const char* const kKilledWriter = R"py(
import os, sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute('PRAGMA cache_size = 2')
c.execute('BEGIN')
c.execute("UPDATE Discana SET Name = 'changed ' || IDDisc || ' ' || hex(randomblob(40))")
os._exit(0)
)py";

} // namespace

// What albarium-db is given: paths that are no UTF-8, files left by a killed writer, a
// user's files that look like the tool's own, ids past 32 bits.
class TestToolInputs : public QObject
{
    Q_OBJECT

private:
    PrivateConfig m_config;

    Run run(const QString& program, const QStringList& args) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        process.setProcessEnvironment(env);
        process.start(program, args);
        Run result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            result.err = QStringLiteral("hung");
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    Run runTool(const QStringList& args) const { return run(QStringLiteral(ALBARIUM_TOOL), args); }

    // Runs the tool through the shell, so that an argument may hold any bytes: "$1" to
    // "$9" of the script are the given texts, printf turns octal escapes into bytes.
    Run runToolInShell(const QString& script, const QStringList& texts) const
    {
        return run(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"), script, QStringLiteral(ALBARIUM_TOOL)} +
                       texts);
    }

private slots:
    // A byte that is not UTF-8 would be decoded to U+FFFD and name another file: such a
    // path is refused as wrong usage, naming the argument and the byte.
    void pathsThatAreNoUtf8AreRefused_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("create") << QStringLiteral("create \"$1/x$(printf '\\377').mdb\"")
                                << QStringLiteral("аргумент 2 («%DIR/x\\xff.mdb»)");
        QTest::newRow("import-access over the decoded name")
            << QStringLiteral("import-access \"$2\" \"$1/x$(printf '\\377').mdb\" --force")
            << QStringLiteral("аргумент 3 («%DIR/x\\xff.mdb») — не текст в UTF-8: байт ");
        QTest::newRow("export-xlsx")
            << QStringLiteral("export-xlsx \"$3\" \"$1/out$(printf '\\376').xlsx\"")
            << QStringLiteral("байт %POS (0xfe)");
        QTest::newRow("copy, a cut-off letter")
            << QStringLiteral("copy \"$3\" \"$1/t$(printf '\\320').mdb\"")
            << QStringLiteral("(0xd0)");
    }
    void pathsThatAreNoUtf8AreRefused()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, named);
        const TempCatalogue catalogue(4);
        QTemporaryDir dir;
        // The name the bad byte would be decoded to, already taken.
        const QString decoded = dir.filePath(QStringLiteral("x\uFFFD.mdb"));
        {
            QFile file(decoded);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's file");
        }
        const QStringList before = entries(dir.path());
        const Run result = runToolInShell(
            QStringLiteral("exec \"$0\" ") + arguments,
            {dir.path(), testsupport::testData(QStringLiteral("Albarium-access2000.mdb")),
             catalogue.path()});
        QCOMPARE(result.exitCode, 2);
        // The bad byte of "<folder>/out\xfe.xlsx" is byte 5 after the folder's bytes.
        const QString expected =
            QString(named)
                .replace(QStringLiteral("%DIR"), dir.path())
                .replace(QStringLiteral("%POS"),
                         QString::number(QFile::encodeName(dir.path()).size() + 5));
        QVERIFY2(result.err.contains(expected),
                 qPrintable(result.err + QLatin1Char('\n') + expected));
        QCOMPARE(entries(dir.path()), before);
        QCOMPARE(testsupport::readFile(decoded), QByteArray("the user's file"));
    }

    // The tool's clean-up takes only what its own runs left: a user's files whose names
    // look like the hidden files' stay, journals included.
    void usersLookAlikeFilesStay()
    {
        const TempCatalogue catalogue(4);
        QTemporaryDir dir;
        const QStringList own = {
            QStringLiteral(".notes-backup.tmp"), QStringLiteral(".report-annual.xlsx.tmp"),
            QStringLiteral(".Albarium-backup.tmp"), QStringLiteral(".Albarium-backup.tmp-journal"),
            QStringLiteral(".Albarium-import-backup.tmp")};
        for (const QString& name : own) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's");
        }
        Run result = runTool({QStringLiteral("create"), dir.filePath(QStringLiteral("new.mdb"))});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        result = runTool({QStringLiteral("export-xlsx"), catalogue.path(),
                          dir.filePath(QStringLiteral("report.xlsx"))});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        result = runTool(
            {QStringLiteral("copy"), catalogue.path(), dir.filePath(QStringLiteral("copy.mdb"))});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        for (const QString& name : own)
            QVERIFY2(testsupport::readFile(dir.filePath(name)) == "the user's", qPrintable(name));
        QCOMPARE(entries(dir.path()).size(), own.size() + 3);
    }

    // A mistyped server address is no file's name: it is refused before anything is made,
    // its password is never shown and never reaches the settings file.
    void mistypedAddressWithAPasswordIsNeverStored_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("user part") << QStringLiteral("postgresq://anna:SECRET@localhost/albarium");
        QTest::newRow("key=value")
            << QStringLiteral("host=localhost dbname=albarium password=SECRET");
        QTest::newRow("sslpassword")
            << QStringLiteral("postgres:/localhost/albarium?sslpassword=SECRET");
    }
    void mistypedAddressWithAPasswordIsNeverStored()
    {
        QFETCH(QString, address);
        QTemporaryDir dir;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(ALBARIUM_TOOL),
                      {QStringLiteral("create"), address, QStringLiteral("--register")});
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // A usage error: the text is no file's name and no address as written.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY2(err.contains(QStringLiteral("похоже на адрес сервера")), qPrintable(err));
        QVERIFY2(!err.contains(QLatin1String("SECRET")) && !out.contains(QLatin1String("SECRET")),
                 qPrintable(err + out));
        QVERIFY(!testsupport::readFile(m_config.path() + QStringLiteral("/Velmora/registry.reg"))
                     .contains("SECRET"));
        QCOMPARE(entries(dir.path()), QStringList());
    }

    // A writer killed mid-transaction leaves a hot journal: a command that only reads
    // rolls the half-done change back (the file and folder are writable) and goes on.
    void hotJournalIsRecovered_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("check") << QStringLiteral("check");
        QTest::newRow("export-xlsx") << QStringLiteral("export-xlsx");
        QTest::newRow("copy") << QStringLiteral("copy");
    }
    void hotJournalIsRecovered()
    {
        QFETCH(QString, command);
        const TempCatalogue catalogue(3000);
        const Run killed =
            run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kKilledWriter), catalogue.path()});
        QVERIFY2(killed.exitCode == 0, qPrintable(killed.err));
        const QString journal = catalogue.path() + QStringLiteral("-journal");
        QVERIFY(QFileInfo(journal).size() > 0);

        QTemporaryDir dir;
        QStringList args{command, catalogue.path()};
        if (command == QLatin1String("export-xlsx"))
            args << dir.filePath(QStringLiteral("r.xlsx"));
        else if (command == QLatin1String("copy"))
            args << dir.filePath(QStringLiteral("copy.mdb"));
        const Run result = runTool(args);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(catalogue
                     .scalar(QStringLiteral("SELECT count(*) FROM Discana WHERE Name LIKE "
                                            "'changed%'"))
                     .toInt(),
                 0);
        QCOMPARE(catalogue.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
    }

    // Where the file may not be written, the journal cannot be rolled back: said plainly.
    void hotJournalInAReadOnlyFileIsSaidPlainly()
    {
        const TempCatalogue catalogue(3000);
        const Run killed =
            run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kKilledWriter), catalogue.path()});
        QVERIFY2(killed.exitCode == 0, qPrintable(killed.err));
        // No write bits: not even root is meant to change it.
        QVERIFY(QFile::setPermissions(catalogue.path(), QFile::ReadOwner | QFile::ReadGroup));
        QTemporaryDir dir;
        const Run result = runTool({QStringLiteral("export-xlsx"), catalogue.path(),
                                    dir.filePath(QStringLiteral("r.xlsx"))});
        QVERIFY(QFile::setPermissions(catalogue.path(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("была прервана")), qPrintable(result.err));
        QVERIFY2(result.err.contains(catalogue.path() + QStringLiteral("-journal")),
                 qPrintable(result.err));
        QVERIFY(QFileInfo(catalogue.path() + QStringLiteral("-journal")).size() > 0);
    }

    // Every id a file holds can be asked for; check says which ids and widths a server
    // would not take, without calling the catalogue unusable.
    void idsPast32BitsAndWideTexts()
    {
        const TempCatalogue catalogue(4);
        catalogue.exec(QStringLiteral("INSERT INTO CDCategory (IDCategory, CategoryName) VALUES "
                                      "(3000000000, 'Архив')"));
        catalogue.exec(QStringLiteral("INSERT INTO Discana (Number, Name, Category, Type) "
                                      "VALUES ('77', 'x', 3000000000, 1)"));
        catalogue.exec(QStringLiteral("UPDATE Discana SET Name = replace(hex(zeroblob(151)), "
                                      "'00', 'N') WHERE IDDisc = 2"));
        QTemporaryDir dir;
        const Run report = runTool({QStringLiteral("export-xlsx"), catalogue.path(),
                                    dir.filePath(QStringLiteral("r.xlsx")),
                                    QStringLiteral("--category"), QStringLiteral("3000000000")});
        QVERIFY2(report.exitCode == 0, qPrintable(report.err));
        QVERIFY2(report.out.contains(QStringLiteral("Записан 1 диск")), qPrintable(report.out));

        const Run check = runTool({QStringLiteral("check"), catalogue.path()});
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QVERIFY2(check.err.contains(QStringLiteral("Таблица «CDCategory», столбец «IDCategory»: "
                                                   "номеров вне 32 бит — 1")),
                 qPrintable(check.err));
        QVERIFY2(check.err.contains(QStringLiteral("Таблица «Discana», столбец «Category»: "
                                                   "номеров вне 32 бит — 1")),
                 qPrintable(check.err));
        QVERIFY2(check.err.contains(QStringLiteral("Таблица «Discana», столбец «Name» (ширина "
                                                   "150): текстов длиннее ширины — 1, первый в "
                                                   "записи 2, длина самого длинного — 151")),
                 qPrintable(check.err));
    }
};

QTEST_GUILESS_MAIN(TestToolInputs)

#include "TestToolInputs.moc"
