#include "AppError.h"
#include "Application.h"
#include "Connection.h"
#include "DataSet.h"
#include "Engine.h"
#include "ServerWaitDialog.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

using namespace albarium;

// A long wait on the server shows a dialog whose Отмена stops the statement on the server;
// the window is drawn meanwhile, and what was typed elsewhere stays.
class TestServerWait : public QObject
{
    Q_OBJECT

private slots:
    void cancelStopsTheStatementOnTheServer()
    {
        testsupport::ServerDatabase database;
        Engine::forDataSource(database.uri()).create(database.uri(), 12);
        const ServerWaitDialog waitDialog;
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(database.uri()));
        connection.setConnected(true);

        DataSet editor;
        editor.setConnection(&connection);
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor.setParameterValue(0, 2);
        editor.Open();
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")),
                               QStringLiteral("typed before the wait"));

        // A person who sees the dialog and presses Отмена.
        bool shown = false;
        QTimer person;
        QObject::connect(&person, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                shown = true;
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                    if (button->text() == QStringLiteral("Отмена"))
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        person.start(50);

        DataSet slow;
        slow.setConnection(&connection);
        slow.setCommandText(
            QStringLiteral("SELECT d.*, pg_sleep(60) FROM Discana d WHERE IDDisc = 1"));
        QString message;
        try {
            slow.Open();
        } catch (const AppError& error) {
            message = error.message();
        }
        person.stop();
        QVERIFY(shown);
        QVERIFY2(message.contains(QStringLiteral("отменено")), qPrintable(message));
        QVERIFY(!slow.Active());

        // Nothing of it runs on the server any longer, and the session goes on.
        QCOMPARE(database
                     .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                            "query LIKE '%pg_sleep(60)%' AND state = 'active' "
                                            "AND pid <> pg_backend_pid()"))
                     .toInt(),
                 0);
        QCOMPARE(editor.State(), DataSetState::Edit);
        QCOMPARE(editor.FieldByName(QStringLiteral("Name")).AsString(),
                 QStringLiteral("typed before the wait"));
        editor.Post();
        QCOMPARE(
            database.scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 2")).toString(),
            QStringLiteral("typed before the wait"));
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    TestServerWait test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestServerWait.moc"
