#include "AppError.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "DeletedDiscs.h"
#include "Engine.h"
#include "ReportArray.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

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

} // namespace

// What only a server catalogue meets: rights, lost connections, other programs' locks,
// and addresses that must not be stored.
class TestServerCatalogue : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerDatabase> m_database;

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

    // What a restarted server or a lost network looks like to the program: its session
    // ends under it.
    void droppedConnectionSaysSoAndTheNextActionReconnects()
    {
        Connection connection;
        open(connection, m_database->uri());
        DataSet editor;
        prepareEditor(editor, connection, 2);
        setName(editor, QStringLiteral("typed before the drop"));

        m_database->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                        "pg_stat_activity WHERE datname = current_database() "
                                        "AND pid <> pg_backend_pid()"));
        const QString lost = postFailure(editor);
        QVERIFY2(lost.contains(QStringLiteral("Связь с сервером каталога")), qPrintable(lost));
        // The edit stays in the panel, and saving it again goes through.
        QCOMPARE(editor.State(), DataSetState::Edit);
        QCOMPARE(editor.FieldByName(QStringLiteral("Name")).AsString(),
                 QStringLiteral("typed before the drop"));
        editor.Post();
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
};

QTEST_GUILESS_MAIN(TestServerCatalogue)
#include "TestServerCatalogue.moc"
