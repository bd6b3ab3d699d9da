/*
 * Drives the catalogue's main window, its editor, search and report panels and the About form
 * through simulated key presses. Each test checks which actions ran, where the focus ended up and
 * what the Discana table holds afterwards. Every test builds a fresh UiFixture, which gives the
 * window, the catalogue database and the lists of errors and messages raised during the test; most
 * tests call activate() first so that key events reach a focused widget. Helpers in the anonymous
 * namespace parse portable key names into key clicks, count an action's runs in place of its work,
 * and open panels by their shortcuts. The counts 8 and 7 rest on the fixture's seeded catalogue of
 * eight discs, of which one is in category 5.
 */
#include "AboutUnit.h"
#include "DBControls.h"
#include "DataSet.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "DiscanafrReport.h"
#include "UiFixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace albarium;

namespace {

// Counts the runs of an action's execute handler instead of doing its work.
class ExecuteCounter
{
public:
    // Replaces the action's execute handler, so while the counter is in use the action only
    // counts. The lambda captures this, so the counter must stay alive for as long as a key press
    // could run the action.
    explicit ExecuteCounter(Action* action)
    {
        action->setOnExecute([this](Action*) { ++runs; });
    }
    // Incremented once per execute, whether the action ran through a shortcut, a menu or a direct
    // call.
    int runs = 0;
};

// PortableText parses English names such as "Ctrl+N" or "Del" the same way on every platform, so
// the test tables can use one spelling throughout.
QKeySequence keyOf(const QString& text)
{
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

void press(QWidget* target, const QString& key)
{
    // Only the first chord of the sequence is sent. For example, "Ctrl+Return" yields the key
    // Qt::Key_Return with Qt::ControlModifier, and QTest delivers that to the target.
    const QKeyCombination combination = keyOf(key)[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

// The About window opens modally; it is closed as soon as it shows.
void closeAboutWhenShown()
{
    // A zero-delay single shot runs from the event loop, which the modal window's own loop keeps
    // turning, so the close happens after the form appears and the blocked key press can return.
    // The check skips the close if the form was never created.
    QTimer::singleShot(0, [] {
        if (fmAbout)
            fmAbout->close();
    });
}

int discCount(UiFixture& ui)
{
    // Every row of Discana is counted, whatever category filter the window shows. The tests
    // compare this total before and after a key to see whether a disc was added, deleted or
    // restored.
    return ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt();
}

// A person's key goes to whatever has the focus.
void pressFocused(const QString& key)
{
    // Keys go to the focused widget, as they would for a user, rather than to a widget the test
    // picks.
    QWidget* focused = QApplication::focusWidget();
    // QVERIFY2 returns only from this helper on failure. The failure is still recorded against the
    // running test.
    QVERIFY2(focused, qPrintable(key));
    press(focused, key);
}

// Opens a panel as a person does, by its key from the control that has the focus.
TBaseRootFR* openPanel(TCDListFM* w, const QString& panel)
{
    // Each branch presses the panel's shortcut and then reads the frame pointer, which may still
    // be null if the key opened nothing; callers check it. Any name other than the first three,
    // such as "report", falls through to Ctrl+E.
    if (panel == QLatin1String("editor")) {
        pressFocused(QStringLiteral("F2"));
        return w->FEditFrame;
    }
    if (panel == QLatin1String("new disc")) {
        pressFocused(QStringLiteral("Ctrl+N"));
        return w->FEditFrame;
    }
    if (panel == QLatin1String("search")) {
        pressFocused(QStringLiteral("Ctrl+F"));
        return w->FSearchFrame;
    }
    pressFocused(QStringLiteral("Ctrl+E"));
    return w->FReportFrame;
}

} // namespace

// Each private slot is one Qt Test function. A slot whose name ends in _data adds the rows that
// its partner without the suffix fetches with QFETCH, so the partner runs once per row.
class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    // Checks the shortcut text of each toolbar action in portable form, the absence of a shortcut
    // on Exit, three tool tips, and where the restore item sits in the Действия menu.
    void menusShowTheKeysAndTheHintsStay()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        const std::pair<Action*, const char*> expected[] = {
            {w->acPrograms, "Ctrl+1"},  {w->acGames, "Ctrl+2"},  {w->acMusic, "Ctrl+3"},
            {w->acVisual, "Ctrl+4"},    {w->acOther, "Ctrl+5"},  {w->acAll, "Ctrl+0"},
            {w->acAddCD, "Ctrl+N"},     {w->acEditCD, "F2"},     {w->acDeleteCD, "Del"},
            {w->acRestoreCD, "Ctrl+Z"}, {w->acSearch, "Ctrl+F"}, {w->acExcelReport, "Ctrl+E"},
            {w->acAbout, "F1"}};
        // Compares in PortableText form so that a Del key reads "Del" on every platform.
        for (const auto& [action, key] : expected)
            QCOMPARE(action->shortcut().toString(QKeySequence::PortableText),
                     QString::fromLatin1(key));
        QVERIFY(dmMain->Exit->shortcut().isEmpty());
        QCOMPARE(w->acAddCD->toolTip(), QStringLiteral("Добавить запись о диске"));
        QCOMPARE(w->acDeleteCD->toolTip(), QStringLiteral("Удалить информацию о диске"));
        QCOMPARE(w->acAll->toolTip(), QStringLiteral("Все записи"));
        // The new item comes right after Delete in the Действия menu.
        const QList<QAction*> items = w->mnuActionMenu->actions();
        // indexOf gives -1 if Delete is missing from the menu, which the next check catches before
        // the index is used.
        const qsizetype del = items.indexOf(w->acDeleteCD);
        QVERIFY(del >= 0);
        // value() returns a null pointer past the end, so if Delete were the last item the
        // comparison would fail instead of reading out of range.
        QCOMPARE(items.value(del + 1), w->acRestoreCD);
        QCOMPARE(w->acRestoreCD->text(), QStringLiteral("Вернуть удалённый диск"));
    }

    // Every window-wide shortcut gets two rows, one from the grid and one from edNumber in the
    // detail area, each expecting one run. Ins, Enter and Del work only in the grid, so their rows
    // from the detail box expect zero runs.
    void keysRunTheirActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("runs");
        const char* const windowKeys[][2] = {
            {"acPrograms", "Ctrl+1"},    {"acGames", "Ctrl+2"}, {"acMusic", "Ctrl+3"},
            {"acVisual", "Ctrl+4"},      {"acOther", "Ctrl+5"}, {"acAll", "Ctrl+0"},
            {"acAddCD", "Ctrl+N"},       {"acEditCD", "F2"},    {"acSearch", "Ctrl+F"},
            {"acExcelReport", "Ctrl+E"}, {"acAbout", "F1"}};
        // Eleven window keys times two focus places give 22 rows before the grid-only rows are
        // added.
        for (const auto& [action, key] : windowKeys) {
            // addRow formats the row name from the key, giving for example "Ctrl+1 from the grid".
            QTest::addRow("%s from the grid", key) << action << key << "grid" << 1;
            QTest::addRow("%s from a detail box", key) << action << key << "detail" << 1;
        }
        // "Return" is the main Enter key and "Enter" is the keypad key; both rows expect the same
        // editor action.
        QTest::newRow("Ins in the grid adds") << "acAddCD"
                                              << "Ins"
                                              << "grid" << 1;
        QTest::newRow("Enter in the grid edits") << "acEditCD"
                                                 << "Return"
                                                 << "grid" << 1;
        QTest::newRow("keypad Enter in the grid edits") << "acEditCD"
                                                        << "Enter"
                                                        << "grid" << 1;
        QTest::newRow("Del in the grid deletes") << "acDeleteCD"
                                                 << "Del"
                                                 << "grid" << 1;
        // In a text box, Del edits text, so the delete action must not fire there.
        QTest::newRow("Del in a detail box deletes nothing") << "acDeleteCD"
                                                             << "Del"
                                                             << "detail" << 0;
        QTest::newRow("Ins outside the grid adds nothing") << "acAddCD"
                                                           << "Ins"
                                                           << "detail" << 0;
        QTest::newRow("Enter outside the grid edits nothing") << "acEditCD"
                                                              << "Return"
                                                              << "detail" << 0;
    }
    // The action is looked up by object name and its handler swapped for the counter, so no panel
    // opens and no disc changes while the key is tested.
    void keysRunTheirActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(QString, focus);
        QFETCH(int, runs);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        ExecuteCounter counter(w->findChild<Action*>(action));
        QWidget* target =
            focus == QLatin1String("grid") ? static_cast<QWidget*>(w->grDiscana) : w->edNumber;
        target->setFocus();
        // Confirms that the focus landed, so a failure here points at focus handling rather than
        // at the shortcut.
        QCOMPARE(QApplication::focusWidget(), target);
        press(target, key);
        QCOMPARE(counter.runs, runs);
    }

    // Each key needs a current disc. On an empty list it must neither open the editor nor delete
    // anything, nor raise an error.
    void keysFollowTheUpdateRule_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("F2 on an empty list") << "F2";
        QTest::newRow("Enter on an empty list") << "Return";
        QTest::newRow("Del on an empty list") << "Del";
    }
    void keysFollowTheUpdateRule()
    {
        QFETCH(QString, key);
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Removes the disc of category 5, leaving seven. The acOther filter then shows an empty
        // list.
        ui.catalogue().exec(QStringLiteral("DELETE FROM Discana WHERE Category = 5"));
        // Executed directly, not by key, so that only the key under test is pressed later.
        w->acOther->Execute();
        QCOMPARE(w->taCDList->RecordCount(), 0);
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        press(w->grDiscana, key);
        // FEditFrame stays null when the editor was never created, so this also shows that F2 and
        // Enter built no editor.
        QVERIFY(!w->FEditFrame);
        QVERIFY(ui.errors.isEmpty());
        // Seven is the count left after the SQL delete, so the key removed nothing more.
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 7);
    }

    // Ctrl+Z with nothing deleted must be a quiet no-op. After a Del it must bring the disc back
    // and make it current again.
    void restoreKeyNeedsADeletedDisc()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        // Nothing has been deleted yet, so the count stays at 8 and no error is logged.
        press(w->grDiscana, QStringLiteral("Ctrl+Z"));
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 8);
        // The grid starts on the first row, disc 1, so Del removes that disc: 8 becomes 7.
        press(w->grDiscana, QStringLiteral("Del"));
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 7);
        // The actions' states follow when the program goes idle, as between two presses.
        Action::UpdateAll();
        // Without the UpdateAll call above, the restore action would keep the disabled state it
        // had before the deletion, and this press would do nothing.
        press(w->grDiscana, QStringLiteral("Ctrl+Z"));
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 8);
        // The restored disc is disc 1, which becomes current again.
        QCOMPARE(ui.currentId(), 1);
    }

    // Ten window keys, each of which must do nothing while the search panel holds the focus.
    void keysDoNothingWhileAPanelIsShown_data()
    {
        QTest::addColumn<QString>("key");
        for (const char* key :
             {"Ctrl+1", "Ctrl+0", "Ctrl+N", "F2", "Del", "Ctrl+Z", "Ctrl+F", "Ctrl+E", "F1", "Ins"})
            QTest::newRow(key) << key;
    }
    // Every Action in the window gets a counter only after the panel is shown, so the delete and
    // search that set up the test are not counted. The key must leave every count at zero and the
    // panel open.
    void keysDoNothingWhileAPanelIsShown()
    {
        QFETCH(QString, key);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // Something to restore, so that the restore key is enabled.
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(7, 0));
        // Deleting that disc gives the restore action something to restore, so Ctrl+Z is tested
        // while its action could otherwise run.
        QVERIFY(w->acDeleteCD->Execute());
        QVERIFY(w->acSearch->Execute());
        std::vector<std::unique_ptr<ExecuteCounter>> counters;
        for (Action* action : w->findChildren<Action*>())
            counters.push_back(std::make_unique<ExecuteCounter>(action));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // The key has to start inside the search panel, because that is the case under test.
        QVERIFY(w->FSearchFrame->isAncestorOf(focused));
        press(focused, key);
        for (const auto& counter : counters)
            QCOMPARE(counter->runs, 0);
        QVERIFY(w->FSearchFrame->isVisible());
    }

    // Tab must leave the grid instead of moving between cells. Ctrl+End, Ctrl+Home and PageDown
    // must move the dataset's current record.
    void tabLeavesTheGrid()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // With tabKeyNavigation off, QTableView gives Tab to the focus chain instead of using it
        // to move between cells.
        QVERIFY(!w->grDiscana->tabKeyNavigation());
        w->grDiscana->setFocus();
        QTest::keyClick(w->grDiscana, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != w->grDiscana);
        w->grDiscana->setFocus();
        QTest::keyClick(w->grDiscana, Qt::Key_End, Qt::ControlModifier);
        // RecNo is zero-based, so the last of eight rows is 7.
        QCOMPARE(w->taCDList->RecNo(), 7);
        QTest::keyClick(w->grDiscana, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(w->taCDList->RecNo(), 0);
        QTest::keyClick(w->grDiscana, Qt::Key_PageDown);
        // Only a move away from row 0 is checked, because how far one page goes depends on the
        // view's height.
        QVERIFY(w->taCDList->RecNo() > 0);
    }

    // Each row gives the action that shows a panel, an optional radio button to check first, and
    // the object name that should get the focus when the panel shows. In the report rows, the
    // focus goes to the checked radio button itself.
    void panelsTakeAndGiveBackTheFocus_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("firstInput");
        QTest::newRow("editor, new disc") << "acAddCD" << QString() << "edNumber";
        QTest::newRow("editor, a disc") << "acEditCD" << QString() << "edNumber";
        QTest::newRow("search by number") << "acSearch"
                                          << "rbNumber"
                                          << "edNumber";
        QTest::newRow("search by name") << "acSearch"
                                        << "rbName"
                                        << "edName";
        QTest::newRow("search in comments") << "acSearch"
                                            << "rbComent"
                                            << "edComent";
        QTest::newRow("report, all discs") << "acExcelReport"
                                           << "rbAll"
                                           << "rbAll";
        QTest::newRow("report, one category") << "acExcelReport"
                                              << "rbCategory"
                                              << "rbCategory";
    }
    // Shows a panel from the grid, checks that the focus lands on the expected first input inside
    // the panel, then cancels and checks that the grid has the focus again.
    void panelsTakeAndGiveBackTheFocus()
    {
        QFETCH(QString, action);
        QFETCH(QString, mode);
        QFETCH(QString, firstInput);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        Action* show = w->findChild<Action*>(action);
        QVERIFY(show->Execute());
        // Search and report have their own frames; every other action in the table uses the editor
        // frame.
        TBaseRootFR* panel =
            action == QLatin1String("acSearch")        ? static_cast<TBaseRootFR*>(w->FSearchFrame)
            : action == QLatin1String("acExcelReport") ? static_cast<TBaseRootFR*>(w->FReportFrame)
                                                       : static_cast<TBaseRootFR*>(w->FEditFrame);
        if (!mode.isEmpty()) {
            // The checked choice is kept between showings: choose, close, show again.
            auto* radio = panel->findChild<QRadioButton*>(mode);
            // click() checks the radio as a user would, so the panel sees a real selection change
            // before Cancel closes it.
            radio->click();
            QTest::mouseClick(panel->btnCancel, Qt::LeftButton);
            QVERIFY(show->Execute());
        }
        // Read after the panel is shown again, so in the search and report rows this checks that
        // the chosen mode also decides which input gets the focus.
        QCOMPARE(QApplication::focusWidget()->objectName(), firstInput);
        QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));
        QTest::mouseClick(panel->btnCancel, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
    }

    // Each row gives the key, the widget that has the focus, whether disc 1's new name reaches the
    // database, and whether the editor is still shown afterwards. In the multi-line comment box,
    // Enter adds a line and Ctrl+Enter saves.
    void editorEnterSavesAndEscapeCancels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Enter in the number box saves") << "Return"
                                                       << "edNumber" << true << false;
        QTest::newRow("keypad Enter in the name box saves") << "Enter"
                                                            << "edName" << true << false;
        QTest::newRow("Enter on the category box saves") << "Return"
                                                         << "cbCategory" << true << false;
        QTest::newRow("Escape cancels") << "Esc"
                                        << "edName" << false << false;
        QTest::newRow("Enter in the comment makes a new line") << "Return"
                                                               << "moCommentEdit" << false << true;
        QTest::newRow("Ctrl+Enter in the comment saves") << "Ctrl+Return"
                                                         << "moCommentEdit" << true << false;
    }
    // Edits disc 1 (the grid's first row), changes its Name through the dataset so that Save is
    // enabled, presses the key in the given widget, then checks whether the editor is visible and
    // what the database holds.
    void editorEnterSavesAndEscapeCancels()
    {
        QFETCH(QString, key);
        QFETCH(QString, where);
        QFETCH(bool, saved);
        QFETCH(bool, shown);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        QVERIFY(w->acEditCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        // The comment box sits on page 1 of pgDiscana. That page must be current before the box
        // can take the focus.
        if (where == QLatin1String("moCommentEdit"))
            editor->pgDiscana->setCurrentIndex(1);
        auto* target = editor->findChild<QWidget*>(where);
        target->setFocus();
        // A change first, so that Save is enabled.
        editor->taData->setCurrentValue(editor->taData->fieldIndex(QStringLiteral("Name")),
                                        QStringLiteral("changed"));
        QVERIFY(editor->btnSave->isEnabled());
        press(target, key);
        QCOMPARE(editor->isVisible(), shown);
        // Disc 1 holds either the new name, if the key saved, or the fixture's seeded name, if it
        // cancelled.
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 1"))
                     .toString(),
                 saved ? QStringLiteral("changed") : QStringLiteral("Microsoft Office 2000"));
        // Only the row that keeps the editor open checks for the new line, because that is where
        // Enter should have typed one.
        if (shown)
            QVERIFY(editor->moCommentEdit->toPlainText().contains(QLatin1Char('\n')));
    }

    // Enter must not close the editor while Save is disabled because nothing changed, but Escape
    // must still close it.
    void enterDoesNothingWhileSaveIsDisabled()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        QVERIFY(w->acEditCD->Execute());
        TEditDiscanaFR* editor = w->FEditFrame;
        QVERIFY(!editor->btnSave->isEnabled());
        press(editor->edNumber, QStringLiteral("Return"));
        QVERIFY(editor->isVisible());
        press(editor->edNumber, QStringLiteral("Esc"));
        QVERIFY(!editor->isVisible());
    }

    // Typing 12 into the search number box finds disc 9. Escape closes the panel and leaves the
    // earlier current disc, 7.
    void searchEnterFindsAndEscapeCloses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("currentId");
        QTest::newRow("Enter searches") << "Return" << 9;
        QTest::newRow("keypad Enter searches") << "Enter" << 9;
        QTest::newRow("Escape closes without searching") << "Esc" << 7;
    }
    void searchEnterFindsAndEscapeCloses()
    {
        QFETCH(QString, key);
        QFETCH(int, currentId);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // Filters to the music category. In that list, row 1 is disc 7, which gives a current disc
        // different from the one the search will find.
        w->acMusic->Execute();
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(1, 0));
        QCOMPARE(ui.currentId(), 7);
        QVERIFY(w->acSearch->Execute());
        QLineEdit* box = w->FSearchFrame->edNumber;
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClicks(box, QStringLiteral("12"));
        press(box, key);
        // The panel closes whichever key is pressed; only the current disc shows whether the
        // search ran.
        QVERIFY(!w->FSearchFrame->isVisible());
        QCOMPARE(ui.currentId(), currentId);
        // No message box text was raised, so the search found its disc and reported nothing.
        QVERIFY(ui.messages.isEmpty());
    }

    // Enter runs the report query once and Escape runs nothing. Either way the panel closes and
    // the grid gets the focus back.
    void reportEnterGoesAndEscapeCloses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("queries");
        QTest::newRow("Enter creates the report") << "Return" << 1;
        QTest::newRow("Escape closes") << "Esc" << 0;
    }
    void reportEnterGoesAndEscapeCloses()
    {
        QFETCH(QString, key);
        QFETCH(int, queries);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        QVERIFY(w->acExcelReport->Execute());
        TReportFR* report = w->FReportFrame;
        int ran = 0;
        // Replacing FOnQuery counts the query instead of building a report.
        report->FOnQuery = [&ran] { ++ran; };
        // The key goes to whichever widget the panel focused on opening.
        press(QApplication::focusWidget(), key);
        QCOMPARE(ran, queries);
        QVERIFY(!report->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
    }

    // Each row gives a key pressed on the focused OK button and whether the About form is expected
    // to close.
    void aboutOkTakesEnterButNotEscape_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Enter presses the focused OK") << "Return" << true;
        QTest::newRow("keypad Enter presses the focused OK") << "Enter" << true;
        QTest::newRow("Escape closes") << "Esc" << true;
    }
    // The form is created directly and shown modeless, so the test can press keys without a
    // blocking exec.
    void aboutOkTakesEnterButNotEscape()
    {
        QFETCH(QString, key);
        QFETCH(bool, closes);
        UiFixture ui;
        TfmAbout* about = nullptr;
        Application()->CreateForm(about);
        // The unique_ptr deletes the form when the test ends, on success or failure.
        std::unique_ptr<TfmAbout> owned(about);
        about->show();
        // Waiting for activation makes sure the key events reach a window that has keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(about));
        about->btnOK->setFocus();
        press(about->btnOK, key);
        QCOMPARE(about->isVisible(), !closes);
    }

    // The links are reached by Tab and opened by Enter, the web address first.
    void aboutLinksTakeTabAndEnter()
    {
        UiFixture ui;
        QList<QUrl> opened;
        // The opener is replaced so that Enter on a link records the URL instead of opening a
        // browser or mail client.
        TfmAbout::setUrlOpener([&opened](const QUrl& url) { opened << url; });
        TfmAbout* about = nullptr;
        Application()->CreateForm(about);
        std::unique_ptr<TfmAbout> owned(about);
        about->show();
        QVERIFY(QTest::qWaitForWindowActive(about));
        about->btnOK->setFocus();
        QTest::keyClick(about->btnOK, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about->laWeb);
        press(about->laWeb, QStringLiteral("Return"));
        QTest::keyClick(about->laWeb, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about->laMail);
        press(about->laMail, QStringLiteral("Enter"));
        // The mail link is opened as a mailto: URL built from mailAddress(), after the web
        // address.
        QCOMPARE(opened, (QList<QUrl>{QUrl(TfmAbout::webAddress()),
                                      QUrl(QStringLiteral("mailto:") + TfmAbout::mailAddress())}));
        // Opening a link leaves the About form open.
        QVERIFY(about->isVisible());
        // The recording lambda holds a reference to opened, which goes out of scope here. A no-op
        // opener is set so that later tests never write through that reference.
        TfmAbout::setUrlOpener([](const QUrl&) {});
    }

    // F1 from the grid must create and show the About form. The form is closed by the timer
    // scheduled before the press, because showing it blocks the press until it closes.
    void aboutOpensFromF1()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        closeAboutWhenShown();
        press(w->grDiscana, QStringLiteral("F1"));
        // fmAbout is the form pointer the application fills in when the form is created, so
        // non-null means F1 created it.
        QVERIFY(fmAbout);
        QVERIFY(!fmAbout->isVisible());
    }

    void panelButtonsTakeNoFocus_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::newRow("editor") << "editor";
        QTest::newRow("search") << "search";
        QTest::newRow("report") << "report";
    }
    // Opens the panel by key, tabs around it in both directions checking that the focus stays
    // inside and never lands on a tool button, then checks each direct tool button's focus policy.
    void panelButtonsTakeNoFocus()
    {
        QFETCH(QString, panel);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        TBaseRootFR* frame = openPanel(w, panel);
        QVERIFY(frame && frame->isVisible());
        const QList<QToolButton*> buttons =
            frame->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        QVERIFY(buttons.size() >= 2);
        // Round the whole tab order both ways: only the panel's inputs take the focus.
        for (const char* key : {"Tab", "Shift+Tab"}) {
            // Twelve presses in each direction, each one checked, so a tool button anywhere on the
            // path would be caught.
            for (int step = 0; step < 12; ++step) {
                pressFocused(QString::fromLatin1(key));
                QWidget* focused = QApplication::focusWidget();
                QVERIFY2(frame->isAncestorOf(focused), qPrintable(focused->objectName()));
                QVERIFY2(!qobject_cast<QToolButton*>(focused), qPrintable(focused->objectName()));
            }
        }
        for (QToolButton* button : buttons)
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }

    // Each row gives a panel, one of its buttons, and a key pressed on that button. It also says
    // whether the panel's main action, Save for the editor or tbQueryGo for search and report,
    // should have run.
    void aKeyOnAPanelButtonPressesThatButton_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("mainRan");
        // Three keys times three panels times two buttons give 18 rows.
        for (const char* key : {"Return", "Enter", "Space"}) {
            for (const char* panel : {"editor", "search", "report"}) {
                // QByteArray is used so that the panel name is compared by content, not by
                // pointer.
                const char* main = QByteArray(panel) == "editor" ? "btnSave" : "tbQueryGo";
                QTest::addRow("%s on %s's Cancel", key, panel)
                    << panel << "btnCancel" << key << false;
                QTest::addRow("%s on %s's %s", key, panel, main) << panel << main << key << true;
            }
        }
    }
    // Gives a panel button the focus by hand and checks that a key on it presses that button only.
    // The panel must close, the main action runs only for the main button, and the grid gets the
    // focus back.
    void aKeyOnAPanelButtonPressesThatButton()
    {
        QFETCH(QString, panel);
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(bool, mainRan);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        TBaseRootFR* frame = openPanel(w, panel);
        QVERIFY(frame && frame->isVisible());
        int queries = 0;
        // Search and report panels get a counting query callback. The editor instead gets a
        // changed Name, so its Save button is enabled and its effect can be seen in the database.
        if (auto* query = qobject_cast<TBaseQueryFR*>(frame))
            query->FOnQuery = [&queries] { ++queries; };
        else
            w->FEditFrame->taData->setCurrentValue(
                w->FEditFrame->taData->fieldIndex(QStringLiteral("Name")),
                QStringLiteral("changed"));
        // The buttons take no focus by Tab or click; given it all the same, a key on one
        // still presses that one and no other.
        auto* target = frame->findChild<QToolButton*>(button);
        // A disabled button ignores keys, which would hide whether Return, Enter or Space reach
        // it.
        QVERIFY(target && target->isEnabled());
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        press(target, key);
        QVERIFY(!frame->isVisible());
        const QString name =
            ui.catalogue()
                .scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 1"))
                .toString();
        // For the editor, the effect of the main button shows in disc 1's stored name; for the
        // query panels, it shows in the callback count.
        if (panel == QLatin1String("editor"))
            QCOMPARE(name,
                     mainRan ? QStringLiteral("changed") : QStringLiteral("Microsoft Office 2000"));
        else
            QCOMPARE(queries, mainRan ? 1 : 0);
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
    }

    // Each row gives an object name, or "about" or "exit" for two toolbar buttons, and the disc
    // count left after Del. Only the grid row expects a deletion, 8 to 7.
    void deleteKeyActsOnlyInTheGrid_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("left");
        QTest::newRow("grid") << "grDiscana" << 7;
        QTest::newRow("Категории") << "mnuCategorty" << 8;
        QTest::newRow("Действия") << "mnuAction" << 8;
        QTest::newRow("О программе") << "about" << 8;
        QTest::newRow("Выход") << "exit" << 8;
        QTest::newRow("detail box") << "edNumber" << 8;
    }
    void deleteKeyActsOnlyInTheGrid()
    {
        QFETCH(QString, focus);
        QFETCH(int, left);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // The About and Exit toolbar buttons have no object names of their own to search for, so
        // they are fetched through the toolbar by their actions. The rest are found by object
        // name.
        QWidget* target = focus == QLatin1String("about") ? w->tbMain->widgetForAction(w->acAbout)
                          : focus == QLatin1String("exit")
                              ? w->tbMain->widgetForAction(dmMain->Exit)
                              : w->findChild<QWidget*>(focus);
        QVERIFY(target);
        // A toolbar button takes no focus of its own; given it, Del still deletes nothing.
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        press(target, QStringLiteral("Del"));
        QCOMPARE(discCount(ui), left);
        QVERIFY(ui.errors.isEmpty());
    }

    // Every tool button on the main toolbar must have Qt::NoFocus, and twelve Tab or Shift+Tab
    // presses from the grid must never put the focus inside the toolbar.
    void tabNeverLandsOnTheToolbar()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        for (QToolButton* button : w->tbMain->findChildren<QToolButton*>())
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        for (const char* key : {"Shift+Tab", "Tab"}) {
            w->grDiscana->setFocus();
            for (int step = 0; step < 12; ++step) {
                pressFocused(QString::fromLatin1(key));
                QVERIFY2(!w->tbMain->isAncestorOf(QApplication::focusWidget()),
                         qPrintable(QApplication::focusWidget()->objectName()));
            }
        }
    }

    // After activation the grid has the focus with no help from the test. Down moves to record 1
    // (disc 2) and Del deletes that disc, 8 to 7.
    void theGridHasTheFocusAtStart()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        // The first key already works on the list.
        pressFocused(QStringLiteral("Down"));
        QCOMPARE(w->taCDList->RecNo(), 1);
        pressFocused(QStringLiteral("Del"));
        QCOMPARE(discCount(ui), 7);
    }

    // Ctrl+N opens the editor with the focus in its first input. Typing 99 and pressing Return
    // saves a ninth disc and gives the grid the focus back; Del then brings the count back to 8.
    void aNewDiscThenDelFromTheKeyboard()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        pressFocused(QStringLiteral("Ctrl+N"));
        QVERIFY(w->FEditFrame && w->FEditFrame->isVisible());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("99"));
        pressFocused(QStringLiteral("Return"));
        QVERIFY(!w->FEditFrame->isVisible());
        QCOMPARE(discCount(ui), 9);
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        pressFocused(QStringLiteral("Del"));
        QCOMPARE(discCount(ui), 8);
        QVERIFY(ui.errors.isEmpty());
    }

    // Four panels times Escape and Return give eight rows.
    void theFocusComesBackAfterEachPanel_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("key");
        for (const char* panel : {"new disc", "editor", "search", "report"})
            for (const char* key : {"Esc", "Return"})
                QTest::addRow("%s, %s", panel, key) << panel << key;
    }
    // Opens each panel from the focus the window starts with, closes it by key, and checks that
    // the grid has the focus again with no error logged.
    void theFocusComesBackAfterEachPanel()
    {
        QFETCH(QString, panel);
        QFETCH(QString, key);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // No focus is set by hand: the panel is opened where the window starts.
        TBaseRootFR* frame = openPanel(w, panel);
        QVERIFY(frame && frame->isVisible());
        // A no-op query callback keeps Return on the report panel from producing a real report.
        if (auto* report = qobject_cast<TReportFR*>(frame))
            report->FOnQuery = [] {};
        // A disc needs a number or a name to be saved.
        if (panel == QLatin1String("editor") || panel == QLatin1String("new disc"))
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        pressFocused(key);
        QVERIFY(!frame->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        QVERIFY(ui.errors.isEmpty());
    }

    // F10 opens the Категории toolbar menu on its first item. Right and Left move between the
    // toolbar menus; Left from Категории brings up Действия. Return on Действия's first item opens
    // the editor, and Escape closes it without adding a disc.
    void toolbarMenusOpenFromTheKeyboard()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        pressFocused(QStringLiteral("F10"));
        // QTRY_VERIFY polls while the event loop runs, because the popup appears after the key
        // event has been handled.
        QTRY_VERIFY(w->mnuCategortyMenu->isVisible());
        QCOMPARE(w->mnuCategortyMenu->activeAction(), w->acPrograms);
        // The key is sent to the open popup, which has the keyboard while it is shown.
        press(w->mnuCategortyMenu, QStringLiteral("Right"));
        QTRY_VERIFY(w->mnuActionMenu->isVisible());
        QVERIFY(!w->mnuCategortyMenu->isVisible());
        QCOMPARE(w->mnuActionMenu->activeAction(), w->acAddCD);
        press(w->mnuActionMenu, QStringLiteral("Left"));
        QTRY_VERIFY(w->mnuCategortyMenu->isVisible());
        QVERIFY(!w->mnuActionMenu->isVisible());
        press(w->mnuCategortyMenu, QStringLiteral("Left"));
        QTRY_VERIFY(w->mnuActionMenu->isVisible());
        // The menu's first item, Добавить, opens the editor; the focus returns to the grid.
        press(w->mnuActionMenu, QStringLiteral("Return"));
        QTRY_VERIFY(w->FEditFrame && w->FEditFrame->isVisible());
        QVERIFY(!w->mnuActionMenu->isVisible());
        // The editor's number box gets the focus because the menu closed before the editor was
        // shown.
        QCOMPARE(QApplication::focusWidget(), w->FEditFrame->edNumber);
        pressFocused(QStringLiteral("Esc"));
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        QCOMPARE(discCount(ui), 8);
    }

    // Each row gives the starting widget, the number typed into the search box, the disc expected
    // to be current afterwards and the number of messages. "404" finds nothing, so disc 1 stays
    // current and one message is raised.
    void aSearchEndsInTheGridOnTheFoundRow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("currentId");
        QTest::addColumn<int>("messages");
        QTest::newRow("from the grid") << "grDiscana"
                                       << "12" << 9 << 0;
        QTest::newRow("from a detail box") << "edName"
                                           << "12" << 9 << 0;
        QTest::newRow("from the comment") << "moComment"
                                          << "1-2" << 5 << 0;
        QTest::newRow("nothing found") << "edName"
                                       << "404" << 1 << 1;
    }
    // Whatever widget started the search, it must end with the grid focused and the grid's current
    // index and selection on the dataset's current record.
    void aSearchEndsInTheGridOnTheFoundRow()
    {
        QFETCH(QString, from);
        QFETCH(QString, number);
        QFETCH(int, currentId);
        QFETCH(int, messages);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // moComment is on page 1 of pgInfo and can take the focus only once that page is shown.
        if (from == QLatin1String("moComment"))
            w->pgInfo->setCurrentIndex(1);
        auto* start = w->findChild<QWidget*>(from);
        start->setFocus();
        QCOMPARE(QApplication::focusWidget(), start);
        pressFocused(QStringLiteral("Ctrl+F"));
        QCOMPARE(QApplication::focusWidget(), w->FSearchFrame->edNumber);
        QTest::keyClicks(w->FSearchFrame->edNumber, number);
        pressFocused(QStringLiteral("Return"));
        QVERIFY(!w->FSearchFrame->isVisible());
        QCOMPARE(ui.currentId(), currentId);
        QCOMPARE(int(ui.messages.size()), messages);
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        // The grid's current row and the dataset's RecNo must agree, or keyboard actions that
        // follow would act on a different disc from the one highlighted.
        QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
        QVERIFY(w->grDiscana->selectionModel()->isRowSelected(w->taCDList->RecNo(), {}));
    }

    void columnMenuOpensFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Shift+F10") << "Shift+F10";
        QTest::newRow("Menu") << "Menu";
    }
    // Shift+F10 or the Menu key opens the grid's column menu with the show-category item active.
    // Down then Return triggers the next item, which makes column 3 visible, while column 2 stays
    // hidden.
    void columnMenuOpensFromTheKeyboard()
    {
        QFETCH(QString, key);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        QVERIFY(w->grDiscana->isColumnHidden(2));
        pressFocused(key);
        QTRY_VERIFY(w->grHeaderMenu->isVisible());
        QCOMPARE(w->grHeaderMenu->activeAction(), w->grShowCategory);
        press(w->grHeaderMenu, QStringLiteral("Down"));
        press(w->grHeaderMenu, QStringLiteral("Return"));
        QTRY_VERIFY(!w->grHeaderMenu->isVisible());
        QVERIFY(!w->grDiscana->isColumnHidden(3));
        // Column 2 still hidden shows that Return triggered the item below, not the one active
        // when the menu opened.
        QVERIFY(w->grDiscana->isColumnHidden(2));
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
    }

    // Three menus times five keys give 15 rows. "columns" names the grid's header menu.
    void windowKeysDoNothingBehindAMenu_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("key");
        for (const char* menu : {"Категории", "Действия", "columns"})
            for (const char* key : {"Del", "Ins", "Ctrl+N", "F2", "Ctrl+Z"})
                QTest::addRow("%s, %s", menu, key) << QString::fromUtf8(menu) << key;
    }
    // Opens a menu by keyboard, presses a window key into it, and checks that no disc changed, no
    // editor opened and the menu stayed open. Escape then closes the menu, the grid has the focus
    // again, and Del works again.
    void windowKeysDoNothingBehindAMenu()
    {
        QFETCH(QString, menu);
        QFETCH(QString, key);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // The header menu is the default; the toolbar rows overwrite it below.
        QMenu* open = w->grHeaderMenu;
        if (menu == QLatin1String("columns")) {
            pressFocused(QStringLiteral("Shift+F10"));
        } else {
            pressFocused(QStringLiteral("F10"));
            open = w->mnuCategortyMenu;
            QTRY_VERIFY(open->isVisible());
            if (menu == QStringLiteral("Действия")) {
                press(open, QStringLiteral("Right"));
                open = w->mnuActionMenu;
            }
        }
        QTRY_VERIFY(open->isVisible());
        // The open menu being the active popup means the next key goes to it, not to the window's
        // shortcuts.
        QCOMPARE(QApplication::activePopupWidget(), open);
        // A person's key goes to the open menu.
        press(open, key);
        QCOMPARE(discCount(ui), 8);
        QVERIFY(!w->FEditFrame || !w->FEditFrame->isVisible());
        QVERIFY(open->isVisible());
        QVERIFY(ui.errors.isEmpty());
        press(open, QStringLiteral("Esc"));
        // No active popup is left once Escape has closed the menu.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        // With the menu closed, Del in the grid deletes again.
        pressFocused(QStringLiteral("Del"));
        // This deletion from 8 to 7 shows that the menu's earlier blocking of Del did not last
        // after it closed.
        QCOMPARE(discCount(ui), 7);
    }

    // Each row gives the number of Tabs from the editor's first input, two to the category box or
    // three to the type box, and a Ctrl+PgDown or Ctrl+PgUp key. That gives four rows.
    void pageKeysNeverChangeABox_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("key");
        for (const char* key : {"Ctrl+PgDown", "Ctrl+PgUp"}) {
            QTest::addRow("category, %s", key) << 2 << key;
            QTest::addRow("media type, %s", key) << 3 << key;
        }
    }
    // Ctrl+PgDown and Ctrl+PgUp on a lookup box must not change its value. Save stays disabled and
    // the stored category and type of disc 2 remain 2 and 2.
    void pageKeysNeverChangeABox()
    {
        QFETCH(int, tabs);
        QFETCH(QString, key);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // Disc 2 is of the second category and type, so either key could move either box.
        pressFocused(QStringLiteral("Down"));
        QCOMPARE(ui.currentId(), 2);
        pressFocused(QStringLiteral("F2"));
        TEditDiscanaFR* editor = w->FEditFrame;
        QVERIFY(editor && editor->isVisible());
        // F2 leaves the focus on edNumber, so each Tab moves one field along the editor's tab
        // order.
        for (int i = 0; i < tabs; ++i)
            pressFocused(QStringLiteral("Tab"));
        auto* box = qobject_cast<DBLookupComboBox*>(QApplication::focusWidget());
        QVERIFY(box == editor->cbCategory || box == editor->cbType);
        const QString before = box->currentText();
        pressFocused(key);
        QCOMPARE(box->currentText(), before);
        QVERIFY(!editor->btnSave->isEnabled());
        pressFocused(QStringLiteral("Esc"));
        // The SQL concatenation returns one string, "2/2", so both fields are checked in one
        // comparison.
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Category || '/' || Type FROM Discana WHERE "
                                            "IDDisc = 2"))
                     .toString(),
                 QStringLiteral("2/2"));
    }

    void breaksPastedIntoALineBecomeSpaces_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("stored");
        QTest::newRow("line feed") << "Первая\nвторая"
                                   << "Первая вторая";
        QTest::newRow("CR LF and tab") << "Первая\r\nвторая\tтретья"
                                       << "Первая вторая третья";
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c\rd") << "a b c d";
    }
    // Pastes over the whole name of disc 1 and checks the box text after the paste and the stored
    // name after Return saves.
    void breaksPastedIntoALineBecomeSpaces()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, stored);
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        pressFocused(QStringLiteral("F2"));
        TEditDiscanaFR* editor = w->FEditFrame;
        pressFocused(QStringLiteral("Tab"));
        QCOMPARE(QApplication::focusWidget(), editor->edName);
        // Selecting everything first makes the paste replace the old name instead of inserting
        // into it.
        pressFocused(QStringLiteral("Ctrl+A"));
        QGuiApplication::clipboard()->setText(pasted);
        pressFocused(QStringLiteral("Ctrl+V"));
        QCOMPARE(editor->edName->text(), stored);
        pressFocused(QStringLiteral("Return"));
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 1"))
                     .toString(),
                 stored);
    }

    // A name stored with a line feed and a tab keeps them when shown in the editor, when typed
    // after, and when saved again. Only pasted text is turned into spaces.
    void storedBreaksInALineStay()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // char(10) and char(9) are SQL's line feed and tab, so the stored name holds a real break
        // and a tab.
        ui.catalogue().exec(QStringLiteral(
            "UPDATE Discana SET Name = 'Старые' || char(10) || 'до' || char(9) || 'кументы' "
            "WHERE IDDisc = 1"));
        QVERIFY(ui.activate());
        // Ctrl+0 runs the show-all action before F2 opens the editor on the current disc.
        pressFocused(QStringLiteral("Ctrl+0"));
        pressFocused(QStringLiteral("F2"));
        TEditDiscanaFR* editor = w->FEditFrame;
        QCOMPARE(editor->edName->text(), QStringLiteral("Старые\nдо\tкументы"));
        pressFocused(QStringLiteral("Tab"));
        pressFocused(QStringLiteral("End"));
        // Typing at the end appends " X" and leaves the existing break and tab as they are.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" X"));
        QCOMPARE(editor->edName->text(), QStringLiteral("Старые\nдо\tкументы X"));
        pressFocused(QStringLiteral("Return"));
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 1"))
                     .toString(),
                 QStringLiteral("Старые\nдо\tкументы X"));
    }

    // Icon buttons and search boxes must carry accessible names. Each label listed below must be
    // the buddy of its field, so a screen reader can name the field from the label.
    void iconButtonsAndFieldsAreNamed()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QCOMPARE(w->tbMain->widgetForAction(w->acAbout)->accessibleName(),
                 QStringLiteral("О программе"));
        QVERIFY(w->acAddCD->Execute());
        QCOMPARE(w->FEditFrame->btnCancel->accessibleName(), QStringLiteral("Отмена"));
        // Cancel closes the editor before the search panel is asked for.
        QTest::mouseClick(w->FEditFrame->btnCancel, Qt::LeftButton);
        QVERIFY(w->acSearch->Execute());
        QCOMPARE(w->FSearchFrame->btnCancel->accessibleName(), QStringLiteral("Отмена"));
        QCOMPARE(w->FSearchFrame->edComent->accessibleName(), QStringLiteral("Комментарий"));
        QCOMPARE(w->FSearchFrame->edName->accessibleName(), QStringLiteral("Название"));
        QTest::mouseClick(w->FSearchFrame->btnCancel, Qt::LeftButton);
        // Each caption names its field for a screen reader.
        const std::pair<QWidget*, const char*> fields[] = {{w->edNumber, "Номер"},
                                                           {w->edName, "Название"},
                                                           {w->edCategory, "Категория"},
                                                           {w->edType, "Тип носителя"},
                                                           {w->FEditFrame->edNumber, "Номер"},
                                                           {w->FEditFrame->edName, "Название"},
                                                           {w->FEditFrame->cbCategory, "Категория"},
                                                           {w->FEditFrame->cbType, "Тип"}};
        // Looks among the labels that share the field's parent for the one whose buddy is the
        // field. If several match, the last one found is checked.
        for (const auto& [field, caption] : fields) {
            QLabel* buddyOf = nullptr;
            for (QLabel* label : field->parentWidget()->findChildren<QLabel*>())
                if (label->buddy() == field)
                    buddyOf = label;
            QVERIFY2(buddyOf, qPrintable(field->objectName()));
            QCOMPARE(buddyOf->text(), QString::fromUtf8(caption));
        }
    }
};

ALBARIUM_UI_TEST_MAIN(TestKeyboard)
#include "TestKeyboard.moc"
