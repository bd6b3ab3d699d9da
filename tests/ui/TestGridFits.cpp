#include "DBControls.h"
#include "DataSet.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "DiscanafrReport.h"
#include "UiFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace albarium;

namespace {

const QString kLongName = QString(140, QChar(0x0416)) + QStringLiteral(" конец");

// Enough discs for the list's vertical scroll bar, and one name no column can show whole.
void addDiscs(UiFixture& ui)
{
    QStringList rows;
    for (int id = 100; id < 130; ++id)
        rows << QStringLiteral("(%1, 'N%1', 'Диск %1', 4, 3)").arg(id);
    ui.catalogue().exec(
        QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, Type) VALUES ") +
        rows.join(QLatin1Char(',')));
    ui.catalogue().exec(
        QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, Type) VALUES "
                       "(200, '200', '%1', 4, 3)")
            .arg(kLongName));
    ui.window()->acAll->Execute();
}

int shownWidth(QTableView* grid)
{
    int sum = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        if (!grid->isColumnHidden(column))
            sum += grid->columnWidth(column);
    return sum;
}

int rowOfName(TCDListFM* w, const QString& name)
{
    const int at = w->taCDList->fieldIndex(QStringLiteral("Name"));
    for (int row = 0; row < w->taCDList->RecordCount(); ++row)
        if (w->taCDList->value(row, at).toString() == name)
            return row;
    return -1;
}

} // namespace

class TestGridFits : public QObject
{
    Q_OBJECT

private slots:
    void optionalColumnsFitTheWindow_data()
    {
        QTest::addColumn<bool>("category");
        QTest::addColumn<bool>("type");
        QTest::newRow("both") << true << true;
        QTest::newRow("category") << true << false;
        QTest::newRow("type") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void optionalColumnsFitTheWindow()
    {
        QFETCH(bool, category);
        QFETCH(bool, type);
        UiFixture ui;
        TCDListFM* w = ui.window();
        addDiscs(ui);
        QTableView* grid = w->grDiscana;
        if (category)
            w->grShowCategory->trigger();
        if (type)
            w->grShowType->trigger();
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
        QVERIFY(shownWidth(grid) <= grid->viewport()->width());
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(grid->columnWidth(0), 100);
        // The name gives up width only when the room is short.
        if (category && type)
            QVERIFY(grid->columnWidth(1) < 300);
        else
            QCOMPARE(grid->columnWidth(1), 300);
        // Each title shows whole, even with the sort mark beside it.
        QHeaderView* header = grid->horizontalHeader();
        for (int column = 0; column < 4; ++column) {
            if (grid->isColumnHidden(column))
                continue;
            header->setSortIndicatorShown(true);
            header->setSortIndicator(column, Qt::AscendingOrder);
            QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column),
                     qPrintable(QStringLiteral("column %1: %2 > %3")
                                    .arg(column)
                                    .arg(header->sectionSizeHint(column))
                                    .arg(header->sectionSize(column))));
        }
        // Hiding them gives the name its own width back.
        if (category)
            w->grShowCategory->trigger();
        if (type)
            w->grShowType->trigger();
        QCOMPARE(grid->columnWidth(1), 300);
        QVERIFY(ui.errors.isEmpty());
    }

    void theNameKeepsTheWidthTheUserGaveIt()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QTableView* grid = w->grDiscana;
        QTest::mouseMove(grid);
        grid->setColumnWidth(1, 200);
        w->grShowCategory->trigger();
        w->grShowType->trigger();
        // Room enough for 200: nothing is taken from it.
        QCOMPARE(grid->columnWidth(1), 200);
        w->grShowType->trigger();
        w->grShowCategory->trigger();
        QCOMPARE(grid->columnWidth(1), 200);
        // Widening an optional column takes the room from the name, not from the window.
        grid->setColumnWidth(1, 300);
        w->grShowCategory->trigger();
        grid->setColumnWidth(2, 250);
        QTRY_COMPARE(grid->horizontalScrollBar()->maximum(), 0);
        QVERIFY(grid->columnWidth(1) < 300);
        w->grShowCategory->trigger();
        QCOMPARE(grid->columnWidth(1), 300);
    }

    void aCutCellShowsItsWholeText()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        addDiscs(ui);
        QVERIFY(ui.activate());
        QTableView* grid = w->grDiscana;
        w->grShowCategory->trigger();
        w->grShowType->trigger();
        const int longRow = rowOfName(w, kLongName);
        QVERIFY(longRow >= 0);
        QTRY_COMPARE(tooltipOf(grid, longRow, 1), kLongName);
        // Texts that show whole have no tooltip: the category, the type, a short name.
        const int shortRow = rowOfName(w, QStringLiteral("Диск 100"));
        QCOMPARE(grid->model()->index(shortRow, 2).data().toString(),
                 QStringLiteral("Видео / Графика"));
        QCOMPARE(tooltipOf(grid, shortRow, 2), QString());
        QCOMPARE(tooltipOf(grid, shortRow, 3), QString());
        QCOMPARE(tooltipOf(grid, shortRow, 1), QString());
        QCOMPARE(tooltipOf(grid, longRow, 0), QString());
        // The same cell, wide enough, no longer has one.
        w->grShowCategory->trigger();
        w->grShowType->trigger();
        grid->setColumnWidth(1, 3000);
        QCOMPARE(tooltipOf(grid, longRow, 1), QString());
        QToolTip::hideText();
    }

    void hiddenColumnsAreNotExposed()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QTableView* grid = w->grDiscana;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(face);
        QAccessibleTableInterface* table = face->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 8);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->columnDescription(0), QStringLiteral("Номер"));
        QCOMPARE(table->columnDescription(1), QStringLiteral("Наименование"));
        QCOMPARE(face->childCount(), 16);
        QCOMPARE(table->cellAt(0, 2), nullptr);
        QAccessibleInterface* name = table->cellAt(0, 1);
        QVERIFY(name);
        QCOMPARE(name->text(QAccessible::Name), QStringLiteral("Microsoft Office 2000"));
        QCOMPARE(face->child(1), name);
        QCOMPARE(face->indexOfChild(name), 1);
        // Each cell names its column's header, which a screen reader reads along a row.
        for (int column = 0; column < table->columnCount(); ++column) {
            const QList<QAccessibleInterface*> headers =
                table->cellAt(1, column)->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers.first()->role(), QAccessible::ColumnHeader);
            QCOMPARE(headers.first()->text(QAccessible::Name), table->columnDescription(column));
            QCOMPARE(headers.first()->parent(), face);
        }
        QCOMPARE(face->child(3)->text(QAccessible::Name), QStringLiteral("Герои Меча и Магии III"));

        // Only the type shown: it is the third column a screen reader hears.
        w->grShowType->trigger();
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->columnDescription(2), QStringLiteral("Тип носителя"));
        QAccessibleInterface* type = table->cellAt(0, 2);
        QVERIFY(type);
        QCOMPARE(type->text(QAccessible::Name), QStringLiteral("CD-R"));
        QCOMPARE(type->tableCellInterface()->columnIndex(), 2);
        QCOMPARE(type->tableCellInterface()->rowIndex(), 0);
        QCOMPARE(type->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
                 QStringLiteral("Тип носителя"));
        QCOMPARE(face->childCount(), 24);

        w->grShowType->trigger();
        QCOMPARE(table->columnCount(), 2);
        QVERIFY(!type->isValid());

        // The selected row is the current disc.
        grid->setCurrentIndex(grid->model()->index(2, 0));
        QCOMPARE(table->selectedRows(), QList<int>{2});
        QVERIFY(table->cellAt(2, 1)->tableCellInterface()->isSelected());
    }

    // The window is a frame; a panel is a group named by its title, which a screen reader
    // reads as the focus moves into it. (With no screen reader running, as here, Qt hands on
    // no event, so the announcement itself is not seen.)
    void windowAndPanelsAsAScreenReaderSeesThem()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->role(), QAccessible::Window);
        QVERIFY(w->acSearch->Execute());
        TSearchFR* search = w->FSearchFrame;
        QVERIFY(search->isAncestorOf(w->focusWidget()));
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(search);
        QCOMPARE(panel->role(), QAccessible::Grouping);
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Поиск"));
    }

    void screenReadersHearNames()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        auto nameOf = [](QObject* object) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
            return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
        };
        QCOMPARE(nameOf(w->grDiscana), QStringLiteral("Список дисков"));
        QCOMPARE(nameOf(w->moComment), QStringLiteral("Комментарии"));
        QVERIFY(w->acEditCD->Execute());
        QCOMPARE(nameOf(w->FEditFrame->moCommentEdit), QStringLiteral("Комментарии"));
        // The editor's boxes are named by their labels; their value is their value.
        QCOMPARE(nameOf(w->FEditFrame->cbType), QStringLiteral("Тип"));
        QCOMPARE(nameOf(w->FEditFrame->cbCategory), QStringLiteral("Категория"));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(w->FEditFrame->cbType)->text(QAccessible::Value),
            w->FEditFrame->cbType->currentText());
        QTest::mouseClick(w->FEditFrame->btnCancel, Qt::LeftButton);

        QVERIFY(w->acExcelReport->Execute());
        TReportFR* report = w->FReportFrame;
        // The box is named by its label, which also comes as a relation.
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(report->cbCategory);
        QVERIFY(box);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Категория"));
        QCOMPARE(box->role(), QAccessible::ComboBox);
        QStringList labels;
        for (const auto& [other, relation] : box->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{QStringLiteral("Категория")});
        QCOMPARE(nameOf(report->rbCategory), QStringLiteral("Категория"));
        // The caption still makes the choice when clicked.
        QVERIFY(!report->rbCategory->isChecked());
        QTest::mouseClick(report->laCategory, Qt::LeftButton);
        QVERIFY(report->rbCategory->isChecked());
        QVERIFY(report->cbCategory->isEnabled());
        QTest::mouseClick(report->btnCancel, Qt::LeftButton);
    }
};

ALBARIUM_UI_TEST_MAIN(TestGridFits)
#include "TestGridFits.moc"
