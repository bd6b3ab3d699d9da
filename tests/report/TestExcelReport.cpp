/*
 * Tests the Excel report writer and its export path. It covers layout and formats, independence
 * from the C locale, text cells, failures that must leave no file, file modes, the private report
 * folder under XDG_CACHE_HOME, removal of old reports, the row limit and the commands tried to
 * open a workbook. write() puts workbooks into a per-test temporary folder, and
 * reporttest::readWorkbook reads them back as JSON that cell() and sideStyle() then probe. Exports
 * go through RecordingLauncher, installed with SetSpreadsheetLauncher, which records the file
 * instead of starting a program; cleanup() sets the launcher back to nullptr after each test.
 */
#include "AppError.h"
#include "ExcelReport.h"
#include "ReportArray.h"
#include "ReportTestSupport.h"
#include "SpreadsheetLauncher.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using albarium::AppError;
using albarium::ReportArray;
using reporttest::cell;
using reporttest::ScopedEnv;

namespace {

// Builds a report of rows.size() discs, with row r's three texts at 1-based row r + 1, columns 1
// to 3. A row shorter than three leaves its missing columns as a default QString.
ReportArray makeReport(const QList<QStringList>& rows)
{
    ReportArray array(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            array.set(r + 1, c + 1, rows.at(r).value(c));
    return array;
}

// Row r holds r, Disc r and Игры, so numberedReport(2) gives 1/Disc 1 and 2/Disc 2. The first
// column then also checks row order.
ReportArray numberedReport(int rows)
{
    QList<QStringList> content;
    for (int r = 1; r <= rows; ++r)
        content.append(
            {QString::number(r), QStringLiteral("Disc %1").arg(r), QStringLiteral("Игры")});
    return makeReport(content);
}

QString sideStyle(const QJsonObject& cellObject, const char* side)
{
    // A missing cell, border or side gives an empty string, which equals none of the styles
    // compared.
    return cellObject[QStringLiteral("border")][QLatin1String(side)][QStringLiteral("style")]
        .toString();
}

QString reference(int column, int row)
{
    // Single letters only: column 1 is A and 3 is C, so reference(2, 3) is B3. The tests stay
    // within three columns.
    return QString(QLatin1Char(char('A' + column - 1))) + QString::number(row);
}

// Records what would be started instead of starting it.
class RecordingLauncher : public albarium::SpreadsheetLauncher
{
public:
    explicit RecordingLauncher(QStringList* opened, bool fail = false)
        : m_opened(opened), m_fail(fail)
    {
    }
    // The path is recorded before the optional throw, so a test can still name the file that the
    // failing launcher was given.
    void open(const QString& file) override
    {
        m_opened->append(file);
        if (m_fail)
            throw AppError(QStringLiteral("No spreadsheet program could be started to show the "
                                          "report. The workbook was written to '%1'.")
                               .arg(file));
    }

private:
    QStringList* m_opened;
    bool m_fail;
};

} // namespace

class TestExcelReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout();
    void numbersFollowNoLocale_data();
    void numbersFollowNoLocale();
    void dataBorders_data();
    void dataBorders();
    void textsStayText_data();
    void textsStayText();
    void nullNameIsAnEmptyFormattedCell();
    void emptyReportHasTitleAndHeaderOnly();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void existingFileKeptUnlessReplacing();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();

    void exportWritesPrivateFileAndOpensIt();
    void exportNamesTheFileWhenNothingOpensIt();
    void reportFileModes_data();
    void reportFileModes();
    void linkedReportFolderIsRefused_data();
    void linkedReportFolderIsRefused();
    void oldReportsGo();
    void rowLimit_data();
    void rowLimit();
    void tooManyDiscsWriteNothing();
    void desktopLauncherCommands();
    void desktopLauncherFailsNamingTheFile();

private:
    QString write(const ReportArray& report, const QString& name = QStringLiteral("report.xlsx"));

    testsupport::PrivateConfig m_config;
    // Recreated by init and destroyed by cleanup, so each test function starts with an empty
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest runs init before each test function; a failed check here fails that function before its
// body runs.
void TestExcelReport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestExcelReport::cleanup()
{
    // Drops any launcher a test installed before the folder it pointed into is removed.
    albarium::SetSpreadsheetLauncher(nullptr);
    m_dir.reset();
}

QString TestExcelReport::write(const ReportArray& report, const QString& name)
{
    // Errors from WriteReportWorkbook reach the calling test as AppError.
    const QString path = m_dir->filePath(name);
    albarium::WriteReportWorkbook(report, path);
    return path;
}

void TestExcelReport::layout()
{
    // Two discs give the title in row 1, the header in row 2 and data in rows 3 and 4, hence
    // max_row 4.
    const QJsonObject book = reporttest::readWorkbook(write(
        makeReport({{QStringLiteral("1"), QStringLiteral("Первый"), QStringLiteral("Игры")},
                    {QStringLiteral("2"), QStringLiteral("Second"), QStringLiteral("Музыка")}})));
    QVERIFY2(!book.contains(QStringLiteral("error")),
             qPrintable(book[QStringLiteral("error")].toString()));

    QCOMPARE(book[QStringLiteral("title")].toString(), QStringLiteral("Список Компакт-дисков"));
    QCOMPARE(book[QStringLiteral("sheets")].toArray(), QJsonArray({QStringLiteral("Список CD")}));
    // The file's width adds the cell padding to the 15/50/15 characters asked for.
    const QJsonObject widths = book[QStringLiteral("widths")].toObject();
    QCOMPARE(int(widths[QStringLiteral("A")].toDouble()), 15);
    QCOMPARE(int(widths[QStringLiteral("B")].toDouble()), 50);
    QCOMPARE(int(widths[QStringLiteral("C")].toDouble()), 15);
    QCOMPARE(book[QStringLiteral("merged")].toArray(), QJsonArray({QStringLiteral("A1:C1")}));
    // Printed one page across, as many pages down as the list needs.
    QVERIFY(book[QStringLiteral("fit_to_page")].toBool());
    QCOMPARE(book[QStringLiteral("fit_to_width")].toInt(), 1);
    QCOMPARE(book[QStringLiteral("fit_to_height")].toInt(), 0);
    QCOMPARE(book[QStringLiteral("max_row")].toInt(), 4);
    QCOMPARE(book[QStringLiteral("max_column")].toInt(), 3);

    QCOMPARE(cell(book, QStringLiteral("A1"))[QStringLiteral("value")].toString(),
             QStringLiteral("Список компакт-дисков"));
    const QStringList headers = {QStringLiteral("Номер"), QStringLiteral("Название"),
                                 QStringLiteral("Категория")};
    // Rows 1 and 2 share borders, fill and alignment and differ only in font. The header text is
    // checked once per column after the inner loop.
    for (int c = 1; c <= 3; ++c) {
        for (int row = 1; row <= 2; ++row) {
            const QJsonObject x = cell(book, reference(c, row));
            const QString where = reference(c, row);
            QCOMPARE(x[QStringLiteral("font")][QStringLiteral("name")].toString(),
                     row == 1 ? QStringLiteral("Monotype Corsiva") : QStringLiteral("Verdana"));
            QCOMPARE(x[QStringLiteral("font")][QStringLiteral("size")].toDouble(),
                     row == 1 ? 18.0 : 8.0);
            QVERIFY2(x[QStringLiteral("font")][QStringLiteral("bold")].toBool(), qPrintable(where));
            QCOMPARE(x[QStringLiteral("align")][QStringLiteral("h")].toString(),
                     QStringLiteral("center"));
            QCOMPARE(x[QStringLiteral("align")][QStringLiteral("v")].toString(),
                     QStringLiteral("center"));
            for (const char* side : {"left", "right", "top", "bottom"}) {
                QCOMPARE(sideStyle(x, side), QStringLiteral("medium"));
                QVERIFY(x[QStringLiteral("border")][QLatin1String(side)][QStringLiteral("auto")]
                            .toBool());
            }
            QCOMPARE(x[QStringLiteral("fill")][QStringLiteral("pattern")].toString(),
                     QStringLiteral("solid"));
            QCOMPARE(x[QStringLiteral("fill")][QStringLiteral("rgb")].toString(),
                     QStringLiteral("FFC0C0C0"));
            QCOMPARE(x[QStringLiteral("format")].toString(), QStringLiteral("General"));
        }
        QCOMPARE(cell(book, reference(c, 2))[QStringLiteral("value")].toString(),
                 headers.at(c - 1));
    }
    // A1:C1 is merged, so only A1 carries a value.
    QVERIFY(cell(book, QStringLiteral("B1"))[QStringLiteral("value")].isNull());
    QVERIFY(cell(book, QStringLiteral("C1"))[QStringLiteral("value")].isNull());

    const QStringList values = {QStringLiteral("1"),      QStringLiteral("Первый"),
                                QStringLiteral("Игры"),   QStringLiteral("2"),
                                QStringLiteral("Second"), QStringLiteral("Музыка")};
    for (int row = 3; row <= 4; ++row) {
        for (int c = 1; c <= 3; ++c) {
            const QJsonObject x = cell(book, reference(c, row));
            // Index (row - 3) * 3 + c - 1 walks values row by row: row 4, column 2 gives 4, which
            // is Second.
            QCOMPARE(x[QStringLiteral("value")].toString(), values.at((row - 3) * 3 + c - 1));
            QCOMPARE(x[QStringLiteral("type")].toString(), QStringLiteral("s"));
            QCOMPARE(x[QStringLiteral("font")][QStringLiteral("name")].toString(),
                     QStringLiteral("Verdana"));
            QCOMPARE(x[QStringLiteral("font")][QStringLiteral("size")].toDouble(), 8.0);
            QVERIFY(!x[QStringLiteral("font")][QStringLiteral("bold")].toBool());
            QCOMPARE(x[QStringLiteral("align")][QStringLiteral("h")].toString(),
                     QStringLiteral("right"));
            QCOMPARE(x[QStringLiteral("align")][QStringLiteral("v")].toString(),
                     QStringLiteral("center"));
            QCOMPARE(x[QStringLiteral("fill")][QStringLiteral("pattern")].toString(),
                     QStringLiteral("solid"));
            QCOMPARE(x[QStringLiteral("fill")][QStringLiteral("rgb")].toString(),
                     QStringLiteral("FFCCFFFF"));
            // Data cells use format @ and type s, while title and header cells use General.
            QCOMPARE(x[QStringLiteral("format")].toString(), QStringLiteral("@"));
        }
    }
    // Nothing is written past the last disc.
    QVERIFY(!cell(book, QStringLiteral("A5")).contains(QStringLiteral("value")));
}

void TestExcelReport::numbersFollowNoLocale_data()
{
    QTest::addColumn<QString>("locale");
    // One row per locale from reportLocales, named after it.
    for (const QString& locale : reporttest::reportLocales())
        QTest::newRow(qPrintable(locale)) << locale;
}

// A Russian or German desktop writes decimal commas through printf; the file must not.
void TestExcelReport::numbersFollowNoLocale()
{
    QFETCH(QString, locale);
    // Set before writing, as a desktop's application object would set it. If the locale is missing
    // on the machine, the test fails with a hint rather than passing quietly under C.
    const reporttest::ScopedCLocale desktop(locale.toLatin1());
    QVERIFY2(desktop.installed(),
             qPrintable(locale + QStringLiteral(" is not installed: run scripts/setup-debian")));
    const QString path = write(numberedReport(3));
    // layoutNumbersProblem compares each layout number exactly, so a number written with a decimal
    // comma would not read back as the expected value.
    const QString problem = reporttest::layoutNumbersProblem(reporttest::readWorkbook(path));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestExcelReport::dataBorders_data()
{
    QTest::addColumn<int>("rows");
    // Row names give the data block for a case: one disc fills A3:C3 and 250 discs fill A3:C252.
    QTest::newRow("one disc: A3:C3") << 1;
    QTest::newRow("two discs") << 2;
    QTest::newRow("three discs") << 3;
    QTest::newRow("250 discs: A3:C252") << 250;
}

void TestExcelReport::dataBorders()
{
    QFETCH(int, rows);
    const QJsonObject book = reporttest::readWorkbook(write(numberedReport(rows)));
    QVERIFY2(!book.contains(QStringLiteral("error")),
             qPrintable(book[QStringLiteral("error")].toString()));
    QCOMPARE(book[QStringLiteral("max_row")].toInt(), rows + 2);
    // Data runs from row 3 to rows + 2. Each cell side is medium on the block's outline and thin
    // inside it.
    const int last = rows + 2;
    QStringList wrong;
    for (int row = 3; row <= last; ++row) {
        for (int c = 1; c <= 3; ++c) {
            const QString where = reference(c, row);
            const QJsonObject x = cell(book, where);
            const std::pair<const char*, bool> sides[] = {
                {"top", row == 3}, {"bottom", row == last}, {"left", c == 1}, {"right", c == 3}};
            for (const auto& [side, outline] : sides)
                if (sideStyle(x, side) !=
                    (outline ? QLatin1String("medium") : QLatin1String("thin")))
                    wrong.append(where + QLatin1Char(' ') + QLatin1String(side));
            // Column A must hold row - 2, which catches rows that are shifted or out of order.
            if (c == 1 && x[QStringLiteral("value")].toString() != QString::number(row - 2))
                wrong.append(where + QStringLiteral(" value"));
        }
    }
    // Failures are gathered so that one run reports all of them; only the first ten are printed.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QStringLiteral(", "))));
}

void TestExcelReport::textsStayText_data()
{
    QTest::addColumn<QString>("text");
    // A writer that guessed types would turn each of these texts into a number, date, formula,
    // boolean or markup, or would lose the blanks or the line break.
    QTest::newRow("leading zeros") << QStringLiteral("007");
    QTest::newRow("looks like a date") << QStringLiteral("1-2");
    QTest::newRow("looks like a number") << QStringLiteral("1e5");
    QTest::newRow("decimal") << QStringLiteral("0012.50");
    QTest::newRow("formula") << QStringLiteral("=SUM(A1:A2)");
    QTest::newRow("boolean") << QStringLiteral("TRUE");
    QTest::newRow("Cyrillic") << QStringLiteral("Герои Меча и Магии III");
    QTest::newRow("emoji") << QStringLiteral("Музыка 🎵💿 👩‍👩‍👧");
    QTest::newRow("CJK and right to left") << QStringLiteral("音楽 موسيقى");
    QTest::newRow("markup") << QStringLiteral("<t>\"O'Brien\" & co</t>");
    // The written sheet is checked for these tags; a text must not pass for them.
    QTest::newRow("the sheet's own tags") << QStringLiteral("</sheetData></worksheet><sheetData>");
    QTest::newRow("blanks kept") << QStringLiteral("  two  blanks  ");
    QTest::newRow("line break") << QStringLiteral("first\nsecond");
}

void TestExcelReport::textsStayText()
{
    QFETCH(QString, text);
    // The same text goes into all three columns, so none of them may treat it differently.
    const QJsonObject book = reporttest::readWorkbook(write(makeReport({{text, text, text}})));
    QVERIFY2(!book.contains(QStringLiteral("error")),
             qPrintable(book[QStringLiteral("error")].toString()));
    for (const QString& where :
         {QStringLiteral("A3"), QStringLiteral("B3"), QStringLiteral("C3")}) {
        QCOMPARE(cell(book, where)[QStringLiteral("value")].toString(), text);
        QCOMPARE(cell(book, where)[QStringLiteral("type")].toString(), QStringLiteral("s"));
    }
}

void TestExcelReport::nullNameIsAnEmptyFormattedCell()
{
    // A null QString stands for the name in column 2.
    const QJsonObject book = reporttest::readWorkbook(
        write(makeReport({{QStringLiteral("1"), QString(), QStringLiteral("Игры")}})));
    QVERIFY2(!book.contains(QStringLiteral("error")),
             qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject b3 = cell(book, QStringLiteral("B3"));
    // The cell has no value but keeps the data fill, format @ and borders: medium on top as the
    // first data row, thin on the left as an inner column.
    QVERIFY(b3[QStringLiteral("value")].isNull());
    QCOMPARE(b3[QStringLiteral("fill")][QStringLiteral("rgb")].toString(),
             QStringLiteral("FFCCFFFF"));
    QCOMPARE(sideStyle(b3, "top"), QStringLiteral("medium"));
    QCOMPARE(sideStyle(b3, "left"), QStringLiteral("thin"));
    QCOMPARE(b3[QStringLiteral("format")].toString(), QStringLiteral("@"));
    QCOMPARE(cell(book, QStringLiteral("C3"))[QStringLiteral("value")].toString(),
             QStringLiteral("Игры"));
}

void TestExcelReport::emptyReportHasTitleAndHeaderOnly()
{
    // With no discs, only the title and header rows exist.
    const QJsonObject book = reporttest::readWorkbook(write(ReportArray(0)));
    QVERIFY2(!book.contains(QStringLiteral("error")),
             qPrintable(book[QStringLiteral("error")].toString()));
    QCOMPARE(book[QStringLiteral("max_row")].toInt(), 2);
    QCOMPARE(book[QStringLiteral("merged")].toArray(), QJsonArray({QStringLiteral("A1:C1")}));
    QCOMPARE(cell(book, QStringLiteral("C2"))[QStringLiteral("value")].toString(),
             QStringLiteral("Категория"));
    // The header row keeps its own look: nothing of the data block reaches it.
    QCOMPARE(
        cell(book, QStringLiteral("B2"))[QStringLiteral("fill")][QStringLiteral("rgb")].toString(),
        QStringLiteral("FFC0C0C0"));
    QCOMPARE(sideStyle(cell(book, QStringLiteral("B2")), "left"), QStringLiteral("medium"));
}

void TestExcelReport::failuresLeaveNoFile_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("named");
    // named is the path component that the error may name instead of the full path.
    QTest::newRow("missing folder")
        << QStringLiteral("missing/report.xlsx") << QStringLiteral("missing");
    // A path under a regular file cannot be written even by root.
    QTest::newRow("folder is a file")
        << QStringLiteral("file/report.xlsx") << QStringLiteral("file");
    // Here the target itself is the empty folder, so named and relative are the same.
    QTest::newRow("target is a folder") << QStringLiteral("folder") << QStringLiteral("folder");
}

void TestExcelReport::failuresLeaveNoFile()
{
    QFETCH(QString, relative);
    QFETCH(QString, named);
    {
        // The fixtures for all three rows, a regular file and an empty folder, are made before the
        // listing, so only new entries would make it differ.
        QFile file(m_dir->filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const QStringList before = reporttest::folderEntries(m_dir->path());
    const QString path = m_dir->filePath(relative);
    try {
        albarium::WriteReportWorkbook(numberedReport(3), path);
        QFAIL("the report was written");
    } catch (const AppError& error) {
        // The message has to hold either the full path or the component that makes it unwritable.
        QVERIFY2(error.message().contains(path) || error.message().contains(m_dir->filePath(named)),
                 qPrintable(error.message()));
    }
    QCOMPARE(reporttest::folderEntries(m_dir->path()), before);
    // In the folder case, nothing may be left inside the folder either.
    QVERIFY(reporttest::folderEntries(m_dir->filePath(QStringLiteral("folder"))).isEmpty());
}

void TestExcelReport::existingFileKeptUnlessReplacing()
{
    const QString path = m_dir->filePath(QStringLiteral("report.xlsx"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    try {
        // With replacing off, an existing file is an error that names the path, and the file's
        // bytes stay as they were.
        albarium::WriteReportWorkbook(numberedReport(1), path, false);
        QFAIL("an existing file was replaced");
    } catch (const AppError& error) {
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("mine"));
    kept.close();
    // Only the original file is present, so the refused write left no temporary file beside it.
    QCOMPARE(reporttest::folderEntries(m_dir->path()),
             QStringList({QStringLiteral("report.xlsx")}));

    // With replacing on, the same call overwrites the file and still leaves a single entry.
    albarium::WriteReportWorkbook(numberedReport(1), path, true);
    const QJsonObject book = reporttest::readWorkbook(path);
    QCOMPARE(cell(book, QStringLiteral("B3"))[QStringLiteral("value")].toString(),
             QStringLiteral("Disc 1"));
    QCOMPARE(reporttest::folderEntries(m_dir->path()),
             QStringList({QStringLiteral("report.xlsx")}));
}

void TestExcelReport::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("where");
    // One row per message locale, each with the place text as that locale words it.
    for (const QString& locale : testsupport::messageLocales())
        QTest::newRow(qPrintable(locale))
            << locale
            << testsupport::textFor(
                   locale, "строка 4, столбец 2 отчёта: ", "row 4, column 2 of the report: ");
}

void TestExcelReport::failedWriteLeavesNoFile()
{
    QFETCH(QString, locale);
    QFETCH(QString, where);
    // Messages follow this locale while the object lives.
    const testsupport::LocaleTranslations language(locale);
    // A cell holds at most 32767 characters; the writer fails half-way through the rows.
    ReportArray report = numberedReport(5);
    // Report row 4 is sheet row 6; the error has to name the report's coordinates, not the
    // sheet's.
    report.set(4, 2, QString(40000, QLatin1Char('x')));
    const QString path = m_dir->filePath(QStringLiteral("report.xlsx"));
    try {
        albarium::WriteReportWorkbook(report, path);
        QFAIL("the report was written");
    } catch (const AppError& error) {
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        // The place in the program's words, libxlsxwriter's reason in its own.
        QVERIFY2(error.message().contains(where), qPrintable(error.message()));
    }
    // Rows were already written when the writer failed, yet nothing at all remains in the folder.
    QVERIFY(reporttest::folderEntries(m_dir->path()).isEmpty());
}

void TestExcelReport::exportWritesPrivateFileAndOpensIt()
{
    // Points the cache root into the temporary folder, so the report folder under it is created
    // for this test alone.
    ScopedEnv cache("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    QStringList opened;
    albarium::SetSpreadsheetLauncher(std::make_unique<RecordingLauncher>(&opened));

    // Two exports in a row must give two distinct files, both handed to the launcher.
    albarium::ExportToExcel(numberedReport(2), nullptr);
    albarium::ExportToExcel(numberedReport(3), nullptr);

    QCOMPARE(opened.size(), 2);
    QVERIFY(opened.at(0) != opened.at(1));
    const QString folder = m_dir->filePath(QStringLiteral("cache/Velmora-Albarium/reports"));
    QCOMPARE(albarium::ReportFolder(), folder);
    // The reports folder and its parent must both be mode 0700, open to the owner alone.
    for (const QString& where : {folder, QFileInfo(folder).path()}) {
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(where).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(QFileInfo(opened.at(i)).absolutePath(), folder);
        QVERIFY(QFileInfo(opened.at(i)).isAbsolute());
        QVERIFY(opened.at(i).endsWith(QLatin1String(".xlsx")));
        const QJsonObject book = reporttest::readWorkbook(opened.at(i));
        // Two and three discs give max_row 4 and 5, which ties each path to its export.
        QCOMPARE(book[QStringLiteral("max_row")].toInt(), i == 0 ? 4 : 5);
    }
    // Each report is a file of its own; the first is left as it was.
    QCOMPARE(reporttest::folderEntries(folder).size(), 2);
}

void TestExcelReport::exportNamesTheFileWhenNothingOpensIt()
{
    ScopedEnv cache("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    // A folder left too open by someone is made private again.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("cache/Velmora-Albarium/reports"))));
    // 0x7777 sets every QFileDevice permission flag, which is mode 0777; the export has to bring
    // it back to 0700.
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("cache/Velmora-Albarium/reports")),
                                  QFileDevice::Permissions(0x7777)));
    QStringList opened;
    // This launcher fails after recording the path.
    albarium::SetSpreadsheetLauncher(std::make_unique<RecordingLauncher>(&opened, true));
    try {
        albarium::ExportToExcel(numberedReport(1), nullptr);
        QFAIL("no error");
    } catch (const AppError& error) {
        QCOMPARE(opened.size(), 1);
        QVERIFY2(error.message().contains(opened.first()), qPrintable(error.message()));
    }
    // The workbook stays on disk after the launcher fails, at the path the message gave.
    QVERIFY(QFileInfo::exists(opened.first()));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(albarium::ReportFolder()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
}

void TestExcelReport::reportFileModes_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("oldMode"); // -1: a new file
    QTest::addColumn<int>("expected");
    // A new file gets 0666 minus the umask, so 0666 & ~027 is 0640. A replaced file keeps its old
    // mode whatever the umask is, as the last two rows show.
    QTest::newRow("new, umask 022") << 0022 << -1 << 0644;
    QTest::newRow("new, umask 027") << 0027 << -1 << 0640;
    QTest::newRow("new, umask 077") << 0077 << -1 << 0600;
    QTest::newRow("replaced 0600, umask 022") << 0022 << 0600 << 0600;
    QTest::newRow("replaced 0664, umask 077") << 0077 << 0664 << 0664;
}

void TestExcelReport::reportFileModes()
{
    QFETCH(int, umask);
    QFETCH(int, oldMode);
    QFETCH(int, expected);
    const QString path = m_dir->filePath(QStringLiteral("report.xlsx"));
    if (oldMode >= 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
    }
    // umask is process-wide, so it is restored on both paths. QFAIL returns from the function, so
    // the restore has to come before it.
    const mode_t previous = ::umask(mode_t(umask));
    try {
        albarium::WriteReportWorkbook(numberedReport(2), path, true);
    } catch (const AppError& error) {
        ::umask(previous);
        QFAIL(qPrintable(error.message()));
    }
    ::umask(previous);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Masking with 07777 also keeps the setuid, setgid and sticky bits, so any of them being set
    // fails the comparison.
    QCOMPARE(int(info.st_mode & 07777), expected);
    QVERIFY(!reporttest::readWorkbook(path).contains(QStringLiteral("error")));
}

void TestExcelReport::linkedReportFolderIsRefused_data()
{
    QTest::addColumn<QString>("link");
    // Either the reports folder or the folder above it is made a symbolic link to elsewhere.
    QTest::newRow("reports") << QStringLiteral("cache/Velmora-Albarium/reports");
    QTest::newRow("the program's cache folder") << QStringLiteral("cache/Velmora-Albarium");
}

void TestExcelReport::linkedReportFolderIsRefused()
{
    QFETCH(QString, link);
    ScopedEnv cache("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // Only the link's parent is created, so the link itself takes the place of the folder.
    QVERIFY(QDir().mkpath(QFileInfo(m_dir->filePath(link)).path()));
    // The export would change 0755 if it made the target private, and the check at the end watches
    // for that.
    QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    QVERIFY(QFile::link(elsewhere, m_dir->filePath(link)));
    QStringList opened;
    albarium::SetSpreadsheetLauncher(std::make_unique<RecordingLauncher>(&opened));
    try {
        albarium::ExportToExcel(numberedReport(1), nullptr);
        QFAIL("the report was written through a link");
    } catch (const AppError& error) {
        // The message names the link's path and says that it is a symbolic link.
        QVERIFY2(error.message().contains(m_dir->filePath(link)), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("символическая ссылка")),
                 qPrintable(error.message()));
    }
    // The refusal comes before any file is handed to the launcher.
    QVERIFY(opened.isEmpty());
    // The link's target is neither made private nor written into.
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(elsewhere).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0755));
    QVERIFY(reporttest::folderEntries(elsewhere).isEmpty());
}

void TestExcelReport::oldReportsGo()
{
    ScopedEnv cache("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    // The files below are opened directly in this folder, so the test relies on this call leaving
    // the folder in place.
    const QString folder = albarium::ReportFolder();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Writes a small file and backdates it by ageDays plus one minute, which keeps each age clear
    // of a whole-day boundary.
    const auto make = [&](const QString& name, int ageDays) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("report");
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(now.addDays(-ageDays).addSecs(-60),
                                 QFileDevice::FileModificationTime));
    };
    const QString prefix = albarium::reportSheetName() + QLatin1Char(' ');
    // Ages of 8 and 30 days are expected to be removed; 6 days is expected to stay.
    make(prefix + QStringLiteral("Old001.xlsx"), 8);
    make(prefix + QStringLiteral("Old002.xlsx"), 30);
    make(prefix + QStringLiteral("Young1.xlsx"), 6);
    // Not named as the program names its reports, however old.
    const QStringList others = {
        QStringLiteral("mine.xlsx"), prefix + QStringLiteral("Old0001.xlsx"),
        prefix + QStringLiteral("Old001.xlsx.bak"), QStringLiteral("Список Old001.xlsx")};
    // These differ from the report pattern by name only: a foreign name, a seven-character stem,
    // an extra suffix and another prefix. All of them are 30 days old.
    for (const QString& name : others)
        make(name, 30);
    // A link of the report name is removed neither itself nor through.
    const QString outside = m_dir->filePath(QStringLiteral("outside.xlsx"));
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not ours");
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(now.addDays(-30), QFileDevice::FileModificationTime));
    }
    // The link has a report's name and points at a 30-day-old file outside the folder.
    const QString link = folder + QLatin1Char('/') + prefix + QStringLiteral("Linked.xlsx");
    QVERIFY(QFile::link(outside, link));

    QStringList opened;
    albarium::SetSpreadsheetLauncher(std::make_unique<RecordingLauncher>(&opened));
    // The export itself triggers the removal.
    albarium::ExportToExcel(numberedReport(1), nullptr);
    QCOMPARE(opened.size(), 1);

    // Expected after the export: every foreign name, the young report, the link and the new
    // report.
    QStringList expected = others;
    expected << prefix + QStringLiteral("Young1.xlsx") << QFileInfo(link).fileName()
             << QFileInfo(opened.first()).fileName();
    expected.sort();
    QStringList present = reporttest::folderEntries(folder);
    present.sort();
    QCOMPARE(present, expected);
    QCOMPARE(testsupport::readFile(outside), QByteArray("not ours"));
    // At now plus seven days less 5 s, the young report is then about 13 days old and goes, while
    // the report just written is 5 s short of seven days and stays. That gives the count of 1.
    QVERIFY(QFileInfo(link).isSymLink());
    // The rule alone, at a later time: the young one goes too.
    QCOMPARE(albarium::RemoveOldReports(folder, now.addDays(7).addSecs(-5)), 1);
}

void TestExcelReport::rowLimit_data()
{
    QTest::addColumn<qint64>("discs");
    QTest::addColumn<bool>("fits");
    // A sheet has 1048576 rows; the title and header take two, which leaves 1048574 for discs.
    QTest::newRow("none") << qint64(0) << true;
    QTest::newRow("the last row of the sheet") << qint64(1048574) << true;
    QTest::newRow("one row past the sheet") << qint64(1048575) << false;
    QTest::newRow("two millions") << qint64(2000000) << false;
}

void TestExcelReport::rowLimit()
{
    QFETCH(qint64, discs);
    QFETCH(bool, fits);
    // Pinning the constant keeps the boundary rows above at the real limit.
    QCOMPARE(albarium::kReportMaxDiscs, qint64(1048574));
    try {
        // CheckReportSize throws AppError over the limit; fits says which outcome each row
        // expects.
        albarium::CheckReportSize(discs);
        QVERIFY(fits);
    } catch (const AppError& error) {
        QVERIFY2(!fits, qPrintable(error.message()));
        // The numbers as the desktop writes them.
        QVERIFY2(
            error.message().contains(
                QStringLiteral("помещается не больше %1").arg(QLocale().toString(qint64(1048574)))),
            qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("Ничего не записано")),
                 qPrintable(error.message()));
    }
}

void TestExcelReport::tooManyDiscsWriteNothing()
{
    const QString path = m_dir->filePath(QStringLiteral("report.xlsx"));
    // One disc over the limit, so the size check has to come before any file is made.
    const ReportArray report(int(albarium::kReportMaxDiscs + 1));
    QVERIFY_THROWS_EXCEPTION(AppError, albarium::WriteReportWorkbook(report, path, true));
    QVERIFY(reporttest::folderEntries(m_dir->path()).isEmpty());
}

void TestExcelReport::desktopLauncherCommands()
{
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // A stub that exits 0 under this name, reachable only through the PATH set below.
    const QString soffice = bin.filePath(QStringLiteral("soffice"));
    {
        QFile script(soffice);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 0\n");
    }
    // Executable for the owner only, which is enough for it to be found and run.
    QVERIFY(QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Shell metacharacters, quotes and blanks in the name must reach the program as one unchanged
    // argument.
    const QString file = QStringLiteral("/home/u/.cache/r $(x) `y`; 'z\".xlsx");
    using albarium::LaunchCommand;
    {
        // With the stub in PATH and no chosen program, the stub comes first with its options,
        // followed by an entry with an empty program and the file alone.
        ScopedEnv path("PATH", QFile::encodeName(bin.path()));
        ScopedEnv chosen("ALBARIUM_SPREADSHEET", QByteArray(), true);
        QCOMPARE(
            albarium::DesktopSpreadsheetLauncher::commandsFor(file),
            QList<LaunchCommand>({{soffice, {QStringLiteral("--calc"), QStringLiteral("-n"), file}},
                                  {QString(), {file}}}));
    }
    {
        ScopedEnv path("PATH", QFile::encodeName(bin.path()));
        // A chosen program is tried first and receives only the file.
        ScopedEnv chosen("ALBARIUM_SPREADSHEET", "/opt/calc/bin/sheet");
        QCOMPARE(albarium::DesktopSpreadsheetLauncher::commandsFor(file).first(),
                 LaunchCommand({QStringLiteral("/opt/calc/bin/sheet"), {file}}));
    }
    {
        // With the stub absent from PATH, only the empty-program entry is left.
        ScopedEnv path("PATH", QFile::encodeName(m_dir->path()));
        ScopedEnv chosen("ALBARIUM_SPREADSHEET", QByteArray(), true);
        QCOMPARE(albarium::DesktopSpreadsheetLauncher::commandsFor(file),
                 QList<LaunchCommand>({{QString(), {file}}}));
    }
    {
        // A relative name never reaches a program as something that looks like an option.
        ScopedEnv path("PATH", QFile::encodeName(bin.path()));
        const auto commands =
            albarium::DesktopSpreadsheetLauncher::commandsFor(QStringLiteral("-x.xlsx"));
        // The relative name is made absolute against the current folder, so the last argument
        // starts with a slash.
        QCOMPARE(commands.first().arguments.last(),
                 QDir::current().absoluteFilePath(QStringLiteral("-x.xlsx")));
    }
}

void TestExcelReport::desktopLauncherFailsNamingTheFile()
{
    // No program in PATH, a named program that does not exist, no desktop to ask.
    ScopedEnv path("PATH", QFile::encodeName(m_dir->path()));
    // PATH holds nothing and the chosen program does not exist, so open has nothing it can start.
    ScopedEnv chosen("ALBARIUM_SPREADSHEET",
                     QFile::encodeName(m_dir->filePath(QStringLiteral("none"))));
    const QString file = m_dir->filePath(QStringLiteral("report.xlsx"));
    try {
        albarium::DesktopSpreadsheetLauncher().open(file);
        QFAIL("no error");
    } catch (const AppError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("Не удалось запустить программу")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(file), qPrintable(error.message()));
    }
}

// No GUI application object is made, since these tests show no widgets.
QTEST_GUILESS_MAIN(TestExcelReport)
#include "TestExcelReport.moc"
