#include "AppError.h"
#include "Connection.h"
#include "DataSet.h"
#include "Engine.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace albarium;
using testsupport::ServerDatabase;

namespace {

QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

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

// What the server's log says from now on: the test server writes it as it goes.
class ServerLog
{
public:
    ServerLog() : m_start(text().size()) {}
    QString since() const { return text().mid(m_start); }

private:
    static QString text()
    {
        return QString::fromUtf8(testsupport::readFile(
            qEnvironmentVariable("ALBARIUM_TEST_PGHOST") + QStringLiteral("/server.log")));
    }
    qsizetype m_start;
};

} // namespace

// What a server's administrator sees of the program: how it names itself, how many
// sessions it makes, where it looks for its tables, and what of the server's words the
// user is shown.
class TestServerSessions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerDatabase> m_database;
    testsupport::PrivateConfig m_config;
    QTemporaryDir m_dir;
    QString m_role;

    testsupport::ToolRun runTool(const QStringList& args) const
    {
        return testsupport::runTool(
            args, {m_dir.path(), testsupport::environmentWithConfig(m_config.path())});
    }

private slots:
    void init()
    {
        m_database = std::make_unique<ServerDatabase>();
        Engine::forDataSource(m_database->uri()).create(m_database->uri(), 12);
        // A role of the test's own, whose logins are counted in the server's log.
        m_role = QStringLiteral("albarium_sessions_") +
                 QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_database->exec(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER").arg(m_role));
    }
    void cleanup()
    {
        m_database->execFromOutside(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_role));
        m_database.reset();
    }

    // The window names itself, and each open is one login; only a failed open is tried a
    // second time, to tell why it failed.
    void windowNamesItselfAndLogsInOnce()
    {
        const ServerLog log;
        {
            Connection connection;
            // Its sessions are logged as they end: a superuser may ask so at connection start.
            connection.setConnectionString(Connection::buildConnectionString(
                testsupport::serverUri(m_database->name(), m_role) +
                QStringLiteral("&options=-c%20log_disconnections%3Don")));
            connection.setConnected(true);
            QSqlQuery query(connection.database());
            QVERIFY(query.exec(QStringLiteral(
                "SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("Velmora-Albarium"));
        }
        const QString ended = QStringLiteral("disconnection: session time:");
        const QString who = QStringLiteral("user=%1 ").arg(m_role);
        const auto sessions = [&] {
            qsizetype count = 0;
            for (const QString& line : log.since().split(QLatin1Char('\n')))
                if (line.contains(ended) && line.contains(who))
                    ++count;
            return count;
        };
        // A session's line is written as it ends, a moment after the connection closed.
        QTRY_VERIFY_WITH_TIMEOUT(sessions() >= 1, 20000);
        QCOMPARE(sessions(), 1);
    }

    // The tool names itself with its command.
    void toolNamesItselfWithItsCommand()
    {
        m_database->exec(QStringLiteral(
            "CREATE TABLE seen (name text); CREATE FUNCTION note() RETURNS trigger LANGUAGE "
            "plpgsql AS $$BEGIN INSERT INTO seen VALUES (current_setting('application_name')); "
            "RETURN NULL; END$$; CREATE TRIGGER note AFTER INSERT ON Discana FOR EACH STATEMENT "
            "EXECUTE FUNCTION note()"));
        const QString file = m_dir.filePath(QStringLiteral("source.mdb"));
        Engine::forDataSource(file).create(file, 3);
        const testsupport::ToolRun copy =
            runTool({QStringLiteral("copy"), file, m_database->uri(), QStringLiteral("--force")});
        QVERIFY2(copy.exitCode == 0, qPrintable(copy.err));
        QCOMPARE(m_database
                     ->scalar(QStringLiteral("SELECT string_agg(DISTINCT name, ',') FROM "
                                             "seen"))
                     .toString(),
                 QStringLiteral("albarium-db copy"));
    }

    // A role or database that points search_path elsewhere does not move the catalogue.
    void searchPathIsPinned()
    {
        m_database->exec(QStringLiteral("CREATE SCHEMA elsewhere; CREATE TABLE "
                                        "elsewhere.sqlcdlist (nothing integer)"));
        m_database->execFromOutside(QStringLiteral("ALTER DATABASE %1 SET search_path = "
                                                   "elsewhere, public")
                                        .arg(m_database->name()));
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(m_database->uri()));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QCOMPARE(list.RecordCount(), 12);
    }

    // The user reads the server's message, never its source location, SQLSTATE prefix,
    // context or the statement.
    void messagesHoldNoLocationOrStatement()
    {
        Connection stranger;
        stranger.setConnectionString(Connection::buildConnectionString(
            testsupport::serverUri(m_database->name(), QStringLiteral("nobody_at_all"))));
        const QString login = failureOf([&] { stranger.setConnected(true); });
        QVERIFY(!login.isEmpty());

        m_database->exec(QStringLiteral(
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE "
            "EXCEPTION 'refused by the test'; END$$; CREATE TRIGGER refuse BEFORE UPDATE ON "
            "Discana FOR EACH ROW EXECUTE FUNCTION refuse()"));
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(m_database->uri()));
        connection.setConnected(true);
        DataSet editor;
        editor.setConnection(&connection);
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        editor.setParameterValue(0, 3);
        editor.Open();
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")), QStringLiteral("x"));
        const QString save = failureOf([&] { editor.Post(); });
        QVERIFY2(save.contains(QStringLiteral("refused by the test")), qPrintable(save));

        static const QRegularExpression state(QStringLiteral("\\b(?=[A-Z]*[0-9])[0-9A-Z]{5}:\\s"));
        for (const QString& message : {login, save}) {
            QVERIFY2(!message.contains(QStringLiteral("LOCATION")) &&
                         !message.contains(QStringLiteral(".c:")) &&
                         !message.contains(QStringLiteral("CONTEXT")) &&
                         !message.contains(QStringLiteral("PL/pgSQL")) &&
                         !message.contains(QStringLiteral("UPDATE")) &&
                         !state.match(message).hasMatch(),
                     qPrintable(message));
        }
    }

    // A network address that may go in plain text is warned about; one that is verified,
    // or a Unix socket, is not.
    void unprotectedNetworkAddressIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("warning");
        const QString network = QStringLiteral("postgresql://anna@127.0.0.1:%1/catalogue");
        QTest::newRow("libpq's default") << network.arg(closedPort()) << "sslmode=prefer";
        QTest::newRow("disable") << network.arg(closedPort()) + QStringLiteral("?sslmode=disable")
                                 << "sslmode=disable";
        QTest::newRow("verify-full")
            << network.arg(closedPort()) + QStringLiteral("?sslmode=verify-full") << QString();
        QTest::newRow("require") << network.arg(closedPort()) + QStringLiteral("?sslmode=require")
                                 << QString();
        QTest::newRow("Unix socket") << QString() << QString();
    }
    void unprotectedNetworkAddressIsWarnedAbout()
    {
        QFETCH(QString, address);
        QFETCH(QString, warning);
        if (address.isEmpty())
            address = m_database->uri();
        const testsupport::ToolRun check = runTool({QStringLiteral("check"), address});
        const qsizetype warnings = check.err.count(QStringLiteral("предупреждение"));
        if (warning.isEmpty()) {
            QCOMPARE(warnings, 0);
        } else {
            QCOMPARE(warnings, 1);
            QVERIFY2(check.err.contains(warning), qPrintable(check.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestServerSessions)
#include "TestServerSessions.moc"
