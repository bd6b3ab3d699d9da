#include "AboutUnit.h"
#include "DBControls.h"
#include "DesktopFont.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "DiscanafrReport.h"
#include "ProgramLanguage.h"
#include "UiFixture.h"
#include "dbpath/ChoiceDBPathFM.h"
#include "dmBase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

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
