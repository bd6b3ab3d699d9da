#include "AppError.h"
#include "Command.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "DeletedDiscs.h"
#include "Engine.h"
#include "TestSupport.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace albarium;

namespace {

const QString kScript = QStringLiteral(ALBARIUM_TEST_DATA "/../pg/server.sh");
const QString kName = QStringLiteral("saved once, whatever the server did");

// A server of this test's own: its configuration is changed and it is restarted, which the
// run's shared server must not be.
class OwnServer
{
public:
    // The folder is made anew by the script, open to the server's account.
    OwnServer() : m_folder(m_dir.path())
    {
        m_started = QProcess::execute(QStringLiteral("sh"),
                                      {kScript, QStringLiteral("start"), m_folder}) == 0;
    }
    ~OwnServer()
    {
        QProcess::execute(QStringLiteral("sh"), {kScript, QStringLiteral("stop"), m_folder});
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool started() const { return m_started; }
    QString uri() const
    {
        return QStringLiteral("postgresql:///postgres?host=%1&user=postgres").arg(m_folder);
    }
    bool restart() const
    {
        return QProcess::execute(QStringLiteral("sh"),
                                 {kScript, QStringLiteral("restart"), m_folder}) == 0;
    }
    // Runs statements as the superuser on a session of their own; the first value of the
    // last one, or an invalid value when it failed.
    QVariant exec(const QString& sql) const
    {
        QVariant value;
        const QString name =
            QStringLiteral("own-server-%1").arg(quintptr(QThread::currentThreadId()));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(
                QStringLiteral("host=%1 user=postgres dbname=postgres").arg(m_folder));
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(sql) && query.next())
                    value = query.value(0);
                else if (query.lastError().isValid())
                    value = QVariant();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return value;
    }

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/albarium-commit-XXXXXX")};
    QString m_folder;
    bool m_started = false;
};

} // namespace

// A save whose COMMIT loses its answer (the server restarted under it, or the program gave
// up waiting) is settled: the user is told "сохранён" or "не сохранён" truthfully, and
// saving again never stores the disc twice.
class TestLostCommit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<OwnServer> m_server;
    QStringList m_notices;

    int stored() const
    {
        return m_server
            ->exec(QStringLiteral("SELECT count(*) FROM Discana WHERE Name = '%1'").arg(kName))
            .toInt();
    }

    void open(Connection& connection, int serverWaitMs)
    {
        connection.setConnectionString(Connection::buildConnectionString(m_server->uri()));
        connection.setServerWait(serverWaitMs);
        connection.setConnected(true);
        QObject::connect(&connection, &Connection::notice,
                         [this](const QString& text) { m_notices.append(text); });
    }

    static void prepareAdd(DataSet& adder, Connection& connection)
    {
        adder.setConnection(&connection);
        adder.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        adder.setParameterValue(0, -1);
        adder.Open();
        adder.Insert();
        adder.setCurrentValue(adder.fieldIndex(QStringLiteral("Name")), kName);
    }

    static QString postFailure(DataSet& adder)
    {
        try {
            adder.Post();
        } catch (const AppError& error) {
            return error.message();
        }
        return {};
    }

    // Restarts the server once a COMMIT waits for its standby.
    std::thread restartWhenCommitWaits(std::atomic<bool>& restarted) const
    {
        return std::thread([this, &restarted] {
            for (int i = 0; i < 600; ++i) {
                if (m_server
                        ->exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                              "wait_event = 'SyncRep'"))
                        .toInt() > 0) {
                    restarted = m_server->restart();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }

private slots:
    void init()
    {
        m_notices.clear();
        m_server = std::make_unique<OwnServer>();
        QVERIFY(m_server->started());
        Engine::forDataSource(m_server->uri()).create(m_server->uri(), 12);
    }
    void cleanup() { m_server.reset(); }

    // The server restarts while COMMIT waits for a standby that does not exist: the commit
    // was made, its answer lost. The save is found stored and said so.
    void restartUnderAWaitingCommitIsSaved()
    {
        m_server->exec(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'nobody'"));
        m_server->exec(QStringLiteral("SELECT pg_reload_conf()"));
        Connection connection;
        open(connection, Connection::kServerWaitMs);
        DataSet adder;
        prepareAdd(adder, connection);

        std::atomic<bool> restarted = false;
        std::thread restarter = restartWhenCommitWaits(restarted);
        const QString message = postFailure(adder);
        restarter.join();
        QVERIFY(restarted);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(adder.State(), DataSetState::Browse);
        QCOMPARE(m_notices.size(), 1);
        QVERIFY2(m_notices.first().contains(QStringLiteral("сохранён")) &&
                     !m_notices.first().contains(QStringLiteral("не сохранён")),
                 qPrintable(m_notices.first()));
        QCOMPARE(adder.FieldByName(QStringLiteral("IDDisc")).AsInteger(), 13);
        m_server->exec(QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"));
        m_server->exec(QStringLiteral("SELECT pg_reload_conf()"));
        QCOMPARE(stored(), 1);
    }

    // A delete's COMMIT that loses its answer is settled the same way, and told as a delete.
    void restartUnderAWaitingDeleteIsDeleted()
    {
        Connection connection;
        open(connection, Connection::kServerWaitMs);
        // The delete's statement goes through the program's shared command.
        if (SharedCommand())
            SharedCommand()->setConnection(&connection);
        else
            RunSQL(&connection, QStringLiteral("SELECT 1"));
        DataSet disc;
        disc.setConnection(&connection);
        disc.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        disc.setParameterValue(0, 3);
        disc.Open();
        m_server->exec(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'nobody'"));
        m_server->exec(QStringLiteral("SELECT pg_reload_conf()"));

        DeletedDiscs deleted;
        std::atomic<bool> restarted = false;
        std::thread restarter = restartWhenCommitWaits(restarted);
        QString message;
        try {
            deleted.deleteDisc(disc.FieldByName(QStringLiteral("IDDisc")));
        } catch (const AppError& error) {
            message = error.message();
        }
        restarter.join();
        QVERIFY(restarted);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(m_notices.size(), 1);
        QVERIFY2(m_notices.first().contains(QStringLiteral("диск удалён")),
                 qPrintable(m_notices.first()));
        QVERIFY(deleted.canRestore());
        m_server->exec(QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"));
        m_server->exec(QStringLiteral("SELECT pg_reload_conf()"));
        QCOMPARE(
            m_server->exec(QStringLiteral("SELECT count(*) FROM Discana WHERE IDDisc = 3")).toInt(),
            0);
    }

    // The program gives up on a COMMIT that still waits: it cannot know yet, says so, and
    // Enter again, once the server is back, settles it instead of storing the disc twice.
    void gaveUpOnAWaitingCommitThenEnterAgain()
    {
        m_server->exec(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'nobody'"));
        m_server->exec(QStringLiteral("SELECT pg_reload_conf()"));
        Connection connection;
        open(connection, 2000);
        DataSet adder;
        prepareAdd(adder, connection);

        const QString unknown = postFailure(adder);
        QVERIFY2(unknown.contains(QStringLiteral("неизвестно, сохранён ли диск")),
                 qPrintable(unknown));
        QCOMPARE(adder.State(), DataSetState::Insert);

        // The commit the server was holding is made for good by the restart.
        QVERIFY(m_server->restart());
        m_server->exec(QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"));
        m_server->exec(QStringLiteral("SELECT pg_reload_conf()"));
        QCOMPARE(postFailure(adder), QString());
        QCOMPARE(adder.State(), DataSetState::Browse);
        QVERIFY(!m_notices.isEmpty());
        QVERIFY2(m_notices.last().contains(QStringLiteral("диск сохранён")),
                 qPrintable(m_notices.last()));
        QCOMPARE(stored(), 1);
    }

    // The session ends inside COMMIT before the commit is made: "не сохранён", the input
    // stays, and saving again stores it once.
    void sessionEndedInsideCommitIsNotSaved()
    {
        m_server->exec(QStringLiteral(
            "CREATE FUNCTION die() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM "
            "pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NULL; END$$; "
            "CREATE CONSTRAINT TRIGGER die AFTER INSERT ON Discana DEFERRABLE INITIALLY "
            "DEFERRED FOR EACH ROW EXECUTE FUNCTION die()"));
        Connection connection;
        open(connection, Connection::kServerWaitMs);
        DataSet adder;
        prepareAdd(adder, connection);

        const QString message = postFailure(adder);
        QVERIFY2(message.contains(QStringLiteral("диск не сохранён")), qPrintable(message));
        QCOMPARE(adder.State(), DataSetState::Insert);
        QCOMPARE(stored(), 0);

        m_server->exec(QStringLiteral("DROP TRIGGER die ON Discana"));
        QCOMPARE(postFailure(adder), QString());
        QCOMPARE(stored(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLostCommit)
#include "TestLostCommit.moc"
