/*
 * The catalogue's main window: a fixed-size list of discs read through taCDList, with a strip
 * naming the shown category, a filter bar, a sortable grid whose optional columns and widths
 * persist under the user's registry key, and a tabbed pane with the current disc's fields, its
 * comment and its scanned contents. The constructor builds the actions, toolbar, content and keys,
 * then loads the grid settings; FormCreate opens the list by running acAll. Category actions
 * reopen taCDList with a statement chosen by tag. The pop-up frames call back into RefreshList,
 * DoSearch and DoExcelReport. The grid's current row and taCDList's record are kept in step both
 * ways. Column widths live in m_widths at the current font scale, and m_fitting keeps widths set
 * by code from being taken as the user's.
 */
#include "CDfmList.h"

#include "AboutUnit.h"
#include "AppError.h"
#include "Application.h"
#include "BusyCursor.h"
#include "CatalogueSchema.h"
#include "CommonADO.h"
#include "DBControls.h"
#include "DesktopFont.h"
#include "DiscContents.h"
#include "DiscContentsPage.h"
#include "DiscFilterBar.h"
#include "DiscGrid.h"
#include "DiscListModel.h"
#include "DiscScanRun.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "DiscanafrReport.h"
#include "ExcelReport.h"
#include "FilterMarkDelegate.h"
#include "FindFileDialog.h"
#include "MessageDialogs.h"
#include "ReportArray.h"
#include "ScanSource.h"
#include "VelmoraRegistry.h"
#include "dmBase.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace albarium {

// Set by CreateCatalogueWindow; as a QPointer it reads null once the window is destroyed.
QPointer<TCDListFM> CDListFM;

namespace {

// Statement of each category action, by its tag.
const char* const kCategoryStatements[] = {
    "SELECT * FROM sqlCDList WHERE CategoryID = 1", "SELECT * FROM sqlCDList WHERE CategoryID = 2",
    "SELECT * FROM sqlCDList WHERE CategoryID = 3", "SELECT * FROM sqlCDList WHERE CategoryID = 4",
    "SELECT * FROM sqlCDList WHERE CategoryID = 5", "SELECT * FROM sqlCDList"};

// Grid columns: the two the list always shows, then the two the user may add.
constexpr int kNameColumn = 1;
// Columns 2 and 3 start hidden and are shown through grShowCategory and grShowType; the indexes
// follow the order of the fields handed to DiscListModel in buildContent.
constexpr int kCategoryColumn = 2;
// The second optional column, the carrier type.
constexpr int kTypeColumn = 3;
// Widths at the design font, one per grid column in model order; defaultWidths multiplies each by
// m_widthScale, so at scale 1.25 the 300 of the name column becomes 375.
const int kDefaultWidths[] = {100, 300, 120, 100};
// The name column keeps at least this width when it makes room for the others.
constexpr int kMinNameWidth = 120;
// The longest name a new catalogue gives a category. The names are the catalogue's data and
// stay as they are in any language; the menu shows the caption translated.
const char* const kLongestCategoryName = QT_TRANSLATE_NOOP("CDfmList", "Видео / Графика");

// The key is per application title, so two programs of the family with different titles keep
// separate grid settings; without an Application object the title part is empty.
QString gridKey()
{
    const QString title = Application() ? Application()->Title() : QString();
    return QStringLiteral("Software\\Velmora\\") + title + QStringLiteral("\\Grid");
}

// A value stored under the name as any type other than a 32-bit integer is ignored and the default
// returned, since get_if yields null for another alternative of the variant.
int readGridValue(const QString& name, int defaultValue)
{
    const RegValue value =
        ReadRegValue(RegRoot::HKEY_CURRENT_USER, gridKey(), name, RegValue(qint32(defaultValue)));
    const qint32* number = std::get_if<qint32>(&value);
    return number ? int(*number) : defaultValue;
}

// Every value is written as a 32-bit integer, the one type readGridValue accepts back.
void writeGridValue(const QString& name, int value)
{
    WriteRegValue(RegRoot::HKEY_CURRENT_USER, gridKey(), name, RegValue(qint32(value)));
}

// Builds a sunken panel that fills the whole of its parent through a margin-free vertical layout
// installed on the parent; the parent must have no layout yet, because Qt refuses to give a widget
// a second one.
QFrame* loweredPanel(QWidget* parent, const QString& name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

} // namespace

// Order matters: the data sets bind to dmMain->cnGeneral, so the data module must exist first; the
// actions exist before buildToolbar puts them in menus; buildContent creates grDiscana and the
// sort menu, which needs mnuActionMenu from buildToolbar; bindKeys needs grDiscana;
// LoadGridSettings needs the default widths and the save timer buildContent sets up.
TCDListFM::TCDListFM(QWidget* parent)
    : TBASERootFM(parent), taCDList(new DataSet(this)), dsCDList(new DataSource(taCDList, this)),
      taReport(new DataSet(this))
{
    setObjectName(QStringLiteral("CDListFM"));
    setWindowTitle(QStringLiteral("Discana"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(640, 480);

    taCDList->setObjectName(QStringLiteral("taCDList"));
    taCDList->setConnection(dmMain->cnGeneral);
    // The same statement as kCategoryStatements[5], the one acAll runs; FormCreate relies on that
    // to open the list only once.
    taCDList->setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
    taCDList->declareField(QStringLiteral("IDDisc"), FieldKind::Integer);
    taCDList->declareField(QStringLiteral("Number"), FieldKind::WideString,
                           schema::CatalogueSchema::width(u"Discana", u"Number"));
    taCDList->declareField(QStringLiteral("Name"), FieldKind::WideString,
                           schema::CatalogueSchema::width(u"Discana", u"Name"));
    taCDList->declareField(QStringLiteral("Category"), FieldKind::WideString, 255, true);
    taCDList->declareField(QStringLiteral("TypeName"), FieldKind::WideString,
                           schema::CatalogueSchema::width(u"CDType", u"TypeName"));
    taCDList->declareField(QStringLiteral("CategoryID"), FieldKind::Integer);
    taCDList->declareField(QStringLiteral("Comment"), FieldKind::Memo);
    // Category and CategoryID are left out of the fields the filter matches against.
    taCDList->setFilterColumns({QStringLiteral("Number"), QStringLiteral("Name"),
                                QStringLiteral("TypeName"), QStringLiteral("Comment")});

    taReport->setObjectName(QStringLiteral("taReport"));
    taReport->setConnection(dmMain->cnGeneral);
    // A placeholder statement: DoExcelReport sets the real one from the report frame before every
    // opening.
    taReport->setCommandText(
        QStringLiteral("select Number, Name, Category, CategoryID from sqlCDList"));
    taReport->declareField(QStringLiteral("Number"), FieldKind::WideString,
                           schema::CatalogueSchema::width(u"Discana", u"Number"));
    taReport->declareField(QStringLiteral("Name"), FieldKind::WideString,
                           schema::CatalogueSchema::width(u"Discana", u"Name"));
    taReport->declareField(QStringLiteral("Category"), FieldKind::WideString, 50);
    taReport->declareField(QStringLiteral("CategoryID"), FieldKind::AutoInc, 0, true);

    const QString category = QStringLiteral("CDCategory");
    const QString edit = QStringLiteral("CD information Edit");
    // Prefix shared by the hints of the four named categories; the quoted category name is
    // appended to it.
    const QString belongs =
        QCoreApplication::translate("CDfmList", "Диски относящиеся к категории ");
    // The tag indexes kCategoryStatements, so tag 0 reads CategoryID 1; image -1 gives the action
    // no icon.
    acPrograms = makeAction(QStringLiteral("acPrograms"), category, 0,
                            QCoreApplication::translate("CDfmList", "Программы"),
                            belongs + QCoreApplication::translate("CDfmList", "\"Программы\""), -1);
    acGames = makeAction(QStringLiteral("acGames"), category, 1,
                         QCoreApplication::translate("CDfmList", "Игры"),
                         belongs + QCoreApplication::translate("CDfmList", "\"Игры\""), -1);
    acMusic = makeAction(QStringLiteral("acMusic"), category, 2,
                         QCoreApplication::translate("CDfmList", "Музыка"),
                         belongs + QCoreApplication::translate("CDfmList", "\"Музыка\""), -1);
    // Its caption is kLongestCategoryName translated, and defaultWidths measures this caption to
    // size the category column.
    acVisual =
        makeAction(QStringLiteral("acVisual"), category, 3,
                   QCoreApplication::translate("CDfmList", kLongestCategoryName),
                   belongs + QCoreApplication::translate("CDfmList", "\"Видео/Графика\""), -1);
    // Tag 4 reads CategoryID 5; its hint is not built from the shared prefix.
    acOther = makeAction(
        QStringLiteral("acOther"), category, 4,
        QCoreApplication::translate("CDfmList", "Другое ..."),
        QCoreApplication::translate("CDfmList", "Диски не относящиеся к другим категориям"), -1);
    // Tag 5 reads the whole list without a WHERE clause.
    acAll = makeAction(QStringLiteral("acAll"), category, 5,
                       QCoreApplication::translate("CDfmList", "Все"),
                       QCoreApplication::translate("CDfmList", "Все записи"), -1);
    // All six share one handler, which tells them apart only by Tag.
    for (Action* action : {acPrograms, acGames, acMusic, acVisual, acOther, acAll})
        action->setOnExecute([this](Action* sender) { CDCategoryActionsExecute(sender); });

    // The edit actions all carry tag 0; only the category actions use tags. The last argument
    // indexes the toolbar image list.
    acAddCD = makeAction(QStringLiteral("acAddCD"), edit, 0,
                         QCoreApplication::translate("CDfmList", "Добавить"),
                         QCoreApplication::translate("CDfmList", "Добавить запись о диске"), 10);
    acEditCD = makeAction(
        QStringLiteral("acEditCD"), edit, 0, QCoreApplication::translate("CDfmList", "Изменить"),
        QCoreApplication::translate("CDfmList", "Изменить информацию о диске"), 11);
    acDeleteCD = makeAction(
        QStringLiteral("acDeleteCD"), edit, 0, QCoreApplication::translate("CDfmList", "Удалить"),
        QCoreApplication::translate("CDfmList", "Удалить информацию о диске"), 12);
    acRestoreCD =
        makeAction(QStringLiteral("acRestoreCD"), edit, 0,
                   QCoreApplication::translate("CDfmList", "Вернуть удалённый диск"),
                   QCoreApplication::translate("CDfmList", "Вернуть последний удалённый диск"), 13);
    acSearch = makeAction(QStringLiteral("acSearch"), edit, 0,
                          QCoreApplication::translate("CDfmList", "Поиск"),
                          QCoreApplication::translate("CDfmList", "Поиск по базе"), 25);
    acExcelReport =
        makeAction(QStringLiteral("acExcelReport"), edit, 0,
                   QCoreApplication::translate("CDfmList", "Отчёт в Excel"),
                   QCoreApplication::translate("CDfmList", "импортировать данные в Excel"), 37);
    // An empty caption, so its toolbar button shows only the icon; buildToolbar gives the button
    // the hint as its accessible name.
    acAbout = makeAction(QStringLiteral("acAbout"), edit, 0, QString(),
                         QCoreApplication::translate("CDfmList", "О программе"), 35);
    acScanCD = makeAction(QStringLiteral("acScanCD"), edit, 0,
                          QCoreApplication::translate("CDfmList", "Сканировать диск…"),
                          QCoreApplication::translate(
                              "CDfmList", "Прочитать в каталог, что записано на диске, в папке "
                                          "или в образе диска"),
                          60);
    acFindFile = makeAction(
        QStringLiteral("acFindFile"), edit, 0,
        QCoreApplication::translate("CDfmList", "Найти файл…"),
        QCoreApplication::translate("CDfmList", "Найти файл на любом диске каталога"), 61);

    acAddCD->setOnExecute([this](Action* sender) { acAddCDExecute(sender); });
    acEditCD->setOnExecute([this](Action* sender) { acEditCDExecute(sender); });
    acEditCD->setOnUpdate([this](Action* sender) { acEditCDUpdate(sender); });
    acDeleteCD->setOnExecute([this](Action* sender) { acDeleteCDExecute(sender); });
    // Delete is enabled under the same rule as Edit: an open list with at least one disc.
    acDeleteCD->setOnUpdate([this](Action* sender) { acEditCDUpdate(sender); });
    acRestoreCD->setOnExecute([this](Action* sender) { acRestoreCDExecute(sender); });
    acRestoreCD->setOnUpdate([this](Action* sender) { acRestoreCDUpdate(sender); });
    acSearch->setOnExecute([this](Action* sender) { acSearchExecute(sender); });
    acExcelReport->setOnExecute([this](Action* sender) { acExcelReportExecute(sender); });
    acAbout->setOnExecute([this](Action* sender) { acAboutExecute(sender); });
    acScanCD->setOnExecute([this](Action* sender) { acScanCDExecute(sender); });
    acScanCD->setOnUpdate([this](Action* sender) { acScanCDUpdate(sender); });
    acFindFile->setOnExecute([this](Action* sender) { acFindFileExecute(sender); });
    acFindFile->setOnUpdate([this](Action* sender) { acFindFileUpdate(sender); });
    // Made last and kept last in the Actions menu; buildSortMenu finds it there to place the sort
    // submenu before it.
    acRestoreCopy = makeAction(
        QStringLiteral("acRestoreCopy"), edit, 0,
        QCoreApplication::translate("CDfmList", "Восстановить из копии…"),
        QCoreApplication::translate("CDfmList", "Вернуть каталог к одной из его страховых копий"),
        -1);
    acRestoreCopy->setOnExecute([this](Action* sender) { acRestoreCopyExecute(sender); });

    buildToolbar();
    buildContent();
    bindKeys();
    guarded([this] { LoadGridSettings(); });
}

// dmMain may already be gone when the window is destroyed; the call is then handed a null
// connection.
TCDListFM::~TCDListFM()
{
    // A window destroyed without being closed (the program ended by Exit) still lets the
    // deleted discs' contents go.
    guarded([this] { FDeletedDiscs.forgetAll(dmMain ? dmMain->cnGeneral : nullptr); });
}

// The hint serves both as tooltip and as status-bar text; a negative image index leaves the action
// without an icon but is still recorded on it.
Action* TCDListFM::makeAction(const QString& name, const QString& category, int tag,
                              const QString& caption, const QString& hint, int image)
{
    auto* action = new Action(this);
    action->setObjectName(name);
    action->setCategory(category);
    action->setTag(tag);
    action->setText(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setImageIndex(image);
    if (image >= 0)
        action->setIcon(TdmMain::imToolBar(image));
    return action;
}

// Each item is inserted before TBSeparatorItem1, so successive inserts keep their order and all of
// them sit ahead of the base class's separator and Exit: Categories, a separator, Actions, Scan, a
// separator, About.
void TCDListFM::buildToolbar()
{
    // InstantPopup opens the menu on the first click instead of waiting for a press on an arrow;
    // the menu is owned by its button and handed back through the reference parameter.
    auto submenu = [this](const QString& name, const QString& caption, int image, QMenu*& menu) {
        auto* button = new QToolButton(tbMain);
        button->setObjectName(name);
        button->setText(caption);
        button->setIcon(TdmMain::imToolBar(image));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        menu = new QMenu(button);
        menu->setObjectName(name + QStringLiteral("Menu"));
        menu->setToolTipsVisible(true);
        button->setMenu(menu);
        tbMain->insertWidget(TBSeparatorItem1, button);
        return button;
    };

    // Image 15 of the toolbar list; the menu pointer lands in mnuCategortyMenu.
    mnuCategorty =
        submenu(QStringLiteral("mnuCategorty"),
                QCoreApplication::translate("CDfmList", "Категории"), 15, mnuCategortyMenu);
    mnuCategortyMenu->addAction(acPrograms);
    mnuCategortyMenu->addAction(acGames);
    mnuCategortyMenu->addAction(acMusic);
    mnuCategortyMenu->addAction(acVisual);
    mnuCategortyMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem2"));
    mnuCategortyMenu->addAction(acOther);
    mnuCategortyMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem3"));
    mnuCategortyMenu->addAction(acAll);

    // Separates the category menu from the action menu on the toolbar.
    tbMain->insertSeparator(TBSeparatorItem1)->setObjectName(QStringLiteral("TBSeparatorItem4"));

    mnuAction = submenu(QStringLiteral("mnuAction"),
                        QCoreApplication::translate("CDfmList", "Действия"), 43, mnuActionMenu);
    mnuActionMenu->addAction(acAddCD);
    mnuActionMenu->addAction(acEditCD);
    mnuActionMenu->addAction(acDeleteCD);
    mnuActionMenu->addAction(acRestoreCD);
    mnuActionMenu->addAction(acScanCD);
    mnuActionMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem5"));
    // A nested submenu: Right on its item must enter it, which eventFilter lets through.
    mnuReport = mnuActionMenu->addMenu(TdmMain::imToolBar(50),
                                       QCoreApplication::translate("CDfmList", "Отчеты"));
    mnuReport->setObjectName(QStringLiteral("mnuReport"));
    mnuReport->setToolTipsVisible(true);
    mnuReport->addAction(acExcelReport);
    mnuActionMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem6"));
    mnuActionMenu->addAction(acSearch);
    mnuActionMenu->addAction(acFindFile);
    mnuActionMenu->addSeparator();
    mnuActionMenu->addAction(acRestoreCopy);

    // Scan appears both as its own toolbar button and in the Actions menu; widgetForAction gives
    // the button the toolbar made for it, named so it can be found by name.
    tbMain->insertAction(TBSeparatorItem1, acScanCD);
    if (QWidget* button = tbMain->widgetForAction(acScanCD))
        button->setObjectName(QStringLiteral("tbScanCD"));
    tbMain->insertSeparator(TBSeparatorItem1)->setObjectName(QStringLiteral("TBSeparatorItem7"));
    tbMain->insertAction(TBSeparatorItem1, acAbout);
    // tbAbout is the same action object as acAbout, not a separate button.
    tbAbout = acAbout;
    // The button shows only a picture; a screen reader reads its hint instead.
    if (QWidget* button = tbMain->widgetForAction(acAbout))
        button->setAccessibleName(acAbout->toolTip());
    // Toolbar buttons are clicked, never focused, as the toolkit's own toolbars: Tab stays
    // among the window's controls and a key meant for the grid never lands on a button.
    // F10 opens the first menu, the arrows walk from menu to menu.
    for (QToolButton* button : tbMain->findChildren<QToolButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    // Both menus are filtered so Left and Right can jump between them from the keyboard.
    mnuCategortyMenu->installEventFilter(this);
    mnuActionMenu->installEventFilter(this);
}

// Pops the button's menu just below the button and highlights its first usable item, so Up, Down
// and Enter act at once when the menu is opened by key; the button must have a menu.
void TCDListFM::popupToolbarMenu(QToolButton* button)
{
    QMenu* menu = button->menu();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items)
        if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
            menu->setActiveAction(item);
            break;
        }
}

// Opens under the current cell when there is one, otherwise under the left end of the header, and
// highlights the first item so the keyboard starts on it.
void TCDListFM::showColumnMenu()
{
    QHeaderView* header = grDiscana->horizontalHeader();
    const QRect cell = grDiscana->visualRect(grDiscana->currentIndex());
    const QPoint at = cell.isValid() ? grDiscana->viewport()->mapToGlobal(cell.bottomLeft())
                                     : header->mapToGlobal(QPoint(0, header->height()));
    grHeaderMenu->popup(at);
    grHeaderMenu->setActiveAction(grShowCategory);
}

// Only key presses in the two toolbar menus are looked at. Right on an item that opens a submenu,
// such as Reports, is passed on so the submenu opens; any other Left or Right closes the menu,
// opens the other one and is consumed by returning true.
bool TCDListFM::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == mnuCategortyMenu || watched == mnuActionMenu)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* menu = static_cast<QMenu*>(watched);
        const bool intoSubmenu =
            key->key() == Qt::Key_Right && menu->activeAction() && menu->activeAction()->menu();
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && !intoSubmenu) {
            // Two menus: either arrow goes to the other one.
            menu->close();
            popupToolbarMenu(menu == mnuCategortyMenu ? mnuAction : mnuCategorty);
            return true;
        }
    }
    return TBASERootFM::eventFilter(watched, event);
}

// Each window key is set on the action and the action added to pnBase, so the key fires only while
// pnBase is enabled and in this window.
void TCDListFM::bindKeys()
{
    // Window-wide keys live on the base panel: while a pop-up panel is shown the base
    // panel is disabled, and a disabled widget's shortcuts do nothing.
    const std::pair<Action*, QKeySequence> windowKeys[] = {
        {acPrograms, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {acGames, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {acMusic, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {acVisual, QKeySequence(Qt::CTRL | Qt::Key_4)},
        {acOther, QKeySequence(Qt::CTRL | Qt::Key_5)},
        {acAll, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {acAddCD, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {acEditCD, QKeySequence(Qt::Key_F2)},
        {acRestoreCD, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {acSearch, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {acFindFile, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {acExcelReport, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {acAbout, QKeySequence(Qt::Key_F1)},
    };
    // Setting the key on the action also makes the menus show it next to the caption.
    for (const auto& [action, key] : windowKeys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        pnBase->addAction(action);
    }
    // Delete only from the grid, so the key never removes a disc from another control.
    acDeleteCD->setShortcut(QKeySequence(Qt::Key_Delete));
    acDeleteCD->setShortcutContext(Qt::WidgetShortcut);
    acDeleteCD->setShortcutOwner(grDiscana);
    grDiscana->addAction(acDeleteCD);
    // Also owned by pnBase, so it too goes quiet while a pop-up panel disables the base panel.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), pnBase);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] { popupToolbarMenu(mnuCategorty); });
    // The grid's column menu, as the right button on the titles opens it.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        // The keyboard ways to open the column menu that the header otherwise opens on a right
        // click.
        auto* shortcut = new QShortcut(key, grDiscana);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &TCDListFM::showColumnMenu);
    }
    // Second keys of the grid; the menus show each action's first key.
    const std::pair<Action*, QKeySequence> gridKeys[] = {
        {acAddCD, QKeySequence(Qt::Key_Insert)},
        {acEditCD, QKeySequence(Qt::Key_Return)},
        {acEditCD, QKeySequence(Qt::Key_Enter)},
    };
    for (const auto& [action, key] : gridKeys) {
        auto* shortcut = new QShortcut(key, grDiscana);
        shortcut->setContext(Qt::WidgetShortcut);
        // The shortcut object is owned by the grid, and the connection is tied to the action, so
        // it ends if either goes.
        connect(shortcut, &QShortcut::activated, action,
                [action] { guarded([action] { action->Execute(); }); });
    }
}

// Fills pnBase's vertical layout, which the base class must have installed, from top to bottom:
// the category strip, the filter bar, then a splitter with the grid above the detail pane.
void TCDListFM::buildContent()
{
    auto* layout = static_cast<QVBoxLayout*>(pnBase->layout());

    // The text is replaced with the caption of each category action that runs, starting with acAll
    // from FormCreate.
    stCurrentCategory = new QLabel(QStringLiteral("test"), pnBase);
    stCurrentCategory->setObjectName(QStringLiteral("stCurrentCategory"));
    stCurrentCategory->setFixedHeight(24);
    stCurrentCategory->setAlignment(Qt::AlignCenter);
    stCurrentCategory->setAutoFillBackground(true);
    QPalette strip = stCurrentCategory->palette();
    strip.setColor(QPalette::Window, QColor(0, 128, 128));
    strip.setColor(QPalette::WindowText, Qt::white);
    stCurrentCategory->setPalette(strip);
    QFont stripFont(QStringLiteral("Courier New"));
    stripFont.setPixelSize(17);
    stripFont.setBold(true);
    stCurrentCategory->setFont(stripFont);
    layout->addWidget(stCurrentCategory);

    // Children cannot collapse, so neither the grid nor the detail pane can be dragged away to
    // nothing.
    Splitter1 = new QSplitter(Qt::Vertical, pnBase);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    grDiscana = new DiscGrid(Splitter1);
    grDiscana->setObjectName(QStringLiteral("grDiscana"));
    // The field order here fixes the column numbers used throughout: 0 Number, 1 Name, 2 Category,
    // 3 TypeName.
    listModel = new DiscListModel(
        taCDList,
        {{QStringLiteral("Number"), QCoreApplication::translate("CDfmList", "Номер")},
         {QStringLiteral("Name"), QCoreApplication::translate("CDfmList", "Наименование")},
         {QStringLiteral("Category"), QCoreApplication::translate("CDfmList", "Категория")},
         {QStringLiteral("TypeName"), QCoreApplication::translate("CDfmList", "Тип носителя")}},
        this);
    grDiscana->setModel(listModel);
    grDiscana->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row grid: Tab moves on to the next control, the arrows move between discs.
    grDiscana->setTabKeyNavigation(false);
    grDiscana->setSelectionBehavior(QAbstractItemView::SelectRows);
    grDiscana->setSelectionMode(QAbstractItemView::SingleSelection);
    grDiscana->setWordWrap(false);
    // Fixed row height and a narrow row header; gridRoom subtracts this header's width.
    grDiscana->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grDiscana->verticalHeader()->setDefaultSectionSize(18);
    grDiscana->verticalHeader()->setFixedWidth(12);
    grDiscana->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grDiscana->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grDiscana->setItemDelegate(new FilterMarkDelegate(taCDList, grDiscana));
    // Inserted just above the splitter, between the category strip and the grid.
    pnFilter = new DiscFilterBar(taCDList, grDiscana, pnBase);
    layout->insertWidget(layout->indexOf(Splitter1), pnFilter);
    grDiscana->setAccessibleName(QCoreApplication::translate("CDfmList", "Список дисков"));
    QHeaderView* header = grDiscana->horizontalHeader();
    // The scale comes first because defaultWidths multiplies the designed widths by it.
    m_widthScale = textScale(grDiscana->font());
    m_defaultWidths = defaultWidths();
    // Every column gets its width before two are hidden, so a hidden column already holds its size
    // for when it is shown.
    for (int column = 0; column < listModel->columnCount(); ++column)
        grDiscana->setColumnWidth(column, m_defaultWidths.at(column));
    m_widths = m_defaultWidths;
    grDiscana->setColumnHidden(kCategoryColumn, true);
    grDiscana->setColumnHidden(kTypeColumn, true);

    // The header is clickable for sorting, but the mark is shown only once a sort is set, by
    // showSortIndicator.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { guarded([this, section] { grDiscanaTitleClick(section); }); });
    grHeaderMenu = new QMenu(header);
    grHeaderMenu->setObjectName(QStringLiteral("grHeaderMenu"));
    grShowCategory = grHeaderMenu->addAction(QCoreApplication::translate("CDfmList", "Категория"));
    grShowCategory->setObjectName(QStringLiteral("grShowCategory"));
    grShowType = grHeaderMenu->addAction(QCoreApplication::translate("CDfmList", "Тип носителя"));
    grShowType->setObjectName(QStringLiteral("grShowType"));
    // Both optional columns share one handler, told apart by the column captured with each item.
    for (auto [item, column] :
         {std::pair{grShowCategory, kCategoryColumn}, std::pair{grShowType, kTypeColumn}}) {
        item->setCheckable(true);
        connect(item, &QAction::toggled, this, [this, column](bool shown) {
            guarded([this, column, shown] { setOptionalColumn(column, shown); });
        });
    }
    // Needs listModel for the column captions and mnuActionMenu to insert into.
    buildSortMenu();
    grHeaderMenu->addSeparator();
    grHeaderMenu->addMenu(mnuSort);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this, header](const QPoint& at) { grHeaderMenu->popup(header->mapToGlobal(at)); });
    // Each resize restarts the half-second timer, so a drag across many pixels writes the registry
    // once, half a second after the last move.
    m_saveWidths = new QTimer(this);
    m_saveWidths->setSingleShot(true);
    m_saveWidths->setInterval(500);
    connect(m_saveWidths, &QTimer::timeout, this,
            [this] { guarded([this] { SaveGridSettings(); }); });
    // Records the width the user dragged to; dragging any column other than the name refits the
    // name column to the room left.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A hidden column reports no width; it keeps the one it had. Fitting the name
        // column to the room left is not the user's choice of its width.
        if (m_fitting || size <= 0 || column < 0 || column >= m_widths.size())
            return;
        m_widths[column] = size;
        m_saveWidths->start();
        if (column != kNameColumn)
            fitNameColumn();
    });
    // The grid drives the record on a row change, and the record drives the grid after a scroll;
    // each side checks for equality, so the pair settles instead of looping.
    connect(grDiscana->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { guarded([this] { followCurrentRow(); }); });
    connect(taCDList, &DataSet::afterScroll, this, &TCDListFM::selectCurrentRow);

    // The lower half of the splitter: a tab widget over the current disc's details.
    pnDetal = new QWidget(Splitter1);
    pnDetal->setObjectName(QStringLiteral("pnDetal"));
    auto* detailLayout = new QVBoxLayout(pnDetal);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    pgInfo = new QTabWidget(pnDetal);
    pgInfo->setObjectName(QStringLiteral("pgInfo"));
    pgInfo->setDocumentMode(true);
    detailLayout->addWidget(pgInfo);

    // Parented at once, so its captions are measured in the window's font.
    tsMainInfo = new QWidget(pgInfo);
    tsMainInfo->setObjectName(QStringLiteral("tsMainInfo"));
    QFrame* panel1 = loweredPanel(tsMainInfo, QStringLiteral("Panel1"));
    // One entry per read-only field on the first page: the label's name and caption, the edit's
    // name, the bound field, the edit's top, the edit's width, and where to store the edit. Every
    // edit sits at x 112 and is 21 high.
    struct Row
    {
        const char* label;
        const char* caption;
        const char* edit;
        const char* field;
        int top;
        int width;
        DBEdit** target;
    } rows[] = {
        {"laNumber", QT_TRANSLATE_NOOP("CDfmList", "Номер"), "edNumber", "Number", 16, 201,
         &edNumber},
        {"laName", QT_TRANSLATE_NOOP("CDfmList", "Название"), "edName", "Name", 48, 377, &edName},
        {"laCategory", QT_TRANSLATE_NOOP("CDfmList", "Категория"), "edCategory", "Category", 80,
         201, &edCategory},
        {"laType", QT_TRANSLATE_NOOP("CDfmList", "Тип носителя"), "edType", "TypeName", 112, 201,
         &edType},
    };
    // Labels and edits are placed by hand on the panel, not by a layout, so the positions below
    // are absolute.
    for (const Row& row : rows) {
        auto* label = new QLabel(QCoreApplication::translate("CDfmList", row.caption), panel1);
        label->setObjectName(QString::fromLatin1(row.label));
        auto* editBox = new DBEdit(panel1);
        editBox->setObjectName(QString::fromLatin1(row.edit));
        editBox->setReadOnly(true);
        editBox->setGeometry(112, row.top, row.width, 21);
        editBox->bind(dsCDList, QString::fromLatin1(row.field));
        label->setBuddy(editBox);
        // The caption keeps a gap to its box; a wide desktop font moves it left instead
        // of letting it run into the box.
        const QSize text =
            label->sizeHint().expandedTo(label->fontMetrics().size(0, label->text()));
        // Example: a caption 70 wide gets width 92 and x = min(16, 112-4-92) = 16; one 110 wide
        // gets x = min(16, -2) = -2, keeping the 4-pixel gap before the box at 112. A height of 16
        // in a 21-high row is placed 2 pixels below the row's top.
        const int width = std::max(92, text.width());
        const int height = std::max(16, text.height());
        label->setGeometry(std::min(16, 112 - 4 - width), row.top + (21 - height) / 2, width,
                           height);
        *row.target = editBox;
    }
    pgInfo->addTab(tsMainInfo, TdmMain::imTab(2),
                   QCoreApplication::translate("CDfmList", "Общая информация"));

    // Made without a parent; addTab below takes it into the tab widget.
    tsComment = new QWidget;
    tsComment->setObjectName(QStringLiteral("tsComment"));
    QFrame* panel2 = loweredPanel(tsComment, QStringLiteral("Panel2"));
    moComment = new DBMemo(panel2);
    moComment->setObjectName(QStringLiteral("moComment"));
    moComment->setReadOnly(true);
    moComment->setFrameShape(QFrame::NoFrame);
    moComment->setAccessibleName(QCoreApplication::translate("CDfmList", "Комментарии"));
    auto* memoLayout = new QVBoxLayout(panel2);
    memoLayout->setContentsMargins(2, 2, 2, 2);
    memoLayout->addWidget(moComment);
    moComment->bind(dsCDList, QStringLiteral("Comment"));
    pgInfo->addTab(tsComment, TdmMain::imTab(1),
                   QCoreApplication::translate("CDfmList", "Комментарии"));

    // The third page shows what a scan recorded for the current disc.
    tsContents = new DiscContentsPage;
    tsContents->setObjectName(QStringLiteral("tsContents"));
    pgInfo->addTab(tsContents, TdmMain::imTab(3),
                   QCoreApplication::translate("CDfmList", "Содержимое"));
    pgInfo->setCurrentIndex(0);
    // Turning pages and moving, opening or closing the list all go through followContents, which
    // reads contents only while that page is the current one.
    connect(pgInfo, &QTabWidget::currentChanged, this,
            [this] { guarded([this] { followContents(); }); });
    for (auto signal : {&DataSet::afterScroll, &DataSet::afterOpen, &DataSet::afterClose})
        connect(taCDList, signal, this, [this] { guarded([this] { followContents(); }); });

    Splitter1->addWidget(grDiscana);
    Splitter1->addWidget(pnDetal);
    // Starting heights of the grid and the detail pane.
    Splitter1->setSizes({210, 183});
}

// Follows the grid only while the data set is open and browsing, so a move never lands in the
// middle of an edit; the grid row is compared directly with RecNo, so both count from zero here.
void TCDListFM::followCurrentRow()
{
    const int row = grDiscana->currentIndex().row();
    if (row >= 0 && taCDList->Active() && taCDList->State() == DataSetState::Browse &&
        row != taCDList->RecNo())
        taCDList->setRecNo(row);
}

// A negative record number, as with no current record, leaves the grid as it is; the equality
// check ends the round trip started by followCurrentRow.
void TCDListFM::selectCurrentRow()
{
    const int row = taCDList->RecNo();
    if (row < 0 || row == grDiscana->currentIndex().row())
        return;
    const QModelIndex index = listModel->index(row, 0);
    grDiscana->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    grDiscana->scrollTo(index);
}

// Runs after construction; the base class's part goes first.
void TCDListFM::FormCreate()
{
    TBASERootFM::FormCreate();
    // The list of all discs opens once: acAll runs the very statement the list was
    // designed with, so opening that first would read every disc twice at start-up.
    acAll->Execute();
    // The keys of the list (Del, Ins, Enter, the arrows) work from the first moment.
    grDiscana->setFocus();
}

// Close comes before the statement is changed, since a data set is given a new command while
// closed. The tag is kept in m_shownCategoryTag for acAddCDExecute. Example: acMusic has tag 2 and
// reads the list with CategoryID = 3.
void TCDListFM::CDCategoryActionsExecute(Action* sender)
{
    // Reading the list may wait for a server, up to its bound.
    BusyCursor busy;
    stCurrentCategory->setText(sender->text());
    taCDList->Close();
    const int tag = sender->Tag();
    if (tag < 0 || tag > 5)
        throw AppError(QStringLiteral("Unknown category action."));
    m_shownCategoryTag = tag;
    taCDList->setCommandText(QString::fromLatin1(kCategoryStatements[tag]));
    taCDList->Open();
}

// The shown category's tag plus one is its CategoryID, handed to the edit frame for the new disc:
// with Music shown, tag 2 passes 3. With All shown (tag 5) or no open list, 0 is passed.
// m_addingDisc tells RefreshList to keep the new disc visible.
void TCDListFM::acAddCDExecute(Action*)
{
    m_addingDisc = true;
    const int tag = taCDList->Active() ? m_shownCategoryTag : -1;
    ShowEditFrame(
        FEditFrame, this, [this] { RefreshList(); }, -1, tag >= 0 && tag < 5 ? tag + 1 : 0);
}

// m_addingDisc is cleared so RefreshList does not force the edited disc past the filter.
// ShowEditFrame returns false when the disc it is given can no longer be found.
void TCDListFM::acEditCDExecute(Action*)
{
    m_addingDisc = false;
    if (ShowEditFrame(
            FEditFrame, this, [this] { RefreshList(); }, taCDListID().AsInteger()))
        return;
    // Another program deleted the disc since the list was read: editing it would only
    // add a new one, which is not what Edit asked for.
    RefreshAndLocate(-1);
    MessageDialogs::warning(
        QCoreApplication::translate("CDfmList", "Этого диска больше нет в каталоге: его удалила "
                                                "другая программа.\n\rСписок обновлён."));
}

// Shared by Edit and Delete: both need a disc under the cursor.
void TCDListFM::acEditCDUpdate(Action* sender)
{
    sender->setEnabled(taCDList->Active() && taCDList->RecordCount() > 0);
}

// The neighbour's id is read before the delete, because the requery renumbers the rows. Example:
// with five rows, deleting row 4 keeps the cursor on the disc that was row 3, and deleting row 2
// keeps it on the one that was row 3; with a single row there is no neighbour and no Locate.
void TCDListFM::acDeleteCDExecute(Action*)
{
    // The delete may wait for another program's lock.
    BusyCursor busy;
    // The cursor stays where the user was: on the disc shown after the deleted one, or the
    // one before it at the end, so a second Del never lands on a disc far away.
    const int row = taCDList->RecNo();
    const int idColumn = taCDListID().index();
    const int neighbour = row + 1 < taCDList->RecordCount() ? row + 1 : row - 1;
    const int neighbourId = neighbour >= 0 ? taCDList->value(neighbour, idColumn).toInt() : -1;
    FDeletedDiscs.deleteDisc(taCDListID());
    taCDList->Requery();
    if (neighbourId >= 0)
        taCDList->Locate(QStringLiteral("IDDisc"), neighbourId);
}

// restoreLast gives back the id of the disc it put back into the catalogue.
void TCDListFM::acRestoreCDExecute(Action*)
{
    BusyCursor busy;
    const qint64 id = FDeletedDiscs.restoreLast(dmMain->cnGeneral);
    // The disc put back is seen again, even where the filter would hide it.
    taCDList->keepShown(QStringLiteral("IDDisc"), int(id));
    // With the list closed, keepShown alone is set and the list shows the disc when it opens.
    if (taCDList->Active())
        RefreshAndLocate(int(id));
}

// Enabled only while something deleted in this window can be put back.
void TCDListFM::acRestoreCDUpdate(Action* sender)
{
    sender->setEnabled(FDeletedDiscs.canRestore());
}

// The timer is tied to dmMain, so if the data module is destroyed first the call is dropped; the
// null check covers a pointer cleared meanwhile.
void TCDListFM::acRestoreCopyExecute(Action*)
{
    // Restoring replaces this window: it runs once this handler has returned.
    QTimer::singleShot(0, dmMain, [] {
        if (dmMain)
            guarded([] { dmMain->RestoreFromCopy(); });
    });
}

// The search frame calls DoSearch when the user confirms.
void TCDListFM::acSearchExecute(Action*)
{
    ShowSearchFrame(FSearchFrame, this, [this] { DoSearch(); });
}

// The report frame calls DoExcelReport when the user confirms.
void TCDListFM::acExcelReportExecute(Action*)
{
    ShowReportFrame(FReportFrame, this, [this] { DoExcelReport(); });
}

void TCDListFM::acAboutExecute(Action*)
{
    ShowAbout();
}

// True while any of the three pop-up frames exists and is visible; a frame not yet made or already
// destroyed counts as not shown.
bool TCDListFM::panelShown() const
{
    for (const QWidget* panel :
         {static_cast<QWidget*>(FEditFrame.data()), static_cast<QWidget*>(FSearchFrame.data()),
          static_cast<QWidget*>(FReportFrame.data())})
        if (panel && panel->isVisible())
            return true;
    return false;
}

// A scan needs a current disc and no pop-up frame in the way.
void TCDListFM::acScanCDUpdate(Action* sender)
{
    sender->setEnabled(taCDList->Active() && taCDList->RecordCount() > 0 && !panelShown());
}

// The id is taken before any dialog, so the disc scanned is the one current when Scan was chosen,
// even if the list moves while the dialogs are open.
void TCDListFM::acScanCDExecute(Action*)
{
    const qint64 disc = taCDListID().AsInteger();
    // A scan replaces what the disc held for good: a disc scanned before is scanned again
    // only when the user says so, before any folder is asked for.
    Connection& catalogue = *dmMain->cnGeneral;
    // The earlier scan is looked up only when the catalogue has contents storage at all.
    if (DiscContents::present(catalogue))
        if (const std::optional<ScanRecord> earlier = DiscContents::scanOf(catalogue, disc)) {
            const QLocale locale;
            // Shows the disc's number and name, the time of the earlier scan from its seconds
            // since the epoch in local short format, and its file and folder counts.
            const QString question =
                QCoreApplication::translate(
                    "CDfmList", "Диск «%1 %2» уже сканирован %3: файлов %4, папок %5.\n"
                                "Сканировать его заново? Прежнее содержимое будет заменено.")
                    .arg(taCDList->FieldByName(QStringLiteral("Number")).AsString(),
                         taCDList->FieldByName(QStringLiteral("Name")).AsString(),
                         locale.toString(
                             QDateTime::fromSecsSinceEpoch(earlier->scanned).toLocalTime(),
                             QLocale::ShortFormat),
                         locale.toString(earlier->files), locale.toString(earlier->folders));
            if (!MessageDialogs::question(question))
                return;
        }
    // An empty answer means the user chose no source, and nothing is scanned.
    const QString source = ScanSource::ask(this);
    if (source.isEmpty())
        return;
    // The scan writes into the catalogue behind the general connection, for this disc, from the
    // chosen source.
    DiscScanRun run(dmMain->cnGeneral->catalogue(), disc, source);
    // Cancelled returns quietly; Failed turns the run's message into an error for the caller to
    // show.
    switch (run.run()) {
    case DiscScanRun::Outcome::Done:
        break;
    case DiscScanRun::Outcome::Cancelled:
        return;
    case DiscScanRun::Outcome::Failed:
        throw AppError(run.message());
    }
    // The next disc's chooser opens beside this one.
    ScanSource::remember(source);
    // The list may have moved on meanwhile only if another program changed it; the disc
    // scanned is the one to show.
    if (taCDListID().AsInteger() != disc)
        taCDList->Locate(QStringLiteral("IDDisc"), int(disc));
    // Already on the contents page, the page is read again even though the disc is the same,
    // because what it holds has just been replaced; switching to the page reads it through
    // followContents.
    if (pgInfo->currentWidget() == tsContents)
        showCurrentContents(true);
    else
        pgInfo->setCurrentWidget(tsContents);
    tsContents->tvContents->setFocus();
}

// Finding a file is open whenever no pop-up frame is shown, even with an empty list.
void TCDListFM::acFindFileUpdate(Action* sender)
{
    sender->setEnabled(!panelShown());
}

void TCDListFM::acFindFileExecute(Action*)
{
    // The chosen file's disc and catalogue entry are handed on only when the dialog is accepted
    // with a choice.
    FindFileDialog dialog(dmMain->cnGeneral, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    GoToFile(dialog.chosen()->disc, dialog.chosen()->entry);
}

// Tries to reach the disc step by step: as shown; then with the filter text cleared; then with
// every disc shown through acAll. Only when all three miss does it report the disc as gone.
void TCDListFM::GoToFile(qint64 disc, qint64 entry)
{
    BusyCursor busy;
    const auto found = [&] {
        return taCDList->Active() && taCDList->Locate(QStringLiteral("IDDisc"), int(disc));
    };
    // A filter that hides the disc goes first, then a category that does.
    if (!found() && !pnFilter->text().isEmpty())
        pnFilter->setTextNow(QString());
    if (!found()) {
        CDCategoryActionsExecute(acAll);
        if (!found())
            throw AppError(QCoreApplication::translate(
                "CDfmList", "Этого диска больше нет в каталоге: его удалила "
                            "другая программа."));
    }
    // Without a forced reread: the page reads only if it does not already hold this disc.
    if (pgInfo->currentWidget() == tsContents)
        showCurrentContents(false);
    else
        pgInfo->setCurrentWidget(tsContents);
    // selectEntry fails when the entry no longer exists in the disc's stored contents.
    if (!tsContents->selectEntry(entry))
        throw AppError(QCoreApplication::translate(
            "CDfmList", "Этого файла больше нет в содержимом диска: диск "
                        "сканировали заново."));
    tsContents->tvContents->setFocus();
}

// While the contents page is shown it follows the current disc; once hidden it drops what it held,
// so the next time it is shown it reads afresh.
void TCDListFM::followContents()
{
    if (pgInfo->currentWidget() == tsContents) {
        showCurrentContents(false);
        return;
    }
    // Hidden, the page lets go of what it showed and reads again once shown.
    if (m_contentsRead) {
        m_contentsRead = false;
        m_contentsDisc.reset();
        tsContents->showDisc(nullptr, std::nullopt);
    }
}

// No open list or no rows gives no disc, and the page shows nothing. Without reread, the same disc
// already read is not read again, so moving between other pages and back costs no query.
void TCDListFM::showCurrentContents(bool reread)
{
    std::optional<qint64> disc;
    if (taCDList->Active() && taCDList->RecordCount() > 0)
        disc = taCDListID().AsInteger();
    if (!reread && m_contentsRead && disc == m_contentsDisc)
        return;
    m_contentsRead = true;
    m_contentsDisc = disc;
    BusyCursor busy;
    tsContents->showDisc(dmMain->cnGeneral, disc);
}

// A negative id means the current disc's, taken before the requery moves the cursor.
void TCDListFM::RefreshAndLocate(int id)
{
    BusyCursor busy;
    if (id < 0)
        id = taCDListID().AsInteger();
    taCDList->Requery();
    taCDList->Locate(QStringLiteral("IDDisc"), id);
}

// The id is read from the edit frame's data set after it saved: the edited disc, or the new one
// with the key the engine gave it. A value that is not an integer, or no IDDisc field, leaves
// saved at -1.
void TCDListFM::RefreshList()
{
    // The disc just saved: the edited one, or the new one with the key the engine gave it,
    // which the list shows selected when it holds it.
    int saved = -1;
    if (FEditFrame && FEditFrame->taData->Active() && FEditFrame->taData->RecordCount() > 0) {
        const int key = FEditFrame->taData->fieldIndex(QStringLiteral("IDDisc"));
        bool ok = false;
        const int id = key < 0 ? -1 : FEditFrame->taData->currentValue(key).toInt(&ok);
        if (ok)
            saved = id;
    }
    BusyCursor busy;
    // The disc current before the requery, where the list returns when the saved one is not among
    // the shown rows.
    const int previous = taCDList->RecordCount() > 0 ? taCDListID().AsInteger() : -1;
    // A new disc is seen where it was put, even where the filter would hide it.
    if (m_addingDisc && saved >= 0)
        taCDList->keepShown(QStringLiteral("IDDisc"), saved);
    taCDList->Requery();
    if (saved >= 0 && taCDList->Locate(QStringLiteral("IDDisc"), saved))
        return;
    if (previous >= 0)
        taCDList->Locate(QStringLiteral("IDDisc"), previous);
}

// Runs on the whole catalogue: the filter text is taken and cleared and acAll is run before the
// search. Only the checked radio button's search sets found.
void TCDListFM::DoSearch()
{
    const int before =
        taCDList->Active() && taCDList->RecordCount() > 0 ? taCDListID().AsInteger() : -1;
    // The search looks through every disc; the filter comes back when it shows the answer.
    const QString filterText = pnFilter->text();
    pnFilter->setTextNow(QString());
    CDCategoryActionsExecute(acAll);
    bool found = false;
    if (FSearchFrame->rbNumber->isChecked())
        found = taCDList->Locate(QStringLiteral("Number"), FSearchFrame->edNumber->text());
    if (FSearchFrame->rbName->isChecked())
        found = taCDList->Locate(QStringLiteral("Name"), FSearchFrame->edName->text());
    if (FSearchFrame->rbComent->isChecked())
        found = FindInMemo(*taCDList, taCDListComment(), FSearchFrame->edComent->text());
    // Whatever control the search was asked from, the answer is the grid's current row.
    FSearchFrame->setSavedActiveControl(grDiscana);
    const int answer = found ? taCDListID().AsInteger() : before;
    // The filter is put back only if one was set. Example: with filter text that hides the found
    // disc, the Locate fails after the text returns, so the filter is cleared again to keep the
    // answer in view.
    if (!filterText.isEmpty()) {
        pnFilter->setTextNow(filterText);
        if (found && !taCDList->Locate(QStringLiteral("IDDisc"), answer)) {
            pnFilter->setTextNow(QString());
            taCDList->Locate(QStringLiteral("IDDisc"), answer);
        }
    }
    // After a miss the cursor goes back to the first row, then to the disc the user was on if
    // there was one and it is still listed.
    if (!found) {
        // Nothing found leaves the user where they were, now among all discs.
        taCDList->First();
        if (before >= 0)
            taCDList->Locate(QStringLiteral("IDDisc"), before);
    }
    if (!found)
        MessageDialogs::plain(this, QCoreApplication::translate("CDfmList", "Результаты поиска"),
                              QCoreApplication::translate("CDfmList", "Данные не найдены"));
}

// The report is read into a ReportArray and taReport closed before the export, so the data set is
// not held open while Excel works.
void TCDListFM::DoExcelReport()
{
    taReport->Close();
    QString statement;
    if (FReportFrame->rbAll->isChecked())
        statement = ReportStatement(true, 0);
    // The category's key from the combo must be an integer; anything else stops the report before
    // any statement runs.
    if (FReportFrame->rbCategory->isChecked()) {
        bool ok = false;
        const int id = FReportFrame->cbCategory->KeyValue().toInt(&ok);
        if (!ok)
            throw AppError(
                QCoreApplication::translate("CDfmList", "Для отчёта не выбрана категория."));
        statement = ReportStatement(false, id);
    }
    taReport->setCommandText(statement);
    taReport->Open();
    const ReportArray report = BuildReportArray(*taReport);
    taReport->Close();
    ExportToExcel(report, this);
}

// Clicking the same title cycles unsorted, ascending, descending, unsorted; clicking another title
// starts it ascending. Field names compare without regard to case. A column with no field does
// nothing.
void TCDListFM::grDiscanaTitleClick(int section)
{
    const QString field = listModel->field(section);
    if (field.isEmpty())
        return;
    if (taCDList->sortColumn().compare(field, Qt::CaseInsensitive) != 0)
        sortList(section, Qt::AscendingOrder);
    else if (taCDList->sortOrder() == Qt::AscendingOrder)
        sortList(section, Qt::DescendingOrder);
    else
        sortList(-1, Qt::AscendingOrder);
}

// Column -1, or one with no field, removes the sort. The busy cursor ends with the block, before
// the header mark and the menu checks are updated.
void TCDListFM::sortList(int column, Qt::SortOrder order)
{
    const QString field = column >= 0 ? listModel->field(column) : QString();
    {
        BusyCursor busy;
        if (field.isEmpty())
            taCDList->clearSortOrder();
        else
            taCDList->setSortOrder(field, order);
    }
    showSortIndicator();
    showSortChoice();
    // The disc the user was on stays where the eye (and a screen reader) can find it.
    if (grDiscana->currentIndex().isValid())
        grDiscana->scrollTo(grDiscana->currentIndex());
}

// One checkable item per column, captioned from the model's header text, with keys Alt+1 to Alt+4
// in column order and Alt+0 for no sort, all on pnBase so they work anywhere in the window while
// the base panel is enabled.
void TCDListFM::buildSortMenu()
{
    mnuSort = new QMenu(QCoreApplication::translate("CDfmList", "Сортировка"), this);
    mnuSort->setObjectName(QStringLiteral("mnuSort"));
    auto* columns = new QActionGroup(mnuSort);
    for (int column = 0; column < listModel->columnCount(); ++column) {
        QAction* item = mnuSort->addAction(
            QCoreApplication::translate("CDfmList", "По столбцу «%1»")
                .arg(listModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
        item->setObjectName(QStringLiteral("grSortColumn%1").arg(column));
        item->setCheckable(true);
        item->setActionGroup(columns);
        item->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + column)));
        item->setShortcutContext(Qt::WindowShortcut);
        pnBase->addAction(item);
        // Choosing the column already sorted ascending turns it descending; any other choice sorts
        // ascending.
        connect(item, &QAction::triggered, this, [this, column] {
            guarded([this, column] {
                // Chosen again, the column turns the order round.
                const bool same = listModel->columnOfField(taCDList->sortColumn()) == column;
                sortList(column, same && taCDList->sortOrder() == Qt::AscendingOrder
                                     ? Qt::DescendingOrder
                                     : Qt::AscendingOrder);
            });
        });
        grSortColumns.append(item);
    }
    mnuSort->addSeparator();
    auto* orders = new QActionGroup(mnuSort);
    grSortAscending = mnuSort->addAction(QCoreApplication::translate("CDfmList", "По возрастанию"));
    grSortDescending = mnuSort->addAction(QCoreApplication::translate("CDfmList", "По убыванию"));
    // Choosing an order with no sort set sorts column 0, Number, in that order.
    for (auto [item, order, name] :
         {std::tuple{grSortAscending, Qt::AscendingOrder, "grSortAscending"},
          std::tuple{grSortDescending, Qt::DescendingOrder, "grSortDescending"}}) {
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setActionGroup(orders);
        connect(item, &QAction::triggered, this, [this, order] {
            guarded([this, order] {
                const int column = listModel->columnOfField(taCDList->sortColumn());
                sortList(column >= 0 ? column : 0, order);
            });
        });
    }
    mnuSort->addSeparator();
    grSortNone = mnuSort->addAction(QCoreApplication::translate("CDfmList", "Без сортировки"));
    grSortNone->setObjectName(QStringLiteral("grSortNone"));
    grSortNone->setShortcut(QKeySequence(Qt::ALT | Qt::Key_0));
    grSortNone->setShortcutContext(Qt::WindowShortcut);
    pnBase->addAction(grSortNone);
    connect(grSortNone, &QAction::triggered, this,
            [this] { guarded([this] { sortList(-1, Qt::AscendingOrder); }); });
    // The checks are set again each time the menu opens, so they always match the list's current
    // sort.
    connect(mnuSort, &QMenu::aboutToShow, this, &TCDListFM::showSortChoice);
    // With the list's other tools, before the restoring of copies, which stays last.
    const QList<QAction*> actions = mnuActionMenu->actions();
    const qsizetype restore = actions.indexOf(acRestoreCopy);
    // The item before acRestoreCopy is the separator added after Find file, so the sort submenu
    // lands between Find file and that separator; with acRestoreCopy missing or first, the submenu
    // is added at the end.
    mnuActionMenu->insertMenu(restore > 0 ? actions.at(restore - 1) : nullptr, mnuSort);
    showSortChoice();
}

// Sort column -1 means unsorted: no column item is checked, neither order is checked and No sort
// is disabled.
void TCDListFM::showSortChoice()
{
    const int sorted =
        taCDList->sortColumn().isEmpty() ? -1 : listModel->columnOfField(taCDList->sortColumn());
    for (int column = 0; column < grSortColumns.size(); ++column) {
        grSortColumns.at(column)->setChecked(column == sorted);
        // A column that is not shown is not offered: the order would not be seen.
        grSortColumns.at(column)->setEnabled(!grDiscana->isColumnHidden(column));
    }
    grSortAscending->setChecked(sorted >= 0 && taCDList->sortOrder() == Qt::AscendingOrder);
    grSortDescending->setChecked(sorted >= 0 && taCDList->sortOrder() == Qt::DescendingOrder);
    grSortNone->setEnabled(sorted >= 0);
}

// With no sort the mark is hidden; setSortIndicator still gets column -1, which sets no mark on
// any section.
void TCDListFM::showSortIndicator()
{
    QHeaderView* header = grDiscana->horizontalHeader();
    const int column =
        taCDList->sortColumn().isEmpty() ? -1 : listModel->columnOfField(taCDList->sortColumn());
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, taCDList->sortOrder());
}

// Returns when the column is already as asked, so the toggled signal fired by setChecked below
// re-enters and stops here.
void TCDListFM::setOptionalColumn(int column, bool shown)
{
    if (grDiscana->isColumnHidden(column) != shown)
        return;
    // Showing a section gives it back its old size first, which would overwrite ours.
    const int width = m_widths.value(column, m_defaultWidths.value(column));
    {
        const QScopedValueRollback fitting(m_fitting, true);
        grDiscana->setColumnHidden(column, !shown);
        if (shown)
            grDiscana->setColumnWidth(column, width);
    }
    // The name column shrinks or grows back to fit the room the shown columns leave.
    fitNameColumn();
    QAction* item = column == kCategoryColumn ? grShowCategory : grShowType;
    if (item->isChecked() != shown)
        item->setChecked(shown);
    // Written at once, not through the save timer.
    writeGridValue(column == kCategoryColumn ? QStringLiteral("ShowCategory")
                                             : QStringLiteral("ShowType"),
                   shown ? 1 : 0);
}

// Example: a 640-wide window with a 1-pixel frame, the 12-wide row header and a 16-pixel scroll
// bar leaves 640-2-12-16 = 610 for the columns. The scroll bar is always counted, so the sum fits
// whether or not it appears.
int TCDListFM::gridRoom() const
{
    // The window's size is fixed; the list may grow a vertical scroll bar at any time.
    return width() - 2 * grDiscana->frameWidth() - grDiscana->verticalHeader()->width() -
           grDiscana->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grDiscana);
}

// The name column gets the room the other shown columns leave, never more than the width the user
// gave it and never less than its scaled minimum. Example at scale 1: room 610, Number 100 and
// Category 120 shown, name recorded as 300: min(300, max(120, 390)) = 300; with Number dragged to
// 400, min(300, max(120, 90)) = 120.
void TCDListFM::fitNameColumn()
{
    int others = 0;
    for (int column = 0; column < m_widths.size(); ++column)
        if (column != kNameColumn && !grDiscana->isColumnHidden(column))
            others += m_widths.at(column);
    const int least = int(std::ceil(kMinNameWidth * m_widthScale));
    const int width = std::min(m_widths.at(kNameColumn), std::max(least, gridRoom() - others));
    const QScopedValueRollback fitting(m_fitting, true);
    // Set under m_fitting, so the fitted width never replaces the user's own in m_widths.
    grDiscana->setColumnWidth(kNameColumn, width);
}

// Each designed width is scaled, then raised to the header's size hint with the sort mark turned
// on for the measurement, so a later sort mark does not cut a title; the header's own mark setting
// is restored.
QList<int> TCDListFM::defaultWidths() const
{
    QList<int> widths;
    for (const int designed : kDefaultWidths)
        widths.append(int(std::ceil(designed * m_widthScale)));
    // In whatever font the desktop gives: the titles with the sort mark beside them.
    QHeaderView* header = grDiscana->horizontalHeader();
    const bool marked = header->isSortIndicatorShown();
    header->setSortIndicatorShown(true);
    for (int column = 0; column < widths.size(); ++column)
        widths[column] = std::max(widths[column], header->sectionSizeHint(column));
    header->setSortIndicatorShown(marked);
    const int textMargin =
        grDiscana->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grDiscana) + 1;
    // The cell elides by the exact width; the grid line takes a pixel of the column.
    const QFontMetricsF metrics(grDiscana->font());
    // Both the catalogue's stored name and the translated menu caption must fit, plus the cell's
    // text margins on each side and the pixel of the grid line.
    for (const QString& name : {QString::fromUtf8(kLongestCategoryName), acVisual->text()})
        widths[kCategoryColumn] =
            std::max(widths[kCategoryColumn],
                     int(std::ceil(metrics.horizontalAdvance(name))) + 2 * textMargin + 1);
    return widths;
}

// Example: the scale goes from 1.0 to 1.25; a column still at its default takes the new default,
// and one the user set to 200 becomes ceil(200 × 1.25) = 250.
void TCDListFM::followGridFont()
{
    const double scale = textScale(grDiscana->font());
    if (scale == m_widthScale)
        return;
    const double step = scale / m_widthScale;
    m_widthScale = scale;
    const QList<int> newDefaults = defaultWidths();
    for (int column = 0; column < m_widths.size(); ++column)
        m_widths[column] = m_widths.at(column) == m_defaultWidths.at(column)
                               ? newDefaults.at(column)
                               : int(std::ceil(m_widths.at(column) * step));
    m_defaultWidths = newDefaults;
    {
        const QScopedValueRollback fitting(m_fitting, true);
        // Hidden columns are not resized; they keep their new width in m_widths for when they are
        // shown.
        for (int column = 0; column < m_widths.size(); ++column)
            if (!grDiscana->isColumnHidden(column))
                grDiscana->setColumnWidth(column, m_widths.at(column));
    }
    fitNameColumn();
}

void TCDListFM::changeEvent(QEvent* event)
{
    TBASERootFM::changeEvent(event);
    // The window's font reaches the grid before the window hears of it.
    if (event->type() == QEvent::FontChange && grDiscana && !m_defaultWidths.isEmpty())
        guarded([this] { followGridFont(); });
}

void TCDListFM::resizeEvent(QResizeEvent* event)
{
    TBASERootFM::resizeEvent(event);
    // The window grows with a large desktop font; the name takes back what it gave up.
    if (grDiscana && !m_widths.isEmpty())
        fitNameColumn();
}

// Example: a stored width of 200 read at scale 1.25 gives 250; a missing or zero value gives the
// column's default. m_fitting is held for the whole load, so none of the widths set here is
// recorded or starts the timer.
void TCDListFM::LoadGridSettings()
{
    const QScopedValueRollback fitting(m_fitting, true);
    QList<int> widths;
    for (int column = 0; column < listModel->columnCount(); ++column) {
        // Kept at the design's font, so that a larger one does not cut what fitted.
        const int width = readGridValue(QStringLiteral("Width%1").arg(column), 0);
        widths.append(width > 0 ? int(std::ceil(width * m_widthScale))
                                : m_defaultWidths.at(column));
    }
    m_widths = widths;
    for (int column = 0; column < m_widths.size(); ++column)
        if (!grDiscana->isColumnHidden(column))
            grDiscana->setColumnWidth(column, m_widths.at(column));
    // Blocked so checking the items does not run setOptionalColumn, which would write both flags
    // straight back to the registry.
    const QSignalBlocker category(grShowCategory);
    const QSignalBlocker type(grShowType);
    const bool showCategory = readGridValue(QStringLiteral("ShowCategory"), 0) != 0;
    const bool showType = readGridValue(QStringLiteral("ShowType"), 0) != 0;
    grShowCategory->setChecked(showCategory);
    grShowType->setChecked(showType);
    for (auto [column, shown] :
         {std::pair{kCategoryColumn, showCategory}, std::pair{kTypeColumn, showType}}) {
        // The width is read before the column is shown, because showing it gives back its old
        // size.
        const int width = m_widths.at(column);
        grDiscana->setColumnHidden(column, !shown);
        if (shown)
            grDiscana->setColumnWidth(column, width);
    }
    fitNameColumn();
    // Any save started while loading is dropped; what was just read needs no write.
    m_saveWidths->stop();
}

// Widths are stored at the design font: 250 at scale 1.25 is written as lround(250 / 1.25) = 200,
// which LoadGridSettings scales back.
void TCDListFM::SaveGridSettings()
{
    m_saveWidths->stop();
    for (int column = 0; column < m_widths.size(); ++column)
        writeGridValue(QStringLiteral("Width%1").arg(column),
                       int(std::lround(m_widths.at(column) / m_widthScale)));
}

void TCDListFM::closeEvent(QCloseEvent* event)
{
    // A drag finished less than half a second before closing is still written.
    if (m_saveWidths->isActive())
        guarded([this] { SaveGridSettings(); });
    // The deletes can no longer be taken back: what the catalogue kept aside goes for good.
    guarded([this] { FDeletedDiscs.forgetAll(dmMain ? dmMain->cnGeneral : nullptr); });
    // The base class handles the rest of closing, including the rule for the family's last window.
    TBASERootFM::closeEvent(event);
}

// Application() must exist here; CreateForm fills in window through its reference parameter before
// it is recorded in CDListFM and made the application's main form.
TCDListFM* CreateCatalogueWindow()
{
    TApplication* app = Application();
    TCDListFM* window = nullptr;
    app->CreateForm(window);
    CDListFM = window;
    app->setMainForm(window);
    window->show();
    return window;
}

} // namespace albarium
