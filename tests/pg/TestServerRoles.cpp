#include "AppError.h"
#include "Connection.h"
#include "DataSet.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace albarium;
using testsupport::ServerDatabase;

namespace {

const QStringList kRoles = {QStringLiteral("albarium_reader"), QStringLiteral("albarium_editor")};

// The statements of the README's psql block for the roles, as a reader would paste them,
// with the catalogue's database named as the test's.
QStringList readmeRoleStatements(const QString& database)
{
    QFile readme(QStringLiteral(ALBARIUM_TEST_DATA "/../../README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("and in psql:\n"));
    if (start < 0)
        return {};
    QString block;
    for (const QString& line : text.mid(start).split(QLatin1Char('\n')).mid(1)) {
        if (!line.isEmpty() && !line.startsWith(QStringLiteral("    ")))
            break;
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            block += line + QLatin1Char('\n');
    }
    block.replace(QStringLiteral("ON DATABASE albarium "),
                  QStringLiteral("ON DATABASE %1 ").arg(database));
    QStringList statements;
    for (const QString& statement : block.split(QLatin1Char(';')))
        if (!statement.trimmed().isEmpty())
            statements.append(statement.trimmed());
    return statements;
}

QString plainLine(const QString& message)
{
    return message.section(QStringLiteral("\n\r"), 0, 0);
}

} // namespace

// The roles the README gives do everything the README shows them doing: the reader copies
// the catalogue back into a file and checks it, the editor adds, checks and copies back;
// `check` sees the key numbering as either, and a key taken twice reads plainly.
class TestServerRoles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerDatabase> m_database;
    testsupport::PrivateConfig m_config;
    QTemporaryDir m_dir;

    testsupport::ToolRun runTool(const QStringList& args) const
    {
        return testsupport::runTool(
            args, {m_dir.path(), testsupport::environmentWithConfig(m_config.path())});
    }

    void dropRoles() const
    {
        for (const QString& role : kRoles)
            m_database->exec(
                QStringLiteral("DO $$BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                               "'%1') THEN EXECUTE 'DROP OWNED BY %1'; DROP ROLE %1; END IF; "
                               "END$$")
                    .arg(role));
    }

    // Transactions of the database that ended in an error, once every session of the role
    // has ended (a session's counts reach the statistics as it ends).
    qint64 failedTransactions(const QString& role) const
    {
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            gone = m_database
                       ->scalar(QStringLiteral("SELECT count(*) = 0 FROM pg_stat_activity WHERE "
                                               "usename = '%1'")
                                    .arg(role))
                       .toBool();
            if (!gone)
                QTest::qWait(20);
        }
        if (!gone)
            return -1;
        return m_database
            ->scalar(QStringLiteral("SELECT xact_rollback FROM pg_stat_database WHERE datname = "
                                    "current_database()"))
            .toLongLong();
    }

private slots:
    void init()
    {
        m_database = std::make_unique<ServerDatabase>();
        const testsupport::ToolRun create =
            runTool({QStringLiteral("create"), m_database->uri(), QStringLiteral("--sample"),
                     QStringLiteral("12")});
        QVERIFY2(create.exitCode == 0, qPrintable(create.err));
        dropRoles();
        const QStringList statements = readmeRoleStatements(m_database->name());
        QVERIFY(statements.size() >= 10);
        for (const QString& statement : statements)
            m_database->exec(statement);
    }
    void cleanup()
    {
        if (m_database)
            dropRoles();
        m_database.reset();
    }

    void readmeRolesCheckAndCopyBack_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("reader") << "albarium_reader";
        QTest::newRow("editor") << "albarium_editor";
    }
    void readmeRolesCheckAndCopyBack()
    {
        QFETCH(QString, role);
        const QString uri = testsupport::serverUri(m_database->name(), role);
        const QString file = m_dir.filePath(role + QStringLiteral(".mdb"));

        const qint64 failedBefore = failedTransactions(role);
        const testsupport::ToolRun check = runTool({QStringLiteral("check"), uri});
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        // A check refused nothing on the server (no error in its log).
        QCOMPARE(failedTransactions(role), failedBefore);

        const testsupport::ToolRun back = runTool({QStringLiteral("copy"), uri, file});
        QVERIFY2(back.exitCode == 0, qPrintable(back.err));
        QVERIFY2(back.out.contains(QStringLiteral("Discana: скопировано строк: 12; новые строки "
                                                  "получат номера с 13.")),
                 qPrintable(back.out));

        // The numbering fallen behind its rows is seen by either role, as by the owner.
        m_database->exec(QStringLiteral("ALTER TABLE Discana ALTER COLUMN IDDisc RESTART WITH 3"));
        for (const QString& who : {role, QStringLiteral("postgres")}) {
            const testsupport::ToolRun behind =
                runTool({QStringLiteral("check"), testsupport::serverUri(m_database->name(), who)});
            QCOMPARE(behind.exitCode, 1);
            QVERIFY2(behind.err.contains(QStringLiteral("Нумерация ключей таблицы Discana "
                                                        "отстаёт от её записей")),
                     qPrintable(behind.err));
        }
    }

    // An Add that meets a key already taken says so in the program's own words.
    void editorAddWithNumberingBehindReadsPlainly()
    {
        m_database->exec(QStringLiteral("ALTER TABLE Discana ALTER COLUMN IDDisc RESTART WITH 5"));
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(
            testsupport::serverUri(m_database->name(), QStringLiteral("albarium_editor"))));
        connection.setConnected(true);
        DataSet adder;
        adder.setConnection(&connection);
        adder.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        adder.setParameterValue(0, -1);
        adder.Open();
        adder.Insert();
        adder.setCurrentValue(adder.fieldIndex(QStringLiteral("Name")), QStringLiteral("новый"));
        QString message;
        try {
            adder.Post();
        } catch (const DatabaseError& error) {
            message = error.message();
        }
        QVERIFY2(plainLine(message).contains(QStringLiteral("номер уже занят другой записью")),
                 qPrintable(message));
        QVERIFY2(!plainLine(message).contains(QStringLiteral("duplicate")), qPrintable(message));
        QCOMPARE(m_database->scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 12);
        // The input stays for another try once the numbering is set right.
        m_database->exec(
            QStringLiteral("SELECT setval(pg_get_serial_sequence('discana', 'iddisc'), 12)"));
        adder.Post();
        QCOMPARE(adder.FieldByName(QStringLiteral("IDDisc")).AsInteger(), 13);
    }
};

QTEST_GUILESS_MAIN(TestServerRoles)
#include "TestServerRoles.moc"
