/*
 * Checks that deleting a disc from the catalogue window remembers it in FDeletedDiscs, and that
 * restoring brings back exactly the same row. Rows are compared column by column through SQLite's
 * quote(), so storage kinds are checked too. Restores run newest first and leave the cursor on the
 * restored disc when it is on screen. A disc stays restorable when a change made by another
 * connection blocks it. A delete the database refuses remembers nothing, and a delete that has to
 * wait for another connection's write lock shows the wait cursor.
 */
#include "DataSet.h"
#include "UiFixture.h"

#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <thread>

using namespace albarium;

namespace {

// Every column of the disc with its storage kind, as SQLite itself spells it.
QString wholeRow(UiFixture& ui, int id)
{
    // quote() gives NULL bare, text in single quotes and numbers unquoted. So empty text in place
    // of NULL, or text in place of an integer, changes the string. A missing row yields an empty
    // string, which the tests use to tell that a disc is gone.
    return ui.catalogue()
        .scalar(QStringLiteral("SELECT quote(IDDisc) || '|' || quote(Number) || '|' || "
                               "quote(Name) || '|' || quote(Category) || '|' || quote(Type) || "
                               "'|' || quote(Comment) FROM Discana WHERE IDDisc = %1")
                    .arg(id))
        .toString();
}

void selectDisc(UiFixture& ui, int id)
{
    // A failing QVERIFY here returns only from this helper, though QTest still records the
    // failure.
    QVERIFY(ui.window()->taCDList->Locate(QStringLiteral("IDDisc"), id));
    QCOMPARE(ui.currentId(), id);
}

} // namespace

class TestRestoreDeleted : public QObject
{
    Q_OBJECT

private slots:
    void restoreBringsBackTheExactRow_data()
    {
        QTest::addColumn<int>("id");
        // Each row picks a fixture disc with an edge case in it: a line break, a NULL, empty text
        // or a category id with no category.
        QTest::newRow("comment with a line break") << 1;
        QTest::newRow("no name") << 5;
        QTest::newRow("no type, no comment") << 6;
        QTest::newRow("category that never existed") << 11;
        QTest::newRow("empty comment") << 4;
    }
    void restoreBringsBackTheExactRow()
    {
        QFETCH(int, id);
        UiFixture ui;
        TCDListFM* w = ui.window();
        const QString before = wholeRow(ui, id);
        // The disc must exist at the start, or the final comparison could pass with two empty
        // strings.
        QVERIFY(!before.isEmpty());
        // Update recomputes the enabled state; with nothing deleted yet, restore is off.
        w->acRestoreCD->Update();
        QVERIFY(!w->acRestoreCD->isEnabled());
        selectDisc(ui, id);
        // RecNo is zero-based and taken before the delete. With 8 discs, deleting row 7 leaves 7
        // records, so the cursor lands on row 6. Deleting row 3 keeps row 3, now the disc that
        // followed.
        const int row = w->taCDList->RecNo();
        QVERIFY(w->acDeleteCD->Execute());
        QCOMPARE(wholeRow(ui, id), QString());
        // The cursor stays in place: the next disc, or the one before the last.
        QCOMPARE(w->taCDList->RecNo(), std::min(row, w->taCDList->RecordCount() - 1));
        w->acRestoreCD->Update();
        QVERIFY(w->acRestoreCD->isEnabled());
        QVERIFY(w->acRestoreCD->Execute());
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(wholeRow(ui, id), before);
        // All 8 fixture discs are back.
        QCOMPARE(w->taCDList->RecordCount(), 8);
        QCOMPARE(ui.currentId(), id);
        // The grid's current row tracks the dataset cursor.
        QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
        w->acRestoreCD->Update();
        // The only remembered disc was restored, so the action disables again.
        QVERIFY(!w->acRestoreCD->isEnabled());
    }

    void restoresTheNewestFirst()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        const QString four = wholeRow(ui, 4);
        const QString six = wholeRow(ui, 6);
        selectDisc(ui, 4);
        QVERIFY(w->acDeleteCD->Execute());
        selectDisc(ui, 6);
        QVERIFY(w->acDeleteCD->Execute());
        QCOMPARE(w->FDeletedDiscs.count(), 2);
        // The first restore brings back 6, the later delete, while 4 stays gone.
        QVERIFY(w->acRestoreCD->Execute());
        QCOMPARE(wholeRow(ui, 6), six);
        QCOMPARE(wholeRow(ui, 4), QString());
        QCOMPARE(ui.currentId(), 6);
        QVERIFY(w->acRestoreCD->Execute());
        QCOMPARE(wholeRow(ui, 4), four);
        QCOMPARE(ui.currentId(), 4);
        QVERIFY(ui.errors.isEmpty());
        w->acRestoreCD->Update();
        QVERIFY(!w->acRestoreCD->isEnabled());
        // With nothing left to restore, Execute returns false.
        QVERIFY(!w->acRestoreCD->Execute());
    }

    void restoreOutsideTheCategoryOnScreenLeavesTheFirstRow()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        QVERIFY(w->acDeleteCD->Execute());
        // Switches to another category, where disc 2 is not shown. The restore therefore moves the
        // cursor to the first row, even though row 1 was selected.
        w->acMusic->Execute();
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(1, 0));
        QVERIFY(w->acRestoreCD->Execute());
        QVERIFY(ui.errors.isEmpty());
        // The row is still written: all 8 discs are in the table.
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 8);
        QCOMPARE(w->stCurrentCategory->text(), QStringLiteral("Музыка"));
        QCOMPARE(w->taCDList->RecNo(), 0);
    }

    void conflictsKeepTheDiscRestorable_data()
    {
        // Each row gives a change another connection makes after the delete, the one message the
        // restore must then report, and the statement that undoes the change.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mend");
        QTest::newRow("its id was taken")
            << "INSERT INTO Discana (IDDisc, Number, Name) VALUES (2, 'other', 'другой диск')"
            << "Удалённый диск «9 — Герои Меча и Магии III» нельзя вернуть: его код 2 уже занят "
               "другим диском, который добавила другая программа."
            << "DELETE FROM Discana WHERE IDDisc = 2";
        QTest::newRow("its category is gone")
            << "DELETE FROM CDCategory WHERE IDCategory = 2"
            << "Удалённый диск «9 — Герои Меча и Магии III» нельзя вернуть: его категории "
               "больше нет в каталоге."
            << "INSERT INTO CDCategory (IDCategory, CategoryName) VALUES (2, 'Игры')";
        QTest::newRow("its media type is gone")
            << "DELETE FROM CDType WHERE IDType = 2"
            << "Удалённый диск «9 — Герои Меча и Магии III» нельзя вернуть: его типа носителя "
               "больше нет в каталоге."
            << "INSERT INTO CDType (IDType, TypeName) VALUES (2, 'DVD')";
    }
    void conflictsKeepTheDiscRestorable()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        QFETCH(QString, mend);
        UiFixture ui;
        TCDListFM* w = ui.window();
        const QString before = wholeRow(ui, 2);
        selectDisc(ui, 2);
        QVERIFY(w->acDeleteCD->Execute());
        // The conflicting change goes straight to the catalogue file, bypassing the window.
        ui.catalogue().exec(meanwhile);
        // The count is taken after the conflict, so it shows the failed restore adds no row.
        const int discs =
            ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt();
        w->acRestoreCD->trigger();
        QCOMPARE(ui.errors, QStringList{message});
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(),
                 discs);
        w->acRestoreCD->Update();
        QVERIFY(w->acRestoreCD->isEnabled());
        // The failed restore keeps the disc remembered, so it can be tried again.
        QCOMPARE(w->FDeletedDiscs.count(), 1);
        ui.catalogue().exec(mend);
        ui.errors.clear();
        // Once the conflict is undone, the same remembered disc restores exactly.
        QVERIFY(w->acRestoreCD->Execute());
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(wholeRow(ui, 2), before);
    }

    void aFailedDeleteRemembersNothing()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // The trigger aborts every delete, so the delete fails inside the database with this
        // message.
        ui.catalogue().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Discana BEGIN "
                                           "SELECT RAISE(ABORT, 'kept on purpose'); END"));
        w->acDeleteCD->trigger();
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY(ui.errors.first().contains(QStringLiteral("kept on purpose")));
        // Nothing is remembered, the table keeps all 8 discs, and the busy cursor is cleared after
        // the error.
        QCOMPARE(w->FDeletedDiscs.count(), 0);
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 8);
        QVERIFY(!QApplication::overrideCursor());
    }

    void deleteWaitsUnderTheBusyCursor()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Another program holds the write lock for a moment; while the delete waits for
        // it, the hourglass shows.
        std::atomic<bool> locked{false};
        std::atomic<bool> sawBusy{false};
        const QString path = ui.catalogue().path();
        // The other connection has its own name and is removed only after its objects leave scope,
        // since removeDatabase needs no live QSqlDatabase handles.
        std::thread other([&] {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                db.setDatabaseName(path);
                db.open();
                QSqlQuery query(db);
                // BEGIN IMMEDIATE takes the write lock at once, before any statement runs.
                query.exec(QStringLiteral("BEGIN IMMEDIATE"));
                locked = true;
                // The main thread is blocked in the lock wait now (at most 8 s here, well
                // within its 10 s timeout); its cursor is set.
                for (int i = 0; i < 400 && !sawBusy; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const QCursor* cursor = QApplication::overrideCursor();
                    sawBusy = cursor && cursor->shape() == Qt::WaitCursor;
                }
                // Rolling back frees the lock, which lets the blocked delete in the main thread go
                // ahead.
                query.exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        });
        // Waits until the lock is held, so the delete below has to wait for it.
        while (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Blocks here until the other thread rolls back.
        QVERIFY(w->acDeleteCD->Execute());
        other.join();
        QVERIFY(sawBusy);
        QVERIFY(ui.errors.isEmpty());
        // One disc removed: 8 became 7.
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 7);
        QVERIFY(!QApplication::overrideCursor());
    }
};

ALBARIUM_UI_TEST_MAIN(TestRestoreDeleted)
#include "TestRestoreDeleted.moc"
