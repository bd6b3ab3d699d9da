/*
 * Checks that names and values from outside stay data: folder names full of shell syntax,
 * statement text in field values, and table or key names carrying extra SQL. useFolder builds a
 * catalogue and a report inside such a folder, then drives inserts, DeleteRecord, the report
 * export with a recording launcher, the catalogue tool and the shell-quoting helpers. Afterwards
 * it checks that no marker file was made by a command hidden in the name. The delete tests read
 * the text SharedCommand holds after DeleteRecord, so init and cleanup reset that shared command
 * around every test.
 */
#include "AppError.h"
#include "CatalogueFile.h"
#include "Command.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "ExcelReport.h"
#include "ReportArray.h"
#include "ShellWords.h"
#include "SpreadsheetLauncher.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using testsupport::readFile;

using namespace albarium;
using testsupport::TempCatalogue;

namespace {

// What /bin/sh makes of a command line: the words it would run, NUL-separated.
QStringList shellWords(const QString& commandLine)
{
    // The line is placed after set --, so sh splits and expands it as it would a command's
    // arguments. printf then prints each positional parameter followed by a NUL: a b gives a\0b\0.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"),
              QStringLiteral("set -- ") + commandLine + QStringLiteral("; printf '%s\\0' \"$@\"")});
    // Waits up to 30 seconds, then takes whatever sh printed.
    sh.waitForFinished(30000);
    QStringList words = QString::fromUtf8(sh.readAllStandardOutput()).split(QLatin1Char('\0'));
    // The output ends in a NUL, so split leaves one empty trailing entry, and removing it leaves
    // only the words. With no output at all, the single empty entry is removed and the list is
    // empty.
    words.removeLast();
    return words;
}

// Runs the catalogue tool through testsupport::runTool and returns its exit code. Standard error
// is copied into errors when a buffer is given.
int runTool(const QStringList& arguments, QByteArray* errors = nullptr)
{
    const testsupport::ToolRun run =
        testsupport::runTool(arguments, {QString(), std::nullopt, 60000});
    if (errors)
        *errors = run.err.toUtf8();
    return run.exitCode;
}

// Anchored at both ends, so the whole text must be the fixed statement followed by an optionally
// negative decimal. Anything appended or quoted fails the match. The pattern is built once on
// first use.
const QRegularExpression& deleteStatement()
{
    static const QRegularExpression re(
        QStringLiteral("^DELETE FROM Discana WHERE IDDisc = -?[0-9]+$"));
    return re;
}

} // namespace

// Names from outside never become commands or statement text.
class TestNoInjection : public QObject
{
    Q_OBJECT

    // Every command hidden in a name below would make a file here.
    QTemporaryDir m_markers;

    // Path of a marker file in m_markers. The data rows embed touch commands aimed at these paths.
    QString marker(const char* name) const { return m_markers.filePath(QLatin1String(name)); }
    QStringList markersMade() const
    {
        // Hidden files are listed too. The args- files written by the recording launcher are
        // expected, so they are dropped from the result.
        QStringList made = QDir(m_markers.path()).entryList(QDir::Files | QDir::Hidden);
        made.removeIf([](const QString& name) { return name.startsWith(QLatin1String("args-")); });
        return made;
    }

    // Makes a catalogue and a report in the folder and uses them as the program does.
    void useFolder(const QString& folder)
    {
        QTemporaryDir base;
        // Marker paths contain slashes, so some folder names become several nested directories,
        // which mkpath creates.
        const QString dir = base.path() + QLatin1Char('/') + folder;
        QVERIFY(QDir().mkpath(dir));
        const QString catalogue = dir + QStringLiteral("/Albarium.mdb");
        CatalogueFile::create(catalogue, 5);

        {
            Connection connection;
            connection.setConnectionString(Connection::buildConnectionString(catalogue));
            connection.setConnected(true);
            DataSet list;
            list.setConnection(&connection);
            list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
            list.Open();
            QCOMPARE(list.RecordCount(), 5);

            // Values with statement text in them are stored as they are.
            DataSet editor;
            editor.setConnection(&connection);
            editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
            editor.setParameterValue(0, -1);
            editor.Open();
            editor.Insert();
            // Both values carry statement text. Reading them back unchanged below shows they were
            // stored as values.
            const QString number = QStringLiteral("12; DROP TABLE Discana; --");
            const QString name = QStringLiteral("'); DELETE FROM Discana; --") + folder;
            editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Number")), number);
            editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")), name);
            editor.Post();
            editor.Close();

            // Five sample rows plus the one just inserted.
            list.Requery();
            QCOMPARE(list.RecordCount(), 6);
            QVERIFY(list.Locate(QStringLiteral("Number"), number));
            QCOMPARE(list.FieldByName(QStringLiteral("Name")).AsString(), name);
            // Deletes the row found by Locate. The shared command text must then match the fixed
            // delete form, and the count drops back to 5.
            DeleteRecord(QStringLiteral("Discana"), list.FieldByName(QStringLiteral("IDDisc")));
            QVERIFY2(deleteStatement().match(SharedCommand()->CommandText()).hasMatch(),
                     qPrintable(SharedCommand()->CommandText()));
            list.Requery();
            QCOMPARE(list.RecordCount(), 5);
        }
        // Reset after the connection and data sets have gone out of scope.
        detail::ResetSharedCommand();

        // The report, and the program that shows it, get the path as one argument.
        const QString report = dir + QStringLiteral("/Список `id` $(id) ;id; '\"'.xlsx");
        ReportArray rows(1);
        rows.set(1, ReportArray::Name, folder);
        WriteReportWorkbook(rows, report, true);
        // An .xlsx workbook is a zip archive, so it starts with PK.
        QVERIFY(readFile(report).startsWith("PK"));

        // The report as the report panel shows it: written into the cache folder, here one
        // with the hostile name, and handed to the spreadsheet program as one argument.
        const QString argsLog = m_markers.filePath(QStringLiteral("args-%1").arg(qHash(folder)));
        const QByteArray cache = QFile::encodeName(dir + QStringLiteral("/cache"));
        // Points the cache into the hostile folder and swaps the spreadsheet program for the fault
        // agent, which records its arguments in argsLog. The scope guard unsets all three
        // variables when useFolder returns, including an early return from a failed check.
        qputenv("XDG_CACHE_HOME", cache);
        qputenv(DesktopSpreadsheetLauncher::kProgramVariable, ALBARIUM_FAULT_AGENT);
        qputenv("ALBARIUM_FAULT_RECORD", QFile::encodeName(argsLog));
        const auto restore = qScopeGuard([] {
            qunsetenv("XDG_CACHE_HOME");
            qunsetenv(DesktopSpreadsheetLauncher::kProgramVariable);
            qunsetenv("ALBARIUM_FAULT_RECORD");
        });
        ExportToExcel(rows, nullptr);
        // The program is started detached; its record appears when it has run.
        QDeadlineTimer deadline(30000);
        // Polls every 20 ms until the record appears or 30 seconds pass.
        while (!QFile::exists(argsLog) && !deadline.hasExpired())
            QThread::msleep(20);
        // Each argument in the record ends in a NUL, so one argument splits into that argument
        // plus an empty tail.
        const QStringList shown = QString::fromUtf8(readFile(argsLog)).split(QLatin1Char('\0'));
        QCOMPARE(shown.size(), 2); // one argument and the end of the record
        // The single argument must be a workbook in ReportFolder, under the cache folder set
        // above.
        QCOMPARE(QFileInfo(shown.first()).absolutePath(), ReportFolder());
        QVERIFY(shown.first().startsWith(QFile::decodeName(cache)));
        QVERIFY(readFile(shown.first()).startsWith("PK"));

        // The catalogue tool takes the same names as plain arguments.
        QByteArray errors;
        // Each tool call receives the hostile paths as separate arguments and must exit with 0.
        QCOMPARE(runTool({QStringLiteral("check"), catalogue}, &errors), 0);
        const QString toolReport = dir + QStringLiteral("/tool $(id).xlsx");
        QCOMPARE(runTool({QStringLiteral("export-xlsx"), catalogue, toolReport}, &errors), 0);
        QVERIFY2(readFile(toolReport).startsWith("PK"), errors);
        QCOMPARE(runTool({QStringLiteral("create"), dir + QStringLiteral("/second.mdb")}, &errors),
                 0);

        // The command the user is told to type keeps the path one word.
        QCOMPARE(shellWords(shellQuote(catalogue)), QStringList{catalogue});
        // The import command must split into five words, with the absolute catalogue path as the
        // third.
        const QStringList words = shellWords(importAccessCommand(catalogue));
        QCOMPARE(words.value(2), QFileInfo(catalogue).absoluteFilePath());
        QCOMPARE(words.size(), 5);

        // No command hidden in the folder or report name ran anywhere along the way.
        QCOMPARE(markersMade(), QStringList());
    }

private slots:
    // Resetting around every test means each delete check sees only the command of its own test.
    void init() { detail::ResetSharedCommand(); }
    void cleanup() { detail::ResetSharedCommand(); }

    // Each row hides commands that would create a named marker if the folder name ever reached a
    // shell.
    void hostileFolderNamesStayNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("spaces") << QStringLiteral("My Discs  2024 ");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" '' \"");
        QTest::newRow("semicolons") << QStringLiteral("a; touch %1 ;b").arg(marker("semicolon"));
        QTest::newRow("command substitution")
            << QStringLiteral("$(touch %1)").arg(marker("dollar"));
        QTest::newRow("backquotes") << QStringLiteral("`touch %1`").arg(marker("backquote"));
        QTest::newRow("out of single quotes")
            << QStringLiteral("x';touch %1;'y").arg(marker("single"));
        QTest::newRow("out of double quotes")
            << QStringLiteral("x\";touch %1;\"y").arg(marker("double"));
        QTest::newRow("and, or, pipe") << QStringLiteral("a && touch %1 || touch %2 | touch %3")
                                              .arg(marker("and"), marker("or"), marker("pipe"));
        QTest::newRow("redirect") << QStringLiteral("> %1 <").arg(marker("redirect"));
        QTest::newRow("line breaks") << QStringLiteral("a\ntouch %1\nb").arg(marker("newline"));
        QTest::newRow("variables") << QStringLiteral("$HOME ${PATH} $1 $@ *");
        QTest::newRow("connection string items") << QStringLiteral("x;Mode=1;Password=2");
        QTest::newRow("option-like") << QStringLiteral("-rf --help -n");
    }
    void hostileFolderNamesStayNames()
    {
        QFETCH(QString, folder);
        // Turns an AppError into a test failure that carries its message.
        try {
            useFolder(folder);
        } catch (const AppError& error) {
            QFAIL(error.what());
        }
    }

    void deleteIsTheFixedTextWithADecimalId_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::newRow("sample disc") << qint64(2);
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-3);
        // Ids past 32 bits check that the key is written in full as a decimal.
        QTest::newRow("past 32 bits") << qint64(2147483648LL);
        QTest::newRow("largest") << qint64(9223372036854775807LL);
    }
    void deleteIsTheFixedTextWithADecimalId()
    {
        QFETCH(qint64, id);
        TempCatalogue catalogue(3);
        // Sample discs 1 to 3 already exist. Any other id is inserted with text resembling SQL in
        // Number and Name.
        if (id < 1 || id > 3)
            catalogue.exec(QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name) VALUES "
                                          "(%1, '1 OR 1=1', 'x; DROP TABLE Discana')")
                               .arg(id));
        const int before = catalogue.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt();
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(catalogue.path()));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        // The row must be found so that DeleteRecord uses its key.
        QVERIFY(list.Locate(QStringLiteral("IDDisc"), id));

        DeleteRecord(QStringLiteral("Discana"), list.FieldByName(QStringLiteral("IDDisc")));
        const QString statement = SharedCommand()->CommandText();
        QVERIFY2(deleteStatement().match(statement).hasMatch(), qPrintable(statement));
        // The exact text as QString::arg formats the id, such as DELETE FROM Discana WHERE IDDisc
        // = -3.
        QCOMPARE(statement, QStringLiteral("DELETE FROM Discana WHERE IDDisc = %1").arg(id));
        // Exactly one row is gone, and it is the row with that id.
        QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(),
                 before - 1);
        QCOMPARE(
            catalogue
                .scalar(QStringLiteral("SELECT count(*) FROM Discana WHERE IDDisc = %1").arg(id))
                .toInt(),
            0);
    }

    void nothingButADecimalKeyEntersADelete_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyColumn");
        // A text key column, or a table name carrying an extra statement or condition, must make
        // DeleteRecord throw DatabaseError.
        QTest::newRow("text key") << QStringLiteral("Discana") << QStringLiteral("Number");
        QTest::newRow("statement in the table name")
            << QStringLiteral("Discana; DROP TABLE CDType") << QStringLiteral("IDDisc");
        QTest::newRow("condition in the table name")
            << QStringLiteral("Discana WHERE 1=1 OR x") << QStringLiteral("IDDisc");
    }
    void nothingButADecimalKeyEntersADelete()
    {
        QFETCH(QString, table);
        QFETCH(QString, keyColumn);
        TempCatalogue catalogue;
        // Row 1's Number reads like a condition if pasted into statement text.
        catalogue.exec(QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name) VALUES "
                                      "(1, '1 OR 1=1', 'a'), (2, '2', 'b')"));
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(catalogue.path()));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM Discana ORDER BY IDDisc"));
        list.Open();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DeleteRecord(table, list.FieldByName(keyColumn)));
        // Both tables keep their rows: 2 discs and the 5 CDType rows, so no DROP ran.
        QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 2);
        QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM CDType")).toInt(), 5);
    }

    void emptyKeyIsRefusedByTheDatabase()
    {
        // With no current row the statement ends in " = " and the database refuses it.
        TempCatalogue catalogue(3);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(catalogue.path()));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        // IDDisc = -1 matches no row, so there is no current key value.
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList WHERE IDDisc = -1"));
        list.Open();
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            DeleteRecord(QStringLiteral("Discana"), list.FieldByName(QStringLiteral("IDDisc"))));
        QCOMPARE(SharedCommand()->CommandText(),
                 QStringLiteral("DELETE FROM Discana WHERE IDDisc = "));
        // The refused statement removed no row.
        QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 3);
    }
};

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestNoInjection)
#include "TestNoInjection.moc"
