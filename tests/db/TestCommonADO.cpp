/*
 * Tests the free functions DeleteRecord, RunSQL and FindInMemo, and the single Command they share
 * through SharedCommand, against a temporary catalogue of five discs. init clears the shared
 * command, builds the catalogue, inserts the discs and opens a Connection. cleanup destroys these
 * in reverse order and clears the shared command before the connection it was bound to goes away.
 * openList opens a DataSet on the disc list with Comment declared as a memo, which FindInMemo
 * searches through comment().
 */
#include "AppError.h"
#include "Command.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "TestSupport.h"

#include <QTest>

using namespace albarium;
using testsupport::TempCatalogue;

class TestCommonADO : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_catalogue;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<DataSet> m_list;

    // Replaces any earlier list. The default order by IDDisc makes row n hold disc n + 1, which
    // the FindInMemo cases rely on.
    void openList(const QString& sql = QStringLiteral("SELECT * FROM sqlCDList ORDER BY IDDisc"))
    {
        m_list = std::make_unique<DataSet>();
        m_list->setConnection(m_connection.get());
        m_list->setCommandText(sql);
        m_list->declareField(QStringLiteral("Comment"), FieldKind::Memo);
        m_list->Open();
    }
    // A fresh Field from the list as it is now, so it has to be called after openList.
    Field comment() const { return m_list->FieldByName(QStringLiteral("Comment")); }

private slots:
    void init()
    {
        // Clearing the shared command first lets each test bind it anew;
        // runSqlKeepsTheFirstConnection depends on its first RunSQL being the one that binds it.
        detail::ResetSharedCommand();
        m_catalogue = std::make_unique<TempCatalogue>();
        // The comments are chosen for the searches: disc 1 has mixed case, 2 is null, 3 is empty,
        // 4 has a capitalised word and 5 has INSTALLATION in capitals.
        m_catalogue->exec(QStringLiteral(
            "INSERT INTO Discana (IDDisc, Number, Name, Category, Comment) VALUES "
            "(1, '1', 'a', 1, 'Installation disc'), (2, '2', 'b', 1, NULL), (3, '3', 'c', 2, ''),"
            "(4, '4', 'd', 2, 'Серийный номер — на КОРОБКЕ'), (5, '5', 'e', 3, 'second "
            "INSTALLATION')"));
        m_connection = std::make_unique<Connection>();
        m_connection->setConnectionString(Connection::buildConnectionString(m_catalogue->path()));
        m_connection->setConnected(true);
    }
    void cleanup()
    {
        m_list.reset();
        // The shared command is cleared before the connection and catalogue it used are destroyed.
        detail::ResetSharedCommand();
        m_connection.reset();
        m_catalogue.reset();
    }

    void deleteRecordBuildsThePlainStatement()
    {
        openList();
        // Locate moves the cursor to disc 4, so the IDDisc field passed next holds 4.
        QVERIFY(m_list->Locate(QStringLiteral("IDDisc"), 4));
        DeleteRecord(QStringLiteral("Discana"), m_list->FieldByName(QStringLiteral("IDDisc")));
        // The statement is made from the table name and the key field's name and integer value;
        // one row goes, leaving 4 of 5.
        QCOMPARE(SharedCommand()->CommandText(),
                 QStringLiteral("DELETE FROM Discana WHERE IDDisc = 4"));
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 4);
        // The cursor is not moved; the caller refreshes.
        QCOMPARE(m_list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), 4);
        // Deleting it again is quietly nothing.
        Command* first = SharedCommand();
        // The row is already gone, so the statement matches nothing and raises nothing.
        // SharedCommand still returns the same object, so the command is reused, not rebuilt.
        DeleteRecord(QStringLiteral("Discana"), m_list->FieldByName(QStringLiteral("IDDisc")));
        QCOMPARE(SharedCommand(), first);
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 4);
    }

    void deleteRecordAcceptsOnlyANumericKey()
    {
        openList();
        // A text key could carry SQL of its own; it never reaches the database.
        m_list->setCurrentValue(m_list->fieldIndex(QStringLiteral("Number")),
                                QStringLiteral("1 OR 1=1"));
        m_list->Cancel();
        m_catalogue->exec(
            QStringLiteral("UPDATE Discana SET Number = '1 OR 1=1' WHERE IDDisc = 1"));
        m_list->Requery();
        // A text key and a table name carrying a second statement are both refused with
        // DatabaseError. The count stays at 5, so neither one ran.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            DeleteRecord(QStringLiteral("Discana"), m_list->FieldByName(QStringLiteral("Number"))));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 DeleteRecord(QStringLiteral("Discana; DROP TABLE CDType"),
                                              m_list->FieldByName(QStringLiteral("IDDisc"))));
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 5);
    }

    void emptyKeyIsRefusedByTheDatabase()
    {
        // No disc has category 5, so the list is empty and the key field has no value;
        // DeleteRecord still raises, and the shared command exists afterwards.
        openList(QStringLiteral("SELECT * FROM sqlCDList WHERE CategoryID = 5"));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            DeleteRecord(QStringLiteral("Discana"), m_list->FieldByName(QStringLiteral("IDDisc"))));
        QVERIFY(SharedCommand() != nullptr);
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 5);
    }

    void runSqlKeepsTheFirstConnection()
    {
        // The second catalogue starts with the same rows, yet the count of 3 shows that both
        // deletes removed rows from the first one: once bound, the shared command keeps the first
        // connection whatever connection is passed.
        TempCatalogue other;
        Connection second;
        second.setConnectionString(Connection::buildConnectionString(other.path()));
        second.setConnected(true);
        QVERIFY(RunSQL(m_connection.get(), QStringLiteral("DELETE FROM Discana WHERE IDDisc = 1")));
        QVERIFY(RunSQL(&second, QStringLiteral("DELETE FROM Discana WHERE IDDisc = 2")));
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 3);
        QCOMPARE(SharedCommand()->connection(), m_connection.get());
    }

    void failedStatementRaisesAndTheCommandSurvives()
    {
        // The failing statement raises, and the same shared command then runs the next delete,
        // taking the count from 5 to 4.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 RunSQL(m_connection.get(), QStringLiteral("DELETE FROM Nothing")));
        QVERIFY(RunSQL(m_connection.get(), QStringLiteral("DELETE FROM Discana WHERE IDDisc = 5")));
        QCOMPARE(m_catalogue->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 4);
    }

    void findInMemo_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("foundId");
        // Rows 0 to 4 are discs 1 to 5. Starting at row 1, the search for INSTALLATION passes the
        // null, the empty comment and disc 4's text, and stops on disc 5; disc 1 is not reached,
        // and its case differs anyway.
        QTest::newRow("found from the first row") << 0 << "disc" << 1;
        QTest::newRow("current row already matches") << 3 << "номер" << 4;
        QTest::newRow("starts at the current row, not the first") << 1 << "INSTALLATION" << 5;
        QTest::newRow("letter case counts") << 0 << "коробке" << -1;
        QTest::newRow("empty text finds nothing") << 0 << "" << -1;
        QTest::newRow("absent text") << 0 << "nowhere" << -1;
    }
    void findInMemo()
    {
        QFETCH(int, startRow);
        QFETCH(QString, text);
        QFETCH(int, foundId);
        openList();
        // Row numbers are zero-based, so row 3 is disc 4.
        m_list->setRecNo(startRow);
        const bool found = FindInMemo(*m_list, comment(), text);
        // On a miss the cursor is left at Eof, not at the row the search started from.
        QCOMPARE(found, foundId >= 0);
        if (found) {
            QCOMPARE(m_list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), foundId);
            QVERIFY(!m_list->Eof());
        } else {
            QVERIFY(m_list->Eof());
        }
    }

    void findInMemoOnAnEmptyListOrAtTheEnd()
    {
        openList(QStringLiteral("SELECT * FROM sqlCDList WHERE CategoryID = 5"));
        // On an empty list the search fails at once and the list is at its end.
        QVERIFY(!FindInMemo(*m_list, comment(), QStringLiteral("disc")));
        QVERIFY(m_list->Eof());
        openList();
        // From the last row only disc 5 is searched, and it has no "disc"; the search does not
        // wrap round to disc 1, which does.
        m_list->Last();
        QVERIFY(!FindInMemo(*m_list, comment(), QStringLiteral("disc")));
    }
};

QTEST_GUILESS_MAIN(TestCommonADO)
#include "TestCommonADO.moc"
