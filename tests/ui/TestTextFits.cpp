#include "AboutUnit.h"
#include "DBControls.h"
#include "DesktopFont.h"
#include "DiscContents.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "DiscanafrReport.h"
#include "FindFileDialog.h"
#include "ProgramLanguage.h"
#include "UiFixture.h"
#include "VelmoraRegistry.h"
#include "dbpath/ChoiceDBPathFM.h"
#include "dmBase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

using namespace albarium;

namespace {

// The captions the program writes, not data: every label and button with a text of its
// own. Texts that data fill (the detail boxes, the version) are inputs, not captions,
// except the version, whose prefix is fixed and which must fit as well.
QList<QWidget*> captions(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            found.append(label);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                 button && !button->text().isEmpty())
            found.append(button);
    }
    return found;
}

QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return static_cast<const QAbstractButton*>(widget)->text();
}

// Controls a caption must not run into: the inputs and buttons beside it.
bool isControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLabel*>(widget);
}

// The room a caption's text gets inside its control, as the style lays the control out.
QSize textRoom(QWidget* caption)
{
    QStyle* style = caption->style();
    if (auto* label = qobject_cast<QLabel*>(caption))
        return label->contentsRect().size();
    auto* button = static_cast<QAbstractButton*>(caption);
    QSize room = button->size();
    int iconWidth = 0;
    if (!button->icon().isNull())
        iconWidth = button->iconSize().width() + 4;
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        room -= QSize(2 * frame, 2 * frame);
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        room.rwidth() -= iconWidth;
        if (tool->popupMode() == QToolButton::MenuButtonPopup ||
            (tool->menu() && tool->popupMode() == QToolButton::InstantPopup))
            room.rwidth() -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, tool);
        return room;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const auto element = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                         : qobject_cast<QCheckBox*>(button)  ? QStyle::SE_CheckBoxContents
                                                             : QStyle::SE_PushButtonContents;
    QSize contents = style->subElementRect(element, &option, button).size();
    contents.rwidth() -= iconWidth;
    return contents;
}

// Where the style puts a one-line text's line box in the room: the label's own vertical
// alignment, centred for buttons.
int lineTop(const QWidget* caption, int roomHeight, int lineHeight)
{
    Qt::Alignment alignment = Qt::AlignVCenter;
    if (const auto* label = qobject_cast<const QLabel*>(caption))
        alignment = label->alignment();
    if (alignment & Qt::AlignTop)
        return 0;
    if (alignment & Qt::AlignBottom)
        return roomHeight - lineHeight;
    return (roomHeight - lineHeight) / 2;
}

// Every caption's text fits the room its control gives it; the caption lies inside its
// parent and overlaps none of its visible siblings. What must fit is what a user would see
// cut: the glyphs' ink, not the font's line, whose height some fonts pad far beyond their
// letters. A text of several lines needs the room of all its lines. A caption in
// `sidewaysClipped` is clipped at its right edge on purpose and only needs its height.
void checkWindow(QWidget* window, const QStringList& sidewaysClipped = {})
{
    for (QWidget* caption : captions(window)) {
        const QString name = window->objectName() + QLatin1Char('/') + caption->objectName() +
                             QStringLiteral(" \"") + textOf(caption) + QLatin1Char('"');
        const QFontMetrics metrics(caption->font());
        QString text = textOf(caption);
        text.remove(QLatin1Char('&'));
        const QSize needed = metrics.size(0, text);
        if (desktopLanguage() == ProgramLanguage::English)
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))),
                     qPrintable(name + QStringLiteral(": not translated")));
        const QSize room = textRoom(caption);
        const bool clippedOnPurpose = sidewaysClipped.contains(caption->objectName());
        if (!clippedOnPurpose)
            QVERIFY2(room.width() >= needed.width(),
                     qPrintable(name + QStringLiteral(": room %1 wide, text %2")
                                           .arg(room.width())
                                           .arg(needed.width())));
        if (text.contains(QLatin1Char('\n'))) {
            QVERIFY2(room.height() >= needed.height(),
                     qPrintable(name + QStringLiteral(": room %1 high, lines %2")
                                           .arg(room.height())
                                           .arg(needed.height())));
        } else {
            const int baseline =
                lineTop(caption, room.height(), metrics.height()) + metrics.ascent();
            const QRect ink = metrics.tightBoundingRect(text).translated(0, baseline);
            QVERIFY2(ink.top() >= 0 && ink.bottom() < room.height(),
                     qPrintable(name + QStringLiteral(": room %1 high, ink from %2 to %3")
                                           .arg(room.height())
                                           .arg(ink.top())
                                           .arg(ink.bottom())));
        }
        QWidget* parent = caption->parentWidget();
        if (!parent || !caption->isVisibleTo(parent))
            continue;
        if (!clippedOnPurpose)
            QVERIFY2(parent->rect().contains(caption->geometry()),
                     qPrintable(name + QStringLiteral(": outside its parent")));
        for (QObject* object : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling == caption || !sibling->isVisibleTo(parent) ||
                !isControl(sibling))
                continue;
            QVERIFY2(!caption->geometry().intersects(sibling->geometry()),
                     qPrintable(name + QStringLiteral(": overlaps ") + sibling->objectName()));
        }
    }
}

} // namespace

class TestTextFits : public QObject
{
    Q_OBJECT

private slots:
    // Under a font set of its own (FONTCONFIG_FILE), "Courier New" must resolve to the set's
    // family; a set whose fonts this machine lacks is skipped.
    void initTestCase()
    {
        const QString set = qEnvironmentVariable("ALBARIUM_FONT_SET");
        if (set.isEmpty())
            return;
        const QString family = qEnvironmentVariable("ALBARIUM_FONT_FAMILY");
        if (!QFontDatabase::hasFamily(family))
            QSKIP(qPrintable(QStringLiteral("font set %1: \"%2\" is not installed (package %3)")
                                 .arg(set, family, qEnvironmentVariable("ALBARIUM_FONT_PACKAGE"))));
        // Qt names a family that two foundries make "Family [foundry]".
        const QString resolved = QFontInfo(QFont(QStringLiteral("Courier New"))).family();
        QCOMPARE(resolved.section(QStringLiteral(" ["), 0, 0), family);
        qInfo("font set %s: \"Courier New\" is %s", qPrintable(set), qPrintable(resolved));
    }

    // At the desktop's own size the windows keep their design; a large desktop font grows
    // them (the runs at 16 pt).
    void windowsFollowTheDesktopsFont()
    {
        const int points = qEnvironmentVariableIntValue("ALBARIUM_TEST_DESKTOP_POINTS");
        UiFixture ui;
        TCDListFM* w = ui.window();
        if (points < 16) {
            QCOMPARE(desktopScale(), 1.0);
            QCOMPARE(w->font().pixelSize(), 13);
            return;
        }
        QVERIFY2(desktopScale() > 1.5, qPrintable(QString::number(desktopScale())));
        QCOMPARE(w->font().pixelSize(), qRound(13 * desktopScale()));
        QVERIFY(w->width() >= qRound(640 * desktopScale()));
        // The toolbar shows every item, or keeps those that do not fit in its overflow.
        for (QToolButton* button : w->tbMain->findChildren<QToolButton*>())
            if (button->isVisible() && !button->text().isEmpty())
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }

    void catalogueWindowAndPanels()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        checkWindow(w);
        for (Action* show : {w->acAddCD, w->acSearch, w->acExcelReport}) {
            QVERIFY(show->Execute());
            checkWindow(w);
            for (auto* panel : w->findChildren<TBaseRootFR*>())
                if (panel->isVisible())
                    QTest::mouseClick(panel->btnCancel, Qt::LeftButton);
        }
        // Every category caption fits the strip.
        for (Action* category :
             {w->acPrograms, w->acGames, w->acMusic, w->acVisual, w->acOther, w->acAll}) {
            QVERIFY(category->Execute());
            QVERIFY(w->stCurrentCategory->width() >= w->stCurrentCategory->sizeHint().width());
        }
        // The editor's comment page as well.
        QVERIFY(w->acAddCD->Execute());
        w->FEditFrame->pgDiscana->setCurrentIndex(1);
        checkWindow(w);
    }

    // The list's titles and its cells' texts fit their columns at the desktop's font, all four
    // columns shown: what fits at the design's font still fits at a large one.
    void gridHeadersAndCellsFit()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(ui.activate());
        QTableView* grid = w->grDiscana;
        QHeaderView* header = grid->horizontalHeader();
        // Through the header's own menu, as a person adds the columns.
        for (QAction* item : {w->grShowCategory, w->grShowType}) {
            QMenu* menu = w->findChild<QMenu*>(QStringLiteral("grHeaderMenu"));
            QVERIFY(menu);
            menu->popup(header->mapToGlobal(QPoint(10, 5)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            menu->setActiveAction(item);
            QTest::keyClick(menu, Qt::Key_Return);
            QTRY_VERIFY(!menu->isVisible());
            QVERIFY(item->isChecked());
        }
        const int points = qEnvironmentVariableIntValue("ALBARIUM_TEST_DESKTOP_POINTS");
        const double scale = textScale(grid->font());
        if (points < 16) {
            QCOMPARE(scale, 1.0);
            QCOMPARE(grid->columnWidth(0), 100);
        } else {
            QVERIFY2(scale > 1.4, qPrintable(QString::number(scale)));
            QVERIFY(grid->columnWidth(0) >= int(std::ceil(100 * scale)));
        }
        QTRY_COMPARE(grid->horizontalScrollBar()->maximum(), 0);
        for (int column = 0; column < 4; ++column) {
            QVERIFY(!grid->isColumnHidden(column));
            const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
            header->setSortIndicatorShown(true);
            header->setSortIndicator(column, Qt::AscendingOrder);
            QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column),
                     qPrintable(QStringLiteral("title \"%1\": needs %2, has %3")
                                    .arg(title)
                                    .arg(header->sectionSizeHint(column))
                                    .arg(header->sectionSize(column))));
        }
        header->setSortIndicatorShown(false);
        const QFontMetrics metrics(grid->font());
        const int margin =
            grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        const QAbstractItemModel* model = grid->model();
        QVERIFY(model->rowCount() >= 8);
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < 4; ++column) {
                const QModelIndex index = model->index(row, column);
                const QString text = index.data().toString();
                const int room = grid->visualRect(index).width() - 2 * margin;
                QVERIFY2(metrics.elidedText(text, Qt::ElideRight, room) == text,
                         qPrintable(QStringLiteral("row %1, column %2 \"%3\": needs %4, has %5")
                                        .arg(row)
                                        .arg(column)
                                        .arg(text)
                                        .arg(metrics.horizontalAdvance(text))
                                        .arg(room)));
            }
        }
        // Every category's name, the longest included, fits its column.
        for (Action* category : {w->acPrograms, w->acGames, w->acMusic, w->acVisual, w->acOther})
            QVERIFY2(metrics.horizontalAdvance(category->text()) + 2 * margin <
                         grid->columnWidth(2),
                     qPrintable(category->text()));
        QVERIFY(ui.errors.isEmpty());
    }

    // The widths a user gave are kept at the design's font: a larger font widens them in
    // step, and what is stored reads the same at any font.
    void storedWidthsFollowTheFont()
    {
        UiFixture ui;
        const QString grid = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\Grid");
        const auto stored = [&grid](const char* name) {
            const RegValue value = ReadRegValue(RegRoot::HKEY_CURRENT_USER, grid,
                                                QString::fromLatin1(name), RegValue(qint32(-1)));
            const qint32* number = std::get_if<qint32>(&value);
            return number ? int(*number) : -1;
        };
        QPointer<TCDListFM> closed(ui.window());
        ui.window()->close();
        QTRY_VERIFY(closed.isNull());
        Application()->resetRunState();
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, grid, QStringLiteral("ShowType"),
                      RegValue(qint32(1)));
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, grid, QStringLiteral("Width3"),
                      RegValue(qint32(140)));
        ui.reopenWindow();
        TCDListFM* w = ui.window();
        QTableView* list = w->grDiscana;
        const double scale = textScale(list->font());
        QVERIFY(!list->isColumnHidden(3));
        QCOMPARE(list->columnWidth(3), int(std::ceil(140 * scale)));
        QCOMPARE(list->columnWidth(0), w->grDiscana->horizontalHeader()->sectionSize(0));

        // A person widens the type's column; it is stored at the design's font.
        QHeaderView* header = list->horizontalHeader();
        const int edge = header->sectionViewportPosition(3) + header->sectionSize(3) - 1;
        const int widened = header->sectionSize(3) + 40;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, 5));
        QTest::mouseMove(header->viewport(), QPoint(edge + 40, 5));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, 5));
        QCOMPARE(list->columnWidth(3), widened);
        closed = w;
        w->close();
        QTRY_VERIFY(closed.isNull());
        Application()->resetRunState();
        QCOMPARE(stored("Width3"), qRound(widened / scale));
        QCOMPARE(stored("Width0"), 100);
        QVERIFY(ui.errors.isEmpty());
    }

    // The file search's titles fit their columns at the desktop's font.
    void findFileTitlesFit()
    {
        UiFixture ui;
        FindFileDialog dialog(dmMain->cnGeneral, ui.window());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        checkWindow(&dialog);
        QHeaderView* header = dialog.grFound->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column),
                     qPrintable(QStringLiteral("column %1: needs %2, has %3")
                                    .arg(column)
                                    .arg(header->sectionSizeHint(column))
                                    .arg(header->sectionSize(column))));
        dialog.reject();
    }

    // Each size the file search shows fits its column, in the desktop's language and font;
    // a path too long for its column shows whole in its tooltip.
    void findFileSizesShowWhole()
    {
        UiFixture ui;
        const QString longName = QStringLiteral("finding ") + QString(120, QChar(0x0416));
        const qint64 sizes[] = {5, 1003, 1023, 1048575, qint64(999) << 30};
        {
            DiscContentsWriter writer(*dmMain->cnGeneral, 1);
            qint64 index = 0;
            for (const qint64 size : sizes) {
                writer.add(index, -1, QStringLiteral("finding %1.bin").arg(index).toUtf8(), size,
                           1100000000, ContentKind::File);
                ++index;
            }
            writer.add(index, -1, longName.toUtf8(), 1, 1100000000, ContentKind::File);
            ScanRecord record;
            record.files = index + 1;
            writer.finish(record);
        }
        FindFileDialog dialog(dmMain->cnGeneral, ui.window());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.edText, QStringLiteral("FINDING"));
        QAbstractItemModel* found = dialog.grFound->model();
        QTRY_COMPARE(found->rowCount(), 6);
        for (int row = 0; row < found->rowCount(); ++row) {
            const QString path = found->index(row, 2).data().toString();
            const QString size = found->index(row, 3).data().toString();
            QVERIFY2(tooltipOf(dialog.grFound, row, 3).isEmpty(), qPrintable(size));
            QCOMPARE(tooltipOf(dialog.grFound, row, 2), path == longName ? longName : QString());
        }
        dialog.reject();
    }

    void aboutWindow()
    {
        UiFixture ui;
        TfmAbout* about = nullptr;
        Application()->CreateForm(about);
        std::unique_ptr<TfmAbout> owned(about);
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        checkWindow(about);
        // The name keeps the large bold look, stepping down only as far as it must.
        QVERIFY(about->laName->font().bold());
        QVERIFY(about->laName->font().pixelSize() <= 40);
        QVERIFY(about->laName->font().pixelSize() >= 20);
        QCOMPARE(about->laName->text(), QStringLiteral("Velmora-Albarium"));
    }

    void chooserWindow()
    {
        testsupport::PrivateConfig config;
        QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        QFile(folder.filePath(QStringLiteral("some_file_name.mdb"))).open(QIODevice::WriteOnly);
        {
            TDBPathFM chooser;
            chooser.show();
            QVERIFY(QTest::qWaitForWindowExposed(&chooser));
            // The path is clipped at the label's edge on purpose, but its underscores
            // (below the baseline) must show: the height must hold the whole line.
            checkWindow(&chooser, {QStringLiteral("laPath")});
            QVERIFY(chooser.laPath->height() >= chooser.laPath->fontMetrics().height());
        }
        QDir::setCurrent(previous);
    }

    void messageBoxesShowTheirWholeTitles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("search result") << int(MessageDialogs::Kind::Plain) << "Результаты поиска"
                                       << "Данные не найдены";
        QTest::newRow("warning") << int(MessageDialogs::Kind::Warning) << "Предупреждение"
                                 << "Путь к базе данных не задан\n\rлибо задан неверно.";
        QTest::newRow("error under the program's title")
            << int(MessageDialogs::Kind::Error) << "Velmora-Albarium"
            << "Этого диска больше нет в каталоге.";
    }
    void messageBoxesShowTheirWholeTitles()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const std::unique_ptr<QMessageBox> box =
            MessageDialogs::makeBox(nullptr, MessageDialogs::Kind(kind), title, text);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(box->windowTitle(), title);
        QVERIFY2(box->width() >= MessageDialogs::titleWidth(title),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(box->width())
                                .arg(MessageDialogs::titleWidth(title))));
        // A short title still needs room for the window manager's own buttons.
        QVERIFY(MessageDialogs::titleWidth(title) >
                QFontMetrics(box->font()).horizontalAdvance(title));
        box->close();
    }

    // A two-line message shows one line break, and a screen reader reads no stray character.
    void twoLineMessagesBreakOnce()
    {
        const std::unique_ptr<QMessageBox> box =
            MessageDialogs::makeBox(nullptr, MessageDialogs::Kind::Warning,
                                    QStringLiteral("Предупреждение"), dbPathWarning());
        QString shown = dbPathWarning();
        shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
        QCOMPARE(box->text(), shown);
        QVERIFY(!box->text().contains(u'\r'));
        QCOMPARE(box->text().count(u'\n'), 1);
    }
};

// Fontconfig keeps the scan of a private font set in the cache folder; that folder is the
// test's own.
int main(int argc, char** argv)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    albarium::TApplication app(argc, argv);
    albarium::applyProgramInfo(app);
    // A desktop whose font is larger than the design's (ALBARIUM_TEST_DESKTOP_POINTS).
    if (const int points = qEnvironmentVariableIntValue("ALBARIUM_TEST_DESKTOP_POINTS"))
        QApplication::setFont(QFont(QApplication::font().family(), points));
    // The windows in the language the run asks for (LANGUAGE), Qt's own texts included.
    const albarium::ProgramTranslations translations(albarium::desktopLanguage(),
                                                     QStringLiteral(ALBARIUM_TRANSLATIONS_DIR));
    TestTextFits test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestTextFits.moc"
