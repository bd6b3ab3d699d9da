#include "Application.h"
#include "CDfmList.h"
#include "CommonADO.h"
#include "Engine.h"
#include "MessageDialogs.h"
#include "TestSupport.h"
#include "UiFixture.h"
#include "VelmoraRegistry.h"
#include "dmBase.h"

#include <QTest>

using namespace albarium;

// A catalogue server that does not let the program in at start-up: the user may try again,
// choose another catalogue, or leave; the program does not simply end.
class TestServerStartup : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    QStringList m_choices;

    // Start-up as the entry point runs it; true when the catalogue window came up.
    bool startProgram()
    {
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        const bool windowShown = CDListFM && CDListFM->isVisible();
        if (!windowShown)
            app->Run();
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
        return windowShown;
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_choices.clear();
        TApplication::setErrorHook([this](const QString& message) { m_errors << message; });
        MessageDialogs::setHook([this](MessageDialogs::Kind, const QString&, const QString& text) {
            m_errors << text;
        });
    }
    void cleanup()
    {
        TApplication::setErrorHook({});
        MessageDialogs::setHook({});
        MessageDialogs::setChoiceHook({});
    }

    void serverDownAtStartUp_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("window");
        QTest::newRow("Повторить, once the server lets the program in") << 0 << true;
        QTest::newRow("Выход") << 2 << false;
    }
    void serverDownAtStartUp()
    {
        QFETCH(int, answer);
        QFETCH(bool, window);
        testsupport::PrivateConfig config;
        testsupport::ServerDatabase database;
        Engine::forDataSource(database.uri()).create(database.uri(), 3);
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                      database.uri());
        database.execFromOutside(
            QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(database.name()));
        MessageDialogs::setChoiceHook([&](const QString& text, const QStringList& answers) {
            m_choices << text;
            [&] {
                QCOMPARE(answers, (QStringList{QStringLiteral("Повторить"),
                                               QStringLiteral("Выбрать другой каталог…"),
                                               QStringLiteral("Выход")}));
            }();
            // The server lets the program in again before the next try.
            database.execFromOutside(
                QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(database.name()));
            return answer;
        });

        QCOMPARE(startProgram(), window);
        QCOMPARE(m_choices.size(), 1);
        QVERIFY2(m_choices.first().contains(database.name()), qPrintable(m_choices.first()));
        // The choice was the one message: no second error after it.
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    TestServerStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestServerStartup.moc"
