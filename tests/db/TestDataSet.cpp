/*
 * Tests DataSet, the cursor over a query result, with its editor cycle of Insert or
 * setCurrentValue, then Post or Cancel, against a fresh catalogue per test holding discs 1, 2, 4,
 * 5 and 11. The read tests cover row counts, Eof and RecNo, field conversions for nulls, Locate,
 * Requery and failed opens. The edit tests check that a refused Post leaves the edit and its typed
 * values in place, that a row changed or deleted by another program is never overwritten, and how
 * locks are reported. The last tests check byte-order marks and that reading directly or through
 * Qt's driver gives the same data. connect, editor and open are the shared set-up steps.
 */
#include "AppError.h"
#include "Connection.h"
#include "DataSet.h"
#include "DataSource.h"
#include "ReportArray.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace albarium;
using testsupport::OtherProgram;
using testsupport::TempCatalogue;

namespace {

// Post raises exactly this message when the row changed or disappeared after it was read; the
// conflict cases compare the whole text.
const QString kChangedMeanwhile = QStringLiteral(
    "Диск не сохранён: другой пользователь изменил или удалил его запись. Введённое осталось в "
    "редакторе.");

// One disc's columns as one text, Nulls shown as <null>.
// In words both engines know.
const QString kDiscColumns = QStringLiteral(
    "SELECT coalesce(Name, '<null>') || '|' || coalesce(Comment, '<null>') || '|' || "
    "coalesce(CAST(Category AS TEXT), '<null>') FROM Discana WHERE IDDisc = %1");

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and destroyed in cleanup, the connection first.
    std::unique_ptr<TempCatalogue> m_catalogue;
    std::unique_ptr<Connection> m_connection;

    // The tests that meet another program's lock need not wait long for it.
    std::unique_ptr<Connection> connect(bool directReading) const
    {
        // directReading decides whether the connection may read the file directly;
        // portableReadingGivesTheSameList opens one connection of each kind.
        auto connection = std::make_unique<Connection>();
        connection->setConnectionString(Connection::buildConnectionString(m_catalogue->path()));
        connection->setBusyTimeout(200);
        connection->setDirectReadingAllowed(directReading);
        connection->setConnected(true);
        return connection;
    }

    // Opens Discana filtered by the :ID parameter; an id with no row gives an empty set, ready for
    // Insert.
    std::unique_ptr<DataSet> editor(int id) const
    {
        auto editor = std::make_unique<DataSet>();
        editor->setConnection(m_connection.get());
        editor->setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor->setParameterValue(0, id);
        editor->Open();
        return editor;
    }

    // Opens a statement on the test's current connection.
    std::unique_ptr<DataSet> open(const QString& sql)
    {
        auto dataSet = std::make_unique<DataSet>();
        dataSet->setConnection(m_connection.get());
        dataSet->setCommandText(sql);
        dataSet->Open();
        return dataSet;
    }

private slots:
    void init()
    {
        m_catalogue = std::make_unique<TempCatalogue>();
        // Id 3 is skipped, and disc 11's category 99 matches no category. Disc 5 has a null Name
        // and Type, disc 1's comment holds CR LF, and disc 4 has an empty comment and an emoji in
        // its name.
        m_catalogue->exec(QStringLiteral(
            "INSERT INTO Discana (IDDisc, Number, Name, Category, Type, Comment) VALUES "
            "(1, '007', 'Office', 1, 1, 'Line one\r\nline two'),"
            "(2, '9', 'Герои', 2, 2, NULL),"
            "(4, '10', 'Брат 2 😀', 4, 3, ''),"
            "(5, '1-2', NULL, 3, NULL, 'Диск без названия'),"
            "(11, '14', 'Unknown category', 99, 3, 'x')"));
        // Direct reading is allowed here; aLeadingByteOrderMarkStays reconnects with either
        // setting.
        m_connection = connect(true);
    }
    void cleanup()
    {
        m_connection.reset();
        m_catalogue.reset();
    }

    void staticCursorReadsEveryRow()
    {
        auto list = open(QStringLiteral("SELECT * FROM sqlCDList"));
        // The count is known as soon as Open returns, and the cursor is already on disc 1.
        QCOMPARE(list->RecordCount(), 5);
        QVERIFY(!list->Eof());
        QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), 1);
        QStringList numbers;
        // The list comes back in IDDisc order, and the loop ends with Eof set.
        for (list->First(); !list->Eof(); list->Next())
            numbers << list->FieldByName(QStringLiteral("Number")).AsString();
        QCOMPARE(numbers,
                 QStringList({QStringLiteral("007"), QStringLiteral("9"), QStringLiteral("10"),
                              QStringLiteral("1-2"), QStringLiteral("14")}));
        QVERIFY(list->Eof());
        // The disc whose category matches no row is listed with an empty category name.
        QVERIFY(list->Locate(QStringLiteral("IDDisc"), 11));
        QCOMPARE(list->FieldByName(QStringLiteral("Category")).AsWideString(), QString());
        QCOMPARE(list->FieldByName(QStringLiteral("CategoryID")).AsInteger(), 99);
    }

    void emptyResultIsAtEndAtOnce()
    {
        // On an empty result RecNo is -1, and fields read as 0 or empty text instead of raising.
        auto list = open(QStringLiteral("SELECT * FROM sqlCDList WHERE CategoryID = 5"));
        QCOMPARE(list->RecordCount(), 0);
        QVERIFY(list->Eof());
        QCOMPARE(list->RecNo(), -1);
        QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), 0);
        QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsString(), QString());
    }

    void fieldConversions()
    {
        auto list = std::make_unique<DataSet>();
        list->setConnection(m_connection.get());
        list->setCommandText(QStringLiteral("SELECT * FROM Discana ORDER BY IDDisc"));
        // Declared as a memo, the null comment of disc 2 still reads as null, but its variant's
        // type is QString rather than untyped.
        list->declareField(QStringLiteral("Comment"), FieldKind::Memo);
        list->Open();
        QVERIFY(list->Locate(QStringLiteral("IDDisc"), 2));
        const Field comment = list->FieldByName(QStringLiteral("Comment"));
        QVERIFY(comment.IsNull());
        QCOMPARE(comment.AsVariant().typeId(), int(QMetaType::QString));
        QCOMPARE(comment.AsVariant().toString(), QString());
        QVERIFY(list->Locate(QStringLiteral("IDDisc"), 5));
        // Disc 5's null Type reads as 0 and its null Name as empty text; the integer key reads as
        // the text "5".
        QCOMPARE(list->FieldByName(QStringLiteral("Type")).AsInteger(), 0);
        QCOMPARE(list->FieldByName(QStringLiteral("Name")).AsWideString(), QString());
        QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsString(), QStringLiteral("5"));
    }

    void locate_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expectedId");
        // Locate matches whole values, text with text and case included: "7" does not find "007",
        // "1" finds neither "1-2" nor "10", and the empty text does not find disc 5's null name.
        QTest::newRow("number with leading zeros")
            << "Number" << QVariant(QStringLiteral("007")) << 1;
        QTest::newRow("number is matched whole, not as a prefix")
            << "Number" << QVariant(QStringLiteral("1")) << -1;
        QTest::newRow("number 7 is not 007") << "Number" << QVariant(QStringLiteral("7")) << -1;
        QTest::newRow("name in Cyrillic") << "Name" << QVariant(QStringLiteral("Герои")) << 2;
        QTest::newRow("name with emoji") << "Name" << QVariant(QStringLiteral("Брат 2 😀")) << 4;
        QTest::newRow("letter case counts") << "Name" << QVariant(QStringLiteral("office")) << -1;
        QTest::newRow("empty text is not a null name")
            << "Name" << QVariant(QString(QLatin1String(""))) << -1;
        QTest::newRow("integer key") << "IDDisc" << QVariant(11) << 11;
        QTest::newRow("missing id") << "IDDisc" << QVariant(3) << -1;
    }
    void locate()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, expectedId);
        auto list = open(QStringLiteral("SELECT * FROM sqlCDList"));
        // The cursor starts on row 1, so a failed Locate can be seen to leave RecNo at 1.
        list->Next();
        const int before = list->RecNo();
        const bool found = list->Locate(column, value);
        QCOMPARE(found, expectedId >= 0);
        if (found)
            QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), expectedId);
        else
            QCOMPARE(list->RecNo(), before);
    }

    void requeryRunsTheStatementAgain()
    {
        auto list = open(QStringLiteral("SELECT * FROM sqlCDList"));
        // The cursor is on the last row before the reread; afterwards the count is 5 + 1 = 6 and
        // the cursor is back on row 0.
        list->Last();
        m_catalogue->exec(QStringLiteral("INSERT INTO Discana (Number) VALUES ('new')"));
        list->Requery();
        QCOMPARE(list->RecordCount(), 6);
        QCOMPARE(list->RecNo(), 0);
        QVERIFY(!list->Eof());
    }

    void openOnOpenDoesNothing()
    {
        auto list = open(QStringLiteral("SELECT * FROM sqlCDList"));
        list->Next();
        list->Next();
        // Open on a set that is already open keeps the cursor on row 2.
        list->Open();
        QCOMPARE(list->RecNo(), 2);
    }

    void missingDeclaredColumnFailsOnOpen()
    {
        DataSet list;
        list.setObjectName(QStringLiteral("taCDList"));
        list.setConnection(m_connection.get());
        list.setCommandText(QStringLiteral("SELECT IDDisc FROM Discana"));
        // The declared column is not in the result, so Open raises with its name in the message
        // and the set stays closed.
        list.declareField(QStringLiteral("Number"), FieldKind::WideString, 50);
        try {
            list.Open();
            QFAIL("the open should have failed");
        } catch (const DatabaseError& error) {
            QVERIFY(error.message().contains(QStringLiteral("Number")));
        }
        QVERIFY(!list.Active());
    }

    void badStatementRaises()
    {
        DataSet list;
        list.setConnection(m_connection.get());
        list.setCommandText(QStringLiteral("SELECT * FROM NoSuchTable"));
        // A failed statement leaves the set closed.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, list.Open());
        QVERIFY(!list.Active());
    }

    void editorInsertAndEdit()
    {
        DataSet editor;
        DataSource source(&editor);
        // The spy counts stateChanged on the DataSource; going through Open, Insert and Post emits
        // at least three changes.
        QSignalSpy states(&source, &DataSource::stateChanged);
        editor.setConnection(m_connection.get());
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        // The :ID parameter is known once the command text is set, before any Open.
        QCOMPARE(editor.parameterCount(), 1);
        QCOMPARE(editor.parameterName(0), QStringLiteral("ID"));

        editor.setParameterValue(0, -1);
        editor.Open();
        QCOMPARE(editor.RecordCount(), 0);
        // The field sizes come from the table even though no row was read.
        QCOMPARE(editor.fieldSize(editor.fieldIndex(QStringLiteral("Number"))), 50);
        QCOMPARE(editor.fieldSize(editor.fieldIndex(QStringLiteral("Name"))), 150);
        editor.Insert();
        QCOMPARE(source.State(), DataSetState::Insert);
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")),
                               QStringLiteral("Новый ✓"));
        editor.Post();
        QCOMPARE(source.State(), DataSetState::Browse);
        QVERIFY(states.count() >= 3);
        // Number was never set, so it is stored as null, and the new id is above the highest
        // existing id, 11.
        QCOMPARE(m_catalogue
                     ->scalar(QStringLiteral("SELECT count(*) FROM Discana WHERE Name = 'Новый ✓' "
                                             "AND Number IS NULL AND IDDisc > 11"))
                     .toInt(),
                 1);
        editor.Close();

        editor.setParameterValue(0, 2);
        editor.Open();
        QCOMPARE(editor.RecordCount(), 1);
        QCOMPARE(editor.State(), DataSetState::Browse);
        // setCurrentValue on a browsed row moves the set into Edit by itself.
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Number")), QStringLiteral("009"));
        QCOMPARE(editor.State(), DataSetState::Edit);
        editor.Post();
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT Number FROM Discana WHERE IDDisc = 2"))
                     .toString(),
                 QStringLiteral("009"));
        // Columns the user did not touch keep what the database holds.
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 2"))
                     .toString(),
                 QStringLiteral("Герои"));
    }

    void insertWithoutValuesStoresABlankDisc()
    {
        DataSet editor;
        editor.setConnection(m_connection.get());
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor.setParameterValue(0, -1);
        editor.Open();
        // Insert followed at once by Post still writes a row: 5 discs become 6.
        editor.Insert();
        editor.Post();
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 6);
        // Auto-numbers are never reused, like the old catalogue's.
        QVERIFY(m_catalogue->scalar(QStringLiteral("SELECT max(IDDisc) FROM Discana")).toInt() >
                11);
    }

    void refusedPostKeepsTheEdit()
    {
        DataSet editor;
        editor.setConnection(m_connection.get());
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor.setParameterValue(0, 1);
        editor.Open();
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")), QStringLiteral("typed"));
        // With updates refused, Post raises but the set stays in Edit with the typed name; after
        // allowUpdates the same Post stores it.
        m_catalogue->refuseUpdates(QStringLiteral("refused"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, editor.Post());
        QCOMPARE(editor.State(), DataSetState::Edit);
        QCOMPARE(editor.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("typed"));
        m_catalogue->allowUpdates();
        editor.Post();
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 1"))
                     .toString(),
                 QStringLiteral("typed"));
    }

    void editOfARowDeletedMeanwhileIsNotLost()
    {
        DataSet editor;
        editor.setConnection(m_connection.get());
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor.setParameterValue(0, 4);
        editor.Open();
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")), QStringLiteral("typed"));
        // The row is deleted under the editor; Post raises and the set stays in Edit, so what was
        // typed is not lost.
        m_catalogue->exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc = 4"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, editor.Post());
        QCOMPARE(editor.State(), DataSetState::Edit);
    }

    void cancelDropsChanges()
    {
        DataSet editor;
        editor.setConnection(m_connection.get());
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor.setParameterValue(0, 1);
        editor.Open();
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")), QStringLiteral("typed"));
        // Cancel brings back the value that was read and writes nothing.
        editor.Cancel();
        QCOMPARE(editor.State(), DataSetState::Browse);
        QCOMPARE(editor.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Office"));
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 1"))
                     .toString(),
                 QStringLiteral("Office"));
    }

    // Both engines sort texts by their bytes, so the report lists discs alike on each.
    void reportOrderIsTheSameOnEveryEngine()
    {
        // Latin and Cyrillic, in upper and lower case, plus ё. In UTF-8 bytes the order is
        // upper-case Latin, lower-case Latin, then Cyrillic, with ё last because its first byte is
        // larger than that of the other Cyrillic letters here. So A1 sorts first and ё last.
        const QStringList numbers = {
            QStringLiteral("b2"), QStringLiteral("Б1"), QStringLiteral("a10"), QStringLiteral("B1"),
            QStringLiteral("ё"),  QStringLiteral("А2"), QStringLiteral("A1"),  QStringLiteral("а3"),
            QStringLiteral("Z"),  QStringLiteral("е")};
        for (const QString& number : numbers)
            m_catalogue->exec(
                QStringLiteral("INSERT INTO Discana (Number, Name, Category) VALUES ('%1', "
                               "'x', 5)")
                    .arg(number));
        // Only these ten rows have category 5, so the comparison with the sorted list covers
        // exactly them.
        auto report = open(ReportStatement(false, 5));
        QStringList listed;
        for (report->First(); !report->Eof(); report->Next())
            listed << report->FieldByName(QStringLiteral("Number")).AsString();
        QStringList expected = numbers;
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        QCOMPARE(listed, expected);
        QCOMPARE(listed.first(), QStringLiteral("A1"));
        QCOMPARE(listed.last(), QStringLiteral("ё"));
    }

    void viewRowsCannotBePosted()
    {
        auto list = open(QStringLiteral("SELECT * FROM sqlCDList"));
        list->setCurrentValue(list->fieldIndex(QStringLiteral("Name")), QStringLiteral("x"));
        // sqlCDList is a view: the value can be typed in, but Post raises.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, list->Post());
    }

    void saveUnderALockSaysLocked_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("another program is writing") << "BEGIN IMMEDIATE";
        QTest::newRow("another program is committing") << "BEGIN EXCLUSIVE";
    }
    void saveUnderALockSaysLocked()
    {
        // The file's locks; the server's lock wait has its own test (TestServerCatalogue).
        if (testsupport::onServer())
            QSKIP("a file's locks only");
        QFETCH(QString, lock);
        auto disc = editor(1);
        const int name = disc->fieldIndex(QStringLiteral("Name"));
        disc->setCurrentValue(name, QStringLiteral("typed"));
        {
            OtherProgram other(m_catalogue->path());
            // The other program holds the lock while the editor tries to save.
            other.exec(lock);
            try {
                disc->Post();
                QFAIL("the save should have failed");
            } catch (const DatabaseError& error) {
                // The message has two lines joined by "\n\r": the first names the lock and the
                // catalogue path, and the second is the engine's own text.
                const QStringList lines = error.message().split(QStringLiteral("\n\r"));
                QCOMPARE(lines.size(), 2);
                QVERIFY2(lines.at(0).contains(QStringLiteral("занят другой программой")) &&
                             lines.at(0).contains(m_catalogue->path()),
                         qPrintable(error.message()));
                QCOMPARE(lines.at(1), QStringLiteral("database is locked"));
            }
            // After the refusal the edit and the typed value remain; once other is gone at the end
            // of the block, the same Post stores the name.
            QCOMPARE(disc->State(), DataSetState::Edit);
            QCOMPARE(disc->currentValue(name).toString(), QStringLiteral("typed"));
        }
        disc->Post();
        QCOMPARE(m_catalogue->scalar(kDiscColumns.arg(1)).toString(),
                 QStringLiteral("typed|Line one\r\nline two|1"));
    }

    void saveNeverOverwritesAChangeMadeMeanwhile_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("stored");
        // A save is refused only when the column that was typed into changed after it was read,
        // whether null to value, value to null or one number to another. It goes through when
        // other columns changed or the same value was written again, as with 'Office' here. stored
        // is the row afterwards as kDiscColumns shows it, and empty for a deleted row.
        QTest::newRow("same field changed")
            << 1 << "UPDATE Discana SET Name = 'theirs' WHERE IDDisc = 1"
            << "Name" << QVariant(QStringLiteral("mine")) << false
            << "theirs|Line one\r\nline two|1";
        QTest::newRow("other field changed: both kept")
            << 1 << "UPDATE Discana SET Comment = 'theirs' WHERE IDDisc = 1"
            << "Name" << QVariant(QStringLiteral("mine")) << true << "mine|theirs|1";
        QTest::newRow("same value written meanwhile")
            << 1 << "UPDATE Discana SET Name = 'Office' WHERE IDDisc = 1"
            << "Name" << QVariant(QStringLiteral("mine")) << true << "mine|Line one\r\nline two|1";
        QTest::newRow("deleted") << 1 << "DELETE FROM Discana WHERE IDDisc = 1"
                                 << "Name" << QVariant(QStringLiteral("mine")) << false
                                 << QString();
        QTest::newRow("null read, unchanged")
            << 5 << "UPDATE Discana SET Comment = 'theirs' WHERE IDDisc = 5"
            << "Name" << QVariant(QStringLiteral("mine")) << true << "mine|theirs|3";
        QTest::newRow("null read, filled in meanwhile")
            << 5 << "UPDATE Discana SET Name = 'theirs' WHERE IDDisc = 5"
            << "Name" << QVariant(QStringLiteral("mine")) << false << "theirs|Диск без названия|3";
        QTest::newRow("emptied to null meanwhile")
            << 1 << "UPDATE Discana SET Comment = NULL WHERE IDDisc = 1"
            << "Comment" << QVariant(QStringLiteral("mine")) << false << "Office|<null>|1";
        QTest::newRow("number changed meanwhile")
            << 1 << "UPDATE Discana SET Category = 3 WHERE IDDisc = 1"
            << "Category" << QVariant(2) << false << "Office|Line one\r\nline two|3";
        QTest::newRow("number kept, text changed meanwhile")
            << 1 << "UPDATE Discana SET Name = 'theirs' WHERE IDDisc = 1"
            << "Category" << QVariant(2) << true << "theirs|Line one\r\nline two|2";
    }
    void saveNeverOverwritesAChangeMadeMeanwhile()
    {
        QFETCH(int, id);
        QFETCH(QString, meanwhile);
        QFETCH(QString, column);
        QFETCH(QVariant, typed);
        QFETCH(bool, saved);
        QFETCH(QString, stored);
        auto disc = editor(id);
        const int at = disc->fieldIndex(column);
        disc->setCurrentValue(at, typed);
        // The temporary other program runs its statement and is gone before Post.
        OtherProgram(m_catalogue->path()).exec(meanwhile);
        if (saved) {
            disc->Post();
            QCOMPARE(disc->State(), DataSetState::Browse);
        } else {
            try {
                disc->Post();
                QFAIL("the save should have been refused");
            } catch (const DatabaseError& error) {
                QCOMPARE(error.message(), kChangedMeanwhile);
            }
            QCOMPARE(disc->State(), DataSetState::Edit);
            // The refused edit keeps exactly the value that was typed.
            QCOMPARE(disc->currentValue(at), typed);
        }
        // For the deleted row scalar finds no row, and its text is empty, matching stored.
        QCOMPARE(m_catalogue->scalar(kDiscColumns.arg(id)).toString(), stored);
    }

    void aLeadingByteOrderMarkStays_data()
    {
        QTest::addColumn<bool>("directReading");
        QTest::newRow("read directly") << true;
        QTest::newRow("read through Qt's driver") << false;
    }
    // Some Windows programs put U+FEFF before a text; it is a character of the text, and an
    // edit that lost it would be refused as another user's change.
    void aLeadingByteOrderMarkStays()
    {
        QFETCH(bool, directReading);
        // The name gets U+FEFF in front, and the comment is U+FEFF alone.
        m_catalogue->exec(QStringLiteral(
            "UPDATE Discana SET Name = '\uFEFFМеченый', Comment = '\uFEFF' WHERE IDDisc = 2"));
        // Reconnecting with the chosen reading path; the list and the editor below read through
        // it.
        m_connection = connect(directReading);
        auto list = open(QStringLiteral("SELECT * FROM sqlCDList"));
        QVERIFY(list->Locate(QStringLiteral("IDDisc"), 2));
        QCOMPARE(list->FieldByName(QStringLiteral("Name")).Value().toString(),
                 QStringLiteral("\uFEFFМеченый"));
        QCOMPARE(list->FieldByName(QStringLiteral("Comment")).Value().toString(),
                 QStringLiteral("\uFEFF"));
        // Locate also needs the mark to find the name.
        QVERIFY(list->Locate(QStringLiteral("Name"), QStringLiteral("\uFEFFМеченый")));

        auto disc = editor(2);
        const int name = disc->fieldIndex(QStringLiteral("Name"));
        // U+FEFF, seven letters and " 2" make a length of 10; a dropped mark would give 9.
        disc->setCurrentValue(name, disc->currentValue(name).toString() + QStringLiteral(" 2"));
        disc->Post();
        QCOMPARE(
            m_catalogue->scalar(QStringLiteral("SELECT length(Name) FROM Discana WHERE IDDisc = 2"))
                .toInt(),
            10);
    }

    void portableReadingGivesTheSameList_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariant>("parameter");
        // The rows cover a view, a parameter on the view, the editor's table, a plain table and an
        // empty result.
        QTest::newRow("the list of all discs") << "SELECT * FROM sqlCDList" << QVariant();
        QTest::newRow("one category")
            << "SELECT * FROM sqlCDList WHERE CategoryID = :Cat" << QVariant(2);
        QTest::newRow("the editor's disc")
            << "SELECT * FROM Discana WHERE IDDisc = :ID" << QVariant(5);
        QTest::newRow("categories") << "SELECT * FROM CDCategory" << QVariant();
        QTest::newRow("no rows") << "SELECT * FROM Discana WHERE IDDisc = :ID" << QVariant(-1);
    }
    void portableReadingGivesTheSameList()
    {
        // Reading through SQLite's own interface or Qt's is the file's choice alone.
        if (testsupport::onServer())
            QSKIP("a file's reading paths only");
        QFETCH(QString, statement);
        QFETCH(QVariant, parameter);
        // Qt's driver on Debian runs on the system's SQLite, the one this program links.
        QVERIFY(m_connection->readsDirectly());
        // A second connection to the same file with direct reading turned off.
        const auto portable = connect(false);
        QVERIFY(!portable->readsDirectly());
        DataSet direct;
        DataSet plain;
        // Both sets get the same statement and parameter; only the connection differs.
        for (auto [dataSet, connection] :
             {std::pair{&direct, m_connection.get()}, std::pair{&plain, portable.get()}}) {
            dataSet->setConnection(connection);
            dataSet->setCommandText(statement);
            if (dataSet->parameterCount() > 0)
                dataSet->setParameterValue(0, parameter);
            dataSet->Open();
        }
        QCOMPARE(plain.RecordCount(), direct.RecordCount());
        QCOMPARE(plain.FieldCount(), direct.FieldCount());
        // Each column must agree in name, kind and size, and each cell in nullness, type and
        // value.
        for (int c = 0; c < direct.FieldCount(); ++c) {
            QCOMPARE(plain.fieldName(c), direct.fieldName(c));
            QCOMPARE(plain.fieldKind(c), direct.fieldKind(c));
            QCOMPARE(plain.fieldSize(c), direct.fieldSize(c));
            for (int row = 0; row < direct.RecordCount(); ++row) {
                const QVariant a = direct.value(row, c);
                const QVariant b = plain.value(row, c);
                QCOMPARE(b.isNull(), a.isNull());
                QCOMPARE(b.typeId(), a.typeId());
                QCOMPARE(b, a);
            }
        }
    }
};

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDataSet)
#include "TestDataSet.moc"
