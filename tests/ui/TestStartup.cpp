#include "Application.h"
#include "CDfmList.h"
#include "CatalogueFile.h"
#include "CommonADO.h"
#include "MessageDialogs.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"
#include "dmBase.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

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

    void badInputEndsTheProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no path stored") << "unset" << true << "No catalogue file";
        QTest::newRow("a folder") << "folder" << true << "is a folder";
        QTest::newRow("missing file") << "missing" << true << "Could not find file";
        QTest::newRow("empty file") << "empty" << false << "is empty";
        QTest::newRow("text file") << "text" << false << "not a catalogue";
        QTest::newRow("damaged catalogue") << "damaged" << false << "повреждён";
        QTest::newRow("access file") << "access" << false << "albarium-db import-access";
        QTest::newRow("read-only catalogue") << "readonly" << false << "read-only";
        QTest::newRow("path stored as a number")
            << "dword" << false << "Invalid data type for 'DBPath'";
        QTest::newRow("damaged settings file") << "badsettings" << false << "registry.reg";
    }
    void badInputEndsTheProgram()
    {
        QFETCH(QString, kind);
        QFETCH(bool, warned);
        QFETCH(QString, expected);
        testsupport::PrivateConfig config;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Albarium.mdb"));
        if (kind == QLatin1String("folder")) {
            QDir().mkpath(path);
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
        } else if (kind != QLatin1String("unset")) {
            WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                          path);
        }
        const QByteArray fileBefore = readFile(path);
        const QStringList folderBefore = folderListing(dir.path());
        const QByteArray settingsBefore = readFile(settings);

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
        QCOMPARE(readFile(path), fileBefore);
        QCOMPARE(folderListing(dir.path()), folderBefore);
        if (kind == QLatin1String("badsettings"))
            QCOMPARE(readFile(settings), settingsBefore);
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
