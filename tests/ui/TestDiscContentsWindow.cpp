#include "AccessImport.h"
#include "DiscContents.h"
#include "DiscContentsModel.h"
#include "DiscContentsPage.h"
#include "FileSearchWorker.h"
#include "FindFileDialog.h"
#include "ProgramLanguage.h"
#include "ScanSource.h"
#include "UiFixture.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <functional>

using namespace albarium;

namespace {

// Writes a file of the given size, making its folders.
void writeFile(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(size, 'x'));
}

// A small medium: two folders, files at the top, names that sort by their numbers.
void makeMusicFolder(const QString& root)
{
    writeFile(root + QStringLiteral("/readme.txt"), 1500);
    writeFile(root + QStringLiteral("/b.txt"), 3);
    writeFile(root + QStringLiteral("/Фото.JPG"), 10);
    writeFile(root + QStringLiteral("/Альбом 2/Трек 01.mp3"), 2048);
    writeFile(root + QStringLiteral("/Альбом 2/Трек 10.mp3"), 3 * 1024 * 1024);
    writeFile(root + QStringLiteral("/Альбом 2/Трек 2.mp3"), 5);
    QDir().mkpath(root + QStringLiteral("/Альбом 10"));
}

QStringList namesUnder(const QAbstractItemModel* model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, DiscContentsModel::NameColumn, parent).data().toString();
    return names;
}

QModelIndex rowNamed(const QAbstractItemModel* model, const QString& name,
                     const QModelIndex& parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

// Answers the modal widgets that appear while an action runs, one step per tick: each
// step is given the active modal widget and says whether it handled it.
class ModalDriver
{
public:
    using Step = std::function<bool(QWidget* modal)>;
    explicit ModalDriver(QList<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || m_next >= m_steps.size())
                return;
            if (m_steps[m_next](modal))
                ++m_next;
        });
        m_timer.start(10);
    }
    int done() const { return int(m_next); }

private:
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QTimer m_timer;
};

// Types as a keyboard would, letter by letter, whatever the alphabet.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(letter.toUpper().unicode()),
                            QString(letter), Qt::NoModifier);
}

ModalDriver::Step answerSourceQuestion(const QString& button)
{
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Keys reach the box once it is the active window, as a person's would.
        if (!box || box->objectName() != QStringLiteral("ScanSourceQuestion") ||
            !box->isActiveWindow())
            return false;
        // A person moves to the answer and presses Enter on it.
        auto* answer = box->findChild<QPushButton*>(button);
        answer->setFocus();
        QTest::keyClick(answer, Qt::Key_Return);
        return true;
    };
}

// Answers the question asked before a disc scanned already is scanned again, pressing
// Enter on "Да" or "Нет" as a person would; the question's text is kept.
ModalDriver::Step answerRescanQuestion(const QString& answer, QString* asked = nullptr)
{
    return [answer, asked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || !box->text().contains(QStringLiteral("уже сканирован")) ||
            !box->isActiveWindow())
            return false;
        if (asked)
            *asked = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer) {
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Return);
                return true;
            }
        return false;
    };
}

ModalDriver::Step pickInFileDialog(const QString& path, bool folder)
{
    return [path, folder](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        if (folder) {
            dialog->setDirectory(path);
        } else {
            dialog->setDirectory(QFileInfo(path).absolutePath());
            dialog->selectFile(path);
        }
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

} // namespace

// What is on each disc, from the window: scanning a folder into a disc, its files on the
// "Содержимое" page, and finding a file on any disc.
// The medium's first level as the page lists it: folders first, numbers as numbers, then the
// files in the desktop's alphabet (Cyrillic before Latin on a Russian desktop, after it
// elsewhere, as the list's own sort does).
static QStringList musicRootInOrder()
{
    const QStringList folders{QStringLiteral("Альбом 2"), QStringLiteral("Альбом 10")};
    const QStringList latinFiles{QStringLiteral("b.txt"), QStringLiteral("readme.txt")};
    const QString cyrillicFile = QStringLiteral("Фото.JPG");
    if (QLocale().language() == QLocale::Russian)
        return folders + QStringList{cyrillicFile} + latinFiles;
    return folders + latinFiles + QStringList{cyrillicFile};
}

class TestDiscContentsWindow : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_media;

    QString media(const QString& name) const { return m_media->filePath(name); }

    static void selectDisc(UiFixture& ui, int id)
    {
        QVERIFY(ui.window()->taCDList->Locate(QStringLiteral("IDDisc"), id));
        QCOMPARE(ui.currentId(), id);
    }

    // Scans a folder into the selected disc through the action, answering its dialogs.
    static void scanFolder(UiFixture& ui, const QString& folder)
    {
        ModalDriver driver(
            {answerSourceQuestion(QStringLiteral("btnFolder")), pickInFileDialog(folder, true)});
        ui.window()->acScanCD->Update();
        QVERIFY(ui.window()->acScanCD->isEnabled());
        // The toolbar's button, as a person clicks it.
        auto* button = ui.window()->findChild<QToolButton*>(QStringLiteral("tbScanCD"));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(driver.done(), 2);
        QVERIFY2(ui.errors.isEmpty(), qPrintable(ui.errors.join(u'\n')));
    }

    // Scans a folder into a disc with the tool, as a shell would.
    static void scanByTool(UiFixture& ui, int disc, const QString& folder)
    {
        const testsupport::ToolRun scan =
            testsupport::runTool({QStringLiteral("scan"), ui.catalogue().path(),
                                  QStringLiteral("--id"), QString::number(disc), folder});
        QVERIFY2(scan.finished && scan.exitCode == 0, qPrintable(scan.err));
    }

    static qint64 scannedAt(UiFixture& ui, int disc)
    {
        return ui.catalogue()
            .scalar(QStringLiteral("SELECT Scanned FROM DiscScan WHERE IDDisc = %1").arg(disc))
            .toLongLong();
    }

private slots:
    void init()
    {
        m_media.emplace();
        AccessImport::setToolPath(QStringLiteral(ALBARIUM_TOOL));
    }
    void cleanup()
    {
        AccessImport::setToolPath({});
        m_media.reset();
    }

    // Discs are scanned one after another from where the desktop mounts them: the next
    // chooser opens in the folder holding the last one scanned, with the home folder and the
    // media mounted now in its side bar.
    void chooserOpensBesideTheLastSource()
    {
        const QString first = media(QStringLiteral("shelf/Диск 1"));
        writeFile(first + QStringLiteral("/a.txt"), 1);
        UiFixture ui;
        selectDisc(ui, 2);
        scanFolder(ui, first);

        QString opened;
        QList<QUrl> places;
        ModalDriver driver({answerRescanQuestion(QStringLiteral("Да")),
                            answerSourceQuestion(QStringLiteral("btnFolder")), [&](QWidget* modal) {
                                auto* dialog = qobject_cast<QFileDialog*>(modal);
                                if (!dialog)
                                    return false;
                                opened = dialog->directory().absolutePath();
                                places = dialog->sidebarUrls();
                                dialog->reject();
                                return true;
                            }});
        ui.window()->acScanCD->Execute();
        QCOMPARE(driver.done(), 3);
        QCOMPARE(opened, media(QStringLiteral("shelf")));
        QVERIFY(places.contains(QUrl::fromLocalFile(QDir::homePath())));
        QVERIFY(ui.errors.isEmpty());
    }

    void startFolder_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("mounted");
        QTest::addColumn<QString>("expected");
        // Paths under the test's folder ("@") exist; "/gone" does not.
        QTest::newRow("beside the last folder")
            << "@/shelf/Диск 1" << QStringList{"/media/u/CD"} << "@/shelf";
        QTest::newRow("the last folder unmounted, its holder still there")
            << "@/shelf/unmounted" << QStringList{} << "@/shelf";
        QTest::newRow("the holder gone: where a medium is mounted now")
            << "/gone/shelf/x" << QStringList{"/", "/home", "/media/u/CD", "/run/media/v/USB"}
            << "/media/u";
        QTest::newRow("under /run/media")
            << "" << QStringList{"/", "/run/media/v/USB"} << "/run/media/v";
        QTest::newRow("nothing remembered, nothing mounted: home")
            << "" << QStringList{"/", "/boot", "/mediafiles/x"} << "~";
    }
    void startFolder()
    {
        QFETCH(QString, last);
        QFETCH(QStringList, mounted);
        QFETCH(QString, expected);
        QDir().mkpath(media(QStringLiteral("shelf")));
        const auto resolved = [this](QString path) {
            return path.replace(QLatin1Char('@'), m_media->path());
        };
        QCOMPARE(ScanSource::startFolder(resolved(last), mounted, QStringLiteral("~")),
                 resolved(expected));
    }

    // A folder scanned from the window: the page shows the first level, folders first and in
    // the order of their numbers, and opens a folder from the keyboard.
    void scannedFolderShowsAsTree()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        UiFixture ui;
        TCDListFM* w = ui.window();
        QCOMPARE(w->pgInfo->tabText(2), QStringLiteral("Содержимое"));
        selectDisc(ui, 2);
        scanFolder(ui, media(QStringLiteral("music")));

        QCOMPARE(w->pgInfo->currentWidget(), static_cast<QWidget*>(w->tsContents));
        DiscContentsModel* model = w->tsContents->contentsModel;
        QCOMPARE(model->disc(), std::optional<qint64>(2));
        QCOMPARE(namesUnder(model), musicRootInOrder());
        const QModelIndex readme = rowNamed(model, QStringLiteral("readme.txt"));
        QCOMPARE(readme.siblingAtColumn(DiscContentsModel::SizeColumn).data().toString(),
                 QLocale().formattedDataSize(1500));
        // Below a kibibyte, whole bytes in the form the number asks for (with the program's
        // translations, as it starts), exact in the tooltip.
        const ProgramTranslations translations(desktopLanguage(),
                                               QStringLiteral(ALBARIUM_TRANSLATIONS_DIR));
        const QModelIndex small = rowNamed(model, QStringLiteral("b.txt"));
        QCOMPARE(small.siblingAtColumn(DiscContentsModel::SizeColumn).data().toString(),
                 QStringLiteral("3 байта"));
        QCOMPARE(
            readme.siblingAtColumn(DiscContentsModel::SizeColumn).data(Qt::ToolTipRole).toString(),
            QLocale().toString(1500) + QStringLiteral(" байт"));
        QVERIFY(
            !readme.siblingAtColumn(DiscContentsModel::ModifiedColumn).data().toString().isEmpty());
        QCOMPARE(model->headerData(DiscContentsModel::SizeColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Размер"));

        const QString summary = w->tsContents->stSummary->text();
        for (const QString& piece :
             {QStringLiteral("Метка «music»"), QStringLiteral("Файлов: 6"),
              QStringLiteral("папок: 2"), QStringLiteral("не прочитано: 0"),
              QLocale().formattedDataSize(1500 + 3 + 10 + 2048 + 3 * 1024 * 1024 + 5)})
            QVERIFY2(summary.contains(piece), qPrintable(summary));
        QVERIFY(!w->tsContents->stSummary->accessibleName().isEmpty());
        QVERIFY(!w->tsContents->tvContents->accessibleName().isEmpty());

        // The folder is read only when it is opened, and Right opens it.
        QTreeView* tree = w->tsContents->tvContents;
        const QModelIndex album = rowNamed(model, QStringLiteral("Альбом 2"));
        QVERIFY(model->canFetchMore(album));
        QCOMPARE(model->rowCount(album), 0);
        QVERIFY(ui.activate());
        tree->setFocus();
        tree->setCurrentIndex(album);
        QTest::keyClick(tree, Qt::Key_Right);
        QVERIFY(tree->isExpanded(album));
        QCOMPARE(namesUnder(model, album),
                 (QStringList{QStringLiteral("Трек 01.mp3"), QStringLiteral("Трек 2.mp3"),
                              QStringLiteral("Трек 10.mp3")}));
        QCOMPARE(model->index(2, DiscContentsModel::SizeColumn, album).data().toString(),
                 QLocale().formattedDataSize(3 * 1024 * 1024));
        // Ctrl+C on a file puts its path inside the medium on the clipboard.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(tree, Qt::Key_Down);
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Альбом 2/Трек 01.mp3"));
        // An empty folder loses its mark for opening once it is opened.
        const QModelIndex empty = rowNamed(model, QStringLiteral("Альбом 10"));
        QVERIFY(model->hasChildren(empty));
        model->fetchMore(empty);
        QVERIFY(!model->hasChildren(empty));
        QVERIFY(ui.errors.isEmpty());
    }

    // Moving along the list reads no tree while the page is hidden, and the page reads the
    // disc once it is shown.
    void hiddenPageReadsNothing()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        UiFixture ui;
        TCDListFM* w = ui.window();
        scanByTool(ui, 4, media(QStringLiteral("music")));
        DiscContentsModel* model = w->tsContents->contentsModel;
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        for (int step = 0; step < 4; ++step) {
            QTest::keyClick(w->grDiscana, Qt::Key_Down);
            QCOMPARE(model->disc(), std::nullopt);
            QCOMPARE(model->rowCount(), 0);
        }
        selectDisc(ui, 4);
        QCOMPARE(model->disc(), std::nullopt);
        w->pgInfo->setCurrentWidget(w->tsContents);
        QCOMPARE(model->disc(), std::optional<qint64>(4));
        QCOMPARE(model->rowCount(), 5);
        // Another disc, never scanned, while the page is shown.
        selectDisc(ui, 5);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(w->tsContents->stSummary->text(), QStringLiteral("Диск не сканирован."));
        QVERIFY(ui.errors.isEmpty());
    }

    // A catalogue made before contents were kept shows every disc as not scanned, and
    // gains the tables at its first scan.
    void catalogueWithoutContentsTables()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        UiFixture ui;
        const QStringList drops =
            testsupport::onServer()
                ? QStringList{QStringLiteral("DROP TABLE DiscFile, DiscScan CASCADE"),
                              QStringLiteral("DROP FUNCTION discana_contents_aside() CASCADE"),
                              QStringLiteral("DROP FUNCTION discana_contents_back() CASCADE")}
                : QStringList{QStringLiteral("DROP TRIGGER DiscanaContentsAside"),
                              QStringLiteral("DROP TRIGGER DiscanaContentsBack"),
                              QStringLiteral("DROP TABLE DiscFileSearch"),
                              QStringLiteral("DROP TABLE DiscFile"),
                              QStringLiteral("DROP TABLE DiscScan")};
        for (const QString& drop : drops)
            ui.catalogue().exec(drop);
        QVERIFY(!DiscContents::present(*dmMain->cnGeneral));
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        w->pgInfo->setCurrentWidget(w->tsContents);
        QCOMPARE(w->tsContents->stSummary->text(), QStringLiteral("Диск не сканирован."));
        QCOMPARE(w->tsContents->contentsModel->rowCount(), 0);
        QVERIFY(ui.errors.isEmpty());

        scanFolder(ui, media(QStringLiteral("music")));
        QVERIFY(DiscContents::present(*dmMain->cnGeneral));
        QCOMPARE(w->tsContents->contentsModel->rowCount(), 5);
    }

    // Отмена as soon as the scan runs: the disc keeps its earlier contents and no error is
    // shown.
    void cancelledScanKeepsOldContents()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        const QString big = media(QStringLiteral("big"));
        for (int folder = 0; folder < 40; ++folder)
            for (int file = 0; file < 250; ++file)
                writeFile(QStringLiteral("%1/d%2/f%3").arg(big).arg(folder).arg(file), 0);
        UiFixture ui;
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        scanFolder(ui, media(QStringLiteral("music")));
        const qint64 before = scannedAt(ui, 2);
        QVERIFY(before > 0);

        QString progressLabel;
        ModalDriver driver({answerRescanQuestion(QStringLiteral("Да")),
                            answerSourceQuestion(QStringLiteral("btnFolder")),
                            pickInFileDialog(big, true), [&](QWidget* modal) {
                                auto* progress = qobject_cast<QProgressDialog*>(modal);
                                if (!progress)
                                    return false;
                                // Once entries are counted, as a person would see the
                                // count move; the whole folder takes seconds longer.
                                progressLabel = progress->labelText();
                                if (progressLabel.contains(QStringLiteral("записей: 0\n")))
                                    return false;
                                const auto buttons = progress->findChildren<QPushButton*>();
                                if (buttons.size() != 1)
                                    return false;
                                buttons.constFirst()->click();
                                return true;
                            }});
        w->acScanCD->trigger();
        QCOMPARE(driver.done(), 4);
        QVERIFY2(progressLabel.contains(big), qPrintable(progressLabel));
        QVERIFY2(progressLabel.contains(QStringLiteral("Папка: d")), qPrintable(progressLabel));
        QVERIFY2(ui.errors.isEmpty(), qPrintable(ui.errors.join(u'\n')));
        QCOMPARE(scannedAt(ui, 2), before);
        w->pgInfo->setCurrentWidget(w->tsContents);
        QCOMPARE(w->tsContents->contentsModel->rowCount(), 5);
    }

    // A disc image scanned from the window: its volume label and the same tree as the folder.
    void scannedImageShowsItsLabelAndTree()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        const QString image = media(QStringLiteral("music.iso"));
        QProcess maker;
        maker.start(QStringLiteral("genisoimage"),
                    {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"),
                     QStringLiteral("-V"), QStringLiteral("MUSIC_1988"), QStringLiteral("-o"),
                     image, media(QStringLiteral("music"))});
        if (!maker.waitForStarted())
            QSKIP("genisoimage (Debian: genisoimage) is not installed");
        QVERIFY(maker.waitForFinished(60000));
        QCOMPARE(maker.exitCode(), 0);

        UiFixture ui;
        TCDListFM* w = ui.window();
        selectDisc(ui, 7);
        ModalDriver driver(
            {answerSourceQuestion(QStringLiteral("btnImage")), pickInFileDialog(image, false)});
        w->acScanCD->trigger();
        QCOMPARE(driver.done(), 2);
        QVERIFY2(ui.errors.isEmpty(), qPrintable(ui.errors.join(u'\n')));
        QCOMPARE(w->pgInfo->currentWidget(), static_cast<QWidget*>(w->tsContents));
        const QString summary = w->tsContents->stSummary->text();
        QVERIFY2(summary.contains(QStringLiteral("Метка «MUSIC_1988»")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("из образа")), qPrintable(summary));
        QCOMPARE(namesUnder(w->tsContents->contentsModel), musicRootInOrder());
    }

    // A file that is no disc image: the tool's refusal, naming the file, in the error box.
    void refusedImageShowsTheToolsMessage()
    {
        const QString image = media(QStringLiteral("broken.iso"));
        writeFile(image, 70000);
        UiFixture ui;
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        ModalDriver driver(
            {answerSourceQuestion(QStringLiteral("btnImage")), pickInFileDialog(image, false)});
        w->acScanCD->trigger();
        QCOMPARE(driver.done(), 2);
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY2(ui.errors.constFirst().contains(QStringLiteral("broken.iso")),
                 qPrintable(ui.errors.constFirst()));
        QVERIFY(!ui.errors.constFirst().contains(QStringLiteral("albarium-db")));
    }

    // A disc scanned before is scanned again only when the user says so: "Нет" (the
    // default) asks nothing more and keeps what the disc held.
    void rescanIsAskedFirst()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        UiFixture ui;
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        scanFolder(ui, media(QStringLiteral("music")));
        const qint64 before = scannedAt(ui, 2);
        const QString number = w->taCDList->FieldByName(QStringLiteral("Number")).AsString();
        const QString name = w->taCDList->FieldByName(QStringLiteral("Name")).AsString();

        QString asked;
        ModalDriver refused({answerRescanQuestion(QStringLiteral("Нет"), &asked)});
        w->acScanCD->trigger();
        QCOMPARE(refused.done(), 1);
        QVERIFY2(asked.contains(QStringLiteral("«%1 %2»").arg(number, name)), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("файлов 6, папок 2")), qPrintable(asked));
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(scannedAt(ui, 2), before);
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT count(*) FROM DiscFile WHERE IDDisc = 2"))
                     .toInt(),
                 8);

        // Esc is "Нет" as well.
        ModalDriver escaped({[](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || !box->text().contains(QStringLiteral("уже сканирован")) ||
                !box->isActiveWindow())
                return false;
            QTest::keyClick(box, Qt::Key_Escape);
            return true;
        }});
        w->acScanCD->trigger();
        QCOMPARE(escaped.done(), 1);
        QCOMPARE(scannedAt(ui, 2), before);
        QVERIFY(ui.errors.isEmpty());
    }

    // The source question's Отмена asks nothing more and scans nothing.
    void scanGivenUpAtTheQuestion()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        ModalDriver driver({[](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || !box->isActiveWindow())
                return false;
            QTest::keyClick(box, Qt::Key_Escape);
            return true;
        }});
        w->acScanCD->trigger();
        QCOMPARE(driver.done(), 1);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(ui.catalogue().scalar(QStringLiteral("SELECT count(*) FROM DiscScan")).toInt(), 0);
    }

    void scanNeedsADiscAndNoPanel_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<bool>("find");
        QTest::newRow("a disc selected") << QString() << true << true;
        QTest::newRow("editor shown") << QStringLiteral("acAddCD") << false << false;
        QTest::newRow("search panel shown") << QStringLiteral("acSearch") << false << false;
        QTest::newRow("list empty") << QStringLiteral("empty") << false << true;
    }

    // Scanning wants a disc and, as every action of the window, no panel over it.
    void scanNeedsADiscAndNoPanel()
    {
        QFETCH(QString, before);
        QFETCH(bool, scan);
        QFETCH(bool, find);
        UiFixture ui;
        TCDListFM* w = ui.window();
        if (before == QStringLiteral("empty")) {
            ui.catalogue().exec(QStringLiteral("DELETE FROM Discana WHERE Category = 1"));
            w->acPrograms->Execute();
            QCOMPARE(w->taCDList->RecordCount(), 0);
        } else if (!before.isEmpty()) {
            QVERIFY(w->findChild<Action*>(before)->Execute());
        }
        w->acScanCD->Update();
        w->acFindFile->Update();
        QCOMPARE(w->acScanCD->isEnabled(), scan);
        QCOMPARE(w->acFindFile->isEnabled(), find);
        QCOMPARE(w->acFindFile->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QVERIFY(w->mnuActionMenu->actions().contains(w->acScanCD));
        QVERIFY(w->mnuActionMenu->actions().contains(w->acFindFile));
        QVERIFY(ui.errors.isEmpty());
    }

    void findFileLandsOnTheDisc_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("disc");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("strip");

        QTest::newRow("Cyrillic in capitals, list switched to all")
            << QStringLiteral("ТРЕК 1") << QStringLiteral("acPrograms") << 2
            << QStringList{QStringLiteral("Альбом 2"), QStringLiteral("Трек 10.mp3")}
            << QStringLiteral("Все");
        QTest::newRow("ё found as е, the category shown holds the disc")
            << QStringLiteral("отчет") << QStringLiteral("acVisual") << 6
            << QStringList{QStringLiteral("Документы"), QStringLiteral("2024"),
                           QStringLiteral("Отчёт.odt")}
            << QStringLiteral("Видео / Графика");
        QTest::newRow("three letters")
            << QStringLiteral("фот") << QStringLiteral("acAll") << 2
            << QStringList{QStringLiteral("Фото.JPG")} << QStringLiteral("Все");
    }

    // Ctrl+Shift+F, a piece of a name in another letter case, Enter: the disc in the list,
    // its contents page, the file selected.
    void findFileLandsOnTheDisc()
    {
        QFETCH(QString, typed);
        QFETCH(QString, category);
        QFETCH(int, disc);
        QFETCH(QStringList, path);
        QFETCH(QString, strip);

        makeMusicFolder(media(QStringLiteral("music")));
        writeFile(media(QStringLiteral("docs/Документы/2024/Отчёт.odt")), 100);
        writeFile(media(QStringLiteral("docs/Документы/план.txt")), 100);
        UiFixture ui;
        TCDListFM* w = ui.window();
        for (const auto& [id, folder] :
             {std::pair{2, QStringLiteral("music")}, std::pair{6, QStringLiteral("docs")}}) {
            const testsupport::ToolRun scan =
                testsupport::runTool({QStringLiteral("scan"), ui.catalogue().path(),
                                      QStringLiteral("--id"), QString::number(id), media(folder)});
            QVERIFY2(scan.finished && scan.exitCode == 0, qPrintable(scan.err));
        }
        w->findChild<Action*>(category)->Execute();

        QString count;
        int rows = -1;
        ModalDriver driver({[&](QWidget* modal) {
                                auto* dialog = qobject_cast<FindFileDialog*>(modal);
                                if (!dialog || !dialog->isActiveWindow())
                                    return false;
                                typeText(dialog->edText, typed);
                                return true;
                            },
                            [&](QWidget* modal) {
                                auto* dialog = qobject_cast<FindFileDialog*>(modal);
                                if (!dialog || dialog->stCount->text().isEmpty())
                                    return false;
                                count = dialog->stCount->text();
                                rows = dialog->grFound->model()->rowCount();
                                QTest::keyClick(dialog->edText, Qt::Key_Return);
                                return true;
                            }});
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        QTest::keyClick(w->grDiscana, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(driver.done(), 2);
        QVERIFY2(ui.errors.isEmpty(), qPrintable(ui.errors.join(u'\n')));
        QVERIFY(rows >= 1);
        QCOMPARE(count, QStringLiteral("Найдено: %1").arg(rows));

        QCOMPARE(ui.currentId(), disc);
        QCOMPARE(w->stCurrentCategory->text(), strip);
        QCOMPARE(w->pgInfo->currentWidget(), static_cast<QWidget*>(w->tsContents));
        QTreeView* tree = w->tsContents->tvContents;
        QModelIndex at = tree->currentIndex();
        QVERIFY(at.isValid());
        QStringList shown;
        for (QModelIndex step = at.siblingAtColumn(0); step.isValid(); step = step.parent())
            shown.prepend(step.data().toString());
        QCOMPARE(shown, path);
        for (QModelIndex folder = at.parent(); folder.isValid(); folder = folder.parent())
            QVERIFY(tree->isExpanded(folder));
        QVERIFY(tree->selectionModel()->isSelected(at));
    }

    // A result list capped at its limit says how many there are in all.
    void findFileCountsBeyondTheLimit()
    {
        const QString many = media(QStringLiteral("many"));
        for (int file = 0; file < FindFileDialog::kShownLimit + 20; ++file)
            writeFile(QStringLiteral("%1/запись%2.txt").arg(many).arg(file), 0);
        UiFixture ui;
        scanByTool(ui, 1, many);
        FindFileDialog dialog(dmMain->cnGeneral, ui.window());
        dialog.show();
        // Two letters are not searched yet: the box says from how many it searches.
        typeText(dialog.edText, QStringLiteral("ЗА"));
        QTRY_COMPARE(dialog.stCount->text(), QStringLiteral("Поиск начинается с трёх знаков."));
        QCOMPARE(dialog.grFound->model()->rowCount(), 0);
        typeText(dialog.edText, QStringLiteral("П"));
        // The files come first, their count after them.
        QTRY_COMPARE(dialog.stCount->text(),
                     QStringLiteral("первые %1 из %2")
                         .arg(FindFileDialog::kShownLimit)
                         .arg(QLocale().toString(FindFileDialog::kShownLimit + 20)));
        QCOMPARE(dialog.grFound->model()->rowCount(), FindFileDialog::kShownLimit);
        // Each key waits for the pause: what was typed before it is never searched alone.
        typeText(dialog.edText, QStringLiteral("ись99"));
        QTRY_COMPARE(dialog.stCount->text(), QStringLiteral("Найдено: 11"));
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Ctrl+C in the text box copies its text, as in any box.
        QGuiApplication::clipboard()->clear();
        QVERIFY(dialog.edText->hasFocus());
        dialog.edText->selectAll();
        QTest::keyClick(dialog.edText, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), dialog.edText->text());
        // Down to the results and Up back to the text, as in a search box.
        QTest::keyClick(dialog.edText, Qt::Key_Down);
        QVERIFY(dialog.grFound->hasFocus());
        QTest::keyClick(dialog.grFound, Qt::Key_Up);
        QVERIFY(dialog.edText->hasFocus());
        // Down to the results, Down again, Enter: the second file found is chosen.
        QTest::keyClick(dialog.edText, Qt::Key_Down);
        QVERIFY(dialog.grFound->hasFocus());
        QTest::keyClick(dialog.grFound, Qt::Key_Down);
        const QString second = dialog.grFound->model()->index(1, 2).data().toString();
        // Ctrl+C there copies the file's path.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(dialog.grFound, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), second);
        QTest::keyClick(dialog.grFound, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.chosen());
        QCOMPARE(dialog.chosen()->disc, 1);
        QCOMPARE(ui.catalogue()
                     .scalar(QStringLiteral("SELECT Path FROM DiscFile WHERE IDFile = %1")
                                 .arg(dialog.chosen()->entry))
                     .toString(),
                 second);
    }

    // A search whose first files are not all there are answers twice: the files at once,
    // then their count; one whose files are all there are answers once, counted.
    void searchAnswersFilesThenTheirCount()
    {
        const QString many = media(QStringLiteral("many"));
        for (int file = 0; file < 30; ++file)
            writeFile(QStringLiteral("%1/запись%2.txt").arg(many).arg(file), 0);
        UiFixture ui;
        scanByTool(ui, 1, many);
        QObject context;
        std::vector<FileSearchWorker::Answer> answers;
        FileSearchWorker worker(
            dmMain->cnGeneral->catalogue(), &context,
            [&](FileSearchWorker::Answer answer) { answers.push_back(std::move(answer)); });
        const quint64 ticket = worker.search(QStringLiteral("ЗАПИСЬ"), 10, 1000);
        QTRY_COMPARE(answers.size(), std::size_t(2));
        QCOMPARE(answers[0].ticket, ticket);
        QVERIFY(!answers[0].error);
        QVERIFY(!answers[0].countOnly);
        QVERIFY(!answers[0].result.counted);
        QCOMPARE(answers[0].result.rows.size(), std::size_t(10));
        QCOMPARE(answers[1].ticket, ticket);
        QVERIFY(!answers[1].error);
        QVERIFY(answers[1].countOnly);
        QCOMPARE(answers[1].result.total, qint64(30));
        QVERIFY(answers[1].result.rows.empty());

        answers.clear();
        worker.search(QStringLiteral("запись2"), 100, 1000);
        QTRY_COMPARE(answers.size(), std::size_t(1));
        QVERIFY(answers[0].result.counted);
        // запись2 and запись20 to запись29.
        QCOMPARE(answers[0].result.total, qint64(11));
        QCOMPARE(answers[0].result.rows.size(), std::size_t(11));
        QTest::qWait(50);
        QCOMPARE(answers.size(), std::size_t(1));
    }

    // The search runs in the background: Enter pressed before the results of the text as
    // typed have come waits for them, and never takes a result of the text before.
    void findFileEnterTakesTheTextAsTyped()
    {
        const QString few = media(QStringLiteral("few"));
        for (int file = 1; file <= 3; ++file)
            writeFile(QStringLiteral("%1/запись%2.txt").arg(few).arg(file), 1);
        UiFixture ui;
        scanByTool(ui, 1, few);
        FindFileDialog dialog(dmMain->cnGeneral, ui.window());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        typeText(dialog.edText, QStringLiteral("запись"));
        QTRY_COMPARE(dialog.stCount->text(), QStringLiteral("Найдено: 3"));
        // Typed on to name another file than the first shown, and Enter at once.
        const QString first = dialog.grFound->model()->index(0, 2).data().toString();
        const QString wanted = first.endsWith(QStringLiteral("запись3.txt"))
                                   ? QStringLiteral("запись1.txt")
                                   : QStringLiteral("запись3.txt");
        QTest::keyClicks(dialog.edText, wanted.mid(6, 1));
        QTest::keyClick(dialog.edText, Qt::Key_Return);
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY(dialog.chosen());
        QCOMPARE(dialog.stCount->text(), QStringLiteral("Найдено: 1"));
        const QString chosen = ui.catalogue()
                                   .scalar(QStringLiteral("SELECT Path FROM DiscFile WHERE "
                                                          "IDFile = %1")
                                               .arg(dialog.chosen()->entry))
                                   .toString();
        QVERIFY2(chosen.endsWith(wanted), qPrintable(chosen));
    }

    // The model under Qt's own checks, over a disc scanned by the tool.
    void modelPassesTheChecks()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        UiFixture ui;
        scanByTool(ui, 2, media(QStringLiteral("music")));
        DiscContentsModel model;
        const qint64 track = ui.catalogue()
                                 .scalar(QStringLiteral("SELECT IDFile FROM DiscFile WHERE "
                                                        "Name = 'Трек 2.mp3'"))
                                 .toLongLong();
        {
            // Qt's checker reads every folder as it walks the tree; it is made after each
            // reset, since its checks run before it counts a reset as finished.
            model.setDisc(dmMain->cnGeneral, 2);
            QCOMPARE(model.rowCount(), 5);
            const QAbstractItemModelTester tester(
                &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            const QModelIndex found = model.indexOfEntry(track);
            QVERIFY(found.isValid());
            QCOMPARE(found.data().toString(), QStringLiteral("Трек 2.mp3"));
            QCOMPARE(found.parent().data().toString(), QStringLiteral("Альбом 2"));
            QCOMPARE(found.data(DiscContentsModel::EntryIdRole).toLongLong(), track);
        }
        {
            // An entry of another disc is not found on this one.
            model.setDisc(dmMain->cnGeneral, 1);
            const QAbstractItemModelTester tester(
                &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QVERIFY(!model.indexOfEntry(track).isValid());
        }
        {
            // A fresh model: folders are read one at a time as the checker asks.
            DiscContentsModel lazy;
            lazy.setDisc(dmMain->cnGeneral, 2);
            const QAbstractItemModelTester tester(
                &lazy, QAbstractItemModelTester::FailureReportingMode::QtTest);
            const QModelIndex album = rowNamed(&lazy, QStringLiteral("Альбом 2"));
            QCOMPARE(namesUnder(&lazy, album).size(), 3);
        }
        model.setDisc(nullptr, std::nullopt);
        QCOMPARE(model.rowCount(), 0);
    }

    // Del, then Ctrl+Z: the disc comes back with its files, and the page shows them.
    void restoredDiscShowsItsContents()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        UiFixture ui;
        scanByTool(ui, 2, media(QStringLiteral("music")));
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        w->pgInfo->setCurrentWidget(w->tsContents);
        QCOMPARE(w->tsContents->contentsModel->rowCount(), 5);
        QVERIFY(ui.activate());
        w->grDiscana->setFocus();
        QTest::keyClick(w->grDiscana, Qt::Key_Delete);
        QVERIFY(ui.currentId() != 2);
        QVERIFY(w->tsContents->contentsModel->disc() != std::optional<qint64>(2));
        QTest::keyClick(w->grDiscana, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ui.currentId(), 2);
        QCOMPARE(w->tsContents->contentsModel->disc(), std::optional<qint64>(2));
        QCOMPARE(namesUnder(w->tsContents->contentsModel).constFirst(), QStringLiteral("Альбом 2"));
        QVERIFY(ui.errors.isEmpty());
    }

    // Set-aside contents of a deleted disc go for good when the window closes.
    void closingForgetsDeletedDiscsContents()
    {
        makeMusicFolder(media(QStringLiteral("music")));
        UiFixture ui;
        scanByTool(ui, 2, media(QStringLiteral("music")));
        TCDListFM* w = ui.window();
        selectDisc(ui, 2);
        w->acDeleteCD->Execute();
        const QString aside = QStringLiteral("SELECT count(*) FROM DiscFile WHERE IDDisc = -2");
        QCOMPARE(ui.catalogue().scalar(aside).toInt(), 8);
        QPointer<TCDListFM> closed(w);
        w->close();
        QTRY_VERIFY(closed.isNull());
        Application()->resetRunState();
        QCOMPARE(ui.catalogue().scalar(aside).toInt(), 0);
        QVERIFY(ui.errors.isEmpty());
    }
};

ALBARIUM_UI_TEST_MAIN(TestDiscContentsWindow)
#include "TestDiscContentsWindow.moc"
