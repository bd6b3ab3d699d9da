/*
 * Runs the tool's export-xlsx command as a separate process and checks its workbook, exit codes
 * and messages. initTestCase fills one shared temporary catalogue with four discs. Most tests
 * export it to a file in their own QTemporaryDir, and readWorkbook turns that file into JSON that
 * cell and columnA read back. Success exits 0, refusals and runtime failures exit 1, and malformed
 * command lines exit 2. Each failing case also checks that no file appeared or changed, by
 * comparing folder listings or SHA-256 digests taken before and after the run.
 */
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using reporttest::addDisc;
using reporttest::cell;

namespace {

using Run = testsupport::ToolRun;

// Puts the subcommand in front of the arguments. When a locale is given, the tool runs with the
// current environment plus LC_ALL set to that locale, and LANGUAGE is removed so it cannot
// override LC_ALL when the message language is chosen. With an empty locale the options stay at
// their defaults.
Run runTool(const QStringList& args, const QString& locale = QString())
{
    testsupport::ToolOptions options;
    if (!locale.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.insert(QStringLiteral("LC_ALL"), locale);
        options.environment = environment;
    }
    return testsupport::runTool(QStringList{QStringLiteral("export-xlsx")} + args, options);
}

// The refusals' words in the locale's language: Russian but for an English locale.
void addLocales(const char* russian, const char* english)
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("message");
    // Of the four rows only en_US.UTF-8 starts with "en", so the C, Russian and German locales all
    // expect the Russian text.
    for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"})
        QTest::newRow(locale) << QString::fromLatin1(locale)
                              << QString::fromUtf8(qstrncmp(locale, "en", 2) == 0 ? english
                                                                                  : russian);
}

// Hashes the whole file with SHA-256 so a test can tell whether a refused run touched it. A file
// that cannot be opened gives an empty array.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList columnA(const QJsonObject& book)
{
    QStringList values;
    // Disc numbers start at row 3. With max_row 2, as for a category with no discs, the loop runs
    // zero times and the list is empty.
    for (int row = 3; row <= book[QStringLiteral("max_row")].toInt(); ++row)
        values.append(
            cell(book, QStringLiteral("A%1").arg(row))[QStringLiteral("value")].toString());
    return values;
}

} // namespace

class TestExportXlsxCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesTheReport_data();
    void writesTheReport();
    void numbersFollowNoLocale_data();
    void numbersFollowNoLocale();
    void unknownCategoryIsRefused_data();
    void unknownCategoryIsRefused();
    void refusesExistingFileWithoutForce_data();
    void refusesExistingFileWithoutForce();
    void neverReplacesTheCatalogue_data();
    void neverReplacesTheCatalogue();
    void readsAReadOnlyCatalogue();
    void usageErrors_data();
    void usageErrors();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void awkwardPaths_data();
    void awkwardPaths();

private:
    testsupport::PrivateConfig m_config;
    // Built once in initTestCase and shared by the tests that export the four-disc catalogue;
    // tests that need other contents make their own TempCatalogue.
    std::unique_ptr<testsupport::TempCatalogue> m_catalogue;
};

void TestExportXlsxCommand::initTestCase()
{
    m_catalogue = std::make_unique<testsupport::TempCatalogue>();
    // The numbers 9, 007, 10 and 1-2 sort differently as text and as integers. One title mixes
    // Cyrillic with an emoji, disc 10 gets a null title, and the last argument is what the
    // --category rows select on.
    addDisc(*m_catalogue, QStringLiteral("9"), QStringLiteral("Nine"), 2);
    addDisc(*m_catalogue, QStringLiteral("007"), QStringLiteral("Бонд 🎬"), 1);
    addDisc(*m_catalogue, QStringLiteral("10"), QVariant(), 2);
    addDisc(*m_catalogue, QStringLiteral("1-2"), QStringLiteral("Other"), 5);
}

void TestExportXlsxCommand::writesTheReport_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("numbers");
    // The expected order matches the last addDisc arguments 1, 2, 2, 5, with "10" before "9"
    // inside category 2 as in text order. Category 4 has no discs but must still produce a
    // workbook.
    QTest::newRow("all discs") << QStringList()
                               << QStringList({QStringLiteral("007"), QStringLiteral("10"),
                                               QStringLiteral("9"), QStringLiteral("1-2")});
    QTest::newRow("category 2") << QStringList({QStringLiteral("--category"), QStringLiteral("2")})
                                << QStringList({QStringLiteral("10"), QStringLiteral("9")});
    QTest::newRow("a category with no discs")
        << QStringList({QStringLiteral("--category"), QStringLiteral("4")}) << QStringList();
}

void TestExportXlsxCommand::writesTheReport()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, numbers);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.xlsx"));
    const Run run = runTool(QStringList{m_catalogue->path(), out} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The success message on standard output must name the written file.
    QVERIFY2(run.out.contains(out), qPrintable(run.out));
    const QJsonObject book = reporttest::readWorkbook(out);
    QVERIFY2(!book.contains(QStringLiteral("error")),
             qPrintable(book[QStringLiteral("error")].toString()));
    // Two rows sit above the discs, so all discs gives 4 + 2 = 6 and category 4 gives 0 + 2 = 2.
    QCOMPARE(book[QStringLiteral("max_row")].toInt(), int(numbers.size()) + 2);
    QCOMPARE(columnA(book), numbers);
    // Only the unfiltered export starts with disc 007. Row 3 is checked for the exact Unicode
    // title and the name of category 1, and row 4 (disc 10) for an empty title cell rather than
    // text.
    if (options.isEmpty()) {
        QCOMPARE(cell(book, QStringLiteral("B3"))[QStringLiteral("value")].toString(),
                 QStringLiteral("Бонд 🎬"));
        QCOMPARE(cell(book, QStringLiteral("C3"))[QStringLiteral("value")].toString(),
                 QStringLiteral("Программы"));
        QVERIFY(cell(book, QStringLiteral("B4"))[QStringLiteral("value")].isNull());
    }
    // Nothing may be left beside the report, such as a temporary file.
    QCOMPARE(reporttest::folderEntries(dir.path()), QStringList({QStringLiteral("report.xlsx")}));
}

void TestExportXlsxCommand::numbersFollowNoLocale_data()
{
    QTest::addColumn<QString>("locale");
    for (const QString& locale : reporttest::reportLocales())
        QTest::newRow(qPrintable(locale)) << locale;
}

void TestExportXlsxCommand::numbersFollowNoLocale()
{
    QFETCH(QString, locale);
    // A locale missing from the system fails the test instead of letting it run under a fallback.
    QVERIFY2(reporttest::ScopedCLocale(locale.toLatin1()).installed(),
             qPrintable(locale + QStringLiteral(" is not installed: run scripts/setup-debian")));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.xlsx"));
    Run run;
    {
        // Both variables are set only while runTool runs and are restored when the block ends,
        // before the checks.
        const reporttest::ScopedEnv all("LC_ALL", locale.toLatin1());
        const reporttest::ScopedEnv lang("LANG", locale.toLatin1());
        run = runTool({m_catalogue->path(), out});
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // An empty string means no problem was found in the workbook.
    const QString problem = reporttest::layoutNumbersProblem(reporttest::readWorkbook(out));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestExportXlsxCommand::unknownCategoryIsRefused_data()
{
    QTest::addColumn<QString>("category");
    // Valid ids are 1 to 5, as the listed categories show; 2147483647 is the largest int.
    QTest::newRow("one past the last") << "6";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-1";
    QTest::newRow("far beyond") << "2147483647";
}

void TestExportXlsxCommand::unknownCategoryIsRefused()
{
    QFETCH(QString, category);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.xlsx"));
    const Run run = runTool({m_catalogue->path(), out, QStringLiteral("--category"), category});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Категории %1 нет.").arg(category)),
             qPrintable(run.err));
    // The message lists the categories there are, so the user can pick one.
    QVERIFY2(run.err.contains(QStringLiteral("1 (Программы), 2 (Игры), 3 (Музыка), "
                                             "4 (Видео / Графика), 5 (Другое)")),
             qPrintable(run.err));
    // Nothing was written, so there is neither a success message nor a file.
    QVERIFY(!run.out.contains(QStringLiteral("Записан")));
    QVERIFY(reporttest::folderEntries(dir.path()).isEmpty());
}

void TestExportXlsxCommand::readsAReadOnlyCatalogue()
{
    // An archived catalogue on read-only media can still be reported, and stays unchanged.
    testsupport::TempCatalogue archived;
    addDisc(archived, QStringLiteral("A-1"), QStringLiteral("Архив"), 3);
    // Leaves only read permission for owner and group, so the tool must work without opening the
    // catalogue for writing.
    QVERIFY(QFile::setPermissions(archived.path(), QFile::ReadOwner | QFile::ReadGroup));
    const QByteArray before = testsupport::readFile(archived.path());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.xlsx"));
    const Run run = runTool({archived.path(), out});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(columnA(reporttest::readWorkbook(out)), QStringList{QStringLiteral("A-1")});
    QCOMPARE(testsupport::readFile(archived.path()), before);
    // The folder must still hold just the catalogue file, with nothing created beside it.
    QCOMPARE(QDir(QFileInfo(archived.path()).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("Albarium.mdb")});
}

void TestExportXlsxCommand::refusesExistingFileWithoutForce_data()
{
    // %1 is filled with the output path. Each message ends in a newline and must match standard
    // error exactly.
    addLocales("albarium-db export-xlsx: «%1» уже есть; чтобы заменить его, добавьте --force.\n",
               "albarium-db export-xlsx: '%1' already exists; add --force to replace it.\n");
}

void TestExportXlsxCommand::refusesExistingFileWithoutForce()
{
    QFETCH(QString, locale);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.xlsx"));
    {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The digest of "keep me" is compared after the refused run to show the file was not
    // rewritten.
    const QByteArray before = digestOf(out);
    const Run refused = runTool({m_catalogue->path(), out}, locale);
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err, message.arg(out));
    QCOMPARE(digestOf(out), before);

    // Run without a locale; with --force the old file must be replaced by the four-disc report.
    const Run forced = runTool({m_catalogue->path(), out, QStringLiteral("--force")});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
    QCOMPARE(columnA(reporttest::readWorkbook(out)).size(), 4);
    QCOMPARE(reporttest::folderEntries(dir.path()), QStringList({QStringLiteral("report.xlsx")}));
}

void TestExportXlsxCommand::neverReplacesTheCatalogue_data()
{
    addLocales("albarium-db export-xlsx: «%1» — это сам каталог.\n",
               "albarium-db export-xlsx: '%1' is the catalogue itself.\n");
}

void TestExportXlsxCommand::neverReplacesTheCatalogue()
{
    QFETCH(QString, locale);
    QFETCH(QString, message);
    const QByteArray before = digestOf(m_catalogue->path());
    // The same path is given as catalogue and output. --force does not lift this refusal, and the
    // digest shows the catalogue bytes unchanged.
    const Run run =
        runTool({m_catalogue->path(), m_catalogue->path(), QStringLiteral("--force")}, locale);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, message.arg(m_catalogue->path()));
    QCOMPARE(digestOf(m_catalogue->path()), before);
}

void TestExportXlsxCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    const QString out = QStringLiteral("report.xlsx");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("catalogue only") << QStringList({QStringLiteral("Albarium.mdb")});
    QTest::newRow("three paths") << QStringList(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QTest::newRow("category without id")
        << QStringList({QStringLiteral("a"), out, QStringLiteral("--category")});
    // Text after the digits makes the id not a number. This must fail as a usage error with exit
    // 2, not as the missing catalogue "a" with exit 1.
    QTest::newRow("category not a number")
        << QStringList({QStringLiteral("a"), out, QStringLiteral("--category"),
                        QStringLiteral("3; DROP TABLE Discana")});
    QTest::newRow("unknown option")
        << QStringList({QStringLiteral("a"), out, QStringLiteral("--all")});
}

void TestExportXlsxCommand::usageErrors()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    // Started directly rather than through runTool so the working directory can be the empty
    // temporary folder, where a relative report.xlsx would land.
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    tool.start(QStringLiteral(ALBARIUM_TOOL), QStringList{QStringLiteral("export-xlsx")} + args);
    QVERIFY(tool.waitForFinished(60000));
    // Usage errors exit with 2, unlike the 1 of refusals and runtime failures.
    QCOMPARE(tool.exitCode(), 2);
    QVERIFY(!tool.readAllStandardError().isEmpty());
    QVERIFY(reporttest::folderEntries(dir.path()).isEmpty());
}

void TestExportXlsxCommand::failuresLeaveNoFile_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("out");
    // named is the path the error message must contain: the missing or unusable input, or the
    // output folder that cannot be used.
    QTest::addColumn<QString>("named");
    QTest::newRow("missing catalogue")
        << QStringLiteral("missing/Albarium.mdb") << QStringLiteral("report.xlsx")
        << QStringLiteral("missing/Albarium.mdb");
    QTest::newRow("catalogue is no database")
        << QStringLiteral("plain.txt") << QStringLiteral("report.xlsx")
        << QStringLiteral("plain.txt");
    QTest::newRow("missing output folder")
        << QString() << QStringLiteral("missing/report.xlsx") << QStringLiteral("missing");
    // Even root cannot write under a regular file.
    QTest::newRow("output folder is a file")
        << QString() << QStringLiteral("plain.txt/report.xlsx") << QStringLiteral("plain.txt");
}

void TestExportXlsxCommand::failuresLeaveNoFile()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, out);
    QFETCH(QString, named);
    QTemporaryDir dir;
    {
        QFile plain(dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("not a catalogue, not a folder\n");
    }
    // An empty catalogue column means the shared catalogue is used, so only the output path is at
    // fault.
    const QString catalogueLine =
        catalogue.isEmpty() ? m_catalogue->path() : dir.filePath(catalogue);
    const QStringList before = reporttest::folderEntries(dir.path());
    const Run run = runTool({catalogueLine, dir.filePath(out)});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(dir.filePath(named)), qPrintable(run.err));
    // plain.txt already exists before the run, so equal listings show the tool neither added nor
    // removed a file.
    QCOMPARE(reporttest::folderEntries(dir.path()), before);
}

void TestExportXlsxCommand::awkwardPaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("spaces") << QStringLiteral("my reports/2024 list");
    QTest::newRow("quotes") << QStringLiteral("it's \"mine\"");
    QTest::newRow("semicolon") << QStringLiteral("a;b=c; d");
    // These names carry shell syntax; if the path reached a shell, a file named pwned would
    // appear.
    QTest::newRow("command substitution") << QStringLiteral("$(touch pwned)");
    QTest::newRow("backquotes") << QStringLiteral("`touch pwned`");
    QTest::newRow("Cyrillic") << QStringLiteral("Отчёты за год");
}

void TestExportXlsxCommand::awkwardPaths()
{
    QFETCH(QString, folder);
    testsupport::TempCatalogue catalogue(0, folder);
    addDisc(catalogue, QStringLiteral("1"), QStringLiteral("One"), 3);
    // Example: for "my reports/2024 list" the output is <folder>/my reports/2024 list/2024 list
    // report.xlsx, so both the folder and the file name carry the awkward text.
    const QString out = catalogue.folder() + QLatin1Char('/') + folder + QStringLiteral("/") +
                        folder.section(QLatin1Char('/'), -1) + QStringLiteral(" report.xlsx");
    QProcess tool;
    // The working directory is the catalogue folder, one of the two places checked for a pwned
    // file below.
    tool.setWorkingDirectory(catalogue.folder());
    tool.start(QStringLiteral(ALBARIUM_TOOL),
               {QStringLiteral("export-xlsx"), catalogue.path(), out});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    QCOMPARE(columnA(reporttest::readWorkbook(out)), QStringList({QStringLiteral("1")}));
    QVERIFY(!QFileInfo::exists(catalogue.folder() + QStringLiteral("/pwned")));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

// Runs the test slots without creating a GUI application object.
QTEST_GUILESS_MAIN(TestExportXlsxCommand)
#include "TestExportXlsxCommand.moc"
