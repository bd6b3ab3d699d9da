#include "Application.h"
#include "CDfmList.h"
#include "CatalogueFile.h"
#include "CommonADO.h"
#include "MessageDialogs.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"
#include "dmBase.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using testsupport::readFile;

using namespace albarium;

namespace {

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

    void badInputEndsTheProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no path stored") << "unset" << true << "Путь к файлу каталога не задан";
        QTest::newRow("a folder") << "folder" << true << "— папка";
        QTest::newRow("a named pipe") << "fifo" << true << "— именованный канал (FIFO)";
        QTest::newRow("a symbolic link to a named pipe")
            << "fifolink" << true << "— именованный канал (FIFO)";
        QTest::newRow("a device") << "device" << true << "— устройство";
        QTest::newRow("missing file") << "missing" << true << "не найден";
        QTest::newRow("empty file") << "empty" << false << "пуст";
        QTest::newRow("text file") << "text" << false << "не является каталогом";
        QTest::newRow("damaged catalogue") << "damaged" << false << "повреждён";
        QTest::newRow("access file") << "access" << false << "albarium-db import-access";
        QTest::newRow("read-only catalogue") << "readonly" << false << "только для чтения";
        QTest::newRow("path stored as a number")
            << "dword" << false << "Invalid data type for 'DBPath'";
        QTest::newRow("damaged settings file") << "badsettings" << false << "registry.reg";
        QTest::newRow("settings file too large")
            << "bigsettings" << false << "повреждён: он больше 1048576 байт";
        QTest::newRow("settings path is a folder")
            << "foldersettings" << false << "— папка, а не файл настроек";
        QTest::newRow("settings path is a named pipe")
            << "fifosettings" << false << "— именованный канал (FIFO), а не файл настроек";
        QTest::newRow("server address with a password in its user part")
            << "postgresql://albarium:s3cret@localhost/albarium" << false << "содержит пароль";
        QTest::newRow("server address with a password parameter")
            << "postgresql://localhost/albarium?password=s3cret" << false << "содержит пароль";
    }
    void badInputEndsTheProgram()
    {
        QFETCH(QString, kind);
        QFETCH(bool, warned);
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
        } else if (kind == QLatin1String("damaged") || kind == QLatin1String("readonly")) {
            testsupport::TempCatalogue source(20);
            QByteArray bytes = readFile(source.path());
            if (kind == QLatin1String("damaged"))
                bytes.truncate(3000);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            if (kind == QLatin1String("readonly"))
                QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
        } else if (kind == QLatin1String("access")) {
            QVERIFY(QFile::copy(testsupport::testData(QStringLiteral("Albarium-access2000.mdb")),
                                path));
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
        } else if (kind.startsWith(QLatin1String("postgresql://"))) {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                          kind);
        } else if (kind != QLatin1String("unset")) {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                          path);
        }
        // Reading a named pipe here would wait for good, just as the program must not.
        const bool settingsSpecial = kind == "foldersettings" || kind == "fifosettings";
        const QByteArray fileBefore = special ? QByteArray() : readFile(path);
        const QStringList folderBefore = folderListing(dir.path());
        const QByteArray settingsBefore = settingsSpecial ? QByteArray() : readFile(settings);

        // The chooser appears after the warning; the user closes it with its close box.
        int choosersClosed = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++choosersClosed;
                modal->close();
            }
        });
        closer.start(20);

        const int status = startProgram();
        closer.stop();
        QCOMPARE(status, 1);
        QVERIFY(!CDListFM);
        QCOMPARE(m_warnings.size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(m_warnings.first(),
                     QStringLiteral("Путь к базе данных не задан\n\rлибо задан неверно."));
            QCOMPARE(choosersClosed, 1);
        }
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().contains(expected), qPrintable(m_errors.first()));
        // A password is never shown, not even the one that was refused.
        QVERIFY2(!m_errors.first().contains(QLatin1String("s3cret")), qPrintable(m_errors.first()));
        if (!special)
            QCOMPARE(readFile(path), fileBefore);
        QCOMPARE(folderListing(dir.path()), folderBefore);
        if (kind.endsWith(QLatin1String("settings"))) {
            // The message box names the settings file itself.
            QVERIFY2(m_errors.first().contains(settings), qPrintable(m_errors.first()));
            if (!settingsSpecial)
                QCOMPARE(readFile(settings), settingsBefore);
        }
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
