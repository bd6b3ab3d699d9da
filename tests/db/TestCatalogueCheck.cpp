/*
 * Runs the whole catalogue check, CatalogueFile::problems, on temporary catalogues changed by SQL,
 * and compares its messages word for word and in order. Each columnKinds row either replaces a
 * table or fills it so that a column's declared type or stored values are of the wrong kind, and
 * lists the messages expected, or none. Each keyShapes row reshapes a table's key and runs two
 * checks: the structure-only check on its own named connection, and the whole check. The structure
 * message must start with the given text and must also appear among the whole check's messages.
 */
#include "CatalogueFile.h"
#include "TestSupport.h"

#include <QSqlDatabase>
#include <QTest>

using albarium::CatalogueFile;

namespace {

// Template for a Discana with the types of IDDisc, Number and Category left open as %1, %2 and %3;
// the other three columns keep fixed types, so a row can break one column at a time.
const QString kDiscana = QStringLiteral(
    "CREATE TABLE Discana (IDDisc %1, Number %2, Name VARCHAR(150), Category %3, Type INTEGER, "
    "Comment TEXT)");

// The statements that put a Discana of the given column types in place of the sound one.
QStringList discanaWith(const QString& id, const QString& number, const QString& category)
{
    // The drop must come first, since the catalogue already holds a Discana; the three types fill
    // %1, %2 and %3 in that order.
    return {QStringLiteral("DROP TABLE Discana"), kDiscana.arg(id, number, category)};
}

// The values must be six SQL expressions in the order IDDisc, Number, Name, Category, Type,
// Comment; a NULL IDDisc lets SQLite pick the row number.
QString insertDisc(const QString& values)
{
    // The values are pasted into the SQL unquoted, so text literals carry their own quotes, as in
    // 'A'.
    return QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, Type, Comment) "
                          "VALUES (%1)")
        .arg(values);
}

} // namespace

// What the check says of catalogues whose columns are of the wrong kind: their declared
// types, and the kinds of value stored in them.
class TestCatalogueCheck : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs the SQL run on a fresh catalogue with the exact list CatalogueFile::problems
    // must return, in that order.
    void columnKinds_data()
    {
        // With AUTOINCREMENT this is still the plain key form, so rows built with it raise no
        // IDDisc message.
        const QString key = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        const QString text = QStringLiteral("VARCHAR(50)");
        const QString integer = QStringLiteral("INTEGER");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("problems");

        // The all-NULL row shows that NULL passes every column's kind check, whatever the column's
        // declared type.
        QTest::newRow("sound catalogue with discs")
            << QStringList{insertDisc(QStringLiteral("NULL, '001', 'A', 1, 2, 'c'")),
                           insertDisc(QStringLiteral("NULL, NULL, NULL, NULL, NULL, NULL"))}
            << QStringList();
        QTest::newRow("IDDisc declared as text")
            << discanaWith(QStringLiteral("TEXT PRIMARY KEY"), text, integer)
            << QStringList{QStringLiteral(
                   "Столбец «IDDisc» в «Discana» объявлен как «TEXT»; нужен INTEGER PRIMARY KEY")};
        // Under TEXT affinity '7' stays text like 'A-1', so both rows count: "2 rows" of kind
        // text, after the message about the declared type.
        QTest::newRow("IDDisc declared as text and holding texts")
            << discanaWith(QStringLiteral("TEXT PRIMARY KEY"), text, integer) +
                   QStringList{insertDisc(QStringLiteral("'A-1', '1', 'A', 1, 1, NULL")),
                               insertDisc(QStringLiteral("'7', '2', 'B', 1, 1, NULL"))}
            << QStringList{QStringLiteral("Столбец «IDDisc» в «Discana» объявлен как «TEXT»; нужен "
                                          "INTEGER PRIMARY KEY"),
                           QStringLiteral("Столбец «IDDisc» в «Discana» хранит значения вида text "
                                          "в 2 строках; в нём могут быть только целые числа")};
        // No rows are inserted here, so only the key shape can be reported.
        QTest::newRow("IDDisc not the primary key")
            << discanaWith(integer, text, integer)
            << QStringList{QStringLiteral("Столбец «IDDisc» в «Discana» объявлен как «INTEGER», но "
                                          "не первичный ключ; нужен INTEGER PRIMARY KEY")};
        // The column is declared INTEGER, but 'Музыка' cannot become a number under that affinity
        // and stays text; the row with 2 is sound, so the count is 1.
        QTest::newRow("Category holding a text")
            << QStringList{insertDisc(QStringLiteral("NULL, '1', 'A', 'Музыка', 1, NULL")),
                           insertDisc(QStringLiteral("NULL, '2', 'B', 2, 1, NULL"))}
            << QStringList{QStringLiteral("Столбец «Category» в «Discana» хранит значения вида "
                                          "text в 1 строке; в нём могут быть только целые числа")};
        // The expected list names blob before real, although the real value is inserted first, and
        // the comparison is order-sensitive.
        QTest::newRow("Category holding a fraction and a blob")
            << QStringList{insertDisc(QStringLiteral("NULL, '1', 'A', 2.5, 1, NULL")),
                           insertDisc(QStringLiteral("NULL, '2', 'B', X'01', 1, NULL"))}
            << QStringList{QStringLiteral("Столбец «Category» в «Discana» хранит значения вида "
                                          "blob в 1 строке; в нём могут быть только целые числа"),
                           QStringLiteral("Столбец «Category» в «Discana» хранит значения вида "
                                          "real в 1 строке; в нём могут быть только целые числа")};
        // Both the declared type and the stored value are reported, the declared type first.
        QTest::newRow("Category declared as text")
            << discanaWith(key, text, QStringLiteral("VARCHAR(10)")) +
                   QStringList{insertDisc(QStringLiteral("NULL, '1', 'A', 'Игры', 1, NULL"))}
            << QStringList{QStringLiteral("Столбец «Category» в «Discana» объявлен как "
                                          "«VARCHAR(10)»; нужен тип INTEGER"),
                           QStringLiteral("Столбец «Category» в «Discana» хранит значения вида "
                                          "text в 1 строке; в нём могут быть только целые числа")};
        // Under NUMERIC affinity '007' is stored as the integer 7, so a Number column that must
        // hold texts reports one integer row.
        QTest::newRow("Number declared as a number")
            << discanaWith(key, QStringLiteral("NUMERIC"), integer) +
                   QStringList{insertDisc(QStringLiteral("NULL, '007', 'A', 1, 1, NULL"))}
            << QStringList{QStringLiteral("Столбец «Number» в «Discana» объявлен как «NUMERIC»; "
                                          "нужен текстовый тип, например VARCHAR или TEXT"),
                           QStringLiteral("Столбец «Number» в «Discana» хранит значения вида "
                                          "integer в 1 строке; в нём могут быть только тексты")};
        // X'00ff' is a blob literal, so Name holds a value of kind blob rather than a text with
        // odd bytes.
        QTest::newRow("Name holding a blob")
            << QStringList{insertDisc(QStringLiteral("NULL, '1', X'00ff', 1, 1, NULL"))}
            << QStringList{QStringLiteral("Столбец «Name» в «Discana» хранит значения вида blob в "
                                          "1 строке; в нём могут быть только тексты")};
        // A column with no type in CREATE TABLE has an empty declared type, which the message
        // quotes as «».
        QTest::newRow("CategoryName declared without a type")
            << QStringList{QStringLiteral("DROP TABLE CDCategory"),
                           QStringLiteral("CREATE TABLE CDCategory (IDCategory INTEGER PRIMARY "
                                          "KEY, CategoryName)")}
            << QStringList{QStringLiteral("Столбец «CategoryName» в «CDCategory» объявлен как «»; "
                                          "нужен текстовый тип, например VARCHAR или TEXT")};
        // 'CD' stays text in the VARCHAR key, so the wrong declaration and the stored text are
        // both reported.
        QTest::newRow("IDType declared as text")
            << QStringList{QStringLiteral("DROP TABLE CDType"),
                           QStringLiteral("CREATE TABLE CDType (IDType VARCHAR(5) PRIMARY KEY, "
                                          "TypeName VARCHAR(100))"),
                           QStringLiteral("INSERT INTO CDType VALUES ('CD', 'CD-R')")}
            << QStringList{QStringLiteral("Столбец «IDType» в «CDType» объявлен как «VARCHAR(5)»; "
                                          "нужен INTEGER PRIMARY KEY"),
                           QStringLiteral("Столбец «IDType» в «CDType» хранит значения вида text в "
                                          "1 строке; в нём могут быть только целые числа")};
        // Texts are checked on their stored bytes: a NUL, or bytes that are no UTF-8, are
        // named by table, row and column; a real U+FFFD is a text like any other.
        QTest::newRow("Name holding a NUL")
            << QStringList{insertDisc(QStringLiteral("NULL, '1', 'a' || char(0) || 'b', 1, 1, "
                                                     "NULL"))}
            << QStringList{QStringLiteral("Таблица «Discana», запись 4, столбец «Name»: текст "
                                          "содержит нулевой байт (NUL, байт 2).")};
        // In X'41C3A9FF42', byte 1 is A and bytes 2–3 are a valid two-byte sequence; 0xFF at byte
        // 4 never occurs in UTF-8, so the message names byte 4. X'C3' alone starts a sequence that
        // never ends, so the message names byte 1.
        QTest::newRow("Comment holding bytes that are no UTF-8")
            << QStringList{insertDisc(QStringLiteral("NULL, '1', 'A', 1, 1, "
                                                     "CAST(X'41C3A9FF42' AS TEXT)")),
                           QStringLiteral("INSERT INTO CDType (TypeName) VALUES "
                                          "(CAST(X'C3' AS TEXT))")}
            << QStringList{QStringLiteral("Таблица «Discana», запись 4, столбец «Comment»: текст "
                                          "не в кодировке UTF-8 (байт 4: 0xff)."),
                           QStringLiteral("Таблица «CDType», запись 6, столбец «TypeName»: текст "
                                          "не в кодировке UTF-8 (байт 1: 0xc3).")};
        // U+FFFD stored as proper UTF-8 bytes, and a four-byte character from char(128512), are
        // valid texts, so this row expects no messages.
        QTest::newRow("a real U+FFFD and four-byte letters")
            << QStringList{insertDisc(QStringLiteral("NULL, char(65533), 'x' || char(65533) || "
                                                     "char(128512), 1, 1, char(65533)"))}
            << QStringList();
        // Counting stops at a bound, so a catalogue full of them is checked quickly.
        QTest::newRow("more wrong rows than are counted")
            << QStringList{QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                   "INSERT INTO Discana (Number, Name, Category, Type) "
                   "SELECT i, 'x', 'c' || i, 1 FROM n")}
            << QStringList{
                   QStringLiteral("Столбец «Category» в «Discana» хранит значения вида text в 1000 "
                                  "или больше строках; в нём могут быть только целые числа")};
    }
    // Every row starts from a new temporary catalogue, so statements from one row never reach
    // another.
    void columnKinds()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, problems);
        testsupport::TempCatalogue catalogue(3);
        for (const QString& sql : std::as_const(statements))
            catalogue.exec(sql);
        // QCOMPARE on QStringList needs the same messages in the same order, so any change in
        // ordering or wording breaks these rows.
        QCOMPARE(CatalogueFile::problems(catalogue.path()), problems);
    }

    // Keys the program cannot number new rows with: the cheap structure check (which
    // start-up uses too) finds them, and so does the whole check.
    void keyShapes_data()
    {
        // The SQL that reshapes a table; a text starting with DROP holds several statements joined
        // by "; ".
        QTest::addColumn<QString>("table");
        // The start of the one message expected from the structure check; an empty string means
        // neither check may report anything.
        QTest::addColumn<QString>("problem");
        // DESC on INTEGER PRIMARY KEY makes an ordinary key column rather than the row's own
        // number, unlike the ASC row below.
        QTest::newRow("IDDisc INTEGER PRIMARY KEY DESC")
            << QStringLiteral("CREATE TABLE Discana (IDDisc INTEGER PRIMARY KEY DESC, Number "
                              "VARCHAR(50), Name VARCHAR(150), Category INTEGER, Type INTEGER, "
                              "Comment TEXT)")
            << QStringLiteral("Столбец «IDDisc» таблицы «Discana» объявлен ключом, но не является "
                              "номером строки");
        QTest::newRow("composite key")
            << QStringLiteral("CREATE TABLE Discana (IDDisc INTEGER, Number VARCHAR(50), Name "
                              "VARCHAR(150), Category INTEGER, Type INTEGER, Comment TEXT, "
                              "PRIMARY KEY (IDDisc, Number))")
            << QStringLiteral("Ключ таблицы «Discana» состоит из нескольких столбцов");
        QTest::newRow("WITHOUT ROWID")
            << QStringLiteral("CREATE TABLE Discana (IDDisc INTEGER PRIMARY KEY, Number "
                              "VARCHAR(50), Name VARCHAR(150), Category INTEGER, Type INTEGER, "
                              "Comment TEXT) WITHOUT ROWID")
            << QStringLiteral("Таблица «Discana» создана как WITHOUT ROWID");
        // This row starts with DROP, so it is split into separate statements, and no row is
        // inserted into CDType.
        QTest::newRow("CDType key DESC")
            << QStringLiteral("DROP TABLE CDType; CREATE TABLE CDType (IDType INTEGER PRIMARY "
                              "KEY DESC, TypeName VARCHAR(100))")
            << QStringLiteral("Столбец «IDType» таблицы «CDType» объявлен ключом");
        // The plain key, with or without AUTOINCREMENT, is the row's own number.
        QTest::newRow("plain INTEGER PRIMARY KEY")
            << QStringLiteral("CREATE TABLE Discana (IDDisc INTEGER PRIMARY KEY, Number "
                              "VARCHAR(50), Name VARCHAR(150), Category INTEGER, Type INTEGER, "
                              "Comment TEXT)")
            << QString();
        // ASC, like no order at all, keeps the column as the row's number, so both checks stay
        // silent.
        QTest::newRow("INTEGER PRIMARY KEY ASC")
            << QStringLiteral("CREATE TABLE Discana (IDDisc INTEGER PRIMARY KEY ASC, Number "
                              "VARCHAR(50), Name VARCHAR(150), Category INTEGER, Type INTEGER, "
                              "Comment TEXT)")
            << QString();
    }
    void keyShapes()
    {
        QFETCH(QString, table);
        QFETCH(QString, problem);
        testsupport::TempCatalogue catalogue(3);
        // Only one statement is run per exec, so the joined CDType text is split on the same "; "
        // it was written with.
        if (table.startsWith(QLatin1String("DROP"))) {
            for (const QString& sql : table.split(QStringLiteral("; ")))
                catalogue.exec(sql);
        } else {
            catalogue.exec(QStringLiteral("DROP TABLE Discana"));
            catalogue.exec(table);
            // Comment is left out, so it is NULL, and every given value suits its column; any
            // message therefore comes from the key shape alone.
            catalogue.exec(QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, "
                                          "Type) VALUES (1, '001', 'A', 1, 1)"));
        }
        const QStringList found = CatalogueFile::problems(catalogue.path());
        QStringList structure;
        {
            // A separately named connection keeps the structure check off any default connection;
            // the handle lives inside the block.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("structure"));
            db.setDatabaseName(catalogue.path());
            QVERIFY(db.open());
            structure = CatalogueFile::structureProblems(db);
            // The handle must go out of scope before removeDatabase, or Qt warns that the
            // connection is still in use.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("structure"));
        if (problem.isEmpty()) {
            QCOMPARE(found, QStringList());
            QCOMPARE(structure, QStringList());
            return;
        }
        // The structure check must give exactly one message; it is matched by prefix, since the
        // expected texts stop before the message ends.
        QCOMPARE(structure.size(), 1);
        QVERIFY2(structure.first().startsWith(problem), qPrintable(structure.first()));
        // The whole check must report the same full message, which ties the cheap check's wording
        // to the whole check's wording.
        QVERIFY2(found.contains(structure.first()), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

// The test needs no GUI, only a Qt application object for the SQL driver and the test run.
QTEST_GUILESS_MAIN(TestCatalogueCheck)

#include "TestCatalogueCheck.moc"
