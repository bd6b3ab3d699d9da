/*
 * The file chooser through which start-up learns where the catalogue file lies. The constructor
 * builds fixed-geometry controls, fills the drive box from the mounted volumes, connects the
 * signals and opens the working folder. setDirectory is the single way to change folder: it
 * settles on a folder that exists, remembers it for its volume, then rebuilds the folder tree, the
 * drive selection, the file list and the path label in that order. OK, create and restore end in
 * accept, which stores the path and closes; every other way out goes through leave, and FDone
 * keeps its message to one.
 */
#include "ChoiceDBPathFM.h"

#include "AccessImport.h"
#include "Application.h"
#include "BusyCursor.h"
#include "CatalogueCheck.h"
#include "CatalogueFile.h"
#include "MessageDialogs.h"
#include "SafetyCopiesFM.h"
#include "VelmoraRegistry.h"
#include "dmBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>

#include <unistd.h>

namespace albarium {

// Set by the constructor and cleared by the destructor only while it still points at that window.
TDBPathFM* DBPathFM = nullptr;

namespace {

const QString kDatabaseName = QStringLiteral("Albarium.mdb");
const QString kEllipsis = QStringLiteral("...");

// The mounted volumes that hold folders, by root path; "/" is always among them.
QStringList mountedRoots()
{
    // Seeding "/" keeps the list from being empty and gives volumeRoot its fallback; roots already
    // listed are skipped.
    QStringList roots{QStringLiteral("/")};
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& volume : volumes) {
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady() && QFileInfo(root).isDir() &&
            !roots.contains(root))
            roots.append(root);
    }
    // After sorting, "/" comes first, since it is a prefix of every other root.
    roots.sort();
    return roots;
}

// "*.*" means every file, as it did where the filter text comes from; masks match
// without regard to letter case there too.
QStringList nameFilters(const QString& mask)
{
    QStringList filters;
    // Example: "*.mdb;*.*" gives "*.mdb" and "*"; empty parts such as those in ";;" are dropped.
    for (const QString& part : mask.split(u';', Qt::SkipEmptyParts))
        filters.append(part == QLatin1String("*.*") ? QStringLiteral("*") : part);
    return filters;
}

// The working folder, also when it was removed after start: then the kernel still names
// it, as "<path> (deleted)", and the walk below settles on its nearest parent.
QString workingFolder()
{
    const QString current = QDir::currentPath();
    if (!current.isEmpty())
        return current;
    return QFileInfo(QStringLiteral("/proc/self/cwd")).symLinkTarget();
}

// The folder, or its nearest parent that still exists, else the home folder, else the
// root. Each step goes one level up, so the walk always ends.
QString existingFolder(const QString& path)
{
    if (QDir::isAbsolutePath(path)) {
        // Example: "/home/u/gone/sub" tries "/home/u/gone/sub", then "/home/u/gone", then
        // "/home/u" and returns the first that exists; "/home/u/old (deleted)" settles on
        // "/home/u".
        for (QString folder = QDir::cleanPath(path);; folder = QFileInfo(folder).path()) {
            if (QFileInfo(folder).isDir())
                return folder;
            // The parent of "/" is "/" again, so without this stop the loop would never end.
            if (folder == QLatin1String("/"))
                break;
        }
    }
    const QString home = QDir::cleanPath(QDir::homePath());
    // A relative or empty path skips the walk and lands here directly.
    return QDir::isAbsolutePath(home) && QFileInfo(home).isDir() ? home : QStringLiteral("/");
}

} // namespace

TDBPathFM::TDBPathFM(QWidget* owner)
    : QDialog(owner), DirList(new QTreeWidget(this)), Driver(new QComboBox(this)),
      FileList(new QListWidget(this)), Filter(new QComboBox(this)), btnOK(new QPushButton(this)),
      btnCancel(new QPushButton(this)), laPath(new QLabel(this)), btnCreate(new QPushButton(this)),
      btnRestore(new QPushButton(this))
{
    DBPathFM = this;
    setObjectName(QStringLiteral("DBPathFM"));
    setWindowTitle(QCoreApplication::translate("ChoiceDBPathFM",
                                               "Выбор пути к файлу базы данных ( Albarium.mdb )"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Destroyed whenever it closes, also at the end of a modal showing.
    setAttribute(Qt::WA_DeleteOnClose);
    // One row more than the original window, for "Создать каталог" and "Восстановить из
    // копии…"; the other controls keep their places.
    setFixedSize(480, 323);
    setSizeGripEnabled(false);

    QFont face(QStringLiteral("MS Sans Serif"));
    face.setPixelSize(13);
    setFont(face);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);

    DirList->setObjectName(QStringLiteral("DirList"));
    DirList->setGeometry(8, 56, 225, 182);
    DirList->setHeaderHidden(true);
    DirList->setRootIsDecorated(false);
    DirList->setItemsExpandable(false);
    DirList->setIndentation(10);
    DirList->setSelectionMode(QAbstractItemView::SingleSelection);

    Driver->setObjectName(QStringLiteral("Driver"));
    Driver->setGeometry(8, 29, 225, 21);
    // The volumes are read once; a volume mounted while the window is open does not appear.
    FVolumes = mountedRoots();
    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    // Each item carries its root as data; selectDriver finds the item by it and DriverChange reads
    // it back.
    for (const QString& root : std::as_const(FVolumes))
        Driver->addItem(driveIcon, root, root);

    // Named for a screen reader: the lists and the drive box have no label of their own.
    DirList->setAccessibleName(QCoreApplication::translate("ChoiceDBPathFM", "Папки"));
    Driver->setAccessibleName(QCoreApplication::translate("ChoiceDBPathFM", "Диск"));
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setAccessibleName(QCoreApplication::translate("ChoiceDBPathFM", "Файлы"));
    FileList->setGeometry(240, 29, 233, 177);
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);

    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setGeometry(240, 213, 233, 21);
    Filter->setEditable(false);
    Filter->setAccessibleName(QCoreApplication::translate("ChoiceDBPathFM", "Тип файлов"));
    // The text alternates label and pattern, for example the label "База данных Access (*.mdb)"
    // with the data "*.mdb".
    const QStringList filterParts =
        QCoreApplication::translate("ChoiceDBPathFM",
                                    "Все файлы (*.*)|*.*|База данных Access (*.mdb)|*.mdb")
            .split(u'|');
    // The pairs are read two at a time; a trailing label without a pattern is ignored.
    for (qsizetype i = 0; i + 1 < filterParts.size(); i += 2)
        Filter->addItem(filterParts.at(i), filterParts.at(i + 1));
    Filter->setCurrentIndex(0);

    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(8, 241, 225, 33);
    btnOK->setText(QCoreApplication::translate("ChoiceDBPathFM", "Сохранить и продолжить"));
    btnOK->setIcon(QIcon::fromTheme(QStringLiteral("document-save"),
                                    style()->standardIcon(QStyle::SP_DialogSaveButton)));
    btnOK->setCursor(Qt::PointingHandCursor);
    btnOK->setAutoDefault(false);
    btnOK->setDefault(false);
    // Enabled only by FileListClick, for a file named exactly Albarium.mdb.
    btnOK->setEnabled(false);

    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(240, 241, 233, 33);
    btnCancel->setText(QCoreApplication::translate("ChoiceDBPathFM", "Выход"));
    btnCancel->setIcon(QIcon::fromTheme(QStringLiteral("application-exit"),
                                        style()->standardIcon(QStyle::SP_DialogCloseButton)));
    btnCancel->setCursor(Qt::PointingHandCursor);
    btnCancel->setAutoDefault(false);
    btnCancel->setDefault(false);

    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnCreate->setGeometry(8, 282, 225, 33);
    btnCreate->setText(QCoreApplication::translate("ChoiceDBPathFM", "Создать каталог"));
    btnCreate->setIcon(QIcon::fromTheme(QStringLiteral("document-new"),
                                        style()->standardIcon(QStyle::SP_FileDialogNewFolder)));
    btnCreate->setCursor(Qt::PointingHandCursor);
    btnCreate->setAutoDefault(false);
    btnCreate->setDefault(false);

    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setGeometry(240, 282, 233, 33);
    btnRestore->setText(QCoreApplication::translate("ChoiceDBPathFM", "Восстановить из копии…"));
    btnRestore->setIcon(QIcon::fromTheme(QStringLiteral("document-revert"),
                                         style()->standardIcon(QStyle::SP_BrowserReload)));
    btnRestore->setCursor(Qt::PointingHandCursor);
    btnRestore->setAutoDefault(false);
    btnRestore->setDefault(false);

    laPath->setObjectName(QStringLiteral("laPath"));
    laPath->setGeometry(10, 8, 463, 13);
    laPath->setFixedSize(463, 13);
    laPath->setWordWrap(false);
    laPath->setTextFormat(Qt::PlainText);
    QFont pathFont = face;
    pathFont.setBold(true);
    pathFont.setPixelSize(12);
    laPath->setFont(pathFont);
    QPalette pathPalette = laPath->palette();
    pathPalette.setColor(QPalette::WindowText, Qt::red);
    laPath->setPalette(pathPalette);
    // A path is clipped sideways on purpose, but never from below: its underscores show.
    laPath->setFixedSize(463, std::max(13, laPath->fontMetrics().height()));

    // Focus moves in the same order as the control fields are declared.
    setTabOrder(DirList, Driver);
    setTabOrder(Driver, FileList);
    setTabOrder(FileList, Filter);
    setTabOrder(Filter, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, btnCreate);
    setTabOrder(btnCreate, btnRestore);
    DirList->setFocus();

    connect(DirList, &QTreeWidget::itemActivated, this,
            handler(this, &TDBPathFM::DirListActivated));
    // The drive box was filled before this connection, so adding its items did not call
    // DriverChange.
    connect(Driver, &QComboBox::currentIndexChanged, this, handler(this, &TDBPathFM::DriverChange));
    connect(FileList, &QListWidget::itemSelectionChanged, this,
            handler(this, &TDBPathFM::FileListClick));
    connect(FileList, &QListWidget::itemActivated, this,
            handler(this, &TDBPathFM::FileListActivated));
    connect(Filter, &QComboBox::currentIndexChanged, this, handler(this, &TDBPathFM::FilterChange));
    connect(btnOK, &QPushButton::clicked, this, handler(this, &TDBPathFM::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, handler(this, &TDBPathFM::btnCancelClick));
    connect(btnCreate, &QPushButton::clicked, this, handler(this, &TDBPathFM::btnCreateClick));
    connect(btnRestore, &QPushButton::clicked, this, handler(this, &TDBPathFM::btnRestoreClick));

    // The window shows no tooltips, not even those the item views offer on their own.
    installEventFilter(this);
    // Only widgets existing at this point get the filter.
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children)
        child->installEventFilter(this);

    // The window is centred in the primary screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // This comes last because setDirectory fills the controls and relies on every control being
    // built.
    setDirectory(workingFolder());
}

TDBPathFM::~TDBPathFM()
{
    if (DBPathFM == this)
        DBPathFM = nullptr;
}

QString TDBPathFM::ComposePath(const QString& folder, const QString& fileName)
{
    // Example: ("/", "a") gives "/a" and ("/home", "a") gives "/home/a"; an empty file name gives
    // the folder with one trailing slash.
    return folder.endsWith(u'/') ? folder + fileName : folder + u'/' + fileName;
}

QString TDBPathFM::MinimizeName(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // Example: for "/home/user/docs/cat" it tries "/.../user/docs/cat", then "/.../docs/cat", then
    // "/.../cat", and returns the first that fits.
    for (qsizetype dropped = 1; dropped < parts.size(); ++dropped) {
        const QString shortened = u'/' + kEllipsis + u'/' + parts.mid(dropped).join(u'/');
        if (metrics.horizontalAdvance(shortened) <= width)
            return shortened;
    }
    // Not even the last folder fits: the label clips what is left.
    return parts.isEmpty() ? path : kEllipsis + u'/' + parts.last();
}

QString TDBPathFM::volumeRoot(const QString& folder) const
{
    QString best = QStringLiteral("/");
    for (const QString& root : FVolumes) {
        // Comparing against the root plus a slash keeps "/mnt/database" out of root "/mnt/data".
        // The longest matching root wins, so on volumes "/" and "/home" the folder "/home/u"
        // belongs to "/home".
        const bool inside = folder == root || folder.startsWith(ComposePath(root, QString()));
        if (inside && root.size() > best.size())
            best = root;
    }
    return best;
}

void TDBPathFM::setDirectory(const QString& path)
{
    // A folder removed meanwhile gives way to the nearest one that still exists.
    const QString folder = existingFolder(path);
    // FDirectory is set first because every step after it reads the folder from there.
    FDirectory = folder;
    FVolumeFolders.insert(volumeRoot(folder), folder);
    readDirList();
    selectDriver();
    readFileList();
    showFolder();
}

QString TDBPathFM::SelectedPath() const
{
    const QList<QListWidgetItem*> selected = FileList->selectedItems();
    if (selected.isEmpty())
        return {};
    // The list allows single selection, so the first selected item is the only one.
    return ComposePath(FDirectory, selected.first()->text());
}

void TDBPathFM::readDirList()
{
    // The tree is rebuilt with its signals blocked, so clearing it and setting the current item
    // send nothing.
    const QSignalBlocker blocker(DirList);
    DirList->clear();

    const QString root = volumeRoot(FDirectory);
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // Example: "/home/u/docs" on volume "/home" gives the items "/home", "u" and "docs" in a
    // chain, with the data "/home", "/home/u" and "/home/u/docs".
    auto* current = new QTreeWidgetItem(DirList, QStringList{root});
    current->setData(0, Qt::UserRole, root);
    current->setIcon(0, openIcon);
    QString walked = root;
    // Removing the root's characters leaves the folders below it; with root "/" the folder "/home"
    // gives "home".
    const QStringList below = FDirectory.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : below) {
        walked = ComposePath(walked, name);
        current = new QTreeWidgetItem(current, QStringList{name});
        current->setData(0, Qt::UserRole, walked);
        current->setIcon(0, openIcon);
    }

    // An unreadable folder lists no subfolders; the tree then shows only the chain down to it.
    const QStringList subfolders =
        QDir(FDirectory)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                       QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& name : subfolders) {
        auto* item = new QTreeWidgetItem(current, QStringList{name});
        item->setData(0, Qt::UserRole, ComposePath(FDirectory, name));
        item->setIcon(0, closedIcon);
    }
    // The user cannot expand items, so everything is expanded here.
    DirList->expandAll();
    DirList->setCurrentItem(current);
    DirList->scrollToItem(current);
}

void TDBPathFM::selectDriver()
{
    const QSignalBlocker blocker(Driver);
    // A folder whose root is not among the items gives index -1 and clears the box; with signals
    // blocked, DriverChange is not re-entered.
    Driver->setCurrentIndex(Driver->findData(volumeRoot(FDirectory)));
}

void TDBPathFM::readFileList()
{
    {
        // Clearing the list would otherwise send itemSelectionChanged and run FileListClick on a
        // half-built list; the inner scope ends the block before the button changes.
        const QSignalBlocker blocker(FileList);
        FileList->clear();
        QDir folder(FDirectory);
        folder.setNameFilters(nameFilters(Filter->currentData().toString()));
        // Hidden and special files stay out; names are listed as stored.
        folder.setFilter(QDir::Files);
        folder.setSorting(QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        FileList->addItems(folder.entryList());
    }
    // A fresh list has no selection, so OK stays disabled until a file is selected.
    btnOK->setEnabled(false);
}

void TDBPathFM::showFolder()
{
    // The label's own width decides how much of the path is replaced by "...".
    laPath->setText(MinimizeName(FDirectory, laPath->fontMetrics(), laPath->width()));
}

void TDBPathFM::DirListActivated(QTreeWidgetItem* item, int)
{
    if (item)
        setDirectory(item->data(0, Qt::UserRole).toString());
}

void TDBPathFM::DriverChange(int index)
{
    // The box sends -1 when no item is current, as happens when selectDriver finds no match.
    if (index < 0)
        return;
    const QString root = Driver->itemData(index).toString();
    // The volume's last-visited folder is reopened, or the root on the first visit; example: after
    // "/home/u/docs", choosing "/home" returns there.
    setDirectory(FVolumeFolders.value(root, root));
}

void TDBPathFM::FilterChange(int)
{
    // The label is reset because FileListClick may have left a file's full path in it.
    readFileList();
    showFolder();
}

void TDBPathFM::FileListClick()
{
    const QString path = SelectedPath();
    // The full path is shown, not shortened; it is empty when nothing is selected.
    laPath->setText(path);
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    // The comparison is case-sensitive: "albarium.mdb" leaves the button disabled.
    btnOK->setEnabled(fileName == kDatabaseName);
}

void TDBPathFM::FileListActivated(QListWidgetItem* item)
{
    // Activating the exact name does nothing, so it does not press OK.
    if (!item || item->text() == kDatabaseName)
        return;
    // The list shows every file; one that cannot be chosen says why instead of leaving the
    // button grey without a word.
    const QString name = item->text();
    // A name that differs only in letter case gets the advice to rename it; any other name gets
    // the general message.
    if (name.compare(kDatabaseName, Qt::CaseInsensitive) == 0)
        MessageDialogs::warning(
            QCoreApplication::translate(
                "ChoiceDBPathFM",
                "Файл «%1» выбрать нельзя: имя каталога должно быть в точности Albarium.mdb, с "
                "теми же заглавными и строчными буквами (такое имя, как у этого файла, бывает у "
                "копии из Windows, где буквы в именах не различаются). Переименуйте файл в "
                "Albarium.mdb и выберите его снова.")
                .arg(name));
    else
        MessageDialogs::warning(
            QCoreApplication::translate("ChoiceDBPathFM",
                                        "Файл «%1» выбрать нельзя: каталог программы — это файл "
                                        "с именем Albarium.mdb. Выберите такой файл или "
                                        "создайте новый каталог.")
                .arg(name));
}

void TDBPathFM::accept(const QString& path)
{
    WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                  RegValue(path));
    // FDone is set before close so that the close event does not run leave.
    FDone = true;
    close();
}

void TDBPathFM::btnOKClick()
{
    const QString path = SelectedPath();
    CatalogueVerdict verdict;
    {
        // The busy cursor lives only in this scope, so it is gone before any message box appears.
        const BusyCursor busy;
        verdict = checkCatalogue(path);
    }
    switch (verdict.kind) {
    case CatalogueVerdict::Kind::Usable:
        accept(path);
        return;
    case CatalogueVerdict::Kind::Access:
        // The catalogue brought over is stored by the import itself.
        if (AccessImport::offer(path)) {
            FDone = true;
            close();
        }
        return;
    case CatalogueVerdict::Kind::Missing:
        MessageDialogs::warning(
            QCoreApplication::translate("ChoiceDBPathFM",
                                        "Файл «%1» не найден или это не обычный файл.")
                .arg(path));
        break;
    case CatalogueVerdict::Kind::Unusable:
    case CatalogueVerdict::Kind::Damaged:
        // A damaged catalogue is not chosen to work in; start-up offers to read it.
        MessageDialogs::warning(verdict.message);
        break;
    }
    // Nothing is stored: the user may pick another file.
    readFileList();
    showFolder();
}

void TDBPathFM::btnRestoreClick()
{
    const QString selected = SelectedPath();
    // The selected file counts only if its name is exactly Albarium.mdb; otherwise the path from
    // GetDBPath is used.
    const QString catalogue =
        QFileInfo(selected).fileName() == kDatabaseName ? selected : GetDBPath();
    const QString copy = ChooseSafetyCopy(this, catalogue);
    // An empty copy means none was picked; a failed restore also leaves the window open.
    if (copy.isEmpty() || !RestoreSafetyCopy(copy, catalogue))
        return;
    accept(catalogue);
}

void TDBPathFM::btnCreateClick()
{
    const QString path = ComposePath(FDirectory, kDatabaseName);
    // A dangling symbolic link is not reported by exists but is still caught by isSymLink, so
    // nothing is ever written over an existing entry.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        MessageDialogs::warning(
            QCoreApplication::translate("ChoiceDBPathFM",
                                        "В папке «%1» уже есть файл Albarium.mdb; он не "
                                        "будет заменён. Файл выбран: нажмите «Сохранить "
                                        "и продолжить», чтобы открыть его.")
                .arg(FDirectory));
        // The existing file is selected so that the user can press OK at once.
        selectFile(kDatabaseName);
        return;
    }
    const QByteArray folder = QFile::encodeName(FDirectory);
    // The folder must be writable and searchable for the current user; its name is encoded as the
    // file system expects.
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        MessageDialogs::warning(
            QCoreApplication::translate("ChoiceDBPathFM",
                                        "В папку «%1» нельзя записать: у вас нет прав на "
                                        "запись в неё. Выберите другую папку.")
                .arg(FDirectory));
        return;
    }
    try {
        // The busy cursor ends with the try block, before the warning in the catch is shown.
        const BusyCursor busy;
        CatalogueFile::create(path, 0, true);
    } catch (const AppError& error) {
        MessageDialogs::warning(
            QCoreApplication::translate("ChoiceDBPathFM", "Не удалось создать каталог «%1».")
                .arg(path) +
            QStringLiteral("\n\r") + error.message());
        readFileList();
        showFolder();
        return;
    }
    accept(path);
}

void TDBPathFM::selectFile(const QString& name)
{
    readFileList();
    const QList<QListWidgetItem*> found = FileList->findItems(name, Qt::MatchExactly);
    // Without a match the label is reset, as FileListClick would otherwise have set it.
    if (found.isEmpty()) {
        showFolder();
        return;
    }
    FileList->setCurrentItem(found.first());
    // Selecting the item sends itemSelectionChanged, since signals are not blocked here, so
    // FileListClick runs and enables OK for the exact name.
    found.first()->setSelected(true);
    FileList->setFocus();
}

void TDBPathFM::leave()
{
    // FDone is set before the message, so a close during or after it does not call leave again.
    FDone = true;
    MessageDialogs::error(dbPathCancelText());
    // Without an application object only the message appears; the program is not ended here.
    if (TApplication* app = Application()) {
        // Without a catalogue the program has done nothing it was started for.
        app->setStartupFailed();
        app->Terminate();
    }
}

void TDBPathFM::btnCancelClick()
{
    leave();
    // Before the main loop runs, asking the program to end does not end this window's
    // modal loop, so the window goes as well; nothing is stored.
    if (isVisible())
        close();
}

void TDBPathFM::FormClose(QCloseEvent*)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The close box and Alt+F4 leave without a catalogue too, and say so just once.
    if (!FDone)
        leave();
}

void TDBPathFM::closeEvent(QCloseEvent* event)
{
    // This runs for every close, including those from accept and btnCancelClick, which set FDone
    // beforehand.
    FormClose(event);
    QDialog::closeEvent(event);
}

void TDBPathFM::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc leaves as Выход does, with its message; it is no close box that would leave
        // without a word.
        event->accept();
        // Without this, QDialog would treat Esc as a rejection and close without going through
        // btnCancelClick.
        btnCancelClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Neither is the default button either: Enter presses only the focused one.
        QWidget* focused = focusWidget();
        // btnRestore is not in this list, so Enter while it has focus does nothing.
        if ((focused == btnOK || focused == btnCancel || focused == btnCreate) &&
            focused->isEnabled())
            static_cast<QPushButton*>(focused)->click();
        event->accept();
        return;
    }
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TDBPathFM::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows tooltip events for the dialog and every child that got the filter.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QDialog::eventFilter(watched, event);
}

int TDBPathFM::ShowModal()
{
    // The normal cursor while the window is open, hand cursors on the buttons included;
    // the busy operation that shows it restores the default cursor when it ends.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return exec();
}

void ShowDBPathForm()
{
    const BusyCursor busy;
    if (TApplication* app = Application())
        app->CreateForm(DBPathFM);
    else
        DBPathFM = new TDBPathFM(nullptr);
    // Through a QPointer, a null global shows nothing.
    if (const QPointer<TDBPathFM> form = DBPathFM)
        form->ShowModal();
}

} // namespace albarium
