/*
 * Drives the catalogue main window through its actions, keyboard shortcuts and its editor and
 * search panels, then checks what the grid, the detail fields and the catalogue hold afterwards.
 * Each test builds a fresh UiFixture and takes its window, which starts on a catalogue of eight
 * discs, so every count and id asserted is measured from that starting set. The fixture also
 * collects error texts and message dialogs, and tests read these to prove that a step failed or
 * stayed silent. typeInto sends text as key events so that the widgets' own input handling runs,
 * and each data-driven test pairs a _data method that adds rows with a body that fetches them.
 */
#include "DBControls.h"
#include "DataSet.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "UiFixture.h"

#include <QAbstractItemModelTester>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace albarium;

namespace {

// Finds an action among the window's descendants by its object name, so data rows can name the
// action to run as a plain string.
Action* actionByName(TCDListFM* window, const QString& name)
{
    return window->findChild<Action*>(name);
}

// Types any script as a person would, one character (or surrogate pair) per key press.
void typeInto(QWidget* box, const QString& text)
{
    // Focus comes first so the key events land where a real user's typing would.
    box->setFocus();
    // The cursor goes to the end without selecting anything, so typed text is appended rather than
    // replacing the content: typing "-X" into "007" gives "007-X", as
    // refusedSaveKeepsThePanelAndTheTypedValues expects. A QLineEdit is moved directly; any other
    // editor gets Ctrl+End.
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->end(false);
    else
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units. The high surrogate and its
        // partner go out as one key text, so the emoji typed in addingSelectsTheNewDisc arrives as
        // a single press instead of two broken halves.
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        const QString key = text.mid(i, length);
        // Skips the low surrogate just consumed; for a single unit this adds zero.
        i += length - 1;
        // Key_unknown carries no key code, so the widget inserts the event's text as it stands,
        // and the test never has to map characters to keys.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(box, &release);
    }
}

} // namespace

// Each private slot is one Qt Test case, run in declaration order by the test main. A slot named
// with _data supplies rows to the slot of the same name without the suffix.
class TestCatalogueWindow : public QObject
{
    Q_OBJECT

private slots:
    // Checks that the window shows the application's icon and that the icon carries both
    // compiled-in sizes.
    void windowShowsTheProgramIcon()
    {
        UiFixture ui;
        const QIcon programs = Application()->Icon();
        QVERIFY(!programs.isNull());
        QVERIFY2(programs.availableSizes().contains(QSize(16, 16)) &&
                     programs.availableSizes().contains(QSize(256, 256)),
                 "the rendered sizes are compiled in");
        const QIcon windows = ui.window()->windowIcon();
        QVERIFY(!windows.isNull());
        // An equal cache key means the window holds the same icon object, not just one that looks
        // alike; the pixmap check then compares the rendered 32-pixel images.
        QCOMPARE(windows.cacheKey(), programs.cacheKey());
        QCOMPARE(windows.pixmap(32).toImage(), programIcon().pixmap(32).toImage());
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.velmora.Albarium"));
    }

    // Checks the state right after start-up: the title, the "all" category, eight rows with the
    // first one selected and its number in the detail field, and a window fixed at 640 by 480.
    void startsOnAllDiscs()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Velmora-Albarium"));
        QCOMPARE(w->stCurrentCategory->text(), QStringLiteral("Все"));
        QCOMPARE(w->taCDList->RecordCount(), 8);
        QCOMPARE(w->grDiscana->currentIndex().row(), 0);
        QCOMPARE(w->edNumber->text(), QStringLiteral("007"));
        QCOMPARE(w->size(), QSize(640, 480));
        QCOMPARE(w->minimumSize(), QSize(640, 480));
        QCOMPARE(w->maximumSize(), QSize(640, 480));
        QVERIFY(ui.errors.isEmpty());
        // Separator and Exit stay the toolbar's last two items.
        const QList<QAction*> items = w->tbMain->actions();
        // Without this guard, the index size() - 2 below would be out of range on a toolbar with
        // fewer than two items.
        QVERIFY(items.size() >= 2);
        QCOMPARE(items.last(), dmMain->Exit);
        QVERIFY(items.at(items.size() - 2)->isSeparator());
        QCOMPARE(dmMain->Exit->text(), QStringLiteral("Выход"));
        // The model tester listens to the grid's model from here on, so the two category switches
        // below are checked for consistent model signals while they happen; it adds nothing for
        // the state before it was created.
        QAbstractItemModelTester tester(w->grDiscana->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        w->acMusic->Execute();
        w->acAll->Execute();
    }

    // Each row pairs an action with the caption it should show and the disc numbers it should
    // list, in grid order. The last row lists all eight, including a disc whose category matches
    // none of the others.
    void categoryActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("programs") << "acPrograms"
                                  << "Программы" << QStringList{"007"};
        QTest::newRow("games") << "acGames"
                               << "Игры" << QStringList{"9"};
        QTest::newRow("music") << "acMusic"
                               << "Музыка" << QStringList{"1-2", "11"};
        QTest::newRow("video, caption with spaces")
            << "acVisual"
            << "Видео / Графика" << QStringList{"10", "A-15"};
        QTest::newRow("other") << "acOther"
                               << "Другое ..." << QStringList{"12"};
        QTest::newRow("all, unknown category included")
            << "acAll"
            << "Все" << QStringList{"007", "9", "10", "1-2", "A-15", "11", "12", "14"};
    }
    void categoryActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        QFETCH(QStringList, numbers);
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Row 1 is selected first, so the RecNo() == 0 check below proves that the switch reset
        // the cursor, instead of passing because it never moved.
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(1, 0));
        QVERIFY(actionByName(w, action)->Execute());
        QCOMPARE(w->stCurrentCategory->text(), caption);
        QCOMPARE(ui.listedNumbers(), numbers);
        // A switch starts at the first row; it does not try to keep the selection.
        QCOMPARE(w->taCDList->RecNo(), 0);
        QCOMPARE(w->grDiscana->model()->rowCount(), numbers.size());
    }

    // Checks the static texts, tooltips, column headers, column widths and tab titles. The about
    // action is expected to show only a tooltip, with empty text.
    void hintsAndCaptions()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QCOMPARE(w->acVisual->toolTip(),
                 QStringLiteral("Диски относящиеся к категории \"Видео/Графика\""));
        QCOMPARE(w->acPrograms->toolTip(),
                 QStringLiteral("Диски относящиеся к категории \"Программы\""));
        QCOMPARE(w->acExcelReport->text(), QStringLiteral("Отчёт в Excel"));
        QVERIFY(w->acAbout->text().isEmpty());
        QCOMPARE(w->acAbout->toolTip(), QStringLiteral("О программе"));
        QCOMPARE(w->mnuCategorty->text(), QStringLiteral("Категории"));
        QCOMPARE(w->mnuAction->text(), QStringLiteral("Действия"));
        QCOMPARE(w->grDiscana->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Номер"));
        QCOMPARE(w->grDiscana->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Наименование"));
        QCOMPARE(w->grDiscana->columnWidth(0), 100);
        QCOMPARE(w->grDiscana->columnWidth(1), 300);
        QCOMPARE(w->pgInfo->tabText(0), QStringLiteral("Общая информация"));
        QCOMPARE(w->pgInfo->tabText(1), QStringLiteral("Комментарии"));
    }

    void editAndDeleteNeedRows()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Removing every category-5 disc leaves the "other" category empty, which is the case
        // under test.
        ui.catalogue().exec(QStringLiteral("DELETE FROM Discana WHERE Category = 5"));
        w->acOther->Execute();
        QCOMPARE(w->taCDList->RecordCount(), 0);
        // Update() is called directly, so enabled state is recomputed now rather than on the next
        // idle update.
        w->acEditCD->Update();
        w->acDeleteCD->Update();
        QVERIFY(!w->acEditCD->isEnabled());
        QVERIFY(!w->acDeleteCD->isEnabled());
        QVERIFY(!w->acDeleteCD->Execute());
        QVERIFY(!w->acEditCD->Execute());
        // A refused edit must not even create the editor frame.
        QVERIFY(!w->FEditFrame);
        // Going back to all discs gives rows again, and the edit action must re-enable itself.
        w->acAll->Execute();
        w->acEditCD->Update();
        QVERIFY(w->acEditCD->isEnabled());
    }

    void detailsFollowTheSelectedRow()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Selecting row 3, here in column 1, makes id 5 current; its empty name, "music" category,
        // type and comment all have to reach the read-only detail fields.
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(3, 1));
        QCOMPARE(ui.currentId(), 5);
        QCOMPARE(w->edNumber->text(), QStringLiteral("1-2"));
        QCOMPARE(w->edName->text(), QString());
        QCOMPARE(w->edCategory->text(), QStringLiteral("Музыка"));
        QCOMPARE(w->edType->text(), QStringLiteral("CD-R"));
        QCOMPARE(w->moComment->toPlainText(), QStringLiteral("Диск без названия"));
        QVERIFY(w->edNumber->isReadOnly());
        QVERIFY(w->moComment->isReadOnly());
        // A Down key in the grid moves to id 6, which has no type, so the type field must empty
        // and not keep the previous disc's value.
        QTest::keyClick(w->grDiscana, Qt::Key_Down);
        QCOMPARE(ui.currentId(), 6);
        QCOMPARE(w->edType->text(), QString());
    }

    void deleteRemovesTheSelectedDisc()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Row 2 holds id 4. After deletion the count drops from 8 to 7 and row 2 holds id 5, the
        // disc that followed.
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(2, 0));
        QCOMPARE(ui.currentId(), 4);
        QVERIFY(w->acDeleteCD->Execute());
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT count(*) FROM Discana WHERE IDDisc = 4"))
                     .toInt(),
                 0);
        QCOMPARE(w->taCDList->RecordCount(), 7);
        // The disc that followed the deleted one is selected in its place.
        QCOMPARE(ui.currentId(), 5);
        QCOMPARE(w->grDiscana->currentIndex().row(), 2);
        QVERIFY(ui.messages.isEmpty());
    }

    // Each row gives a sort column, a starting row and a number of Delete presses. The first and
    // last rows of the list are included because the disc that takes over comes from a different
    // side there.
    void delKeepsTheCursorInPlace_data()
    {
        QTest::addColumn<int>("sortColumn"); // -1: the catalogue's own order
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("presses");
        QTest::newRow("own order, a middle disc") << -1 << 2 << 1;
        QTest::newRow("own order, twice") << -1 << 5 << 2;
        QTest::newRow("own order, the last disc") << -1 << 7 << 1;
        QTest::newRow("own order, the first disc") << -1 << 0 << 1;
        QTest::newRow("sorted by number, twice") << 0 << 3 << 2;
        QTest::newRow("sorted by name, the last disc, twice") << 1 << 7 << 2;
    }
    void delKeepsTheCursorInPlace()
    {
        QFETCH(int, sortColumn);
        QFETCH(int, row);
        QFETCH(int, presses);
        UiFixture ui;
        TCDListFM* w = ui.window();
        // The window must be active so that key clicks sent to the focus widget reach the grid's
        // shortcuts.
        QVERIFY(ui.activate());
        if (sortColumn >= 0)
            w->grDiscanaTitleClick(sortColumn);
        // shown is the expected id list; the loop below removes from it exactly what each Delete
        // should remove.
        QStringList shown = ui.listed(QStringLiteral("IDDisc"));
        w->grDiscana->setFocus();
        // Walks the cursor one key at a time to the wanted row. The check inside stops an endless
        // loop if a key press fails to move it.
        while (w->taCDList->RecNo() != row) {
            const int at = w->taCDList->RecNo();
            QTest::keyClick(w->grDiscana, at < row ? Qt::Key_Down : Qt::Key_Up);
            QVERIFY(w->taCDList->RecNo() != at);
        }
        QStringList deleted;
        for (int press = 0; press < presses; ++press) {
            const int at = w->taCDList->RecNo();
            // The disc after the deleted one takes its place; on the last row there is none, so
            // the one before it does. Example: eight discs with the cursor on row 7 gives at + 1
            // == 8, which is not below 8, so next is shown.value(6).
            const QString next = at + 1 < shown.size() ? shown.at(at + 1) : shown.value(at - 1);
            deleted.append(shown.takeAt(at));
            // Delete goes to whatever widget has focus, as a real key press would, not to a widget
            // chosen by the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            QVERIFY(ui.errors.isEmpty());
            QCOMPARE(ui.listed(QStringLiteral("IDDisc")), shown);
            QCOMPARE(QString::number(ui.currentId()), next);
            // The grid's highlighted row must match the data set's cursor after every deletion,
            // not only after the first.
            QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
        }
        // Ctrl+Z brings the last deleted disc back, selected.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(QString::number(ui.currentId()), deleted.last());
        QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
    }

    void addingSelectsTheNewDisc()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Row 1 is selected first so the test can show that the new disc, not the old selection,
        // ends up current.
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(1, 0));
        QVERIFY(w->acAddCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->laTitle->text(), QStringLiteral("Диск"));
        // The editor is expected at (640 - 457, 480 - 231), that is (183, 249), in the 640 by 480
        // window.
        QCOMPARE(editor->pos(), QPoint(640 - 457, 480 - 231));
        QVERIFY(!w->pnBase->isEnabled());
        QVERIFY(editor->btnSave->isEnabled());
        // The field limits checked here are character counts, 50 for the number and 150 for the
        // name.
        QCOMPARE(editor->edNumber->characterLimit(), 50);
        QCOMPARE(editor->edName->characterLimit(), 150);

        typeInto(editor->edNumber, QStringLiteral("0042"));
        // The name mixes Cyrillic, a symbol, an emoji and right-to-left text, so both storage and
        // read-back are tested beyond plain ASCII.
        typeInto(editor->edName, QStringLiteral("Новый диск ✓ 😀 عربى"));
        editor->cbCategory->setFocus();
        // Two Down presses from the editor's starting category should end on category 2, which the
        // database check below reads back.
        QTest::keyClick(editor->cbCategory, Qt::Key_Down);
        QTest::keyClick(editor->cbCategory, Qt::Key_Down);
        editor->pgDiscana->setCurrentIndex(1);
        typeInto(editor->moCommentEdit, QStringLiteral("Строка 1"));
        // Return inside the comment adds a line break instead of saving, which is why the stored
        // comment holds "\n" between the two lines.
        QTest::keyClick(editor->moCommentEdit, Qt::Key_Return);
        typeInto(editor->moCommentEdit, QStringLiteral("Line 2"));
        QTest::mouseClick(editor->btnSave, Qt::LeftButton);

        QVERIFY(ui.errors.isEmpty());
        QVERIFY(!editor->isVisible());
        QVERIFY(w->pnBase->isEnabled());
        QVERIFY(!editor->taData->Active());
        // Eight discs plus the new one gives nine rows.
        QCOMPARE(w->taCDList->RecordCount(), 9);
        // The new disc is selected, with the key the catalogue gave it.
        QCOMPARE(ui.currentId(),
                 ui.catalogue()
                     .scalar(QStringLiteral("SELECT IDDisc FROM Discana WHERE Number = '0042'"))
                     .toInt());
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Name || '|' || Category || '|' || Comment FROM "
                                            "Discana WHERE Number = '0042'"))
                     .toString(),
                 QStringLiteral("Новый диск ✓ 😀 عربى|2|Строка 1\nLine 2"));
        // The new name reads back unchanged in the grid and the search.
        QVERIFY(w->taCDList->Locate(QStringLiteral("Name"), QStringLiteral("Новый диск ✓ 😀 عربى")));
        QCOMPARE(w->edName->text(), QStringLiteral("Новый диск ✓ 😀 عربى"));
        // The editor opens on its first page every time.
        QVERIFY(w->acAddCD->Execute());
        QCOMPARE(editor->pgDiscana->currentIndex(), 0);
    }

    // Neither row has a name, so both must be refused. The second also has a blank-looking number
    // and a comment, to show that spaces and a comment do not count as content.
    void aDiscWithNeitherNumberNorNameIsRefused_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("comment");
        QTest::newRow("nothing typed") << QString() << QString();
        QTest::newRow("spaces only, and a comment")
            << QStringLiteral("   ") << QStringLiteral("только комментарий");
    }
    void aDiscWithNeitherNumberNorNameIsRefused()
    {
        QFETCH(QString, number);
        QFETCH(QString, comment);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // Ctrl+N opens the editor through its shortcut, so the shortcut binding is tested along
        // with the add action.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        TEditDiscanaFR* editor = w->FEditFrame;
        QVERIFY(editor && editor->isVisible());
        typeInto(editor->edNumber, number);
        if (!comment.isEmpty()) {
            editor->pgDiscana->setCurrentIndex(1);
            typeInto(editor->moCommentEdit, comment);
        }
        // Enter saves; in the comment it is Ctrl+Enter.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return,
                        comment.isEmpty() ? Qt::NoModifier : Qt::ControlModifier);
        // Exactly one error is expected, and the refusal keeps the editor open with focus on the
        // number field, so nothing is written and the count stays at 8.
        QCOMPARE(ui.errors, QStringList{QStringLiteral("Диск не сохранён: укажите его номер или "
                                                       "название.")});
        QVERIFY(editor->isVisible());
        QCOMPARE(QApplication::focusWidget(), editor->edNumber);
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 8);
        // A name is enough.
        typeInto(editor->edName, QStringLiteral("Без номера"));
        QTest::keyClick(editor->edName, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 9);
        QCOMPARE(w->edName->text(), QStringLiteral("Без номера"));
    }

    void aDiscAddedInACategoryBelongsToIt()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // Ctrl+2 switches to the games category; a new disc must then default to that category.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w->stCurrentCategory->text(), QStringLiteral("Игры"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        TEditDiscanaFR* editor = w->FEditFrame;
        QCOMPARE(editor->cbCategory->currentText(), QStringLiteral("Игры"));
        typeInto(editor->edName, QStringLiteral("Новая игра"));
        QTest::keyClick(editor->edName, Qt::Key_Return);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(
            ui.catalogue()
                .scalar(QStringLiteral("SELECT Category FROM Discana WHERE Name = 'Новая игра'"))
                .toInt(),
            2);
        // Games listed one disc, so two rows means the new one joined the list.
        QCOMPARE(w->taCDList->RecordCount(), 2);
        QCOMPARE(w->edName->text(), QStringLiteral("Новая игра"));
        // The user may still choose another category; the list then stays where it was.
        const int before = ui.currentId();
        // The second new disc is moved to "music" with one Down press. Since it no longer belongs
        // to the list shown, the current disc must stay the one noted in before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(editor->cbCategory->currentText(), QStringLiteral("Игры"));
        typeInto(editor->edName, QStringLiteral("Музыка, не игра"));
        editor->cbCategory->setFocus();
        QTest::keyClick(editor->cbCategory, Qt::Key_Down);
        QCOMPARE(editor->cbCategory->currentText(), QStringLiteral("Музыка"));
        QTest::keyClick(editor->edName, Qt::Key_Return);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Category FROM Discana WHERE Name = 'Музыка, "
                                            "не игра'"))
                     .toInt(),
                 3);
        QCOMPARE(ui.currentId(), before);
    }

    void aNewDiscIsSelectedAndShownInASortedList()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Sixty extra discs make the list taller than the grid. arg(i, 3, 10, '0') pads the index
        // to three digits, so i = 7 gives N007.
        for (int i = 0; i < 60; ++i)
            ui.catalogue().exec(QStringLiteral("INSERT INTO Discana (Number, Name, Category, "
                                               "Type) VALUES ('N%1', 'Диск %1', 1, 1)")
                                    .arg(i, 3, 10, QLatin1Char('0')));
        QVERIFY(ui.activate());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_0, Qt::ControlModifier);
        // Sorting by the number column puts "ZZ-1" after every N-number, so it must land on the
        // last row.
        w->grDiscanaTitleClick(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        TEditDiscanaFR* editor = w->FEditFrame;
        // Sorted by number, the new disc goes far down the list.
        typeInto(editor->edNumber, QStringLiteral("ZZ-1"));
        QTest::keyClick(editor->edNumber, Qt::Key_Return);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(ui.currentId(),
                 ui.catalogue()
                     .scalar(QStringLiteral("SELECT IDDisc FROM Discana WHERE Number = 'ZZ-1'"))
                     .toInt());
        QCOMPARE(w->taCDList->RecNo(), w->taCDList->RecordCount() - 1);
        const QModelIndex current = w->grDiscana->currentIndex();
        QCOMPARE(current.row(), w->taCDList->RecNo());
        // The new row has to be scrolled into the viewport, not just selected off-screen.
        QVERIFY(w->grDiscana->viewport()->rect().contains(w->grDiscana->visualRect(current)));
        // Enter edits the disc just added.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(editor->edNumber->text(), QStringLiteral("ZZ-1"));
        // Escape closes the editor without saving, so the test leaves no pending edit behind.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    void editingKeepsTheDiscSelected()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Row 1 of the video category is id 6. The editor opens with its name, its category and no
        // type, and Save starts disabled until something changes.
        w->acVisual->Execute();
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(1, 0));
        QCOMPARE(ui.currentId(), 6);
        QVERIFY(w->acEditCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        QCOMPARE(editor->edName->text(), QStringLiteral("Photoshop 7.0 и шрифты"));
        QCOMPARE(editor->cbCategory->currentText(), QStringLiteral("Видео / Графика"));
        QCOMPARE(editor->cbType->currentIndex(), -1);
        QVERIFY(!editor->btnSave->isEnabled());
        // Typing " CS" at the end is enough to enable Save. After saving, the same disc stays
        // current and the category does not change.
        typeInto(editor->edName, QStringLiteral(" CS"));
        QVERIFY(editor->btnSave->isEnabled());
        QTest::mouseClick(editor->btnSave, Qt::LeftButton);
        QCOMPARE(ui.currentId(), 6);
        QCOMPARE(w->edName->text(), QStringLiteral("Photoshop 7.0 и шрифты CS"));
        QCOMPARE(w->stCurrentCategory->text(), QStringLiteral("Видео / Графика"));
    }

    void editMovingTheDiscOutOfTheCategoryEndsOnTheFirstRow()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        w->acMusic->Execute();
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(1, 0));
        QCOMPARE(ui.currentId(), 7);
        QVERIFY(w->acEditCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        editor->cbCategory->setFocus();
        // Home selects the first category, moving the disc out of "music". Music showed two discs,
        // so one row remains, and the cursor goes to row 0.
        QTest::keyClick(editor->cbCategory, Qt::Key_Home);
        QTest::mouseClick(editor->btnSave, Qt::LeftButton);
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Category FROM Discana WHERE IDDisc = 7"))
                     .toInt(),
                 1);
        QCOMPARE(w->taCDList->RecordCount(), 1);
        QCOMPARE(w->taCDList->RecNo(), 0);
    }

    void cancelDropsTheChanges()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Edits the first disc, id 1, whose stored name must survive the cancel.
        QVERIFY(w->acEditCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        typeInto(editor->edName, QStringLiteral("typed"));
        // A row inserted behind the window's back. The count of 8 below proves that cancelling
        // does not reload the list.
        ui.catalogue().exec(QStringLiteral("INSERT INTO Discana (Number) VALUES ('meanwhile')"));
        QTest::mouseClick(editor->btnCancel, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QVERIFY(w->pnBase->isEnabled());
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 1"))
                     .toString(),
                 QStringLiteral("Microsoft Office 2000"));
        // The list was not refreshed: the disc added meanwhile is not in it.
        QCOMPARE(w->taCDList->RecordCount(), 8);
    }

    void refusedSaveKeepsThePanelAndTheTypedValues()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(w->acEditCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        typeInto(editor->edNumber, QStringLiteral("-X"));
        // refuseUpdates makes the catalogue reject writes with the given reason, which the error
        // text must carry.
        ui.catalogue().refuseUpdates(QStringLiteral("the disk is full"));
        QTest::mouseClick(editor->btnSave, Qt::LeftButton);
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY(ui.errors.first().contains(QStringLiteral("the disk is full")));
        QVERIFY(editor->isVisible());
        QVERIFY(!w->pnBase->isEnabled());
        // After the failure the panel keeps the typed value, stays in Edit state and still allows
        // saving, so the user can try again without retyping.
        QCOMPARE(editor->edNumber->text(), QStringLiteral("007-X"));
        QCOMPARE(editor->taData->State(), DataSetState::Edit);
        QVERIFY(editor->btnSave->isEnabled());
        // No busy cursor may be left set after the failed save.
        QVERIFY(!QApplication::overrideCursor());
        // Once updates are allowed again, the same Save button writes the value kept from before.
        ui.catalogue().allowUpdates();
        QTest::mouseClick(editor->btnSave, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Number FROM Discana WHERE IDDisc = 1"))
                     .toString(),
                 QStringLiteral("007-X"));
    }

    void editingADiscDeletedMeanwhileSaysSoAndRefreshes()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(2, 0));
        QCOMPARE(ui.currentId(), 4);
        // The disc is deleted directly in the catalogue, so the window still lists it when Edit
        // runs.
        ui.catalogue().exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc = 4"));
        QVERIFY(w->acEditCD->Execute());
        QCOMPARE(ui.messages.size(), 1);
        // The kind is compared as an int; the text must match exactly, including its "\n\r" line
        // break.
        QCOMPARE(int(ui.messages.first().kind), int(MessageDialogs::Kind::Warning));
        QCOMPARE(ui.messages.first().text,
                 QStringLiteral("Этого диска больше нет в каталоге: его удалила другая "
                                "программа.\n\rСписок обновлён."));
        // The editor may never have been created, so both checks accept a null frame as well as a
        // hidden one.
        QVERIFY(!w->FEditFrame || !w->FEditFrame->isVisible());
        QVERIFY(!w->FEditFrame || !w->FEditFrame->taData->Active());
        QVERIFY(w->pnBase->isEnabled());
        // Seven rows with the cursor on row 0 show the list was reloaded after the warning.
        QCOMPARE(w->taCDList->RecordCount(), 7);
        QCOMPARE(w->taCDList->RecNo(), 0);
        QVERIFY(!QApplication::overrideCursor());
        // Nothing was added, and Add still opens a new row.
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 7);
        // Opening Add right after this must still start a fresh Insert, not reuse a half-open
        // state from the refused edit.
        QVERIFY(w->acAddCD->Execute());
        QCOMPARE(w->FEditFrame->taData->State(), DataSetState::Insert);
        QVERIFY(w->FEditFrame->isVisible());
    }

    void panelHostDisablesOnlyEnabledChildren()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // The search panel is opened and cancelled first, so it exists as a child when the editor
        // later disables its siblings.
        QVERIFY(w->acSearch->Execute());
        TSearchFR* search = w->FSearchFrame;
        QTest::mouseClick(search->btnCancel, Qt::LeftButton);
        // A control disabled before a panel shows stays disabled after it hides.
        auto* extra = new QFrame(w);
        extra->setEnabled(false);
        QVERIFY(w->acAddCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        QVERIFY(!w->pnBase->isEnabled());
        QVERIFY(search->isEnabled());
        // Exactly one control is recorded as disabled by the editor; the search panel stays
        // enabled and the frame was disabled already, so cancelling leaves the frame disabled.
        QCOMPARE(editor->disabledControls().size(), 1);
        QTest::mouseClick(editor->btnCancel, Qt::LeftButton);
        QVERIFY(w->pnBase->isEnabled());
        QVERIFY(!extra->isEnabled());
    }

    // Each row gives the field to search, the text, and the id expected to be found, with -1 when
    // nothing should be found.
    void search_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("foundId");
        // After a failed search the list shows all discs, on the disc current before it.
        QTest::addColumn<int>("idAfterFailure");
        // After acOther the list holds the single disc numbered 12 (see categoryActions_data). It
        // is current when the search starts, and every row expects id 9 after a failure, so that
        // disc has id 9.
        QTest::newRow("number, whole text") << "number"
                                            << "10" << 4 << 9;
        QTest::newRow("number, a prefix is not enough") << "number"
                                                        << "1" << -1 << 9;
        QTest::newRow("number with leading zeros") << "number"
                                                   << "007" << 1 << 9;
        QTest::newRow("name") << "name"
                              << "Старые документы" << 9 << 9;
        QTest::newRow("empty name matches no null name") << "name"
                                                         << "" << -1 << 9;
        QTest::newRow("comment piece") << "comment"
                                       << "письма" << 9 << 9;
        QTest::newRow("comment, letter case counts") << "comment"
                                                     << "ПИСЬМА" << -1 << 9;
        QTest::newRow("empty comment finds nothing") << "comment"
                                                     << "" << -1 << 9;
    }
    void search()
    {
        QFETCH(QString, choice);
        QFETCH(QString, text);
        QFETCH(int, foundId);
        QFETCH(int, idAfterFailure);
        UiFixture ui;
        TCDListFM* w = ui.window();
        w->acOther->Execute();
        QVERIFY(w->acSearch->Execute());
        TSearchFR* search = w->FSearchFrame;
        // The search panel is expected just below the toolbar at the left edge.
        QCOMPARE(search->pos(), QPoint(0, w->tdMain->height()));
        QVERIFY(search->rbNumber->isChecked());
        QRadioButton* radio = choice == QLatin1String("number") ? search->rbNumber
                              : choice == QLatin1String("name") ? search->rbName
                                                                : search->rbComent;
        // Clicks 4 pixels from the left at half height, and the next check confirms the click took
        // effect.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
        QVERIFY(radio->isChecked());
        QLineEdit* box = choice == QLatin1String("number") ? search->edNumber
                         : choice == QLatin1String("name") ? search->edName
                                                           : search->edComent;
        QVERIFY(box->isEnabled());
        // Only the field of the chosen kind is enabled: the enabled flags sum to exactly 1.
        QCOMPARE(int(search->edNumber->isEnabled()) + int(search->edName->isEnabled()) +
                     int(search->edComent->isEnabled()),
                 1);
        typeInto(box, text);
        QTest::mouseClick(search->tbQueryGo, Qt::LeftButton);

        QVERIFY(!search->isVisible());
        // Any search, found or not, switches the list back to all eight discs.
        QCOMPARE(w->stCurrentCategory->text(), QStringLiteral("Все"));
        QCOMPARE(w->taCDList->RecordCount(), 8);
        if (foundId >= 0) {
            QVERIFY(ui.messages.isEmpty());
            QCOMPARE(ui.currentId(), foundId);
            QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
        } else {
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.messages.first().text, QStringLiteral("Данные не найдены"));
            QCOMPARE(ui.messages.first().title, QStringLiteral("Результаты поиска"));
            QCOMPARE(int(ui.messages.first().kind), int(MessageDialogs::Kind::Plain));
            QCOMPARE(ui.currentId(), idAfterFailure);
            QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
        }
    }

    void searchPanelKeepsChoiceAndComment()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(w->acSearch->Execute());
        TSearchFR* search = w->FSearchFrame;
        // The comment choice and its text are set through the panel. The number choice is then
        // set, given text and replaced by the comment choice again, before searching.
        QTest::mouseClick(search->rbComent, Qt::LeftButton, {}, QPoint(4, 9));
        typeInto(search->edComent, QStringLiteral("диск"));
        search->rbNumber->setChecked(true);
        search->edNumber->setText(QStringLiteral("x"));
        search->rbComent->setChecked(true);
        QTest::mouseClick(search->tbQueryGo, Qt::LeftButton);
        QVERIFY(w->acSearch->Execute());
        QVERIFY(search->rbComent->isChecked());
        QCOMPARE(search->edComent->text(), QStringLiteral("диск"));
        // The number text typed in passing is not kept, while the comment choice and text survive
        // closing and reopening the panel.
        QCOMPARE(search->edNumber->text(), QString());
        QVERIFY(search->edComent->isEnabled());
        QVERIFY(!search->edNumber->isEnabled());
        // The enabled and disabled fields must differ in base colour, not only in enabled state.
        QVERIFY(search->edComent->palette().color(QPalette::Base) !=
                search->edNumber->palette().color(QPalette::Base));
        QTest::mouseClick(search->btnCancel, Qt::LeftButton);
        QVERIFY(!search->isVisible());
    }

    void closingTheWindowEndsTheProgram()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // The guard becomes null once the window object is deleted, which QTRY_VERIFY waits for
        // while processing events.
        QPointer<TCDListFM> guard(w);
        QVERIFY(w->acAddCD->Execute());
        typeInto(w->FEditFrame->edName, QStringLiteral("never saved"));
        // Closing with an unsaved new disc open must end the program without writing it, so the
        // count stays at 8.
        w->close();
        QVERIFY(Application()->Terminated());
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 8);
    }
};

// The test class declares Q_OBJECT in this source file, so the moc output included below has to be
// compiled together with it.
ALBARIUM_UI_TEST_MAIN(TestCatalogueWindow)
#include "TestCatalogueWindow.moc"
