/*
 * Checks the column store behind a dataset snapshot: values are added with append, appendText,
 * appendNull or set, then read back through at, size and kind, searched with the find methods, and
 * weighed with heapBytes. The kind follows the mix of values: texts and nulls give Text, integers
 * and nulls give Integer, any text beside any number gives Mixed, and only nulls give Empty. Each
 * _data slot fills a table of rows, and the slot of the same name runs once per row, reading them
 * with QFETCH.
 */
#include "ColumnData.h"

#include <QTest>

using albarium::ColumnData;

// The snapshot's column storage: whatever mix of values SQLite hands over comes back
// unchanged, and the searches see every row.
class TestColumnData : public QObject
{
    Q_OBJECT

private slots:
    void valuesComeBackUnchanged_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("kind");
        // A default-constructed QVariant is null, so these rows check that nulls keep their places
        // among texts and numbers.
        const QVariant null;
        QTest::newRow("texts after leading nulls")
            << QVariantList{null, null, "007", "", "Кино — Группа крови 😀", null}
            << int(ColumnData::Kind::Text);
        QTest::newRow("numbers with nulls")
            << QVariantList{null, 1, 99, null, -3} << int(ColumnData::Kind::Integer);
        QTest::newRow("a number among texts")
            << QVariantList{"a", 5, null, "b"} << int(ColumnData::Kind::Mixed);
        QTest::newRow("a text among numbers")
            << QVariantList{1, "x", 2} << int(ColumnData::Kind::Mixed);
        QTest::newRow("only nulls") << QVariantList{null, null} << int(ColumnData::Kind::Empty);
        // i % 20 runs 0 to 19 twice, so every text appears twice: rows 0 and 20 hold the same
        // text, and so do rows 19 and 39.
        QTest::newRow("a repeated lookup text past the pool") << [] {
            QVariantList list;
            for (int i = 0; i < 40; ++i)
                list << QStringLiteral("Категория %1").arg(i % 20);
            return list;
        }() << int(ColumnData::Kind::Text);
    }
    void valuesComeBackUnchanged()
    {
        QFETCH(QVariantList, values);
        QFETCH(int, kind);
        ColumnData column;
        for (const QVariant& value : values)
            column.append(value);
        // The data column holds the kind as an int, so the enum is cast to int for the comparison.
        QCOMPARE(int(column.kind()), kind);
        QCOMPARE(column.size(), std::size_t(values.size()));
        for (qsizetype row = 0; row < values.size(); ++row) {
            const QVariant stored = column.at(std::size_t(row));
            // Null is checked before text because a null and the empty text both give an empty
            // toString; without this the "" in the first row could come back as a null and still
            // pass.
            QCOMPARE(stored.isNull(), values.at(row).isNull());
            if (!stored.isNull())
                QCOMPARE(stored.toString(), values.at(row).toString());
        }
    }

    void searchesSeeEveryRow()
    {
        ColumnData column;
        // strlen counts bytes, so appendText gets each text's byte length, not its letter count.
        // Rows are 0 "first", 1 "", 2 the long text, 3 the short word and 4 a null.
        for (const char* text : {"first", "", "Серийный номер — на коробке", "номер"})
            column.appendText(text, qsizetype(strlen(text)));
        column.appendNull();
        // findEqualText needs a whole match: the word is row 3, the empty QString finds the empty
        // text in row 1 and not the null in row 4, and a shorter prefix finds nothing.
        QCOMPARE(column.findEqualText(0, QStringLiteral("номер")), 3);
        QCOMPARE(column.findEqualText(0, QString()), 1);
        QCOMPARE(column.findEqualText(0, QStringLiteral("номе")), -1);
        // findContainingText returns the first row at or after the start row whose text holds the
        // needle: row 2 when starting at 0, row 3 when starting at 3. It is case-sensitive, and an
        // empty needle finds no row.
        QCOMPARE(column.findContainingText(0, QStringLiteral("номер")), 2);
        QCOMPARE(column.findContainingText(3, QStringLiteral("номер")), 3);
        QCOMPARE(column.findContainingText(0, QStringLiteral("НОМЕР")), -1);
        QCOMPARE(column.findContainingText(0, QString()), -1);
    }

    void changedRowsStayWhereTheyAre()
    {
        ColumnData column;
        column.appendText("a", 1);
        column.appendText("b", 1);
        // The new text is longer than the "a" it replaces, and row 1 becomes null, yet both rows
        // keep their indexes.
        column.set(0, QStringLiteral("длинный новый текст"));
        column.set(1, QVariant());
        QCOMPARE(column.at(0).toString(), QStringLiteral("длинный новый текст"));
        QVERIFY(column.at(1).isNull());
        // An integer in a column of texts turns the kind to Mixed, and the earlier text in row 0
        // still reads back the same.
        column.set(1, 42);
        QCOMPARE(int(column.kind()), int(ColumnData::Kind::Mixed));
        QCOMPARE(column.at(0).toString(), QStringLiteral("длинный новый текст"));
        QCOMPARE(column.at(1).toLongLong(), 42);
        QCOMPARE(column.findEqualInteger(0, 42), 1);
    }

    // What a dataset weighs when it decides to hand freed memory back.
    void heapBytesCountWhatIsHeld_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("atLeast");
        // Lower bounds: 300 letters in each of 10000 rows; 1000 letters of U+0416 at two bytes
        // each, for 1000 rows, is 2,000,000; 8 bytes for each integer; 16 bytes for each row of a
        // repeated text.
        QTest::newRow("long texts, each its own")
            << QVariant(QString(300, QLatin1Char('x'))) << true << 10000 << 300 * 10000;
        QTest::newRow("Cyrillic texts, two bytes a letter")
            << QVariant(QString(1000, QChar(0x0416))) << true << 1000 << 2000 * 1000;
        QTest::newRow("numbers") << QVariant(7) << false << 100000 << 8 * 100000;
        QTest::newRow("a repeated lookup text, a slice a row")
            << QVariant(QStringLiteral("Музыка")) << false << 100000 << 16 * 100000;
    }
    void heapBytesCountWhatIsHeld()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, numbered);
        QFETCH(int, rows);
        QFETCH(int, atLeast);
        ColumnData column;
        // A new column holds nothing on the heap.
        QCOMPARE(column.heapBytes(), std::size_t(0));
        for (int row = 0; row < rows; ++row)
            column.append(numbered ? QVariant(value.toString() + QString::number(row)) : value);
        // Only a lower bound is checked; on failure the message shows the actual count.
        QVERIFY2(column.heapBytes() >= std::size_t(atLeast),
                 qPrintable(QString::number(column.heapBytes())));
    }
};

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestColumnData)
#include "TestColumnData.moc"
