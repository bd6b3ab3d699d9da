#include "Application.h"
#include "CDfmList.h"
#include "CatalogueFile.h"
#include "CommonADO.h"
#include "DBControls.h"
#include "DiscanaFREdit.h"
#include "MessageDialogs.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"
#include "dbpath/ChoiceDBPathFM.h"
#include "dmBase.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using testsupport::readFile;

using namespace albarium;

namespace {

// A path the original program stored on Windows, carried over with the settings.
const QString kWindowsPath = QStringLiteral("C:\\Data\\Albarium.mdb");

QStringList folderListing(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Start-up as the entry point runs it: the data module's creation handler, then Run.
class TestStartup : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    QStringList m_warnings;

    int startProgram()
    {
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        const bool windowShown = CDListFM && CDListFM->isVisible();
        // Run() would enter the message loop when a window exists; stop short of it.
        const int status = windowShown ? 0 : app->Run();
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
        return status;
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_warnings.clear();
        TApplication::setErrorHook([this](const QString& message) { m_errors << message; });
        MessageDialogs::setHook(
            [this](MessageDialogs::Kind kind, const QString&, const QString& text) {
                (kind == MessageDialogs::Kind::Warning ? m_warnings : m_errors) << text;
            });
    }
    void cleanup()
    {
        TApplication::setErrorHook({});
        MessageDialogs::setHook({});
    }

    void startsOnAGoodCatalogue()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(5, QStringLiteral("My discs; #1 \"best\" Диски"));
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                      catalogue.path());
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        QVERIFY(m_warnings.isEmpty());
        QVERIFY(CDListFM);
        QVERIFY(CDListFM->isVisible());
        QCOMPARE(app->MainForm(), CDListFM.data());
        QCOMPARE(CDListFM->taCDList->RecordCount(), 5);
        QCOMPARE(StartUpInfoKey(),
                 QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"));
        // Exit ends the program with a success status.
        module->Exit->Execute();
        QVERIFY(app->Terminated());
        QCOMPARE(app->Run(), 0);
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
    }

    void connectShowsTheBusyCursorWhileItWaits()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(3);
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                      catalogue.path());
        // Another program holds the catalogue's write lock until it sees the busy cursor
        // (or gives up after a few seconds); the connect waits for it meanwhile.
        std::atomic<bool> locked{false};
        std::atomic<bool> sawBusyCursor{false};
        std::thread other([&] {
            const QString name = QStringLiteral("other-program");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(catalogue.path());
                QSqlQuery query(db);
                if (db.open() && query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                    locked = true;
                    QDeadlineTimer deadline(5000);
                    // The main thread sets the cursor before it waits, then only waits.
                    while (!deadline.hasExpired() && !sawBusyCursor) {
                        QThread::msleep(50);
                        const QCursor* cursor = QApplication::overrideCursor();
                        sawBusyCursor = cursor && cursor->shape() == Qt::WaitCursor;
                    }
                    query.exec(QStringLiteral("ROLLBACK"));
                }
                locked = true;
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        while (!locked)
            QThread::msleep(5);
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        other.join();
        QVERIFY(sawBusyCursor);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        QVERIFY(CDListFM && CDListFM->isVisible());
        QCOMPARE(CDListFM->taCDList->RecordCount(), 3);
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
    }

    // A stored path that names no usable catalogue shows one message that says so (the
    // warning when no file is there), then the chooser; a bad setting or a refused address
    // is an error that ends the program. Leaving the chooser says one thing: that the
    // program ends.
    void badInputEndsTheProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("chooser");
        QTest::addColumn<QString>("expected");
        const QString partWarning = dbPathWarning();
        QTest::newRow("no path stored") << "unset" << partWarning << true << dbPathCancelText();
        QTest::newRow("no path stored, Выход")
            << "unset-exit" << partWarning << true << dbPathCancelText();
        // A stored path is named on a line of its own under the fixed warning.
        const QString named = partWarning + QStringLiteral("\n\r");
        QTest::newRow("a folder") << "folder" << named + "«%1» — папка, а не файл каталога." << true
                                  << dbPathCancelText();
        QTest::newRow("a named pipe")
            << "fifo" << named + "«%1» — именованный канал (FIFO), а не файл каталога." << true
            << dbPathCancelText();
        QTest::newRow("a symbolic link to a named pipe")
            << "fifolink" << named + "«%1» — именованный канал (FIFO), а не файл каталога." << true
            << dbPathCancelText();
        QTest::newRow("a device") << "device" << named + "«%1» — устройство, а не файл каталога."
                                  << true << dbPathCancelText();
        QTest::newRow("missing file")
            << "missing" << named + "Файла «%1» нет: он удалён или перемещён." << true
            << dbPathCancelText();
        QTest::newRow("a path from Windows")
            << "windows"
            << named + "Путь «%1» записан на компьютере с Windows; на этом компьютере он никуда "
                       "не ведёт."
            << true << dbPathCancelText();
        QTest::newRow("empty file") << "empty"
                                    << "пуст" << true << dbPathCancelText();
        QTest::newRow("text file") << "text"
                                   << "не является каталогом" << true << dbPathCancelText();
        QTest::newRow("damaged catalogue") << "damaged"
                                           << "повреждён" << true << dbPathCancelText();
        QTest::newRow("database without the catalogue's tables")
            << "notables"
            << "не является каталогом этой программы" << true << dbPathCancelText();
        QTest::newRow("a key the program cannot use")
            << "withoutrowid"
            << "не является каталогом этой программы" << true << dbPathCancelText();
        QTest::newRow("a file the user may not read")
            << "unreadable"
            << "нельзя прочитать" << true << dbPathCancelText();
        QTest::newRow("access file, not brought over")
            << "access" << QString() << true << dbPathCancelText();
        QTest::newRow("path stored as a number")
            << "dword" << QString() << false << "Недопустимый тип данных у «DBPath»";
        QTest::newRow("damaged settings file")
            << "badsettings" << QString() << false << "registry.reg";
        QTest::newRow("settings file too large")
            << "bigsettings" << QString() << false << "повреждён: он больше 1048576 байт";
        QTest::newRow("settings path is a folder")
            << "foldersettings" << QString() << false << "— папка, а не файл настроек";
        QTest::newRow("settings path is a named pipe")
            << "fifosettings" << QString() << false
            << "— именованный канал (FIFO), а не файл настроек";
        QTest::newRow("server address with a password in its user part")
            << "postgresql://albarium:s3cret@localhost/albarium" << QString() << false
            << "содержит пароль";
        QTest::newRow("server address with a password parameter")
            << "postgresql://localhost/albarium?password=s3cret" << QString() << false
            << "содержит пароль";
    }
    void badInputEndsTheProgram()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        QFETCH(bool, chooser);
        QFETCH(QString, expected);
        testsupport::PrivateConfig config;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Albarium.mdb"));
        const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        const bool special = kind.startsWith(QLatin1String("fifo")) || kind == "device";
        if (kind == QLatin1String("folder")) {
            QDir().mkpath(path);
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("fifolink")) {
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
            QVERIFY(QFile::link(QString::fromLocal8Bit(pipe), path));
        } else if (kind == QLatin1String("device")) {
            if (::geteuid() != 0)
                QSKIP("Making a device node needs root.");
            // The null device's numbers, on a node of its own inside the test's folder.
            QCOMPARE(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)),
                     0);
        } else if (kind == QLatin1String("empty") || kind == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                file.write("Номер;Название\n");
        } else if (kind == QLatin1String("damaged") || kind == QLatin1String("unreadable")) {
            if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
                QSKIP("root may read any file");
            testsupport::TempCatalogue source(20);
            QByteArray bytes = readFile(source.path());
            if (kind == QLatin1String("damaged"))
                bytes.truncate(3000);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            if (kind == QLatin1String("unreadable"))
                QFile::setPermissions(path, QFile::WriteOwner);
        } else if (kind == QLatin1String("notables")) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kind);
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Notes (Text TEXT)")));
            }
            QSqlDatabase::removeDatabase(kind);
        } else if (kind == QLatin1String("access")) {
            QVERIFY(QFile::copy(testsupport::testData(QStringLiteral("Albarium-access2000.mdb")),
                                path));
        } else if (kind == QLatin1String("withoutrowid")) {
            // Every table the program reads, but discs whose key is no row number: a new disc
            // would be stored without an id.
            CatalogueFile::create(path, 0, true);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kind);
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery query(db);
                QVERIFY(query.exec(QStringLiteral("DROP TABLE Discana")));
                QVERIFY(query.exec(QStringLiteral(
                    "CREATE TABLE Discana (IDDisc INTEGER PRIMARY KEY, Number VARCHAR(50), Name "
                    "VARCHAR(150), Category INTEGER, Type INTEGER, Comment TEXT) WITHOUT ROWID")));
            }
            QSqlDatabase::removeDatabase(kind);
        }
        const QString settings = RegistryFilePath();
        if (kind == QLatin1String("dword")) {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                          qint32(7));
        } else if (kind == QLatin1String("badsettings")) {
            QDir().mkpath(QFileInfo(settings).absolutePath());
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Windows Registry Editor Version "
                       "5.00\n\n[HKEY_CURRENT_USER\\Software\n\"DBPath\"=\"/x\n");
        } else if (kind == QLatin1String("bigsettings")) {
            QDir().mkpath(QFileInfo(settings).absolutePath());
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Windows Registry Editor Version 5.00\n\n");
            file.write(QByteArray(2 * 1024 * 1024, '\n'));
        } else if (kind == QLatin1String("foldersettings")) {
            QVERIFY(QDir().mkpath(settings));
        } else if (kind == QLatin1String("fifosettings")) {
            QDir().mkpath(QFileInfo(settings).absolutePath());
            QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
        } else if (kind == QLatin1String("windows")) {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                          kWindowsPath);
        } else if (kind.startsWith(QLatin1String("postgresql://"))) {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                          kind);
        } else if (!kind.startsWith(QLatin1String("unset"))) {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                          path);
        }
        // Reading a named pipe here would wait for good, just as the program must not.
        const bool settingsSpecial = kind == "foldersettings" || kind == "fifosettings";
        const bool unreadable = special || kind == QLatin1String("unreadable");
        const QByteArray fileBefore = unreadable ? QByteArray() : readFile(path);
        const QStringList folderBefore = folderListing(dir.path());
        const QByteArray settingsBefore = settingsSpecial ? QByteArray() : readFile(settings);

        // An Access file is offered for bringing over; here the user says no.
        QStringList questions;
        MessageDialogs::setQuestionHook([&questions](const QString& text) {
            questions << text;
            return false;
        });
        // The chooser appears after the message; the user leaves it with its close box, or
        // with Выход.
        int choosersLeft = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++choosersLeft;
                if (kind.endsWith(QLatin1String("-exit")) && DBPathFM)
                    QTest::mouseClick(DBPathFM->btnCancel, Qt::LeftButton);
                else
                    modal->close();
            }
        });
        closer.start(20);

        const int status = startProgram();
        closer.stop();
        MessageDialogs::setQuestionHook({});
        QCOMPARE(status, 1);
        QVERIFY(!CDListFM);
        QCOMPARE(choosersLeft, chooser ? 1 : 0);
        // A damaged catalogue is named in the question whether to open it for reading only.
        if (kind == QLatin1String("damaged")) {
            m_warnings = questions;
            questions.clear();
        }
        if (warning.isEmpty()) {
            QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(m_warnings.size(), 1);
            if (warning.startsWith(dbPathWarning())) {
                QCOMPARE(m_warnings.first(),
                         warning.arg(kind == QLatin1String("windows") ? kWindowsPath : path));
            } else {
                // Names the file and says what is wrong with it.
                QVERIFY2(m_warnings.first().contains(QStringLiteral("«%1»").arg(path)),
                         qPrintable(m_warnings.first()));
                QVERIFY2(m_warnings.first().contains(warning), qPrintable(m_warnings.first()));
            }
        }
        if (kind == QLatin1String("access")) {
            QCOMPARE(questions.size(), 1);
            QVERIFY2(questions.first().contains(path), qPrintable(questions.first()));
        } else {
            QVERIFY(questions.isEmpty());
        }
        // Exactly one error: leaving the chooser says that the program ends, and no
        // connection error follows it.
        QCOMPARE(m_errors.size(), 1);
        if (chooser)
            QCOMPARE(m_errors.first(), expected);
        else
            QVERIFY2(m_errors.first().contains(expected), qPrintable(m_errors.first()));
        // A password is never shown, not even the one that was refused.
        QVERIFY2(!m_errors.first().contains(QLatin1String("s3cret")), qPrintable(m_errors.first()));
        if (!unreadable)
            QCOMPARE(readFile(path), fileBefore);
        QCOMPARE(folderListing(dir.path()), folderBefore);
        if (kind.endsWith(QLatin1String("settings"))) {
            // The message box names the settings file itself.
            QVERIFY2(m_errors.first().contains(settings), qPrintable(m_errors.first()));
            if (!settingsSpecial)
                QCOMPARE(readFile(settings), settingsBefore);
        }
        // The stored path changes only when the user picks a usable catalogue.
        if (!kind.startsWith(QLatin1String("unset")) && !kind.endsWith(QLatin1String("settings")) &&
            kind != QLatin1String("dword"))
            QCOMPARE(GetDBPath(), kind.startsWith(QLatin1String("postgresql://")) ? kind
                                  : kind == QLatin1String("windows")              ? kWindowsPath
                                                                                  : path);
    }

    // A damaged catalogue is named, with the way to check it, and is never written: the user
    // opens it for reading only or chooses another catalogue.
    void damagedCatalogueIsNeverWritten_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("chooseAnother");
        QTest::addColumn<bool>("foundAtStart");
        for (const char* damage :
             {"impossible page size", "cut within a page", "shorter than its header says",
              "schema page", "first page of the discs"}) {
            QTest::addRow("%s, read only", damage) << QString::fromLatin1(damage) << false << true;
            QTest::addRow("%s, another catalogue", damage)
                << QString::fromLatin1(damage) << true << true;
        }
        QTest::newRow("a page deep in the list, read only") << "deep page" << false << false;
        // Read without a check of its cells, the page gave 255 blank discs.
        QTest::newRow("a page claiming more discs than it holds")
            << "deep page count" << false << false;
        QTest::newRow("a page deep in the list, another catalogue") << "deep page" << true << false;
    }
    void damagedCatalogueIsNeverWritten()
    {
        QFETCH(QString, damage);
        QFETCH(bool, chooseAnother);
        QFETCH(bool, foundAtStart);
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(2000);
        const QString path = catalogue.path();
        const int pageSize = catalogue.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        const int discsRoot =
            catalogue
                .scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Discana'"))
                .toInt();
        const int deepLeaf = catalogue
                                 .scalar(QStringLiteral("SELECT max(pageno) FROM dbstat WHERE "
                                                        "name = 'Discana' AND pagetype = 'leaf'"))
                                 .toInt();
        QVERIFY(pageSize > 0 && discsRoot > 1 && deepLeaf > discsRoot);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            const auto overwritePage = [&](int page) {
                file.seek(qint64(page - 1) * pageSize);
                file.write(QByteArray(pageSize, '\xff'));
            };
            if (damage == QLatin1String("impossible page size")) {
                file.seek(16);
                file.write(QByteArray("\x00\x07", 2));
            } else if (damage == QLatin1String("cut within a page")) {
                file.resize(size - 100);
            } else if (damage == QLatin1String("shorter than its header says")) {
                file.resize(size - pageSize);
            } else if (damage == QLatin1String("schema page")) {
                file.seek(100);
                file.write(QByteArray(200, '\xff'));
            } else if (damage == QLatin1String("first page of the discs")) {
                overwritePage(discsRoot);
            } else if (damage == QLatin1String("deep page count")) {
                file.seek(qint64(deepLeaf - 1) * pageSize + 3);
                file.write(QByteArray("\x00\xff", 2));
            } else {
                overwritePage(deepLeaf);
            }
        }
        const QByteArray damaged = readFile(path);
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"), path);

        QStringList questions;
        MessageDialogs::setQuestionHook([&](const QString& text) {
            questions << text;
            // At start-up the question is whether to read it; later whether to leave it.
            return text.contains(QStringLiteral("только для чтения?")) ? !chooseAnother
                                                                       : chooseAnother;
        });
        int choosers = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++choosers;
                modal->close();
            }
        });
        closer.start(20);
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        if (!foundAtStart) {
            // Found while the list is read: the message first, then the offer.
            QVERIFY(!m_errors.isEmpty());
            QTRY_COMPARE(questions.size(), 1);
        }
        closer.stop();
        MessageDialogs::setQuestionHook({});

        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(path), qPrintable(questions.first()));
        QVERIFY2(questions.first().contains(QStringLiteral("повреждён")),
                 qPrintable(questions.first()));
        for (const QString& message : m_errors + questions)
            QVERIFY2(!message.contains(QStringLiteral("резервн")), qPrintable(message));
        if (!foundAtStart)
            QVERIFY2(m_errors.first().contains(QStringLiteral("albarium-db check")),
                     qPrintable(m_errors.first()));
        else
            QVERIFY2(questions.first().contains(QStringLiteral("albarium-db check")),
                     qPrintable(questions.first()));
        if (chooseAnother) {
            QCOMPARE(choosers, 1);
            QVERIFY(!CDListFM);
            QVERIFY(app->Terminated());
        } else if (CDListFM) {
            // Whatever the window offers, nothing reaches the file.
            m_errors.clear();
            guarded([] { CDListFM->acAddCD->Execute(); });
            TEditDiscanaFR* editor = CDListFM->FEditFrame;
            if (editor && editor->isVisible()) {
                QTest::keyClicks(editor->edNumber, QStringLiteral("42"));
                QTest::mouseClick(editor->btnSave, Qt::LeftButton);
                QVERIFY(editor->isVisible());
            }
            QVERIFY(!m_errors.isEmpty());
            for (const QString& message : std::as_const(m_errors))
                QVERIFY2(message.contains(QStringLiteral("повреждён")), qPrintable(message));
            if (CDListFM->taCDList->Active() && CDListFM->taCDList->RecordCount() > 0) {
                guarded([] { CDListFM->acDeleteCD->Execute(); });
                QCOMPARE(m_errors.size(), 2);
            }
        }
        QCOMPARE(readFile(path), damaged);
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
    }

    // Damage found after start-up: the chooser comes up, and the window opens again on the
    // catalogue chosen there.
    void damageFoundLaterLeadsToAnotherCatalogue()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue damagedOne(2000);
        testsupport::TempCatalogue good(4, QStringLiteral("good"));
        const QString path = damagedOne.path();
        const int pageSize = damagedOne.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        const int deepLeaf = damagedOne
                                 .scalar(QStringLiteral("SELECT max(pageno) FROM dbstat WHERE "
                                                        "name = 'Discana' AND pagetype = 'leaf'"))
                                 .toInt();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(qint64(deepLeaf - 1) * pageSize);
            file.write(QByteArray(pageSize, '\xff'));
        }
        const QByteArray damaged = readFile(path);
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"), path);
        int questions = 0;
        MessageDialogs::setQuestionHook([&](const QString&) {
            ++questions;
            return true;
        });
        int choosers = 0;
        QTimer chooser;
        connect(&chooser, &QTimer::timeout, this, [&] {
            if (!DBPathFM || !DBPathFM->isVisible())
                return;
            ++choosers;
            const QPointer<TDBPathFM> form = DBPathFM;
            form->setDirectory(QFileInfo(good.path()).absolutePath());
            const QList<QListWidgetItem*> found =
                form->FileList->findItems(QStringLiteral("Albarium.mdb"), Qt::MatchExactly);
            if (found.size() == 1)
                form->FileList->setCurrentItem(found.first());
            QTest::mouseClick(form->btnOK, Qt::LeftButton);
        });
        chooser.start(20);
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        QTRY_VERIFY(CDListFM && CDListFM->taCDList->Active() &&
                    CDListFM->taCDList->RecordCount() == 4);
        chooser.stop();
        MessageDialogs::setQuestionHook({});
        QCOMPARE(questions, 1);
        QCOMPARE(choosers, 1);
        QVERIFY(!app->Terminated());
        QCOMPARE(GetDBPath(), good.path());
        QVERIFY(!module->cnGeneral->damaged());
        QCOMPARE(app->MainForm(), CDListFM.data());
        QCOMPARE(readFile(path), damaged);
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
    }

    // A catalogue the user may read but not write opens for reading: the list is there, and
    // a change ends with a plain message that leaves the file as it was.
    void readOnlyCatalogueOpensForReading()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(7);
        // No write bits: even root, who may write anything, is meant to leave it unchanged.
        QVERIFY(QFile::setPermissions(catalogue.path(), QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray before = readFile(catalogue.path());
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                      catalogue.path());
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        QVERIFY(m_warnings.isEmpty());
        QVERIFY(CDListFM && CDListFM->isVisible());
        QCOMPARE(CDListFM->taCDList->RecordCount(), 7);
        // Del in the grid, as a person presses it: refused in plain words, the disc stays.
        CDListFM->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(CDListFM));
        CDListFM->grDiscana->setFocus();
        QTest::keyClick(CDListFM->grDiscana, Qt::Key_Delete);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().contains(QStringLiteral("не разрешено изменять")),
                 qPrintable(m_errors.first()));
        QVERIFY2(m_errors.first().contains(catalogue.path()), qPrintable(m_errors.first()));
        QCOMPARE(CDListFM->taCDList->RecordCount(), 7);
        QCOMPARE(readFile(catalogue.path()), before);
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
        QFile::setPermissions(catalogue.path(), QFile::ReadOwner | QFile::WriteOwner);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestStartup.moc"
