/*
 * Drives the disc list's filter box with real key and mouse events on a UiFixture window, then
 * checks which rows show, which disc stays current, the "shown of all" count and what is
 * announced. Most tests add discs with addDiscs, activate the window, type into whatever has the
 * focus, and poll with QTRY_VERIFY until the filter is no longer busy before reading the list,
 * because filtering can finish after the last keystroke. The helpers in the anonymous namespace
 * return plain disc IDs, so each test compares against literal lists. marksFollowTheFolding alone
 * needs no window and calls FilterMarkDelegate::marks directly.
 */
#include "DBControls.h"
#include "DataSet.h"
#include "DiscFilterBar.h"
#include "DiscListModel.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "DiscanafrReport.h"
#include "FilterMarkDelegate.h"
#include "FilterWords.h"
#include "ListFilter.h"
#include "UiFixture.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace albarium;

namespace {

// Discs a person would look for by a few letters, besides the fixture's own.
void addDiscs(UiFixture& ui)
{
    // The rows mix Latin with Cyrillic, е with ё and Ё, and upper with lower case, so the filter's
    // folding has something to fold; the IDs 20 to 23 are the ones the tests' expected lists name.
    ui.catalogue().exec(
        QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, Type, Comment) VALUES "
                       "(20, 'B-1', 'The Битлз Collection', 3, 1, 'Все альбомы'),"
                       "(21, '21', 'Елка новогодняя', 5, 2, NULL),"
                       "(22, '22', 'Игрушки', 5, 2, 'Ёлочные игрушки; ЁЛКА из шаров'),"
                       "(23, 'D-10', 'Диск 1 из 3', 1, 1, NULL)"));
    // Runs after the insert, so the tests that follow expect discs 20 to 23 among those listed.
    ui.window()->acAll->Execute();
}

// Types as a person does, one key at a time, into whatever has the focus; QTest's own
// typing knows only Latin-1.
void type(const QString& text)
{
    // The focused widget is looked up again for each character, because a key can move the focus.
    for (const QChar c : text) {
        QWidget* focused = QApplication::focusWidget();
        // A QVERIFY failing in a void helper records the failure and returns from the helper only,
        // not from the calling test.
        QVERIFY(focused);
        // Qt's codes for Latin letters are their upper-case code points, so 'a' gives Qt::Key_A;
        // for Cyrillic the upper-case code point is used as the key, e.g. 'ё' sends key U+0401
        // with text "ё", and the text argument carries the real character.
        const Qt::Key key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, focused, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, focused, key, QString(c), Qt::NoModifier);
    }
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, key, modifiers);
}

// IDs in display order, as the fixture lists the IDDisc column; a value that isn't a number
// becomes 0 through toInt.
QList<int> shownIds(UiFixture& ui)
{
    QList<int> ids;
    for (const QString& id : ui.listed(QStringLiteral("IDDisc")))
        ids << id.toInt();
    return ids;
}

// Takes the list by value, so the caller's order is untouched; used where only membership matters,
// not the list's order.
QList<int> sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Meant for QTRY_VERIFY, which polls it until it holds or times out.
bool filterIdle(TCDListFM* w)
{
    return !w->pnFilter->filter->busy();
}

// Uses the default QLocale, so the expected text gets the same digit grouping a locale-aware label
// would, e.g. "12 из 12".
QString countText(int shown, int all)
{
    const QLocale locale;
    return locale.toString(shown) + QStringLiteral(" из ") + locale.toString(all);
}

} // namespace

class TestListFilter : public QObject
{
    Q_OBJECT

private slots:
    void marksFollowTheFolding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        // Expected marks are flattened pairs: start and length of each marked run, in QChar units
        // of the text.
        QTest::addColumn<QList<int>>("marks"); // start, length, start, length...
        // "The " is four characters, so "Битлз" starts at 4 and runs 5.
        QTest::newRow("Cyrillic inside Latin") << "The Битлз Collection"
                                               << "битлз" << QList<int>{4, 5};
        // "Ёлочные " takes 8 characters and "Ёло" isn't "елк", so only "ЁЛК" at 8, length 3, is
        // marked.
        QTest::newRow("е typed marks Ё and ё") << "Ёлочные ЁЛКА"
                                               << "елк" << QList<int>{8, 3};
        // "Диск" is marked at 0 for 4 and "1" at 5 for 1; the other digit "3" stays unmarked.
        QTest::newRow("two words, one inside the other's reach")
            << "Диск 1 из 3"
            << "дИсК 1" << QList<int>{0, 4, 5, 1};
        // "aaa" matches at 0 and at 1; the two runs overlap and come back merged as one run from 0
        // of length 4.
        QTest::newRow("overlapping matches become one") << "aaaa"
                                                        << "aaa" << QList<int>{0, 4};
        // The text is five QChars (е, combining diaeresis, л, к, а) and the single mark covers all
        // five, so the combining mark is included.
        QTest::newRow("a decomposed ё is one letter")
            << QStringLiteral("е\u0308лка") << "ёлка" << QList<int>{0, 5};
        QTest::newRow("German capitals") << "Straße"
                                         << "STRAßE" << QList<int>{0, 6};
        QTest::newRow("no match") << "Office"
                                  << "битлз" << QList<int>{};
    }
    void marksFollowTheFolding()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(QList<int>, marks);
        QList<int> got;
        // marks yields start and length pairs, unpacked here to compare as a flat list.
        for (const auto& [start, length] : FilterMarkDelegate::marks(text, FilterWords(typed)))
            got << start << length;
        QCOMPARE(got, marks);
    }

    void typingFindsWhatAPersonExpects_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("Cyrillic inside a Latin name") << "битлз" << QList<int>{20};
        QTest::newRow("ё finds е and Ё") << "ёлка" << QList<int>{21, 22};
        QTest::newRow("mixed case, two words") << "дИсК 1" << QList<int>{5, 23};
        QTest::newRow("a media type") << "dvd" << QList<int>{4, 9, 11};
        QTest::newRow("a number") << "a-1" << QList<int>{6};
    }
    void typingFindsWhatAPersonExpects()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, ids);
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        // Checks the model's consistency through every filter change, reporting any breach as a
        // QtTest failure.
        QAbstractItemModelTester tester(w->grDiscana->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        // The unfiltered count, taken before any typing, is the "all" half of every count text
        // below.
        const int all = w->taCDList->RecordCount();
        QCOMPARE(w->pnFilter->laFilterCount->text(), countText(all, all));
        QCOMPARE(w->pnFilter->edFilter->placeholderText(), QStringLiteral("Фильтр"));
        QVERIFY(w->pnFilter->edFilter->isClearButtonEnabled());

        // "/" in the list goes to the box.
        QTest::keyClick(w->grDiscana, '/');
        QCOMPARE(QApplication::focusWidget(), w->pnFilter->edFilter);
        QVERIFY(w->pnFilter->edFilter->text().isEmpty());
        type(typed);
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(w->pnFilter->edFilter->text(), typed);
        QCOMPARE(sorted(shownIds(ui)), ids);
        // The view's model and the dataset must agree on how many rows remain.
        QCOMPARE(w->grDiscana->model()->rowCount(), ids.size());
        QCOMPARE(w->pnFilter->laFilterCount->text(), countText(int(ids.size()), all));
        // A current row is only checked when something matches; it must be the first row shown.
        if (!ids.isEmpty()) {
            QCOMPARE(w->grDiscana->currentIndex().row(), 0);
            QCOMPARE(ui.currentId(), shownIds(ui).first());
        }

        // Esc empties the box and goes back to the list, which shows every disc.
        press(Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        QVERIFY(w->pnFilter->edFilter->text().isEmpty());
        QCOMPARE(w->taCDList->RecordCount(), all);
        QCOMPARE(w->pnFilter->laFilterCount->text(), countText(all, all));
        QVERIFY(ui.errors.isEmpty());
    }

    void ctrlLPutsTheFocusInTheBox()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        press(Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w->pnFilter->edFilter);
        // Down goes back to the list.
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        // Screen readers name the box by this accessible name.
        QCOMPARE(w->pnFilter->edFilter->accessibleName(), QStringLiteral("Фильтр списка дисков"));
    }

    void backspaceWidensTheList()
    {
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->pnFilter->focusBox();
        // Two words must both match; only disc 22's comment has a word with "ш".
        type(QStringLiteral("ёлка ш"));
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(shownIds(ui), QList<int>{22});
        // Two backspaces remove "ш" and the space, leaving "ёлка" and disc 21 again.
        press(Qt::Key_Backspace);
        press(Qt::Key_Backspace);
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(sorted(shownIds(ui)), (QList<int>{21, 22}));
        // "ёлк" is shorter yet matches no other disc, so the list stays at the same two.
        press(Qt::Key_Backspace);
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(sorted(shownIds(ui)), (QList<int>{21, 22}));
    }

    void theSelectedDiscStaysWhileItMatches()
    {
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // Disc 23 is made current before filtering, so the test sees whether a matching current
        // disc survives the filter.
        QVERIFY(w->taCDList->Locate(QStringLiteral("IDDisc"), 23));
        w->pnFilter->focusBox();
        type(QStringLiteral("диск"));
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(ui.currentId(), 23);
        // The grid's current row and the dataset's RecNo must stay in step after filtering.
        QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
        type(QStringLiteral(" без"));
        QTRY_VERIFY(filterIdle(w));
        // Disc 23 no longer matches: the first match is selected.
        QCOMPARE(shownIds(ui), QList<int>{5});
        QCOMPARE(ui.currentId(), 5);
        QCOMPARE(w->grDiscana->currentIndex().row(), 0);
    }

    void theFilterStaysAcrossCategoriesAndSorting()
    {
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->pnFilter->focusBox();
        type(QStringLiteral("диск"));
        QTRY_VERIFY(filterIdle(w));
        const QList<int> everywhere = sorted(shownIds(ui));
        QCOMPARE(everywhere, (QList<int>{1, 2, 5, 23}));
        // Ctrl+3 switches the category to "Музыка"; the filter text carries over and the count's
        // second number becomes the category's size, 3, not the catalogue's.
        press(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->stCurrentCategory->text(), QStringLiteral("Музыка"));
        QCOMPARE(w->pnFilter->edFilter->text(), QStringLiteral("диск"));
        QCOMPARE(shownIds(ui), QList<int>{5});
        QCOMPARE(w->pnFilter->laFilterCount->text(), countText(1, 3));
        // Ctrl+0 returns to every category, and the same four matches come back.
        press(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(sorted(shownIds(ui)), everywhere);

        // A click on the number's title sorts the filtered list.
        QHeaderView* header = w->grDiscana->horizontalHeader();
        // Clicks five pixels into the first section at mid-height, i.e. on the number column's
        // title.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QCOMPARE(ui.listedNumbers(), (QStringList{"1-2", "007", "9", "D-10"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        // A second click reverses the order.
        QCOMPARE(ui.listedNumbers(), (QStringList{"D-10", "9", "007", "1-2"}));
        // Sorting kept the filter: still four records.
        QCOMPARE(w->taCDList->RecordCount(), 4);
    }

    void aNewDiscStaysUntilTheFilterChanges()
    {
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->pnFilter->focusBox();
        type(QStringLiteral("битлз"));
        QTRY_VERIFY(filterIdle(w));
        w->grDiscana->setFocus();
        // Ctrl+N opens the edit frame; "77" goes into the field that has the focus and Return
        // saves.
        press(Qt::Key_N, Qt::ControlModifier);
        QVERIFY(w->FEditFrame && w->FEditFrame->isVisible());
        type(QStringLiteral("77"));
        press(Qt::Key_Return);
        QVERIFY(!w->FEditFrame->isVisible());
        QVERIFY(ui.errors.isEmpty());
        const int added =
            ui.catalogue()
                .scalar(QStringLiteral("SELECT IDDisc FROM Discana WHERE Number = '77'"))
                .toInt();
        QVERIFY(added > 0);
        // The new disc doesn't match "битлз" yet stays, listed after disc 20 and current at row 1.
        QCOMPARE(shownIds(ui), (QList<int>{20, added}));
        QCOMPARE(ui.currentId(), added);
        QCOMPARE(w->grDiscana->currentIndex().row(), 1);
        // Typing on hides it again.
        w->pnFilter->focusBox();
        // End, a space, then Backspace leave the text as it was, and the new disc stays shown.
        press(Qt::Key_End);
        type(QStringLiteral(" "));
        press(Qt::Key_Backspace);
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(shownIds(ui), (QList<int>{20, added}));
        // A real change of the words ("c" matches "Collection") drops the new disc.
        type(QStringLiteral(" c"));
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(shownIds(ui), QList<int>{20});
    }

    void editDeleteAndUndoInAFilteredList()
    {
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        w->pnFilter->focusBox();
        type(QStringLiteral("ёлка"));
        QTRY_VERIFY(filterIdle(w));
        QCOMPARE(shownIds(ui), (QList<int>{21, 22}));
        // Down from the box moves the focus to the grid, with the first match, disc 21, current.
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w->grDiscana);
        QCOMPARE(ui.currentId(), 21);

        // An edit that keeps the disc matching keeps it selected.
        press(Qt::Key_F2);
        QVERIFY(w->FEditFrame && w->FEditFrame->isVisible());
        // Selecting all makes the typed name replace the old one; the new name still contains
        // "Ёлка", so the disc still matches.
        w->FEditFrame->edName->selectAll();
        type(QStringLiteral("Ёлка зелёная"));
        press(Qt::Key_Return);
        QVERIFY(!w->FEditFrame->isVisible());
        QCOMPARE(shownIds(ui), (QList<int>{21, 22}));
        QCOMPARE(ui.currentId(), 21);

        // Del keeps the cursor in place, on the next disc shown.
        press(Qt::Key_Delete);
        QCOMPARE(shownIds(ui), QList<int>{22});
        QCOMPARE(ui.currentId(), 22);
        // The catalogue holds twelve discs with the added ones; after one deletion the count reads
        // 1 of 11.
        QCOMPARE(w->pnFilter->laFilterCount->text(), countText(1, 11));
        // Ctrl+Z restores disc 21, and it is current again.
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shownIds(ui), (QList<int>{21, 22}));
        QCOMPARE(ui.currentId(), 21);
        QVERIFY(ui.errors.isEmpty());
    }

    void theSearchLooksThroughEveryDisc_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("foundId");
        QTest::addColumn<QString>("filterAfter");
        QTest::newRow("an answer the filter shows keeps the filter") << "Игрушки" << 22 << "ёлка";
        // Disc 9 doesn't match "ёлка", so finding it must empty the filter.
        QTest::newRow("an answer the filter hides clears it") << "Старые документы" << 9 << "";
    }
    void theSearchLooksThroughEveryDisc()
    {
        QFETCH(QString, name);
        QFETCH(int, foundId);
        QFETCH(QString, filterAfter);
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        // Ctrl+5 narrows to one category and the filter narrows further, so the search must reach
        // beyond both.
        press(Qt::Key_5, Qt::ControlModifier);
        w->pnFilter->focusBox();
        type(QStringLiteral("ёлка"));
        QTRY_VERIFY(filterIdle(w));
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w->FSearchFrame && w->FSearchFrame->isVisible());
        w->FSearchFrame->rbName->click();
        w->FSearchFrame->edName->setFocus();
        type(name);
        press(Qt::Key_Return);
        QVERIFY(ui.messages.isEmpty());
        // After a search the category always shows "Все", whichever row the test data gives.
        QCOMPARE(w->stCurrentCategory->text(), QStringLiteral("Все"));
        QCOMPARE(ui.currentId(), foundId);
        QCOMPARE(w->pnFilter->edFilter->text(), filterAfter);
        // The dataset's filter words must match the box's text, so the two can't drift apart.
        QCOMPARE(w->taCDList->filterWords(), FilterWords(filterAfter));
        QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
    }

    void theCountIsAnnounced()
    {
        UiFixture ui;
        addDiscs(ui);
        TCDListFM* w = ui.window();
        // The spy is set up before activation, so any announcement from activation is recorded
        // too.
        QSignalSpy announced(w->pnFilter, &DiscFilterBar::countAnnounced);
        QVERIFY(ui.activate());
        w->pnFilter->focusBox();
        type(QStringLiteral("битлз"));
        QTRY_VERIFY(filterIdle(w));
        // Twelve discs in all, one of them matching "битлз".
        const QString last = QStringLiteral("Показано дисков: ") + countText(1, 12);
        QVERIFY(!announced.isEmpty());
        // The last announcement must equal the label's accessible name below, so both say the
        // same.
        QCOMPARE(announced.last().first().toString(), last);
        QAccessibleInterface* label =
            QAccessible::queryAccessibleInterface(w->pnFilter->laFilterCount);
        QVERIFY(label);
        QCOMPARE(label->text(QAccessible::Name), last);
    }

    void theReportSaysItsScopeIsItsOwn()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // The report frame opens without the window being activated first.
        QVERIFY(w->acExcelReport->Execute());
        QLabel* note = w->FReportFrame->laFilterNote;
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Без учёта фильтра списка."));
        // It stays inside the panel, above its buttons.
        QVERIFY(note->geometry().bottom() < w->FReportFrame->tbQueryGo->geometry().top());
        // The note's text must fit its width without being cut off.
        QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <= note->width());
    }
};

ALBARIUM_UI_TEST_MAIN(TestListFilter)
#include "TestListFilter.moc"
