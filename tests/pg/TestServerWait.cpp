/*
 * Tests what Отмена on the server wait dialog does in three cases: a slow query, a change blocked
 * by another session's row lock, and a server process frozen with SIGSTOP. Each test creates the
 * catalogue in a test server database and keeps a ServerWaitDialog alive. It then starts a
 * blocking call and lets a 50 ms timer press Отмена on any visible progress dialog while that call
 * waits. Afterwards it checks the AppError message, that pg_stat_activity shows no leftover work
 * on the server, and that edits typed before the wait survive and can still be posted.
 */
#include "AppError.h"
#include "Application.h"
#include "Command.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "DeletedDiscs.h"
#include "Engine.h"
#include "ServerWaitDialog.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/types.h>

using namespace albarium;

namespace {

// A person who waits for the server's wait dialog and presses its Отмена.
class PersonWhoCancels
{
public:
    // Polls every 50 ms from construction to destruction. A QTimer fires only while an event loop
    // runs, so clicks land during a blocking call only if that call keeps processing events;
    // sawTheDialog then shows that it did.
    PersonWhoCancels()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(widget);
                // A dialog that is already cancelled is not clicked again, and hidden dialogs are
                // left alone.
                if (!dialog || !dialog->isVisible() || dialog->wasCanceled())
                    continue;
                // Set as soon as a visible, uncancelled progress dialog is found, even if it has
                // no button with that text.
                m_saw = true;
                // The button is found by its visible text, so the label has to match exactly for
                // the click to happen.
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                    if (button->text() == QStringLiteral("Отмена"))
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        m_timer.start(50);
    }
    bool sawTheDialog() const { return m_saw; }

private:
    QTimer m_timer;
    bool m_saw = false;
};

// The message of what the action raised; empty when it went through.
QString messageOf(const std::function<void()>& action)
{
    // Only AppError is turned into its message; any other exception propagates to the caller. An
    // AppError with an empty message reads the same as success.
    try {
        action();
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

// A server process stopped as a hung machine would be, and let go again in any case.
class StoppedBackend
{
public:
    // SIGSTOP freezes the server process without closing its socket, so the client sees a peer
    // that neither answers nor hangs up. It works only if this process may signal that pid on this
    // machine.
    explicit StoppedBackend(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    // Also runs when a failed QVERIFY returns early from the test, so a failed check does not
    // leave the backend stopped.
    ~StoppedBackend() { resume(); }
    StoppedBackend(const StoppedBackend&) = delete;
    StoppedBackend& operator=(const StoppedBackend&) = delete;
    // A second call does nothing, because m_pid is cleared to 0 after the first one.
    void resume()
    {
        // The guard matters: kill with pid 0 would signal this whole process group, and a negative
        // pid would signal a group or every process.
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

// Returns a connection that is already connected. Each call opens a separate session, which lets
// one session hold a row lock while another waits on it.
std::unique_ptr<Connection> openConnection(const QString& uri)
{
    auto connection = std::make_unique<Connection>();
    connection->setConnectionString(Connection::buildConnectionString(uri));
    connection->setBusyTimeout(60000);
    connection->setConnected(true);
    return connection;
}

} // namespace

// A long wait on the server shows a dialog whose Отмена stops the statement on the server;
// the window is drawn meanwhile, and what was typed elsewhere stays.
class TestServerWait : public QObject
{
    Q_OBJECT

private slots:
    // A pg_sleep(60) query is cancelled on the same connection where a second data set sits in
    // Edit with an unsaved name. That edit must survive the cancel and post afterwards.
    void cancelStopsTheStatementOnTheServer()
    {
        testsupport::ServerDatabase database;
        // The later counts in these tests expect Discana to hold 12 rows after this, IDDisc 2 and
        // 3 among them.
        Engine::forDataSource(database.uri()).create(database.uri(), 12);
        // Constructed before the first query and kept to the end of the test.
        const ServerWaitDialog waitDialog;
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(database.uri()));
        connection.setConnected(true);

        // editor is left in Edit with a changed Name before the slow query starts; nothing is
        // posted yet.
        DataSet editor;
        editor.setConnection(&connection);
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor.setParameterValue(0, 2);
        editor.Open();
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")),
                               QStringLiteral("typed before the wait"));

        // A person who sees the dialog and presses Отмена.
        bool shown = false;
        // Polls like PersonWhoCancels but without the wasCanceled check, so a visible dialog is
        // clicked again on each tick until it is hidden.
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

        // Selecting pg_sleep(60) with the row keeps the server busy for a minute, far longer than
        // the dialog needs to appear and be cancelled.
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
        // Stopped before the checks so that no later dialog is clicked.
        person.stop();
        QVERIFY(shown);
        QVERIFY2(message.contains(QStringLiteral("отменено")), qPrintable(message));
        // A cancelled Open leaves the data set closed. The count below excludes its own backend,
        // because its query text contains pg_sleep(60) inside the LIKE pattern and would otherwise
        // match itself.
        QVERIFY(!slow.Active());

        // Nothing of it runs on the server any longer, and the session goes on.
        QCOMPARE(database
                     .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                            "query LIKE '%pg_sleep(60)%' AND state = 'active' "
                                            "AND pid <> pg_backend_pid()"))
                     .toInt(),
                 0);
        // The cancel on the shared connection leaves the other data set's edit untouched.
        QCOMPARE(editor.State(), DataSetState::Edit);
        QCOMPARE(editor.FieldByName(QStringLiteral("Name")).AsString(),
                 QStringLiteral("typed before the wait"));
        // Post succeeds only if the session outlived the cancel; the query that follows confirms
        // the write from the server side.
        editor.Post();
        QCOMPARE(
            database.scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 2")).toString(),
            QStringLiteral("typed before the wait"));
    }

    // Another editor holds the disc's row: the save or the delete waits for it, and Отмена
    // stops it on the server with nothing changed; once the row is free, the same action
    // goes through, once.
    void cancelStopsAChangeWaitingForALock_data()
    {
        // Both rows run the same body; deleting chooses which action waits on the lock.
        QTest::addColumn<bool>("deleting");
        QTest::newRow("save") << false;
        QTest::newRow("delete") << true;
    }
    void cancelStopsAChangeWaitingForALock()
    {
        QFETCH(bool, deleting);
        testsupport::ServerDatabase database;
        Engine::forDataSource(database.uri()).create(database.uri(), 12);
        const ServerWaitDialog waitDialog;
        // This test's own session, separate from the lock holder's.
        const auto connection = openConnection(database.uri());
        if (SharedCommand())
            SharedCommand()->setConnection(connection.get());

        DataSet disc;
        disc.setConnection(connection.get());
        disc.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        disc.setParameterValue(0, 2);
        disc.Open();
        // Name as stored before any change; it is compared later to prove that the cancelled save
        // or delete changed nothing.
        const QString before = disc.FieldByName(QStringLiteral("Name")).AsString();
        DeletedDiscs deleted;
        // act is called twice: once while the row is locked, to be cancelled, and once after the
        // lock is gone, to succeed. For a save, each call sets the same name and posts it.
        const auto act = [&] {
            if (deleting) {
                deleted.deleteDisc(disc.FieldByName(QStringLiteral("IDDisc")));
            } else {
                disc.setCurrentValue(disc.fieldIndex(QStringLiteral("Name")),
                                     QStringLiteral("typed while the row was held"));
                disc.Post();
            }
        };

        {
            // The inner block scopes the lock. At the closing brace, holding and then holder are
            // destroyed, which ends the FOR UPDATE lock on IDDisc 2 before act runs again.
            const auto holder = openConnection(database.uri());
            Transaction holding(*holder, Transaction::Lock::Write);
            // FOR UPDATE inside the write transaction takes the row lock that the save or delete
            // then waits on.
            holder->engine().execute(
                *holder, QStringLiteral("SELECT 1 FROM Discana WHERE IDDisc = 2 FOR UPDATE"));

            // Lives only to the end of the block, so its timer has stopped before the second act
            // runs and cannot cancel it.
            const PersonWhoCancels person;
            const QString message = messageOf(act);
            QVERIFY(person.sawTheDialog());
            QVERIFY2(message.contains(QStringLiteral("отменено")), qPrintable(message));
            // A session still queued on the row would show wait_event_type Lock; the checking
            // session itself is excluded by pid.
            QCOMPARE(database
                         .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                "wait_event_type = 'Lock' AND "
                                                "pid <> pg_backend_pid()"))
                         .toInt(),
                     0);
            QCOMPARE(database.scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 2"))
                         .toString(),
                     before);
            // After the cancel there is nothing to restore, for either action.
            QVERIFY(!deleted.canRestore());
            if (!deleting) {
                QCOMPARE(disc.State(), DataSetState::Edit);
                QCOMPARE(disc.FieldByName(QStringLiteral("Name")).AsString(),
                         QStringLiteral("typed while the row was held"));
            }
        }

        // With the lock released, the same action returns without an AppError.
        QCOMPARE(messageOf(act), QString());
        if (deleting) {
            QCOMPARE(
                database.scalar(QStringLiteral("SELECT count(*) FROM Discana WHERE IDDisc = 2"))
                    .toInt(),
                0);
            QVERIFY(deleted.canRestore());
        } else {
            QCOMPARE(database.scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 2"))
                         .toString(),
                     QStringLiteral("typed while the row was held"));
        }
        // One delete leaves 11 of the 12 rows, and a save leaves all 12.
        QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(),
                 deleting ? 11 : 12);
    }

    // A server process that stops answering altogether (a hung machine) takes no cancel
    // either: Отмена still ends the wait, the session is given up, and the next action
    // works on a new one with what was typed.
    void cancelEndsTheWaitOnAServerThatDoesNotAnswer()
    {
        testsupport::ServerDatabase database;
        Engine::forDataSource(database.uri()).create(database.uri(), 12);
        const ServerWaitDialog waitDialog;
        const auto connection = openConnection(database.uri());

        // Reads the backend pid of this connection's session, which is the process to freeze.
        DataSet session;
        session.setConnection(connection.get());
        session.setCommandText(QStringLiteral("SELECT pg_backend_pid() AS Pid"));
        session.Open();
        const auto pid = pid_t(session.FieldByName(QStringLiteral("Pid")).Value().toLongLong());
        QVERIFY(pid > 0);

        // IDDisc 3 is edited on the same session that is about to be frozen.
        DataSet disc;
        disc.setConnection(connection.get());
        disc.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        disc.setParameterValue(0, 3);
        disc.Open();
        disc.setCurrentValue(disc.fieldIndex(QStringLiteral("Name")),
                             QStringLiteral("typed before the server hung"));

        // From here the backend answers nothing until resume, so only the client side can end the
        // wait.
        StoppedBackend stopped(pid);
        QString message;
        {
            // Scoped so that the timer stops before the backend is resumed and the retry runs.
            const PersonWhoCancels person;
            message = messageOf([&] { disc.Post(); });
            QVERIFY(person.sawTheDialog());
        }
        QVERIFY2(message.contains(QStringLiteral("отменено")), qPrintable(message));
        // The failed Post keeps the typed name in Edit, ready for the retry.
        QCOMPARE(disc.State(), DataSetState::Edit);
        // Resumed explicitly before the retry; the destructor at the end then does nothing.
        stopped.resume();

        // The retry has to succeed even though the frozen session was given up, and it writes the
        // name typed before the freeze.
        QCOMPARE(messageOf([&] { disc.Post(); }), QString());
        QCOMPARE(
            database.scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 3")).toString(),
            QStringLiteral("typed before the server hung"));
        // Still 12: the retry updates the row and adds none.
        QCOMPARE(database.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 12);
    }
};

int main(int argc, char** argv)
{
    // The offscreen platform lets the dialogs be shown and clicked without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application object is built here, rather than through a QTest main macro,
    // before the tests run.
    TApplication app(argc, argv);
    TestServerWait test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestServerWait.moc"
