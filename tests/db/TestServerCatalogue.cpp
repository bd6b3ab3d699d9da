#include "AppError.h"
#include "CatalogueCopy.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "DeletedDiscs.h"
#include "Engine.h"
#include "ReportArray.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <arpa/inet.h>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace albarium;
using testsupport::ServerDatabase;

namespace {

// A role of the test server's own, made for one test and dropped after it.
class TempRole
{
public:
    TempRole(const ServerDatabase& database, const QStringList& grants)
        : m_database(database), m_name(QStringLiteral("albarium_role_") +
                                       QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        m_database.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_name));
        for (const QString& grant : grants)
            m_database.exec(QString(grant).replace(QStringLiteral("ROLE"), m_name));
    }
    ~TempRole()
    {
        m_database.exec(QStringLiteral("DROP OWNED BY %1").arg(m_name));
        m_database.exec(QStringLiteral("DROP ROLE %1").arg(m_name));
    }
    QString uri() const { return testsupport::serverUri(m_database.name(), m_name); }

private:
    const ServerDatabase& m_database;
    QString m_name;
};

// The two sets of rights the README gives.
QStringList readingGrants(const QString& database)
{
    return {QStringLiteral("GRANT CONNECT ON DATABASE %1 TO ROLE").arg(database),
            QStringLiteral("GRANT USAGE ON SCHEMA public TO ROLE"),
            QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ROLE")};
}

QStringList editingGrants(const QString& database)
{
    return readingGrants(database) +
           QStringList{QStringLiteral("GRANT INSERT, UPDATE, DELETE ON Discana TO ROLE"),
                       QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO ROLE")};
}

void open(Connection& connection, const QString& location)
{
    connection.setConnectionString(Connection::buildConnectionString(location));
    connection.setConnected(true);
}

void prepareEditor(DataSet& editor, Connection& connection, int id)
{
    editor.setConnection(&connection);
    editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
    editor.setParameterValue(0, id);
    editor.Open();
}

void setName(DataSet& editor, const QString& name)
{
    editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")), name);
}

QString postFailure(DataSet& editor)
{
    try {
        editor.Post();
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return {};
}

// The message an action fails with; empty when it went through.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

// The plain line of a message, before the engine's own text.
QString plainLine(const QString& message)
{
    return message.section(QStringLiteral("\n\r"), 0, 0);
}

// Collects what Qt and the program log while it lives.
class LogCatcher
{
public:
    LogCatcher() { m_previous = qInstallMessageHandler(&LogCatcher::handle); }
    ~LogCatcher() { qInstallMessageHandler(m_previous); }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;
    static QStringList& lines()
    {
        static QStringList caught;
        return caught;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            lines().append(text);
    }
    QtMessageHandler m_previous = nullptr;
};

// A backend of the test server stopped as if its machine stalled. It is continued when this
// ends, and, should the test die first, by a watcher of its own a little later.
class StoppedBackend
{
public:
    explicit StoppedBackend(qint64 pid) : m_pid(pid)
    {
        QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec >&- 2>&-; sleep 40; kill -CONT %1").arg(pid)});
        m_stopped = ::kill(pid_t(pid), SIGSTOP) == 0;
    }
    ~StoppedBackend() { resume(); }
    StoppedBackend(const StoppedBackend&) = delete;
    StoppedBackend& operator=(const StoppedBackend&) = delete;
    bool stopped() const { return m_stopped; }
    void resume()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
    }

private:
    qint64 m_pid;
    bool m_stopped = false;
};

// A TCP port on this computer that takes connections and answers as told: never (a stalled
// server), or "N" to a request for TLS (a server without it).
class FakeServer
{
public:
    enum class Answer
    {
        Never,
        NoTls
    };
    explicit FakeServer(Answer answer) : m_answer(answer)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 4) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("cannot listen on a local port");
        m_port = ntohs(address.sin_port);
        if (m_answer == Answer::NoTls)
            m_thread = std::thread([this] { serve(); });
    }
    ~FakeServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    int port() const { return m_port; }

private:
    // Every attempt is answered alike: the program's second, verbose attempt as well.
    void serve()
    {
        for (;;) {
            const int peer = ::accept(m_socket, nullptr, nullptr);
            if (peer < 0)
                return;
            char request[8];
            if (::recv(peer, request, sizeof request, MSG_WAITALL) == sizeof request)
                (void)!::send(peer, "N", 1, MSG_NOSIGNAL);
            char rest[256];
            while (::recv(peer, rest, sizeof rest, 0) > 0) {
            }
            ::close(peer);
        }
    }

    Answer m_answer;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A local port with nothing listening on it.
int closedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The rows of a table and the state of its key numbering, as one text.
QString tableState(const ServerDatabase& database, const QString& table, const QString& key)
{
    const QString rows = database
                             .scalar(QStringLiteral("SELECT string_agg(t::text, '/' ORDER BY "
                                                    "%1) FROM %2 t")
                                         .arg(key, table))
                             .toString();
    const QString sequence = database
                                 .scalar(QStringLiteral("SELECT pg_get_serial_sequence('%1', '%2')")
                                             .arg(table.toLower(), key.toLower()))
                                 .toString();
    const QString numbering =
        database
            .scalar(QStringLiteral("SELECT last_value || ',' || is_called FROM %1").arg(sequence))
            .toString();
    return rows + QStringLiteral(" | ") + numbering;
}

QString catalogueState(const ServerDatabase& database)
{
    return tableState(database, QStringLiteral("CDCategory"), QStringLiteral("IDCategory")) +
           QLatin1Char('\n') +
           tableState(database, QStringLiteral("CDType"), QStringLiteral("IDType")) +
           QLatin1Char('\n') +
           tableState(database, QStringLiteral("Discana"), QStringLiteral("IDDisc"));
}

} // namespace

// What only a server catalogue meets: rights, lost connections, other programs' locks,
// and addresses that must not be stored.
class TestServerCatalogue : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerDatabase> m_database;

    // Ends the program's sessions as a restart does, and waits until they are gone, as they
    // are long before an idle window's next action.
    void endSessions() const
    {
        m_database->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                        "pg_stat_activity WHERE datname = current_database() "
                                        "AND pid <> pg_backend_pid()"));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_database
                ->scalar(QStringLiteral("SELECT count(*) = 0 FROM pg_stat_activity WHERE datname "
                                        "= current_database() AND pid <> pg_backend_pid()"))
                .toBool(),
            20000);
    }

private slots:
    void init()
    {
        detail::ResetSharedCommand();
        m_database = std::make_unique<ServerDatabase>();
        const QString uri = m_database->uri();
        Engine::forDataSource(uri).create(uri, 12);
    }
    void cleanup()
    {
        detail::ResetSharedCommand();
        m_database.reset();
    }

    // A deleted disc comes back with its own id, which the server's numbering would not
    // hand out itself.
    void deletedDiscComesBackWithItsId()
    {
        m_database->exec(QStringLiteral("UPDATE Discana SET Comment = NULL, Name = 'Диск 💿' "
                                        "WHERE IDDisc = 7"));
        const QString before = QStringLiteral("SELECT IDDisc || '|' || Number || '|' || Name || "
                                              "'|' || Category || '|' || Type || '|' || "
                                              "coalesce(Comment, 'NULL') FROM Discana WHERE "
                                              "IDDisc = 7");
        const QString row = m_database->scalar(before).toString();
        Connection connection;
        open(connection, m_database->uri());
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QVERIFY(list.Locate(QStringLiteral("IDDisc"), 7));
        DeletedDiscs deleted;
        deleted.deleteDisc(list.FieldByName(QStringLiteral("IDDisc")));
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 11);
        QCOMPARE(deleted.restoreLast(&connection), 7);
        QCOMPARE(m_database->scalar(before).toString(), row);
        // New discs are still numbered past every one.
        DataSet adder;
        prepareEditor(adder, connection, -1);
        adder.Insert();
        setName(adder, QStringLiteral("after the restore"));
        adder.Post();
        QCOMPARE(adder.FieldByName(QStringLiteral("IDDisc")).AsInteger(), 13);
    }

    void addressWithAPasswordIsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("in the user part") << "postgresql://albarium:s3cret@localhost/catalogue";
        QTest::newRow("as a parameter") << "postgresql:///catalogue?host=/tmp&password=s3cret";
        QTest::newRow("short scheme") << "postgres://albarium:s3cret@localhost:5433/catalogue";
    }
    void addressWithAPasswordIsRefused()
    {
        QFETCH(QString, address);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(address));
        try {
            connection.setConnected(true);
            QFAIL("an address with a password was opened");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("~/.pgpass")),
                     qPrintable(error.message()));
            QVERIFY(!error.message().contains(QStringLiteral("s3cret")));
        }
        QVERIFY(!connection.Connected());
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 Engine::forDataSource(address).storedLocation(address));
        QVERIFY(!Engine::forDataSource(address).displayName(address).contains(
            QStringLiteral("s3cret")));
    }

    void readOnlyRoleBrowsesButChangesNothing()
    {
        TempRole reader(*m_database, readingGrants(m_database->name()));
        Connection connection;
        open(connection, reader.uri());

        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QCOMPARE(list.RecordCount(), 12);
        DataSet report;
        report.setConnection(&connection);
        report.setCommandText(ReportStatement(true, 0));
        report.Open();
        QCOMPARE(BuildReportArray(report).rowCount(), 12);

        DataSet editor;
        prepareEditor(editor, connection, 3);
        setName(editor, QStringLiteral("changed"));
        const QString editRefused = postFailure(editor);
        QVERIFY2(editRefused.contains(QStringLiteral("не разрешено изменять каталог")),
                 qPrintable(editRefused));
        QCOMPARE(editor.State(), DataSetState::Edit);

        DataSet adder;
        prepareEditor(adder, connection, -1);
        adder.Insert();
        setName(adder, QStringLiteral("new"));
        QVERIFY(postFailure(adder).contains(QStringLiteral("не разрешено изменять каталог")));

        list.Locate(QStringLiteral("IDDisc"), 4);
        try {
            DeleteRecord(QStringLiteral("Discana"), list.FieldByName(QStringLiteral("IDDisc")));
            QFAIL("the delete went through");
        } catch (const DatabaseError& error) {
            QVERIFY(error.message().contains(QStringLiteral("не разрешено изменять каталог")));
        }
        // Nothing was half-done.
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 12);
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 3"))
                     .toString()
                     .contains(QStringLiteral("changed")),
                 false);
    }

    void editingRoleDoesWhatTheProgramDoesAndNoMore()
    {
        TempRole editorRole(*m_database, editingGrants(m_database->name()));
        Connection connection;
        open(connection, editorRole.uri());

        DataSet adder;
        prepareEditor(adder, connection, -1);
        adder.Insert();
        setName(adder, QStringLiteral("added by the editing role"));
        adder.Post();
        const int id = adder.FieldByName(QStringLiteral("IDDisc")).AsInteger();
        QCOMPARE(id, 13);

        DataSet editor;
        prepareEditor(editor, connection, id);
        setName(editor, QStringLiteral("changed by the editing role"));
        editor.Post();
        QCOMPARE(
            m_database->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = %1").arg(id))
                .toString(),
            QStringLiteral("changed by the editing role"));

        RunSQL(&connection, QStringLiteral("DELETE FROM Discana WHERE IDDisc = %1").arg(id));
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 12);

        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 RunSQL(&connection, QStringLiteral("CREATE TABLE x (y integer)")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 RunSQL(&connection, QStringLiteral("DROP TABLE Discana")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 RunSQL(&connection, QStringLiteral("DELETE FROM CDCategory")));
    }

    // What a restarted server looks like to the program: its session ends under it while
    // the window is idle. The next action opens a new session at once and goes through.
    void droppedConnectionIsReplacedByTheNextAction()
    {
        Connection connection;
        open(connection, m_database->uri());
        DataSet editor;
        prepareEditor(editor, connection, 2);
        setName(editor, QStringLiteral("typed before the drop"));

        endSessions();
        QCOMPARE(postFailure(editor), QString());
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 2"))
                     .toString(),
                 QStringLiteral("typed before the drop"));
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QCOMPARE(list.RecordCount(), 12);
    }

    void anotherProgramsLockEndsInABusyMessage()
    {
        Connection connection;
        open(connection, m_database->uri());
        DataSet editor;
        prepareEditor(editor, connection, 5);
        setName(editor, QStringLiteral("waits"));

        const QString holder = QStringLiteral("lock-holder");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), holder);
            db.setConnectOptions(
                QStringLiteral("host=%1 user=postgres dbname=%2")
                    .arg(qEnvironmentVariable("ALBARIUM_TEST_PGHOST"), m_database->name()));
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            QSqlQuery lock(db);
            QVERIFY2(lock.exec(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = 5 FOR UPDATE")),
                     qPrintable(lock.lastError().text()));
            QElapsedTimer waited;
            waited.start();
            const QString busy = postFailure(editor);
            QVERIFY2(busy.contains(QStringLiteral("занят другой программой")), qPrintable(busy));
            QVERIFY(waited.elapsed() >= Connection::kBusyTimeoutMs - 500);
            QCOMPARE(editor.State(), DataSetState::Edit);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(holder);
        editor.Post();
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 5"))
                     .toString(),
                 QStringLiteral("waits"));
    }

    // Delete and Undo as the first actions after the server dropped the session: each
    // connects again at once and goes through.
    void deleteAndUndoFirstAfterADropReconnect()
    {
        Connection connection;
        open(connection, m_database->uri());
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QVERIFY(list.Locate(QStringLiteral("IDDisc"), 8));
        DeletedDiscs deleted;
        const auto dropSession = [&] { endSessions(); };
        dropSession();
        deleted.deleteDisc(list.FieldByName(QStringLiteral("IDDisc")));
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 11);

        dropSession();
        QCOMPARE(deleted.restoreLast(&connection), 8);
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 12);
    }

    // A save the server refuses leaves no noise behind in the log, and the edit in the panel.
    void refusedSaveLogsNothing()
    {
        LogCatcher log;
        m_database->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE "
                                        "plpgsql AS $$BEGIN RAISE EXCEPTION 'not now'; END$$; "
                                        "CREATE TRIGGER refuse BEFORE UPDATE ON Discana FOR EACH "
                                        "ROW EXECUTE FUNCTION refuse()"));
        Connection connection;
        open(connection, m_database->uri());
        DataSet editor;
        prepareEditor(editor, connection, 3);
        setName(editor, QStringLiteral("refused"));
        QVERIFY(postFailure(editor).contains(QStringLiteral("not now")));
        QCOMPARE(editor.State(), DataSetState::Edit);
        QVERIFY2(LogCatcher::lines().isEmpty(), qPrintable(LogCatcher::lines().join('\n')));
    }

    // The server refuses the catalogue for a while: every action says so plainly, each one
    // tries to connect again, and the first after the server is back goes through.
    void everyActionReconnectsHoweverManyTriesFailed()
    {
        LogCatcher log;
        Connection connection;
        open(connection, m_database->uri());
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        DeletedDiscs deleted;
        QVERIFY(list.Locate(QStringLiteral("IDDisc"), 4));
        deleted.deleteDisc(list.FieldByName(QStringLiteral("IDDisc")));
        list.Requery();
        QVERIFY(list.Locate(QStringLiteral("IDDisc"), 6));
        DataSet editor;
        prepareEditor(editor, connection, 2);
        setName(editor, QStringLiteral("typed before the server went away"));

        const QString name = m_database->name();
        m_database->execFromOutside(
            QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name));
        m_database->execFromOutside(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                   "pg_stat_activity WHERE datname = '%1'")
                                        .arg(name));

        // Each action tries at once; the server's refusal is the one message.
        const QStringList refused = {
            postFailure(editor),
            postFailure(editor),
            postFailure(editor),
            failureOf([&] { list.Requery(); }),
            failureOf([&] { deleted.deleteDisc(list.FieldByName(QStringLiteral("IDDisc"))); }),
            failureOf([&] { deleted.restoreLast(&connection); }),
            failureOf([&] {
                RunSQL(&connection,
                       QStringLiteral("UPDATE Discana SET Name = Name WHERE IDDisc = 1"));
            }),
            postFailure(editor),
        };
        for (const QString& message : refused) {
            const QString plain = plainLine(message);
            QVERIFY2(plain.contains(QStringLiteral("Сервер каталога")) && plain.contains(name) &&
                         !plain.contains(QStringLiteral("файл")),
                     qPrintable(message));
        }
        QCOMPARE(editor.State(), DataSetState::Edit);
        QCOMPARE(editor.FieldByName(QStringLiteral("Name")).AsString(),
                 QStringLiteral("typed before the server went away"));

        m_database->execFromOutside(
            QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name));
        editor.Post();
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT Name FROM Discana WHERE IDDisc = 2"))
                     .toString(),
                 QStringLiteral("typed before the server went away"));
        list.Requery();
        QCOMPARE(list.RecordCount(), 11);
        QCOMPARE(deleted.restoreLast(&connection), 4);
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 12);
        QVERIFY2(LogCatcher::lines().isEmpty(), qPrintable(LogCatcher::lines().join('\n')));
    }

    // A server process that stops answering (its machine stalled) is given up on within the
    // connection's bound, and the next action connects again.
    void stalledServerIsGivenUpOnWithinTheBound()
    {
        Connection connection;
        connection.setServerWait(3000);
        open(connection, m_database->uri());
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        const qint64 pid =
            m_database
                ->scalar(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = "
                                        "current_database() AND application_name = "
                                        "'Velmora-Albarium' ORDER BY backend_start DESC LIMIT 1"))
                .toLongLong();
        QVERIFY(pid > 0);
        QString message;
        qint64 waited = 0;
        {
            StoppedBackend stalled(pid);
            if (!stalled.stopped())
                QSKIP("this test may not signal the test server's processes");
            QElapsedTimer timer;
            timer.start();
            message = failureOf([&] { list.Requery(); });
            waited = timer.elapsed();
        }
        QVERIFY2(plainLine(message).contains(QStringLiteral("не ответил вовремя")),
                 qPrintable(message));
        QVERIFY2(plainLine(message).contains(m_database->name()), qPrintable(message));
        // Well inside the bound's order, with room for a loaded machine.
        QVERIFY2(waited < 15000, qPrintable(QString::number(waited)));
        list.Requery();
        QCOMPARE(list.RecordCount(), 12);
    }

    // A statement the server takes too long over is ended by the server itself; the
    // connection stays usable.
    void slowStatementEndsInAPlainMessage()
    {
        Connection connection;
        connection.setServerWait(2000);
        open(connection, m_database->uri());
        const QString message =
            failureOf([&] { RunSQL(&connection, QStringLiteral("SELECT pg_sleep(5)")); });
        QVERIFY2(plainLine(message).contains(QStringLiteral("не ответил вовремя")),
                 qPrintable(message));
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QCOMPARE(list.RecordCount(), 12);
    }

    void serverFailuresNameTheServer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        static QTemporaryDir noServer;
        QTest::newRow("no server on the socket")
            << QStringLiteral("postgresql:///catalogue?host=%1&user=anna").arg(noServer.path())
            << QStringLiteral("postgresql://anna@%1/catalogue").arg(noServer.path())
            << QStringLiteral("не принимает подключения");
        const int closed = closedPort();
        QTest::newRow("connection refused")
            << QStringLiteral("postgresql://anna@127.0.0.1:%1/catalogue").arg(closed)
            << QStringLiteral("postgresql://anna@127.0.0.1:%1/catalogue").arg(closed)
            << QStringLiteral("не принимает подключения");
        QTest::newRow("unknown host")
            << QStringLiteral("postgresql://anna@albarium-test.invalid/catalogue")
            << QStringLiteral("postgresql://anna@albarium-test.invalid/catalogue")
            << QStringLiteral("недоступен");
        QTest::newRow("login refused")
            << testsupport::serverUri(QStringLiteral("postgres"), QStringLiteral("albarium_nobody"))
            << QStringLiteral("albarium_nobody@") << QStringLiteral("не принял вход");
        QTest::newRow("no such database")
            << testsupport::serverUri(QStringLiteral("albarium_no_such_catalogue"))
            << QStringLiteral("/albarium_no_such_catalogue")
            << QStringLiteral("не открыл базу данных");
    }
    void serverFailuresNameTheServer()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(address));
        const QString message = failureOf([&] { connection.setConnected(true); });
        QVERIFY2(plainLine(message).contains(expected), qPrintable(message));
        QVERIFY2(plainLine(message).contains(shown), qPrintable(message));
        QVERIFY(!connection.Connected());
    }

    // A server that answers nothing, and one that offers no TLS when the address demands it.
    void stalledOrUnencryptedServerIsNamed_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no answer")
            << int(FakeServer::Answer::Never) << QStringLiteral("connect_timeout=2")
            << QStringLiteral("не ответил вовремя");
        QTest::newRow("no TLS") << int(FakeServer::Answer::NoTls)
                                << QStringLiteral("sslmode=require")
                                << QStringLiteral("защищённое соединение");
    }
    void stalledOrUnencryptedServerIsNamed()
    {
        QFETCH(int, answer);
        QFETCH(QString, settings);
        QFETCH(QString, expected);
        FakeServer server{FakeServer::Answer(answer)};
        const QString address = QStringLiteral("postgresql://anna@127.0.0.1:%1/catalogue?%2")
                                    .arg(server.port())
                                    .arg(settings);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(address));
        const QString message = failureOf([&] { connection.setConnected(true); });
        QVERIFY2(plainLine(message).contains(expected), qPrintable(message));
        QVERIFY2(plainLine(message).contains(QStringLiteral("127.0.0.1:%1").arg(server.port())),
                 qPrintable(message));
    }

    // No message shows a password, however the address around it is mistyped.
    void noMessageShowsAPassword_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("mistyped scheme") << "postgresq://anna:SECRET@localhost/catalogue";
        QTest::newRow("key=value form") << "host=localhost user=anna password=SECRET dbname=x";
        QTest::newRow("quoted key=value") << "host=localhost password='SE CRET' dbname=x";
        QTest::newRow("client key's password")
            << "postgresql://anna@localhost/catalogue?sslpassword=SECRET";
        QTest::newRow("password parameter") << "postgresql:///catalogue?password=SECRET";
    }
    void noMessageShowsAPassword()
    {
        QFETCH(QString, address);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(address));
        const QString message = failureOf([&] { connection.setConnected(true); });
        QVERIFY(!message.isEmpty());
        QVERIFY2(!message.contains(QStringLiteral("SECRET")) &&
                     !message.contains(QStringLiteral("CRET'")),
                 qPrintable(message));
        QVERIFY(!connection.displayName().contains(QStringLiteral("SECRET")));
        if (Engine::isServerAddress(address))
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     Engine::forDataSource(address).storedLocation(address));
    }

    // A copy that the target refuses half-way leaves its rows and key numbering as they
    // were; a copy that goes through sets the numbering from the source.
    void copyRefusedMidwayChangesNothing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("the target refuses a row")
            << "IF NEW.Name = 'refuse me' THEN RAISE EXCEPTION 'refused by the target'; END IF;";
        QTest::newRow("the target changes a row")
            << "IF NEW.Name = 'refuse me' THEN NEW.Name := 'changed'; END IF;";
    }
    void copyRefusedMidwayChangesNothing()
    {
        QFETCH(QString, body);
        LogCatcher log;
        testsupport::TempCatalogue source(8);
        source.exec(QStringLiteral("UPDATE Discana SET Name = 'refuse me' WHERE IDDisc = 5"));
        source.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 40 WHERE name = 'Discana'"));
        m_database->exec(QStringLiteral(
            "ALTER TABLE Discana ALTER COLUMN IDDisc RESTART WITH 100001; ALTER TABLE CDType "
            "ALTER COLUMN IDType RESTART WITH 500; ALTER TABLE CDCategory ALTER COLUMN "
            "IDCategory RESTART WITH 300"));
        m_database->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE "
                                        "plpgsql AS $$BEGIN %1 RETURN NEW; END$$; CREATE TRIGGER "
                                        "refuse BEFORE INSERT ON Discana FOR EACH ROW EXECUTE "
                                        "FUNCTION refuse()")
                             .arg(body));
        const QString before = catalogueState(*m_database);

        QVERIFY_THROWS_EXCEPTION(AppError, copyCatalogue(source.path(), m_database->uri(), true));
        QCOMPARE(catalogueState(*m_database), before);
        QVERIFY2(LogCatcher::lines().isEmpty(), qPrintable(LogCatcher::lines().join('\n')));

        m_database->exec(QStringLiteral("DROP TRIGGER refuse ON Discana"));
        copyCatalogue(source.path(), m_database->uri(), true);
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 8);
        QCOMPARE(m_database
                     ->scalar(QStringLiteral("SELECT nextval(pg_get_serial_sequence("
                                             "'discana', 'iddisc'))"))
                     .toInt(),
                 41);
    }

    // A copy into an empty database that fails leaves it empty: its tables are made in the
    // copy's own transaction.
    void failedCopyIntoAnEmptyDatabaseLeavesItEmpty()
    {
        testsupport::TempCatalogue source(3);
        source.exec(QStringLiteral("UPDATE Discana SET Name = '%1' WHERE IDDisc = 2")
                        .arg(QString(151, QLatin1Char('x'))));
        ServerDatabase empty;
        QVERIFY_THROWS_EXCEPTION(AppError, copyCatalogue(source.path(), empty.uri(), false));
        QCOMPARE(empty
                     .scalar(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n "
                                            "ON n.oid = c.relnamespace WHERE n.nspname = "
                                            "'public'"))
                     .toInt(),
                 0);
        QVERIFY(Engine::forDataSource(empty.uri()).isVacant(empty.uri()));
    }

    // The README's role step, run as it says, with role names of this test's own (roles
    // belong to the whole server).
    void readmeRoleStepWorksAsWritten()
    {
        QFile readme(QStringLiteral(ALBARIUM_TEST_DATA "/../../README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const int from = text.indexOf(QStringLiteral("**2. One role per way"));
        const int to = text.indexOf(QStringLiteral("**3. "), from);
        QVERIFY(from >= 0 && to > from);
        const QString step = text.mid(from, to - from);

        // Who runs it: the account of the "su ACCOUNT -c "psql DATABASE"" line.
        static const QRegularExpression runAs(QStringLiteral("su (\\w+) -c \"psql (\\w+)\""));
        const auto account = runAs.match(step);
        QVERIFY2(account.hasMatch(), "the step does not say who runs it");

        const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
        const QString owner = QStringLiteral("albarium_owner_") + suffix;
        const QString reader = QStringLiteral("albarium_reader_") + suffix;
        const QString editor = QStringLiteral("albarium_editor_") + suffix;
        const QString person = QStringLiteral("anna_") + suffix;
        QStringList statements;
        QString current;
        for (const QString& line : step.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QStringLiteral("    ")) || line.trimmed().startsWith("--") ||
                line.contains(QStringLiteral("su ")))
                continue;
            current += line.trimmed() + QLatin1Char(' ');
            if (line.trimmed().endsWith(QLatin1Char(';'))) {
                statements.append(current.trimmed());
                current.clear();
            }
        }
        static const QRegularExpression example(QStringLiteral("`(CREATE ROLE anna [^`]*)`"));
        statements.append(example.match(step).captured(1));
        QVERIFY(statements.size() >= 10);

        // Step 1's owner, made as the README makes it, owns the catalogue's database.
        m_database->execFromOutside(
            QStringLiteral("CREATE ROLE %1 LOGIN NOCREATEDB NOCREATEROLE").arg(owner));
        m_database->execFromOutside(
            QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(m_database->name(), owner));
        const QStringList roles = {person, reader, editor, owner};
        const auto dropRoles = qScopeGuard([&] {
            for (const QString& role : roles)
                m_database->exec(
                    QStringLiteral("DO $$BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                                   "'%1') THEN EXECUTE 'REASSIGN OWNED BY %1 TO postgres'; "
                                   "EXECUTE 'DROP OWNED BY %1'; END IF; END$$")
                        .arg(role));
            for (const QString& role : roles)
                m_database->execFromOutside(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        });

        const QString runner =
            account.captured(1) == QLatin1String("postgres") ? QStringLiteral("postgres") : owner;
        Connection admin;
        open(admin, testsupport::serverUri(m_database->name(), runner));
        for (QString statement : statements) {
            statement.replace(QStringLiteral("albarium_reader"), reader)
                .replace(QStringLiteral("albarium_editor"), editor)
                .replace(QStringLiteral("ROLE anna "), QStringLiteral("ROLE %1 ").arg(person))
                .replace(QStringLiteral("DATABASE albarium "),
                         QStringLiteral("DATABASE %1 ").arg(m_database->name()));
            const QString message = failureOf([&] { RunSQL(&admin, statement); });
            QVERIFY2(message.isEmpty(), qPrintable(statement + QStringLiteral(": ") + message));
        }
        detail::ResetSharedCommand();

        // The reader browses and may not change; the person, an editor, saves.
        Connection reading;
        open(reading, testsupport::serverUri(m_database->name(), reader));
        DataSet list;
        list.setConnection(&reading);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QCOMPARE(list.RecordCount(), 12);
        DataSet refused;
        prepareEditor(refused, reading, 3);
        setName(refused, QStringLiteral("changed"));
        QVERIFY(postFailure(refused).contains(QStringLiteral("не разрешено изменять каталог")));

        Connection editing;
        open(editing, testsupport::serverUri(m_database->name(), person));
        DataSet adder;
        prepareEditor(adder, editing, -1);
        adder.Insert();
        setName(adder, QStringLiteral("added by a person of the editing role"));
        adder.Post();
        QCOMPARE(adder.FieldByName(QStringLiteral("IDDisc")).AsInteger(), 13);
    }
};

QTEST_GUILESS_MAIN(TestServerCatalogue)
#include "TestServerCatalogue.moc"
