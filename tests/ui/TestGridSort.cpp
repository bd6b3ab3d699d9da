/*
 * UI tests of sorting in the disc list grid and of the grid's column settings. The tests cover
 * title clicks that cycle ascending, descending and back to the statement's order, and
 * locale-aware ordering that compares digits as numbers. They also check that the current disc and
 * the order survive sorts, category switches, refreshes, searches and an added disc. The shown
 * columns and their widths persist through the registry file and a reopened window, and keyboard
 * shortcuts and menus reach the same sorting. Each test builds its own UiFixture, and init sets
 * the default locale to en_US before each slot, so rows that name no locale get a known collation.
 */
#include "DBControls.h"
#include "DataSet.h"
#include "DiscListModel.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "UiFixture.h"
#include "VelmoraRegistry.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace albarium;

namespace {

// Clicks a column's title as a person would.
void clickTitle(TCDListFM* w, int column)
{
    // The click goes to the header's viewport at the middle of the section, in viewport
    // coordinates; a section at 100 that is 300 wide is clicked at x = 250, half the header's
    // height down.
    QHeaderView* header = w->grDiscana->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Replaces the sample discs with the given numbers and names, ids from 1 in this order.
void fillCatalogue(UiFixture& ui, const QList<std::pair<QVariant, QString>>& discs)
{
    // Clearing the table first makes the ids 1, 2, 3… match the list's order, so the tests can
    // name rows by id.
    ui.catalogue().exec(QStringLiteral("DELETE FROM Discana"));
    int id = 1;
    for (const auto& [number, name] : discs) {
        // A null QVariant becomes an unquoted SQL NULL, and anything else is quoted, so an empty
        // string is stored as '' and stays distinct from NULL.
        const QString numberText = number.isNull()
                                       ? QStringLiteral("NULL")
                                       : QLatin1Char('\'') + number.toString() + QLatin1Char('\'');
        // The category alternates with the id (id 1 gets 2, id 2 gets 1); the type is always 1,
        // and the comment is "comment" followed by the id.
        ui.catalogue().exec(QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, "
                                           "Type, Comment) VALUES (%1, %2, '%3', %4, 1, '%5')")
                                .arg(id)
                                .arg(numberText, name)
                                .arg(id % 2 + 1)
                                .arg(QStringLiteral("comment %1").arg(id)));
        ++id;
    }
    // The list is reloaded through acAll so that the grid shows the rows just written.
    ui.window()->acAll->Execute();
}

// The numbers mix digit runs with leading zeros, Latin and Cyrillic in both cases, prefixed
// numbers, a NULL (id 5) and an empty string (id 9). The names a to n follow ids 1 to 14.
const QList<std::pair<QVariant, QString>> kTrickyNumbers = {
    {QStringLiteral("10"), QStringLiteral("a")},
    {QStringLiteral("яблоко"), QStringLiteral("b")},
    {QStringLiteral("2"), QStringLiteral("c")},
    {QStringLiteral("Banana"), QStringLiteral("d")},
    {QVariant(), QStringLiteral("e")},
    {QStringLiteral("007"), QStringLiteral("f")},
    {QStringLiteral("apple"), QStringLiteral("g")},
    {QStringLiteral("Арбуз"), QStringLiteral("h")},
    {QStringLiteral(""), QStringLiteral("i")},
    {QStringLiteral("7"), QStringLiteral("j")},
    {QStringLiteral("CD-2"), QStringLiteral("k")},
    {QStringLiteral("cd-10"), QStringLiteral("l")},
    {QStringLiteral("ёж"), QStringLiteral("m")},
    {QStringLiteral("Ель"), QStringLiteral("n")},
};

} // namespace

class TestGridSort : public QObject
{
    Q_OBJECT

private slots:
    // A known collation for the rows that do not name their own.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // Each row gives a locale and the number column's expected ascending order for kTrickyNumbers.
    void titleClicksCycleTheOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("ascending");
        // Null and empty first (in the statement's order), digits as numbers, letter case
        // ignored, the alphabets in the locale's order.
        QTest::newRow("Russian: Cyrillic before Latin")
            << "ru_RU" << QStringList{"",   "",    "2",      "007",   "7",      "10",   "Арбуз",
                                      "ёж", "Ель", "яблоко", "apple", "Banana", "CD-2", "cd-10"};
        // The two rows differ only in which alphabet comes first; the blanks and the numeric part
        // lead in both.
        QTest::newRow("English: Latin before Cyrillic")
            << "en_US" << QStringList{"",       "",     "2",     "007",   "7",  "10",  "apple",
                                      "Banana", "CD-2", "cd-10", "Арбуз", "ёж", "Ель", "яблоко"};
    }
    void titleClicksCycleTheOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, ascending);
        // The default locale is set before the fixture is built and filled, so this row's
        // collation is in force for every sort that follows.
        QLocale::setDefault(QLocale(locale));
        UiFixture ui;
        TCDListFM* w = ui.window();
        fillCatalogue(ui, kTrickyNumbers);
        // This is captured before any click; its first item, "10" (id 1), shows that the list
        // starts in the statement's order.
        const QStringList statementOrder = ui.listedNumbers();
        QCOMPARE(statementOrder.first(), QStringLiteral("10"));

        clickTitle(w, 0);
        QCOMPARE(ui.listedNumbers(), ascending);
        // The two blanks are the Null (id 5) and the empty number (id 9), in that order.
        QCOMPARE(w->taCDList->value(0, w->taCDList->fieldIndex(QStringLiteral("IDDisc"))).toInt(),
                 5);
        QCOMPARE(w->grDiscana->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(w->grDiscana->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        // The model's own cell is read as well, so the view agrees with what listedNumbers
        // reports.
        QCOMPARE(w->grDiscana->model()->data(w->grDiscana->model()->index(2, 0)).toString(),
                 QStringLiteral("2"));

        // The second click on the same title turns the order to descending.
        clickTitle(w, 0);
        // The descending list is derived from the ascending one: drop the two blanks, reverse the
        // remaining twelve, then re-add the blanks at the end.
        QStringList descending = ascending.mid(2);
        std::reverse(descending.begin(), descending.end());
        // Equal keys keep the statement's order in both directions.
        const qsizetype seven = descending.indexOf(QStringLiteral("7"));
        // "007" (id 6) and "7" (id 10) are equal as numbers. Reversing turns …"10", "7", "007",
        // "2"… into one with "7" first, and the swap restores "007" before "7", the statement's
        // order.
        descending.swapItemsAt(seven, seven + 1);
        // The two blanks stay together at the end in the descending order.
        descending << ""
                   << "";
        QCOMPARE(ui.listedNumbers(), descending);
        QCOMPARE(w->grDiscana->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

        // The third click drops the sort altogether, and the list returns to exactly the order
        // captured before the first click.
        clickTitle(w, 0);
        QCOMPARE(ui.listedNumbers(), statementOrder);
        QVERIFY(!w->grDiscana->horizontalHeader()->isSortIndicatorShown());
    }

    // The program's own locale, as the desktop gives it: CTest runs this under C.UTF-8 and
    // under ru_RU.UTF-8 (ALBARIUM_TEST_LOCALE names the one expected).
    void desktopLocaleSortsNaturally_data()
    {
        // Each row stores the numbers in the given order and expects the given ascending order
        // under the desktop's locale.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("ascending");
        // Digit runs compare as numbers, so "cd2" comes before "CD10". Ties keep their stored
        // order: "cd2" was stored before "CD2", and "Cd1" still leads both.
        QTest::newRow("numbers inside texts")
            << QStringList{"CD10", "097", "1-7", "cd2", "10", "001",
                           "CD2",  "009", "1-3", "005", "Cd1"}
            << QStringList{"001", "1-3", "1-7", "005", "009", "10",
                           "097", "Cd1", "cd2", "CD2", "CD10"};
        // Equal keys keep their stored order here too: "Alpha" before "alpha", and "beta" before
        // "BETA".
        QTest::newRow("letter case ignored")
            << QStringList{"beta", "Alpha", "alpha", "Gamma", "BETA", "apple"}
            << QStringList{"Alpha", "alpha", "apple", "beta", "BETA", "Gamma"};
        // Capitals and small letters tie as well: "Арбуз" was stored before "арбуз", and "ель"
        // before "Ель", so each pair keeps that order.
        QTest::newRow("Cyrillic, case ignored")
            << QStringList{"яблоко", "Арбуз", "ель", "арбуз", "Ель", "ёж", "ЁЖИК"}
            << QStringList{"Арбуз", "арбуз", "ёж", "ЁЖИК", "ель", "Ель", "яблоко"};
    }
    void desktopLocaleSortsNaturally()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, ascending);
        // This test uses the system locale instead of the en_US set by init; the expected orders
        // are meant to hold in either desktop locale.
        QLocale::setDefault(QLocale::system());
        const QString expected = qEnvironmentVariable("ALBARIUM_TEST_LOCALE");
        // The locale name is checked only when the variable is set; otherwise any locale runs, and
        // only the order is checked.
        if (!expected.isEmpty())
            QCOMPARE(QLocale().name(), expected);
        UiFixture ui;
        QList<std::pair<QVariant, QString>> discs;
        for (const QString& number : stored)
            discs.append({number, QStringLiteral("x")});
        fillCatalogue(ui, discs);
        clickTitle(ui.window(), 0);
        QCOMPARE(ui.listedNumbers(), ascending);
    }

    void sortKeepsTheCurrentDisc()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Row 3 of the sample data is made current; its number is the "1-2" checked below.
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(3, 0));
        const int id = ui.currentId();
        // Three clicks on the name title run through ascending, descending and no sort, and the
        // current disc must survive each change of order.
        for (int click = 0; click < 3; ++click) {
            clickTitle(w, 1);
            QCOMPARE(ui.currentId(), id);
            // The grid's current row must follow the dataset's cursor to the disc's new position.
            QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
            QCOMPARE(w->edNumber->text(), QStringLiteral("1-2"));
        }
    }

    void sortOutlivesSwitchesRefreshesAndSearches()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        clickTitle(w, 1); // by name, ascending
        const QStringList all = ui.listed(QStringLiteral("Name"));
        QCOMPARE(all.first(), QString()); // disc 5 has no name
        // Switching to one category keeps the name order for the rows that remain and starts on
        // the first of them, disc 6.
        w->acVisual->Execute();
        QCOMPARE(ui.listed(QStringLiteral("Name")),
                 (QStringList{"Photoshop 7.0 и шрифты", "Фильм: Брат 2"}));
        QCOMPARE(w->taCDList->RecNo(), 0);
        QCOMPARE(ui.currentId(), 6);
        QCOMPARE(w->grDiscana->horizontalHeader()->sortIndicatorSection(), 1);
        // Going back to all discs restores the same sorted list; the refresh below with -1 must
        // keep it as well.
        w->acAll->Execute();
        QCOMPARE(ui.listed(QStringLiteral("Name")), all);
        w->RefreshAndLocate(-1);
        QCOMPARE(ui.listed(QStringLiteral("Name")), all);
        // A search that finds nothing leaves the order alone and ends on the first shown row, the
        // nameless disc 5.
        QVERIFY(w->acSearch->Execute());
        w->FSearchFrame->edNumber->setText(QStringLiteral("no such number"));
        QTest::mouseClick(w->FSearchFrame->tbQueryGo, Qt::LeftButton);
        QCOMPARE(ui.listed(QStringLiteral("Name")), all);
        QCOMPARE(w->taCDList->RecNo(), 0);
        QCOMPARE(ui.currentId(), 5);
    }

    void firstRowsFollowTheDisplayedOrder_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expectedId");
        // Discs 1 and 2 share number 5; sorted by name descending, disc 2 ("b") shows
        // first, disc 1 ("a") later.
        QTest::newRow("category switch starts on the first shown row") << "switch" << 3;
        // The 3 here is also set again in the test body for this row.
        QTest::newRow("refresh of a deleted disc ends on the first shown row") << "refresh" << 3;
        QTest::newRow("number search finds the first shown duplicate") << "number" << 2;
        QTest::newRow("name search") << "name" << 1;
        QTest::newRow("comment search finds the first shown match") << "comment" << 2;
    }
    void firstRowsFollowTheDisplayedOrder()
    {
        QFETCH(QString, how);
        QFETCH(int, expectedId);
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Discs 1 and 2 share number 5 and have names a and b, and disc 3 has number 6 and name c,
        // so a sort by name runs against the id order.
        fillCatalogue(ui, {{QStringLiteral("5"), QStringLiteral("a")},
                           {QStringLiteral("5"), QStringLiteral("b")},
                           {QStringLiteral("6"), QStringLiteral("c")}});
        // Every disc gets the same comment, so a comment search would match all of them until disc
        // 3 is changed below.
        ui.catalogue().exec(QStringLiteral("UPDATE Discana SET Comment = 'shared words'"));
        // The reload picks up the changed comments before the two clicks on the name title.
        w->acAll->Execute();
        clickTitle(w, 1);
        clickTitle(w, 1); // by name, descending: c, b, a
        QCOMPARE(ui.listed(QStringLiteral("Name")), (QStringList{"c", "b", "a"}));
        if (how == QLatin1String("switch")) {
            // Leaving for another category and coming back must land on the first shown row, disc
            // 3 ("c").
            w->acPrograms->Execute();
            w->acAll->Execute();
        } else if (how == QLatin1String("refresh")) {
            // Row 1 holds disc 2 ("b"). Once it is deleted, the refresh cannot find it and falls
            // back to the first shown row, disc 3.
            w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(1, 0));
            ui.catalogue().exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc = 2"));
            w->RefreshAndLocate(-1);
            // This is set here whatever the data row says, since this branch always ends on disc
            // 3.
            expectedId = 3;
        } else {
            QVERIFY(w->acSearch->Execute());
            TSearchFR* search = w->FSearchFrame;
            QRadioButton* radio = how == QLatin1String("number") ? search->rbNumber
                                  : how == QLatin1String("name") ? search->rbName
                                                                 : search->rbComent;
            radio->click();
            QLineEdit* box = how == QLatin1String("number") ? search->edNumber
                             : how == QLatin1String("name") ? search->edName
                                                            : search->edComent;
            // Number "5" matches discs 1 and 2, and disc 2 is shown first. Name "a" matches only
            // disc 1. "shared" matches discs 1 and 2 once disc 3's comment is changed.
            box->setText(how == QLatin1String("number") ? QStringLiteral("5")
                         : how == QLatin1String("name") ? QStringLiteral("a")
                                                        : QStringLiteral("shared"));
            // The comment search starts at the first shown row; make the second row the
            // first match by giving the first another comment.
            if (how == QLatin1String("comment"))
                ui.catalogue().exec(
                    QStringLiteral("UPDATE Discana SET Comment = 'other' WHERE IDDisc = 3"));
            QTest::mouseClick(search->tbQueryGo, Qt::LeftButton);
            // Every search here finds a disc, so no message may appear.
            QVERIFY(ui.messages.isEmpty());
        }
        QCOMPARE(ui.currentId(), expectedId);
        QCOMPARE(w->grDiscana->currentIndex().row(), w->taCDList->RecNo());
    }

    void addedDiscAppearsAndIsFound()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // The list is sorted by number before the new disc is added, and row 4 is made current so
        // that the selection has to move to the new disc.
        clickTitle(w, 0);
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(4, 0));
        QVERIFY(w->acAddCD->Execute());
        w->FEditFrame->taData->setCurrentValue(
            w->FEditFrame->taData->fieldIndex(QStringLiteral("Number")), QStringLiteral("0"));
        QTest::mouseClick(w->FEditFrame->btnSave, Qt::LeftButton);
        QVERIFY(ui.errors.isEmpty());
        // The new disc takes its place in the order shown, selected.
        QCOMPARE(ui.listedNumbers().first(), QStringLiteral("0"));
        QCOMPARE(w->taCDList->RecNo(), 0);
        QCOMPARE(ui.currentId(),
                 ui.catalogue()
                     .scalar(QStringLiteral("SELECT IDDisc FROM Discana WHERE Number = '0'"))
                     .toInt());
        QCOMPARE(w->grDiscana->currentIndex().row(), 0);
    }

    void optionalColumnsAreRememberedAfterARestart()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QTableView* grid = w->grDiscana;
        // By default only the number and the name are shown; category and type are hidden.
        QVERIFY(!grid->isColumnHidden(0));
        QVERIFY(!grid->isColumnHidden(1));
        QVERIFY(grid->isColumnHidden(2));
        QVERIFY(grid->isColumnHidden(3));
        // The two optional columns, then the sort menu.
        QCOMPARE(w->grHeaderMenu->actions().size(), 4);
        QCOMPARE(w->grHeaderMenu->actions().last(), w->mnuSort->menuAction());
        QCOMPARE(w->grShowCategory->text(), QStringLiteral("Категория"));
        QCOMPARE(w->grShowType->text(), QStringLiteral("Тип носителя"));
        QVERIFY(!w->grShowType->isChecked());

        w->grShowType->trigger();
        QVERIFY(!grid->isColumnHidden(3));
        QCOMPARE(grid->model()->headerData(3, Qt::Horizontal).toString(),
                 QStringLiteral("Тип носителя"));
        QCOMPARE(grid->model()->data(grid->model()->index(0, 3)).toString(),
                 QStringLiteral("CD-R"));
        // These widths show up below in hexadecimal in the registry file: 250 is fa and 140 is 8c.
        grid->setColumnWidth(1, 250);
        grid->setColumnWidth(3, 140);

        QPointer<TCDListFM> closed(w);
        w->close();
        // The QPointer goes null once the window object is deleted, so the settings file is read
        // only after the window is gone.
        QTRY_VERIFY(closed.isNull());
        Application()->resetRunState();

        const QString settings = QString::fromUtf8(testsupport::readFile(RegistryFilePath()));
        const qsizetype grid0 = settings.indexOf(
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Velmora\\Velmora-Albarium\\Grid]"));
        QVERIFY2(grid0 >= 0, qPrintable(settings));
        // The Grid section is cut off at the next line that starts a new "[" section, so the
        // checks below cannot match keys from another section.
        const QString gridSection = settings.mid(grid0).section(QStringLiteral("\n["), 0, 0);
        for (const char* line : {"\"ShowType\"=dword:00000001", "\"Width1\"=dword:000000fa",
                                 "\"Width3\"=dword:0000008c"})
            QVERIFY2(gridSection.contains(QString::fromLatin1(line)), qPrintable(gridSection));
        QVERIFY(!settings.contains(QStringLiteral("StartUpInfo")));

        // After the reopen, the stored state is checked: type shown, category hidden, and the
        // stored widths restored, while column 0 keeps 100.
        ui.reopenWindow();
        w = ui.window();
        grid = w->grDiscana;
        QVERIFY(w->grShowType->isChecked());
        QVERIFY(!w->grShowCategory->isChecked());
        QVERIFY(!grid->isColumnHidden(3));
        QVERIFY(grid->isColumnHidden(2));
        QCOMPARE(grid->columnWidth(0), 100);
        QCOMPARE(grid->columnWidth(1), 250);
        QCOMPARE(grid->columnWidth(3), 140);
        w->grShowCategory->trigger();
        QVERIFY(!grid->isColumnHidden(2));
        // Never stored: the default, at least 120 and as wide as its longest category needs.
        QVERIFY2(grid->columnWidth(2) >= 120, qPrintable(QString::number(grid->columnWidth(2))));
        QCOMPARE(grid->model()->data(grid->model()->index(0, 2)).toString(),
                 QStringLiteral("Программы"));
        w->grShowType->trigger();
        QVERIFY(grid->isColumnHidden(3));
        QVERIFY(ui.errors.isEmpty());
    }

    void headerMenuOffersTheColumns()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QHeaderView* header = w->grDiscana->horizontalHeader();
        QCOMPARE(header->contextMenuPolicy(), Qt::CustomContextMenu);
        // The signal is emitted directly, which is valid because the header's policy routes
        // context menu requests through customContextMenuRequested.
        emit header->customContextMenuRequested(QPoint(10, 5));
        QTRY_VERIFY(w->grHeaderMenu->isVisible());
        w->grHeaderMenu->close();
    }

    // Sorting without a mouse: Alt and a column's number, Alt+0 for the statement's order,
    // the same items in the Действия menu (F10) and the grid's menu (Shift+F10) with their
    // keys shown; the current disc stays in view after each.
    void keysSortAndKeepTheCurrentDiscInView()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QList<std::pair<QVariant, QString>> discs;
        // The numbers run 001 to 080 and the names run "name 99" down to "name 20", so the name
        // order reverses the number order. Row 75 is disc 076, "name 24", which is 5th by name, at
        // row 4.
        for (int i = 1; i <= 80; ++i)
            discs.append({QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("name %1").arg(100 - i)});
        fillCatalogue(ui, discs);
        QTableView* grid = w->grDiscana;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(75, 0));
        const int id = ui.currentId();
        // Scrolling to the top puts row 75 out of view, so each check of inView below shows the
        // sort moving the view to the current disc.
        grid->scrollToTop();
        auto inView = [grid] {
            return grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex()));
        };
        QVERIFY(!inView());

        // Alt+2 sorts by the second column, the name; Alt+1 to Alt+4 map to columns 0 to 3.
        QTest::keyClick(grid, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(ui.currentId(), id);
        QCOMPARE(grid->currentIndex().row(), 4);
        QVERIFY(inView());
        // The view is moved away again, so the descending sort must bring the disc back into view
        // by itself.
        grid->scrollToBottom();
        QTest::keyClick(grid, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(ui.currentId(), id);
        QVERIFY(inView());
        QTest::keyClick(grid, Qt::Key_0, Qt::AltModifier);
        QVERIFY(!grid->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(ui.currentId(), id);
        QVERIFY(inView());

        QVERIFY(w->mnuActionMenu->actions().contains(w->mnuSort->menuAction()));
        QVERIFY(w->grHeaderMenu->actions().contains(w->mnuSort->menuAction()));
        QCOMPARE(w->grSortColumns.size(), 4);
        for (int column = 0; column < w->grSortColumns.size(); ++column)
            QCOMPARE(w->grSortColumns.at(column)->shortcut(),
                     QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + column)));
        QCOMPARE(w->grSortNone->shortcut(), QKeySequence(Qt::ALT | Qt::Key_0));
        // Shift+F10 on the grid opens its menu, the sort menu within reach.
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(w->grHeaderMenu->isVisible());
        w->grHeaderMenu->close();
        // Columns not shown are not offered.
        emit w->mnuSort->aboutToShow();
        QVERIFY(w->grSortColumns.at(1)->isEnabled());
        QVERIFY(!w->grSortColumns.at(3)->isEnabled());
    }
};

ALBARIUM_UI_TEST_MAIN(TestGridSort)
#include "TestGridSort.moc"
