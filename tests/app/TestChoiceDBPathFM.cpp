/*
 * Qt Test cases for the window that picks the catalogue's path. initTestCase sends every message
 * box and every application error into lists through hooks, so none of them opens a modal loop.
 * init gives each test a private settings folder and a new temporary folder, filled with decoy
 * files, a real catalogue at its top and in two subfolders, and makes it the current folder;
 * cleanup deletes any window and returns to the first folder. Tests either open the window
 * directly with openForm and drive it, or run the modal ShowDBPathForm through whileShown, acting
 * from a timer inside its loop. Results are read from the lists, the stored DBPath setting and the
 * catalogue files.
 */
#include "Application.h"
#include "CatalogueFile.h"
#include "MessageDialogs.h"
#include "SafetyCopies.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"
#include "dbpath/ChoiceDBPathFM.h"
#include "dbpath/SafetyCopiesFM.h"
#include "dmBase.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <optional>
#include <unistd.h>

using namespace albarium;

namespace {

const QString kDatabase = QStringLiteral("Albarium.mdb");
// A folder name with spaces, Cyrillic, a semicolon, a hash and both quotes, to check such paths
// are listed and stored unchanged.
const QString kSpecialFolder = QStringLiteral("Мои диски; #1 \"x\" 'y'");

struct Message
{
    MessageDialogs::Kind kind;
    QString title;
    QString text;
};

void touch(const QString& path)
{
    QFile file(path);
    // Opening for writing makes an empty file. A failing QVERIFY here returns from this helper
    // only; the failure is recorded and the calling test continues.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// A catalogue file as the tool makes it: OK accepts only a usable one.
void makeCatalogue(const QString& path)
{
    CatalogueFile::create(path, 0, true);
}

int countOf(const QString& path, const QString& table)
{
    // Each table gets its own connection name. The file is opened read-only, so counting never
    // changes it; -1 means it could not be opened or the table could not be counted.
    const QString name = QStringLiteral("count-") + table;
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM ") + table) && query.next())
                count = query.value(0).toInt();
        }
    }
    // Removed after the inner block has ended db.
    QSqlDatabase::removeDatabase(name);
    return count;
}

QStringList listed(const QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    // Sorted, so comparisons do not depend on the order the list shows.
    names.sort();
    return names;
}

QTreeWidgetItem* folderItem(const TDBPathFM* form, const QString& path)
{
    for (QTreeWidgetItemIterator it(form->DirList); *it; ++it) {
        // Folders are found by the full path kept in Qt::UserRole, not by the name shown.
        if ((*it)->data(0, Qt::UserRole).toString() == path)
            return *it;
    }
    return nullptr;
}

QStringList childNames(const QTreeWidgetItem* item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names.append(item->child(i)->text(0));
    return names;
}

void clickFile(TDBPathFM* form, const QString& name)
{
    const QList<QListWidgetItem*> found = form->FileList->findItems(name, Qt::MatchExactly);
    // Exactly one item may have the name; otherwise the helper fails and returns without clicking.
    QCOMPARE(found.size(), 1);
    // Scrolled first so the item's centre lies in the viewport and the click lands on it.
    form->FileList->scrollToItem(found.first());
    QTest::mouseClick(form->FileList->viewport(), Qt::LeftButton, {},
                      form->FileList->visualItemRect(found.first()).center());
}

void doubleClickFolder(TDBPathFM* form, const QString& path)
{
    QTreeWidgetItem* item = folderItem(form, path);
    QVERIFY2(item, qPrintable(path));
    form->DirList->scrollToItem(item);
    // As a mouse reports it: a click, then the double click.
    const QPoint centre = form->DirList->visualItemRect(item).center();
    QTest::mouseClick(form->DirList->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(form->DirList->viewport(), Qt::LeftButton, {}, centre);
}

QString storedPath()
{
    const RegValue value =
        ReadRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                     RegValue(QStringLiteral("<none>")));
    return std::get<QString>(value);
}

// Runs the modal showing and lets body act on the window while it is open. Returns false
// when the showing did not end by itself and had to be ended, so a failing test cannot hang.
[[nodiscard]] bool whileShown(const std::function<void(TDBPathFM*)>& body)
{
    bool forced = false;
    // A zero-time shot runs once the event loop runs, which is inside ShowDBPathForm's modal
    // showing; DBPathFM is the window that showing made.
    QTimer::singleShot(0, [body] {
        QVERIFY(DBPathFM);
        body(DBPathFM);
    });
    QTimer guard;
    guard.setInterval(20000);
    // After 20000 ms the guard rejects the window so ShowDBPathForm returns, and forced makes the
    // result false.
    QObject::connect(&guard, &QTimer::timeout, [&forced] {
        forced = true;
        if (DBPathFM)
            DBPathFM->done(QDialog::Rejected);
    });
    guard.start();
    // Blocks until the window is done.
    ShowDBPathForm();
    return !forced;
}

} // namespace

class TestChoiceDBPathFM : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsAreWhereTheyBelong_data();
    void controlsAreWhereTheyBelong();
    void windowAndControlSettings();
    void opensInTheCurrentFolder();
    void removedCurrentFolderGivesWayToItsParent_data();
    void removedCurrentFolderGivesWayToItsParent();
    void okFollowsTheSelection_data();
    void okFollowsTheSelection();
    void keyboardSelectionRunsTheHandler();
    void rereadingDisablesOk_data();
    void rereadingDisablesOk();
    void mdbFilterListsOnlyMdbFiles();
    void folderListGoesUpAndDown();
    void longFolderIsShortenedOnTheLeft();
    void composePath_data();
    void composePath();
    void okStoresTheComposedPath_data();
    void okStoresTheComposedPath();
    void failedStoreKeepsTheWindowOpen();
    void keysPressOnlyTheFocusedButton();
    void noTooltips();
    void modalShowingEndsWithOk();
    void closeBoxStoresNothing();
    void okRefusesAFileThatIsNoCatalogue_data();
    void okRefusesAFileThatIsNoCatalogue();
    void createMakesACatalogueAndGoesOn_data();
    void createMakesACatalogueAndGoesOn();
    void createNeverOverwrites();
    void createInAFolderThatCannotBeWritten();
    void restoreFromACopyGoesOnWithIt();
    // Last: it asks the application to end, which cannot be undone in this process.
    void cancelShowsTheErrorAndEndsTheProgram_data();
    void cancelShowsTheErrorAndEndsTheProgram();

private:
    TDBPathFM* openForm();

    // Optionals, so init makes each one new for every test and cleanup ends it; ending
    // PrivateConfig puts the environment back.
    std::optional<testsupport::PrivateConfig> m_config;
    std::optional<QTemporaryDir> m_folder;
    QString m_root;
    QString m_startFolder;
    QList<Message> m_messages;
    QStringList m_errors;
    // A QPointer turns null when the window deletes itself, which is how the tests see it close.
    QPointer<TDBPathFM> m_form;
};

void TestChoiceDBPathFM::initTestCase()
{
    // Kept to go back to in cleanup, since init changes the current folder.
    m_startFolder = QDir::currentPath();
    MessageDialogs::setHook(
        [this](MessageDialogs::Kind kind, const QString& title, const QString& text) {
            m_messages.append({kind, title, text});
        });
    TApplication::setErrorHook([this](const QString& message) { m_errors.append(message); });
}

void TestChoiceDBPathFM::init()
{
    m_config.emplace();
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
    m_root = m_folder->path();
    // Decoys: two names that differ from the catalogue only in letter case, a file with another
    // extension and a hidden one.
    for (const QString& name : {QStringLiteral("albarium.mdb"), QStringLiteral("Albarium.MDB"),
                                QStringLiteral("other.txt"), QStringLiteral(".hidden.mdb")})
        touch(m_root + u'/' + name);
    makeCatalogue(m_root + u'/' + kDatabase);
    // The hidden folder also holds a catalogue; the window must not list it.
    for (const QString& name :
         {QStringLiteral("Sub"), kSpecialFolder, QStringLiteral(".hiddenDir")}) {
        QVERIFY(QDir(m_root).mkdir(name));
        makeCatalogue(m_root + u'/' + name + u'/' + kDatabase);
    }
    QVERIFY(QDir::setCurrent(m_root));
    m_messages.clear();
    m_errors.clear();
    // Ends any terminated state an earlier test left, so Terminated only tells about this one.
    Application()->resetRunState();
}

void TestChoiceDBPathFM::cleanup()
{
    // Deleting null does nothing, so a window that already deleted itself is harmless here.
    delete m_form.data();
    delete DBPathFM;
    QDir::setCurrent(m_startFolder);
    // The current folder leaves the temporary one before that folder is removed.
    m_folder.reset();
    m_config.reset();
}

TDBPathFM* TestChoiceDBPathFM::openForm()
{
    m_form = new TDBPathFM(nullptr);
    m_form->show();
    m_form->activateWindow();
    // A window that does not become active only warns; the test goes on.
    if (!QTest::qWaitForWindowActive(m_form))
        qWarning("the window did not become active");
    return m_form;
}

void TestChoiceDBPathFM::controlsAreWhereTheyBelong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");

    // A height of -1: the control keeps the height its kind gives it.
    QTest::newRow("DirList") << QStringLiteral("DirList") << QStringLiteral("QTreeWidget")
                             << QRect(8, 56, 225, 182);
    QTest::newRow("Driver") << QStringLiteral("Driver") << QStringLiteral("QComboBox")
                            << QRect(8, 29, 225, -1);
    QTest::newRow("FileList") << QStringLiteral("FileList") << QStringLiteral("QListWidget")
                              << QRect(240, 29, 233, 177);
    QTest::newRow("Filter") << QStringLiteral("Filter") << QStringLiteral("QComboBox")
                            << QRect(240, 213, 233, -1);
    QTest::newRow("btnOK") << QStringLiteral("btnOK") << QStringLiteral("QPushButton")
                           << QRect(8, 241, 225, 33);
    QTest::newRow("btnCancel") << QStringLiteral("btnCancel") << QStringLiteral("QPushButton")
                               << QRect(240, 241, 233, 33);
    QTest::newRow("btnCreate") << QStringLiteral("btnCreate") << QStringLiteral("QPushButton")
                               << QRect(8, 282, 225, 33);
    QTest::newRow("btnRestore") << QStringLiteral("btnRestore") << QStringLiteral("QPushButton")
                                << QRect(240, 282, 233, 33);
    QTest::newRow("laPath") << QStringLiteral("laPath") << QStringLiteral("QLabel")
                            << QRect(10, 8, 463, -1);
}

void TestChoiceDBPathFM::controlsAreWhereTheyBelong()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);

    TDBPathFM* form = openForm();
    const QWidget* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->inherits(kind.toLatin1().constData()));
    QCOMPARE(control->parentWidget(), form);
    QCOMPARE(control->pos(), geometry.topLeft());
    QCOMPARE(control->width(), geometry.width());
    if (geometry.height() >= 0)
        QCOMPARE(control->height(), geometry.height());
    else
        QVERIFY(control->geometry().bottom() < (name == QLatin1String("Driver")   ? 56
                                                : name == QLatin1String("laPath") ? 29
                                                                                  : 241));
}

void TestChoiceDBPathFM::windowAndControlSettings()
{
    TDBPathFM* form = openForm();
    QCOMPARE(form->objectName(), QStringLiteral("DBPathFM"));
    QCOMPARE(form->windowTitle(),
             QStringLiteral("Выбор пути к файлу базы данных ( Albarium.mdb )"));
    // A screen reader names the controls that have no label.
    const std::pair<QWidget*, QString> named[] = {{form->DirList, QStringLiteral("Папки")},
                                                  {form->Driver, QStringLiteral("Диск")},
                                                  {form->FileList, QStringLiteral("Файлы")},
                                                  {form->Filter, QStringLiteral("Тип файлов")}};
    for (const auto& [widget, name] : named)
        QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
    // One row taller than the original, for "Создать каталог".
    QCOMPARE(form->size(), QSize(480, 323));
    QCOMPARE(form->minimumSize(), QSize(480, 323));
    QCOMPARE(form->maximumSize(), QSize(480, 323));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form->font().pixelSize(), 13);

    QVERIFY(form->laPath->font().bold());
    QCOMPARE(form->laPath->font().pixelSize(), 12);
    // 13 pixels high as designed, or the font's whole line where that is taller.
    QCOMPARE(form->laPath->height(), std::max(13, form->laPath->fontMetrics().height()));
    QCOMPARE(form->laPath->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form->laPath->focusPolicy(), Qt::NoFocus);

    QCOMPARE(form->btnOK->text(), QStringLiteral("Сохранить и продолжить"));
    QCOMPARE(form->btnCancel->text(), QStringLiteral("Выход"));
    QCOMPARE(form->btnCreate->text(), QStringLiteral("Создать каталог"));
    // No button is default or auto-default, so Enter pressed elsewhere presses none of them.
    for (const QPushButton* button : {form->btnOK, form->btnCancel, form->btnCreate}) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }
    QVERIFY(!form->btnOK->isEnabled());
    QVERIFY(form->btnCancel->isEnabled());
    QVERIFY(form->btnCreate->isEnabled());

    QVERIFY(!form->Filter->isEditable());
    QCOMPARE(form->Filter->count(), 2);
    QCOMPARE(form->Filter->itemText(0), QStringLiteral("Все файлы (*.*)"));
    QCOMPARE(form->Filter->itemData(0).toString(), QStringLiteral("*.*"));
    QCOMPARE(form->Filter->itemText(1), QStringLiteral("База данных Access (*.mdb)"));
    QCOMPARE(form->Filter->itemData(1).toString(), QStringLiteral("*.mdb"));
    QCOMPARE(form->Filter->currentIndex(), 0);

    QCOMPARE(form->FileList->selectionMode(), QAbstractItemView::SingleSelection);

    // The tab order is the order of declaration.
    const QList<QWidget*> order{form->DirList, form->Driver,    form->FileList, form->Filter,
                                form->btnOK,   form->btnCancel, form->btnCreate};
    QCOMPARE(form->focusWidget(), form->DirList);
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order.at(i)->nextInFocusChain();
        // Controls that never take focus, such as laPath, are skipped in the chain.
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, order.at(i + 1));
    }
}

void TestChoiceDBPathFM::opensInTheCurrentFolder()
{
    TDBPathFM* form = openForm();
    QCOMPARE(form->Directory(), m_root);
    QCOMPARE(form->laPath->text(), m_root);

    // The folder list runs from the volume's root down to the current folder, whose
    // visible subfolders follow.
    const QString volume = form->Driver->currentText();
    // The drive box shows the volume, a leading part of the root: "/" for any local folder.
    QVERIFY(m_root.startsWith(volume));
    QCOMPARE(form->DirList->topLevelItemCount(), 1);
    QCOMPARE(form->DirList->topLevelItem(0)->text(0), volume);
    QTreeWidgetItem* current = form->DirList->currentItem();
    QVERIFY(current);
    QCOMPARE(current->data(0, Qt::UserRole).toString(), m_root);
    QCOMPARE(current->text(0), QDir(m_root).dirName());
    QStringList subfolders = childNames(current);
    subfolders.sort();
    QStringList expected{QStringLiteral("Sub"), kSpecialFolder};
    expected.sort();
    QCOMPARE(subfolders, expected);
    // Each folder above the current one shows only the way down, a single child.
    for (const QTreeWidgetItem* item = current->parent(); item; item = item->parent())
        QCOMPARE(item->childCount(), 1);

    // The hidden file and the hidden folder are left out; the sort puts upper-case names first.
    QCOMPARE(listed(form->FileList),
             QStringList({QStringLiteral("Albarium.MDB"), kDatabase, QStringLiteral("albarium.mdb"),
                          QStringLiteral("other.txt")}));
    QVERIFY(form->FileList->selectedItems().isEmpty());
    QVERIFY(form->Driver->count() >= 1);
    QVERIFY(form->Driver->findText(QStringLiteral("/")) >= 0);
}

void TestChoiceDBPathFM::removedCurrentFolderGivesWayToItsParent_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("removed");
    QTest::newRow("the current folder") << "gone"
                                        << "gone";
    QTest::newRow("the current folder and its parent") << "gone/deeper"
                                                       << "gone";
    QTest::newRow("the current folder, its parent kept") << "Sub/gone"
                                                         << "Sub/gone";
}

void TestChoiceDBPathFM::removedCurrentFolderGivesWayToItsParent()
{
    QFETCH(QString, current);
    QFETCH(QString, removed);
    const QString folder = m_root + u'/' + current;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir::setCurrent(folder));
    // Removed after being made current, so the process's current folder no longer exists.
    QVERIFY(QDir(m_root + u'/' + removed).removeRecursively());
    QVERIFY(!QFileInfo::exists(folder));

    TDBPathFM* form = openForm();
    // The nearest folder that is left: "gone/deeper" with "gone" removed gives m_root, and
    // "Sub/gone" gives m_root/Sub.
    const QString expected = QFileInfo(m_root + u'/' + removed).path();
    QCOMPARE(form->Directory(), expected);
    QCOMPARE(form->DirList->currentItem()->data(0, Qt::UserRole).toString(), expected);
    QVERIFY(listed(form->FileList).contains(kDatabase));
}

void TestChoiceDBPathFM::okFollowsTheSelection_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("exact name") << kDatabase << true;
    // Only the exact name enables OK; names that differ in case do not.
    QTest::newRow("all lower case") << QStringLiteral("albarium.mdb") << false;
    QTest::newRow("upper-case extension") << QStringLiteral("Albarium.MDB") << false;
    QTest::newRow("other file") << QStringLiteral("other.txt") << false;
}

void TestChoiceDBPathFM::okFollowsTheSelection()
{
    QFETCH(QString, file);
    QFETCH(bool, enabled);

    TDBPathFM* form = openForm();
    clickFile(form, file);
    QCOMPARE(form->btnOK->isEnabled(), enabled);
    QCOMPARE(form->laPath->text(), m_root + u'/' + file);
    QCOMPARE(form->SelectedPath(), m_root + u'/' + file);
    // Enter on a file the window cannot take says why; on the catalogue it says nothing.
    form->FileList->setFocus();
    QTest::keyClick(form->FileList, Qt::Key_Return);
    if (enabled) {
        QVERIFY(m_messages.isEmpty());
    } else {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().kind, MessageDialogs::Kind::Warning);
        QVERIFY2(m_messages.first().text.contains(QStringLiteral("«%1» выбрать нельзя").arg(file)),
                 qPrintable(m_messages.first().text));
        // A name that differs from the catalogue only in case gets the hint about letter case, any
        // other name the hint about the needed file name.
        QVERIFY2(m_messages.first().text.contains(
                     file.compare(kDatabase, Qt::CaseInsensitive) == 0
                         ? QStringLiteral("с теми же заглавными и строчными буквами")
                         : QStringLiteral("файл с именем Albarium.mdb")),
                 qPrintable(m_messages.first().text));
    }
}

void TestChoiceDBPathFM::keyboardSelectionRunsTheHandler()
{
    TDBPathFM* form = openForm();
    form->FileList->setFocus();
    // Focus alone makes the first file current without selecting it; End then Home do.
    QTest::keyClick(form->FileList, Qt::Key_End);
    QCOMPARE(form->laPath->text(), m_root + u'/' + form->FileList->currentItem()->text());
    QStringList seen;
    for (int i = 0; i < form->FileList->count(); ++i) {
        // Home for the first row, then Down for each next one, so every file is passed once.
        QTest::keyClick(form->FileList, i == 0 ? Qt::Key_Home : Qt::Key_Down);
        const QString name = form->FileList->currentItem()->text();
        seen.append(name);
        QCOMPARE(form->laPath->text(), m_root + u'/' + name);
        QCOMPARE(form->btnOK->isEnabled(), name == kDatabase);
    }
    seen.sort();
    QCOMPARE(seen, listed(form->FileList));
}

void TestChoiceDBPathFM::rereadingDisablesOk_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("double-click on a folder") << QStringLiteral("double-click");
    QTest::newRow("Enter on a folder") << QStringLiteral("enter");
    QTest::newRow("the same folder again") << QStringLiteral("same folder");
    QTest::newRow("another filter") << QStringLiteral("filter");
}

void TestChoiceDBPathFM::rereadingDisablesOk()
{
    QFETCH(QString, how);

    TDBPathFM* form = openForm();
    clickFile(form, kDatabase);
    QVERIFY(form->btnOK->isEnabled());

    // The folder the window should show after rereading; two of the rows change it to m_root.
    QString folder = m_root + QStringLiteral("/Sub");
    if (how == QLatin1String("double-click")) {
        doubleClickFolder(form, folder);
    } else if (how == QLatin1String("enter")) {
        form->DirList->setCurrentItem(folderItem(form, folder));
        form->DirList->setFocus();
        QTest::keyClick(form->DirList, Qt::Key_Return);
    } else if (how == QLatin1String("same folder")) {
        // A double-click on the folder already shown also rereads it.
        folder = m_root;
        doubleClickFolder(form, folder);
    } else {
        folder = m_root;
        // Changing the filter rereads the current folder.
        form->Filter->setCurrentIndex(1);
    }
    QCOMPARE(form->Directory(), folder);
    QVERIFY(!form->btnOK->isEnabled());
    QVERIFY(form->FileList->selectedItems().isEmpty());
    QCOMPARE(form->laPath->text(), folder);
    QVERIFY(form->isVisible());

    // A matching file selected again enables it again.
    clickFile(form, kDatabase);
    QVERIFY(form->btnOK->isEnabled());
}

void TestChoiceDBPathFM::mdbFilterListsOnlyMdbFiles()
{
    TDBPathFM* form = openForm();
    form->Filter->setCurrentIndex(1);
    QCOMPARE(listed(form->FileList), QStringList({QStringLiteral("Albarium.MDB"), kDatabase,
                                                  QStringLiteral("albarium.mdb")}));
    form->Filter->setCurrentIndex(0);
    QVERIFY(listed(form->FileList).contains(QStringLiteral("other.txt")));
}

void TestChoiceDBPathFM::folderListGoesUpAndDown()
{
    TDBPathFM* form = openForm();
    doubleClickFolder(form, m_root + u'/' + kSpecialFolder);
    QCOMPARE(form->Directory(), m_root + u'/' + kSpecialFolder);
    QCOMPARE(listed(form->FileList), QStringList{kDatabase});
    QVERIFY(childNames(form->DirList->currentItem()).isEmpty());

    const QString parent = QFileInfo(m_root).absolutePath();
    // Going up to the temporary folder's parent, which the list shows above it.
    doubleClickFolder(form, parent);
    QCOMPARE(form->Directory(), parent);
    QVERIFY(childNames(form->DirList->currentItem()).contains(QDir(m_root).dirName()));
    QCOMPARE(form->laPath->text(),
             TDBPathFM::MinimizeName(parent, form->laPath->fontMetrics(), form->laPath->width()));
}

void TestChoiceDBPathFM::longFolderIsShortenedOnTheLeft()
{
    QString deep = m_root;
    // Eight long names make the path far wider than the label.
    for (int i = 0; i < 8; ++i)
        deep += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    QVERIFY(QDir().mkpath(deep));
    touch(deep + u'/' + kDatabase);

    TDBPathFM* form = openForm();
    form->setDirectory(deep);
    const QFontMetrics metrics = form->laPath->fontMetrics();
    const int width = form->laPath->width();
    const QString shown = form->laPath->text();
    QVERIFY2(shown.startsWith(QStringLiteral("/.../")), qPrintable(shown));
    // mid(4) drops "/..." and keeps from the next slash on: "/.../x/y" gives "/x/y".
    const QString kept = shown.mid(4);
    QVERIFY(deep.endsWith(kept));
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    // As many trailing folders as fit: one more would not have.
    const QString before = deep.left(deep.size() - kept.size());
    const QString oneMore = QStringLiteral("/...") + before.mid(before.lastIndexOf(u'/')) + kept;
    QVERIFY(metrics.horizontalAdvance(oneMore) > width);

    // A selected file's path is shown whole; the label clips it.
    clickFile(form, kDatabase);
    QCOMPARE(form->laPath->text(), deep + u'/' + kDatabase);
}

void TestChoiceDBPathFM::composePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << QStringLiteral("/data/discs")
                            << QStringLiteral("/data/discs/Albarium.mdb");
    // The root folder gives no double slash.
    QTest::newRow("root folder") << QStringLiteral("/") << QStringLiteral("/Albarium.mdb");
    QTest::newRow("folder ending in a slash")
        << QStringLiteral("/media/usb/") << QStringLiteral("/media/usb/Albarium.mdb");
}

void TestChoiceDBPathFM::composePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(TDBPathFM::ComposePath(folder, kDatabase), path);
}

void TestChoiceDBPathFM::okStoresTheComposedPath_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("current folder") << QString();
    QTest::newRow("spaces, Cyrillic, semicolon, hash, quotes") << kSpecialFolder;
}

void TestChoiceDBPathFM::okStoresTheComposedPath()
{
    QFETCH(QString, subfolder);

    TDBPathFM* form = openForm();
    QString folder = m_root;
    if (!subfolder.isEmpty()) {
        folder += u'/' + subfolder;
        doubleClickFolder(form, folder);
    }
    clickFile(form, kDatabase);
    QTest::mouseClick(form->btnOK, Qt::LeftButton);

    QVERIFY(m_errors.isEmpty());
    QCOMPARE(storedPath(), folder + u'/' + kDatabase);
    // Polled, so the window may go away a little after the click has returned.
    QTRY_VERIFY(m_form.isNull());
    QVERIFY(!DBPathFM);
}

void TestChoiceDBPathFM::failedStoreKeepsTheWindowOpen()
{
    const QString file = RegistryFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    // Not in the settings file's form, so storing DBPath fails on reading it.
    const QByteArray damaged = "not a settings file\n";
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }

    TDBPathFM* form = openForm();
    clickFile(form, kDatabase);
    QTest::mouseClick(form->btnOK, Qt::LeftButton);

    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith(
                 QStringLiteral("Файл настроек «%1» повреждён в строке 1").arg(file)),
             qPrintable(m_errors.first()));
    QVERIFY(form->isVisible());
    QVERIFY(form->btnOK->isEnabled());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // The failed store leaves the damaged file as it was.
    QCOMPARE(in.readAll(), damaged);
}

void TestChoiceDBPathFM::keysPressOnlyTheFocusedButton()
{
    TDBPathFM* form = openForm();
    // Enter on the folder list opens the folder; it presses no button.
    form->DirList->setFocus();
    // Enter rereads the folder and clears the selection, so the catalogue is clicked afterwards.
    QTest::keyClick(form->DirList, Qt::Key_Enter);
    clickFile(form, kDatabase);
    QVERIFY(form->btnOK->isEnabled());

    // Return on the file list with the catalogue selected neither stores nor speaks.
    QTest::keyClick(form->FileList, Qt::Key_Return);
    QVERIFY(form->isVisible());
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!QFile::exists(RegistryFilePath()));

    form->btnOK->setFocus();
    QTest::keyClick(form->btnOK, Qt::Key_Return);
    QCOMPARE(storedPath(), m_root + u'/' + kDatabase);
    QTRY_VERIFY(m_form.isNull());
}

void TestChoiceDBPathFM::noTooltips()
{
    TDBPathFM* form = openForm();
    QListWidgetItem* item = form->FileList->item(0);
    // Even an item with its own tooltip text must not show it.
    item->setToolTip(QStringLiteral("tip"));
    const QPoint at = form->FileList->visualItemRect(item).center();
    // Sent straight to the viewport, as a hover would after the tooltip delay.
    QHelpEvent event(QEvent::ToolTip, at, form->FileList->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(form->FileList->viewport(), &event);
    QVERIFY(!QToolTip::isVisible());
}

void TestChoiceDBPathFM::modalShowingEndsWithOk()
{
    bool wasModal = false;
    bool normalCursor = false;
    QVERIFY(whileShown([&](TDBPathFM* form) {
        wasModal = form->isModal() && form->isVisible();
        // Inside the modal showing no busy cursor is left over.
        normalCursor = QApplication::overrideCursor() == nullptr;
        clickFile(form, kDatabase);
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
    }));
    QVERIFY(wasModal);
    QVERIFY(normalCursor);
    QVERIFY(!DBPathFM);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(storedPath(), m_root + u'/' + kDatabase);
    // OK goes on with the program.
    QVERIFY(!Application()->Terminated());
}

void TestChoiceDBPathFM::closeBoxStoresNothing()
{
    // The close box leaves without a catalogue as Выход does, and says so once.
    QVERIFY(whileShown([](TDBPathFM* form) {
        clickFile(form, kDatabase);
        form->close();
    }));
    QVERIFY(!DBPathFM);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QFile::exists(RegistryFilePath()));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().kind, MessageDialogs::Kind::Error);
    QCOMPARE(m_messages.first().text, dbPathCancelText());
    QVERIFY(m_errors.isEmpty());
    QVERIFY(Application()->Terminated());
}

void TestChoiceDBPathFM::okRefusesAFileThatIsNoCatalogue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("пуст");
    QTest::newRow("text file") << QByteArray("Номер;Название\n")
                               << QStringLiteral("не является каталогом");
    QTest::newRow("damaged catalogue") << QByteArray() << QStringLiteral("повреждён");
    // Rows with empty content build their file in the test body, chosen by the row's tag.
    QTest::newRow("database without the catalogue's tables")
        << QByteArray() << QStringLiteral("не является каталогом этой программы");
}

void TestChoiceDBPathFM::okRefusesAFileThatIsNoCatalogue()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString folder = m_root + QStringLiteral("/Sub");
    const QString path = folder + u'/' + kDatabase;
    // Sub's catalogue is removed so the row's own file takes its place.
    QVERIFY(QFile::remove(path));
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    if (tag == QLatin1String("damaged catalogue")) {
        makeCatalogue(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Every page after the header page scrambled: the schema can no longer be read.
        for (qsizetype i = 100; i < bytes.size(); i += 3)
            bytes[i] = char(0xA5);
        file.seek(0);
        file.write(bytes);
    } else if (tag == QLatin1String("database without the catalogue's tables")) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), tag);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Notes (Text TEXT)")));
        }
        QSqlDatabase::removeDatabase(tag);
    } else {
        writeBytes(path, content);
    }
    // Kept to show afterwards that pressing OK left the file's bytes unchanged.
    const QByteArray before = testsupport::readFile(path);

    TDBPathFM* form = openForm();
    doubleClickFolder(form, folder);
    clickFile(form, kDatabase);
    // The name alone enables OK; the content is judged only when it is pressed.
    QVERIFY(form->btnOK->isEnabled());
    QTest::mouseClick(form->btnOK, Qt::LeftButton);

    // One message that names the file and says what is wrong; the window stays for another
    // choice and nothing is stored.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.contains(QStringLiteral("«%1»").arg(path)),
             qPrintable(m_messages.first().text));
    QVERIFY2(m_messages.first().text.contains(expected), qPrintable(m_messages.first().text));
    QVERIFY(m_errors.isEmpty());
    QVERIFY(form->isVisible());
    // Either there is no settings file at all or it holds no DBPath.
    QVERIFY(!QFile::exists(RegistryFilePath()) || storedPath() == QLatin1String("<none>"));
    QCOMPARE(testsupport::readFile(path), before);
    QVERIFY(!Application()->Terminated());
}

void TestChoiceDBPathFM::createMakesACatalogueAndGoesOn_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<int>("key");
    QTest::newRow("plain folder, Space") << QStringLiteral("New") << int(Qt::Key_Space);
    QTest::newRow("plain folder, Return") << QStringLiteral("New") << int(Qt::Key_Return);
    QTest::newRow("plain folder, keypad Enter") << QStringLiteral("New") << int(Qt::Key_Enter);
    QTest::newRow("spaces, Cyrillic, semicolon, hash, quotes")
        << kSpecialFolder + u'2' << int(Qt::Key_Space);
}

void TestChoiceDBPathFM::createMakesACatalogueAndGoesOn()
{
    QFETCH(QString, subfolder);
    QFETCH(int, key);
    const QString folder = m_root + u'/' + subfolder;
    QVERIFY(QDir(m_root).mkdir(subfolder));
    bool wasEnabled = true;
    QVERIFY(whileShown([&](TDBPathFM* form) {
        form->setDirectory(folder);
        // The new folder has no file selected, so OK is off when Create is pressed.
        wasEnabled = form->btnOK->isEnabled();
        // As a person does: Tab to the button, then Space or Enter.
        form->btnCreate->setFocus();
        // The key is stored as an int in the data table and turned back into a Qt::Key.
        QTest::keyClick(form->btnCreate, Qt::Key(key));
    }));
    QVERIFY(!wasEnabled);
    const QString path = folder + u'/' + kDatabase;
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(storedPath(), path);
    QVERIFY(!DBPathFM);
    QVERIFY(!Application()->Terminated());
    // The same catalogue the tool makes: the five categories, the media types, no discs.
    QCOMPARE(countOf(path, QStringLiteral("CDCategory")), 5);
    QVERIFY(countOf(path, QStringLiteral("CDType")) > 0);
    QCOMPARE(countOf(path, QStringLiteral("Discana")), 0);
    // The new catalogue passes the same check the program makes.
    QVERIFY(CatalogueFile::problems(path).isEmpty());
}

// "Восстановить из копии…", by keys: the selected catalogue's copy takes its place, the
// file before it is set aside, and start-up goes on with the catalogue.
void TestChoiceDBPathFM::restoreFromACopyGoesOnWithIt()
{
    const QString path = m_root + u'/' + kDatabase;
    QVERIFY(QFile::remove(path));
    CatalogueFile::create(path, 3, true);
    QCOMPARE(SafetyCopies(path).make(qint64(1) << 40, false).outcome, SafetyCopies::Outcome::Made);
    // Then the discs were lost.
    QVERIFY(QFile::remove(path));
    // Replaced by an empty catalogue: the copy holds 3 discs, the file now none.
    makeCatalogue(path);
    QCOMPARE(countOf(path, QStringLiteral("Discana")), 0);

    int lists = 0;
    QTimer picker;
    // Every 20 ms the picker looks for the copies list as the active modal widget and presses
    // Return on it; it can run because both modal loops process timers.
    connect(&picker, &QTimer::timeout, this, [&] {
        auto* list = qobject_cast<TSafetyCopiesFM*>(QApplication::activeModalWidget());
        if (!list)
            return;
        // The count is read before choosing; the test expects exactly one copy.
        lists = list->Count();
        QTest::keyClick(list->lvCopies, Qt::Key_Return);
    });
    picker.start(20);
    QVERIFY(whileShown([&](TDBPathFM* form) {
        clickFile(form, kDatabase);
        form->btnRestore->setFocus();
        QTest::keyClick(form->btnRestore, Qt::Key_Space);
    }));
    picker.stop();
    QCOMPARE(lists, 1);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().kind, MessageDialogs::Kind::Plain);
    QVERIFY2(m_messages.first().text.contains(QStringLiteral("восстановлен")),
             qPrintable(m_messages.first().text));
    QCOMPARE(storedPath(), path);
    QVERIFY(!DBPathFM);
    QVERIFY(!Application()->Terminated());
    QCOMPARE(countOf(path, QStringLiteral("Discana")), 3);
    // The file that was replaced is set aside under a name starting Albarium.mdb.before-restore-,
    // and it still has no discs.
    const QStringList aside =
        QDir(m_root).entryList({QStringLiteral("Albarium.mdb.before-restore-*")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(countOf(m_root + u'/' + aside.first(), QStringLiteral("Discana")), 0);
}

void TestChoiceDBPathFM::createNeverOverwrites()
{
    const QString folder = m_root + QStringLiteral("/Sub");
    const QString path = folder + u'/' + kDatabase;
    const QByteArray before = testsupport::readFile(path);
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();

    TDBPathFM* form = openForm();
    doubleClickFolder(form, folder);
    // Entering Sub rereads it with no file selected, so OK is off.
    QVERIFY(!form->btnOK->isEnabled());
    QTest::mouseClick(form->btnCreate, Qt::LeftButton);

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.contains(QStringLiteral("уже есть")),
             qPrintable(m_messages.first().text));
    QVERIFY2(m_messages.first().text.contains(folder), qPrintable(m_messages.first().text));
    QCOMPARE(testsupport::readFile(path), before);
    // Neither the bytes nor the modification time changed: the existing file was not rewritten.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    // That file is selected: OK goes on with it.
    QVERIFY(form->isVisible());
    QCOMPARE(form->SelectedPath(), path);
    QVERIFY(form->btnOK->isEnabled());
    QVERIFY(!QFile::exists(RegistryFilePath()) || storedPath() == QLatin1String("<none>"));
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
    QCOMPARE(storedPath(), path);
}

void TestChoiceDBPathFM::createInAFolderThatCannotBeWritten()
{
    // For root the read-only folder would still be writable, and the test would prove nothing.
    if (::geteuid() == 0)
        QSKIP("root may write into any folder");
    const QString folder = m_root + QStringLiteral("/Locked");
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Locked")));
    // The owner may read and enter the folder but not make files in it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    TDBPathFM* form = openForm();
    form->setDirectory(folder);
    QTest::mouseClick(form->btnCreate, Qt::LeftButton);
    // Write permission is given back before the checks, so cleanup can remove the folder even if
    // one of them fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.contains(QStringLiteral("нельзя записать")),
             qPrintable(m_messages.first().text));
    QVERIFY2(m_messages.first().text.contains(folder), qPrintable(m_messages.first().text));
    QVERIFY(form->isVisible());
    QVERIFY(!QFile::exists(folder + u'/' + kDatabase));
}

void TestChoiceDBPathFM::cancelShowsTheErrorAndEndsTheProgram_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Выход") << false;
    QTest::newRow("Esc") << true;
}

void TestChoiceDBPathFM::cancelShowsTheErrorAndEndsTheProgram()
{
    QFETCH(bool, escape);
    Application()->resetRunState();
    QVERIFY(whileShown([escape](TDBPathFM* form) {
        clickFile(form, kDatabase);
        if (escape)
            QTest::keyClick(form->FileList, Qt::Key_Escape);
        else
            QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    }));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().kind, MessageDialogs::Kind::Error);
    QCOMPARE(m_messages.first().title, QStringLiteral("Ошибка"));
    // The whole text is compared, line break characters included.
    QCOMPARE(m_messages.first().text,
             QString::fromUtf8(
                 "Путь к базе данных не задан\n\rлибо задан неверно.Приложение будет закрыто."));
    QVERIFY(Application()->Terminated());
    QVERIFY(!DBPathFM);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QFile::exists(RegistryFilePath()));
}

int main(int argc, char* argv[])
{
    // The application object is made before the tests because the window and the checks call
    // Application().
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    TestChoiceDBPathFM test;
    // The slots run in the order declared, so the one that ends the program runs last.
    return QTest::qExec(&test, argc, argv);
}

#include "TestChoiceDBPathFM.moc"
