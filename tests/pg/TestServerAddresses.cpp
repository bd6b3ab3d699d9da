/*
 * Checks that server addresses in mistyped or tricky forms never show or store their password, and
 * that none is taken for a file's name. For each address the data-driven case runs the tool's
 * `check` and `copy --register` in a temporary folder sharing one private configuration. It then
 * inspects exit codes, output, the folder's entries, the registry's DBPath value and every file
 * under the configuration. Last, it opens a Connection as the window would. Two smaller tables
 * test masking alone and the predicates that decide what looks like a server's address.
 */
#include "AppError.h"
#include "Connection.h"
#include "Engine.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace albarium;
using testsupport::PrivateConfig;

namespace {

// The secret every address below carries; the part after the '/' is what a masking that
// stops at the first '/' would let through.
const QString kSecretTail = QStringLiteral("cs3cretZ");

// Each value is the exit code expected from both `check` and `copy` for a row.
enum Status
{
    Refused = 1, // a well-formed address holding a password
    Usage = 2    // not a server's address as written: a usage error
};

} // namespace

// Addresses as users mistype them: none is ever shown or stored with its password, and
// none that looks like a server's address is taken for a file's name.
class TestServerAddresses : public QObject
{
    Q_OBJECT

private:
    // Its path reaches every tool run through the environment, and its folder is searched
    // afterwards for the secret.
    PrivateConfig m_config;

    testsupport::ToolRun runTool(const QStringList& args, const QString& folder) const
    {
        return testsupport::runTool(args,
                                    {folder, testsupport::environmentWithConfig(m_config.path())});
    }

    // Returns an empty string when the value is missing or is not text, so the later `contains`
    // check passes instead of failing on a type.
    QString registered() const
    {
        const RegValue value =
            ReadRegValue(RegRoot::HKEY_CURRENT_USER,
                         QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"),
                         QStringLiteral("DBPath"), RegValue(QString()));
        const QString* text = std::get_if<QString>(&value);
        return text ? *text : QString();
    }

private slots:
    void addressForms_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        // Only this row is a well-formed address, so only here would a masking that stops at the
        // first '/' leak the tail.
        QTest::newRow("'/' in the password")
            << "postgresql://editor:se/cs3cretZ@localhost:55432/albarium" << int(Refused);
        QTest::newRow("one slash")
            << "postgresql:/editor:se/cs3cretZ@localhost/albarium" << int(Usage);
        QTest::newRow("no colon") << "postgresql//editor:se/cs3cretZ@localhost/albarium"
                                  << int(Usage);
        QTest::newRow("no slashes") << "postgresql:editor:se/cs3cretZ@localhost" << int(Usage);
        // The query key is percent-encoded, and the row expects it still to be refused as a
        // well-formed address holding a password.
        QTest::newRow("percent-encoded key")
            << "postgresql://editor@localhost/albarium?pass%77ord=se/cs3cretZ" << int(Refused);
        QTest::newRow("key=value, passwd") << "user=editor passwd=se/cs3cretZ" << int(Usage);
        QTest::newRow("mistyped scheme")
            << "postgresq://editor:se/cs3cretZ@localhost/albarium" << int(Usage);
    }

    // The tool neither prints nor stores the password, and refuses a mistyped address as a
    // usage error without making a file of its name.
    void addressForms()
    {
        QFETCH(QString, address);
        QFETCH(int, status);

        // Masking must hide the tail before anything runs, or the output checks below could not
        // show that the tool masks.
        QVERIFY2(!withoutSecrets(address).contains(kSecretTail),
                 qPrintable(withoutSecrets(address)));

        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("f.mdb"));
        // A real source file makes the copy's outcome depend on the address alone, not on a
        // missing source.
        const testsupport::ToolRun create =
            runTool({QStringLiteral("create"), source}, work.path());
        QCOMPARE(create.exitCode, 0);

        const testsupport::ToolRun check = runTool({QStringLiteral("check"), address}, work.path());
        QCOMPARE(check.exitCode, status);
        QVERIFY2(!check.err.contains(kSecretTail) && !check.out.contains(kSecretTail),
                 qPrintable(check.err));

        const testsupport::ToolRun copy = runTool(
            {QStringLiteral("copy"), source, address, QStringLiteral("--register")}, work.path());
        QCOMPARE(copy.exitCode, status);
        QVERIFY2(!copy.err.contains(kSecretTail) && !copy.out.contains(kSecretTail),
                 qPrintable(copy.err));
        // Only `f.mdb` may remain, hidden entries included, so neither command made a file named
        // after the address.
        QCOMPARE(
            QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("f.mdb")});
        QVERIFY(!registered().contains(kSecretTail));
        // The whole configuration tree is read, since `--register` could write into any file under
        // it.
        QVERIFY(!readFileText(m_config.path()).contains(kSecretTail));

        // The window's start-up: the message that opening gives, and what would be stored.
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(address));
        try {
            // Opening must throw for every row; reaching QFAIL means the address connected.
            connection.setConnected(true);
            QFAIL("the address was opened");
        } catch (const AppError& error) {
            QVERIFY2(!error.message().contains(kSecretTail), qPrintable(error.message()));
        }
        QVERIFY(!connection.displayName().contains(kSecretTail));
        // The engine must refuse to give a location to store rather than hand back the address.
        QVERIFY_THROWS_EXCEPTION(AppError, Engine::forDataSource(address).storedLocation(address));
    }

    // Masking works on the text's structure, wherever the address stands in a message.
    void masking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user part") << "«postgresql://anna:x/y@h/db» is down"
                                   << "«postgresql://anna:***@h/db» is down";
        // Masking takes the last '@' as the end of the user part, so "a@b" becomes "***" and not
        // "***@b".
        QTest::newRow("'@' in the password") << "postgresql://anna:a@b@h/db"
                                             << "postgresql://anna:***@h/db";
        QTest::newRow("no password") << "postgresql://anna@h:5432/db"
                                     << "postgresql://anna@h:5432/db";
        QTest::newRow("bare user part") << "anna:pw@h"
                                        << "anna:***@h";
        // The quoted value "'a b'" is masked whole, quotes included, not only up to its space.
        QTest::newRow("quoted item") << "host=h password='a b' dbname=x"
                                     << "host=h password=*** dbname=x";
        QTest::newRow("ssl key's password") << "postgresql://h/db?sslpassword=k&sslmode=require"
                                            << "postgresql://h/db?sslpassword=***&sslmode=require";
        QTest::newRow("plain text") << "Каталог «/home/anna/Albarium.mdb» открыт"
                                    << "Каталог «/home/anna/Albarium.mdb» открыт";
    }
    void masking()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(withoutSecrets(text), shown);
    }

    // What looks like a server's address and what stays a file's name.
    void serverLooking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("server");
        QTest::newRow("address") << "postgresql://h/db" << true;
        QTest::newRow("one slash") << "postgresql:/db" << true;
        QTest::newRow("key=value") << "host=h dbname=x" << true;
        QTest::newRow("file") << "/home/anna/Albarium.mdb" << false;
        QTest::newRow("file named with '='") << "a=b.mdb" << false;
        QTest::newRow("file named postgres") << "postgres.mdb" << false;
    }
    void serverLooking()
    {
        QFETCH(QString, text);
        QFETCH(bool, server);
        // Either predicate may accept a text; "a=b.mdb" must fail both even though it holds '='.
        QCOMPARE(Engine::isServerAddress(text) || Engine::looksLikeServerAddress(text), server);
    }

private:
    // Recurses depth first, decoding each file as UTF-8 and concatenating the contents; a missing
    // folder lists nothing and yields an empty string.
    static QString readFileText(const QString& folder)
    {
        QString all;
        for (const QFileInfo& file :
             QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden))
            all += QString::fromUtf8(testsupport::readFile(file.filePath()));
        for (const QFileInfo& sub :
             QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            all += readFileText(sub.filePath());
        return all;
    }
};

// Builds a main without a GUI application that runs every slot of the test object.
QTEST_GUILESS_MAIN(TestServerAddresses)
#include "TestServerAddresses.moc"
