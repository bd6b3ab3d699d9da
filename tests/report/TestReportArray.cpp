/*
 * Tests the text of the report statement, the bounds of ReportArray, and the rows BuildReportArray
 * copies out of an opened report dataset. Each data test fills a TempCatalogue with addDisc and
 * runs the statement through readReport. It then flattens the array with rowsOf and compares the
 * result with the order and texts the statement's ORDER BY should give. The connection and dataset
 * live only inside readReport, yet the returned array is read after both are gone.
 */
#include "AppError.h"
#include "Connection.h"
#include "DataSet.h"
#include "ReportArray.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QTest>

using albarium::AppError;
using albarium::Connection;
using albarium::DataSet;
using albarium::ReportArray;
using reporttest::addDisc;

namespace {

// Opens the report dataset as the catalogue window declares it and reads it.
ReportArray readReport(const QString& catalogue, bool all, int categoryId)
{
    // The connection string is set before connecting, and the connection is connected before the
    // dataset below is opened on it.
    Connection connection;
    connection.setConnectionString(Connection::buildConnectionString(catalogue));
    connection.setConnected(true);
    DataSet report;
    report.setConnection(&connection);
    // The fields are declared in the order the statement selects them. Only Number, Name and
    // Category end up in the array's three columns.
    report.declareField(QStringLiteral("Number"), albarium::FieldKind::WideString, 50);
    report.declareField(QStringLiteral("Name"), albarium::FieldKind::WideString, 150);
    report.declareField(QStringLiteral("Category"), albarium::FieldKind::WideString, 50);
    report.declareField(QStringLiteral("CategoryID"), albarium::FieldKind::AutoInc, 0, true);
    report.setCommandText(albarium::ReportStatement(all, categoryId));
    // Open runs the statement. BuildReportArray is called while the dataset is open, because a
    // dataset that was never opened makes it throw (see closedDataSetIsRefused).
    report.Open();
    ReportArray array = BuildReportArray(report);
    report.Close();
    return array;
}

// "number|name|category" per row, in array order.
QStringList rowsOf(const ReportArray& array)
{
    // Rows and columns count from 1, so the loop runs to rowCount inclusive. An empty array gives
    // an empty list.
    QStringList rows;
    for (int r = 1; r <= array.rowCount(); ++r)
        rows.append(array.at(r, 1) + QLatin1Char('|') + array.at(r, 2) + QLatin1Char('|') +
                    array.at(r, 3));
    return rows;
}

} // namespace

class TestReportArray : public QObject
{
    Q_OBJECT

private slots:
    void statement_data();
    void statement();
    void arrayBounds();
    void rowsInCategoryThenNumberOrder();
    void oneCategory();
    void equalNumbersComeInTheOrderTheyWereAdded();
    void emptyScope_data();
    void emptyScope();
    void nullValuesGiveEmptyText();
    void textsUnchanged_data();
    void textsUnchanged();
    void sizedFromRecordCount();
    void closedDataSetIsRefused();

private:
    // Held as a member so it lasts through every test function of the class.
    testsupport::PrivateConfig m_config;
};

void TestReportArray::statement_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("categoryId");
    QTest::addColumn<QString>("expected");
    // This is the text expected whenever all is true. The category id plays no part in it, which
    // the first two rows check with ids 1 and 4. The double space after SELECT belongs to the
    // exact text.
    const QString all = QStringLiteral("SELECT  Number, Name, Category, CategoryID FROM sqlCDList "
                                       "ORDER BY CategoryID, Number, IDDisc");
    QTest::newRow("all discs") << true << 1 << all;
    QTest::newRow("all discs, another category shown") << true << 4 << all;
    // With all false, a WHERE clause holding the id in decimal digits goes before the same ORDER
    // BY. Negative ids and the largest int are written unchanged.
    QTest::newRow("category 3")
        << false << 3
        << QStringLiteral("SELECT  Number, Name, Category, CategoryID FROM sqlCDList WHERE "
                          "CategoryID = 3 ORDER BY CategoryID, Number, IDDisc");
    QTest::newRow("negative id")
        << false << -12
        << QStringLiteral("SELECT  Number, Name, Category, CategoryID FROM sqlCDList WHERE "
                          "CategoryID = -12 ORDER BY CategoryID, Number, IDDisc");
    QTest::newRow("largest id")
        << false << 2147483647
        << QStringLiteral("SELECT  Number, Name, Category, CategoryID FROM sqlCDList WHERE "
                          "CategoryID = 2147483647 ORDER BY CategoryID, Number, IDDisc");
}

void TestReportArray::statement()
{
    QFETCH(bool, all);
    QFETCH(int, categoryId);
    QFETCH(QString, expected);
    // Compared as exact strings, so spacing and clause order both matter.
    QCOMPARE(albarium::ReportStatement(all, categoryId), expected);
}

void TestReportArray::arrayBounds()
{
    // Cells are addressed from (1,1) to (rowCount,3), and a new array's cells are empty.
    ReportArray array(2);
    QCOMPARE(array.rowCount(), 2);
    QCOMPARE(array.columnCount(), 3);
    QVERIFY(array.at(2, 3).isEmpty());
    array.set(2, 3, QStringLiteral("x"));
    QCOMPARE(array.at(2, 3), QStringLiteral("x"));
    // Row 0, a row past rowCount, column 4 and column 0 each throw AppError, for reading and
    // writing alike.
    QVERIFY_THROWS_EXCEPTION(AppError, array.at(0, 1));
    QVERIFY_THROWS_EXCEPTION(AppError, array.at(3, 1));
    QVERIFY_THROWS_EXCEPTION(AppError, array.at(1, 4));
    QVERIFY_THROWS_EXCEPTION(AppError, array.set(1, 0, QString()));

    // An array of zero rows still has three columns, and any read from it throws.
    const ReportArray empty(0);
    QCOMPARE(empty.rowCount(), 0);
    QCOMPARE(empty.columnCount(), 3);
    QVERIFY_THROWS_EXCEPTION(AppError, empty.at(1, 1));
}

void TestReportArray::rowsInCategoryThenNumberOrder()
{
    testsupport::TempCatalogue catalogue;
    // The discs are added in neither category nor number order, so the expected list can only come
    // from the statement's sorting.
    addDisc(catalogue, QStringLiteral("9"), QStringLiteral("Nine"), 2);
    addDisc(catalogue, QStringLiteral("B"), QStringLiteral("Bee"), 1);
    addDisc(catalogue, QStringLiteral("10"), QStringLiteral("Ten"), 2);
    addDisc(catalogue, QStringLiteral("007"), QStringLiteral("Bond"), 5);
    addDisc(catalogue, QStringLiteral("A"), QStringLiteral("Ay"), 1);
    addDisc(catalogue, QStringLiteral("1-2"), QStringLiteral("Dash"), 2);

    // Category 1 comes first, then 2, then 5, though the id passed is 1, because all is true.
    // Numbers sort as text within a category: "1-2" < "10" < "9", since '-' sorts before '0', and
    // "A" < "B". The third column is each category's name as the catalogue holds it.
    const QStringList expected = {
        QStringLiteral("A|Ay|Программы"), QStringLiteral("B|Bee|Программы"),
        QStringLiteral("1-2|Dash|Игры"),  QStringLiteral("10|Ten|Игры"),
        QStringLiteral("9|Nine|Игры"),    QStringLiteral("007|Bond|Другое"),
    };
    QCOMPARE(rowsOf(readReport(catalogue.path(), true, 1)), expected);
}

void TestReportArray::oneCategory()
{
    testsupport::TempCatalogue catalogue;
    addDisc(catalogue, QStringLiteral("9"), QStringLiteral("Nine"), 2);
    addDisc(catalogue, QStringLiteral("1"), QStringLiteral("Other"), 3);
    addDisc(catalogue, QStringLiteral("10"), QStringLiteral("Ten"), 2);

    // Category 2 gives only its own two discs, "10" before "9" as text. The disc in category 3
    // appears only when 3 is asked for.
    QCOMPARE(rowsOf(readReport(catalogue.path(), false, 2)),
             QStringList({QStringLiteral("10|Ten|Игры"), QStringLiteral("9|Nine|Игры")}));
    QCOMPARE(rowsOf(readReport(catalogue.path(), false, 3)),
             QStringList({QStringLiteral("1|Other|Музыка")}));
}

// Discs of one category with the same number come in the order they were added, on both
// engines alike, whatever their names.
void TestReportArray::equalNumbersComeInTheOrderTheyWereAdded()
{
    testsupport::TempCatalogue catalogue;
    addDisc(catalogue, QStringLiteral("5"), QStringLiteral("Zulu"), 1);
    addDisc(catalogue, QStringLiteral("5"), QStringLiteral("Alpha"), 1);
    addDisc(catalogue, QStringLiteral("4"), QStringLiteral("Before"), 1);
    addDisc(catalogue, QStringLiteral("5"), QStringLiteral("Mike"), 1);
    addDisc(catalogue, QStringLiteral("5"), QStringLiteral("Bravo"), 1);

    // The discs numbered "5" keep their adding order (Zulu, Alpha, Mike, Bravo), which matches the
    // IDDisc tiebreak rather than the names. "4" leads although it was added third.
    const QStringList expected = {
        QStringLiteral("4|Before|Программы"), QStringLiteral("5|Zulu|Программы"),
        QStringLiteral("5|Alpha|Программы"), QStringLiteral("5|Mike|Программы"),
        QStringLiteral("5|Bravo|Программы")};
    // Every disc here is in category 1, so the all-discs statement and the one-category statement
    // must give the same list.
    QCOMPARE(rowsOf(readReport(catalogue.path(), true, 1)), expected);
    QCOMPARE(rowsOf(readReport(catalogue.path(), false, 1)), expected);
}

void TestReportArray::emptyScope_data()
{
    QTest::addColumn<bool>("withDiscs");
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("categoryId");
    // Two rows have no discs at all. One adds a disc to category 1 but asks for category 4, which
    // has none. One asks for an id no category has.
    QTest::newRow("empty catalogue, all discs") << false << true << 1;
    QTest::newRow("empty catalogue, one category") << false << false << 1;
    QTest::newRow("a category with no discs") << true << false << 4;
    QTest::newRow("a category that does not exist") << true << false << 99;
}

void TestReportArray::emptyScope()
{
    QFETCH(bool, withDiscs);
    QFETCH(bool, all);
    QFETCH(int, categoryId);
    testsupport::TempCatalogue catalogue;
    if (withDiscs)
        addDisc(catalogue, QStringLiteral("1"), QStringLiteral("One"), 1);
    const ReportArray array = readReport(catalogue.path(), all, categoryId);
    // An empty result is an array of no rows and three columns, not an error.
    QCOMPARE(array.rowCount(), 0);
    QCOMPARE(array.columnCount(), 3);
}

void TestReportArray::nullValuesGiveEmptyText()
{
    testsupport::TempCatalogue catalogue;
    // Three discs: one with a Null name, one with a Null number, and one in category 42.
    addDisc(catalogue, QStringLiteral("1"), QVariant(), 1);
    addDisc(catalogue, QVariant(), QStringLiteral("No number"), 1);
    // A category missing from CDCategory leaves the category name Null.
    addDisc(catalogue, QStringLiteral("2"), QStringLiteral("Lost"), 42);

    // all is true, so categoryId 0 is ignored. Null fields come back as empty text. The disc with
    // no number sorts ahead of "1", and category 42 sorts after category 1 with its name column
    // empty.
    const ReportArray array = readReport(catalogue.path(), true, 0);
    QCOMPARE(rowsOf(array),
             QStringList({QStringLiteral("|No number|Программы"), QStringLiteral("1||Программы"),
                          QStringLiteral("2|Lost|")}));
}

void TestReportArray::textsUnchanged_data()
{
    QTest::addColumn<QString>("text");
    // Each text is used as both number and name. The rows cover several scripts, characters beyond
    // the basic plane, combining marks, quotes and markup characters, and leading, trailing and
    // doubled blanks.
    QTest::newRow("Cyrillic") << QStringLiteral("Ария — Герой асфальта «1987»");
    QTest::newRow("Greek and CJK") << QStringLiteral("Αλφάβητο 音楽の CD 한국어");
    QTest::newRow("right to left") << QStringLiteral("موسيقى עברית");
    QTest::newRow("emoji beyond the basic plane")
        << QStringLiteral("Музыка 🎵💿 👩‍👩‍👧");
    QTest::newRow("combining marks") << QStringLiteral("Cafe\u0301 й");
    QTest::newRow("quotes and markup") << QStringLiteral("<b>\"O'Brien\" & co</b>");
    QTest::newRow("blanks kept") << QStringLiteral("  two  blanks  ");
}

void TestReportArray::textsUnchanged()
{
    QFETCH(QString, text);
    testsupport::TempCatalogue catalogue;
    addDisc(catalogue, text, text, 1);
    // Asking for category 1 alone reaches the one disc. Both texts must come back equal code unit
    // for code unit: not trimmed, normalised or escaped.
    const ReportArray array = readReport(catalogue.path(), false, 1);
    QCOMPARE(array.rowCount(), 1);
    QCOMPARE(array.at(1, 1), text);
    QCOMPARE(array.at(1, 2), text);
}

void TestReportArray::sizedFromRecordCount()
{
    // A catalogue of 250 discs must give exactly 250 rows, each with a name and a category, so no
    // row is left blank.
    testsupport::TempCatalogue catalogue(250);
    const ReportArray array = readReport(catalogue.path(), true, 0);
    QCOMPARE(array.rowCount(), 250);
    // On failure, the message is the number of the failing row.
    for (int r = 1; r <= array.rowCount(); ++r)
        QVERIFY2(!array.at(r, 2).isEmpty() && !array.at(r, 3).isEmpty(),
                 qPrintable(QString::number(r)));
}

void TestReportArray::closedDataSetIsRefused()
{
    // This dataset is never connected or opened, and BuildReportArray must throw DatabaseError
    // instead of reading it.
    DataSet report;
    QVERIFY_THROWS_EXCEPTION(albarium::DatabaseError, BuildReportArray(report));
}

QTEST_GUILESS_MAIN(TestReportArray)
#include "TestReportArray.moc"
