/*
 * Tests Connection: building a connection string and reading its data source back, opening
 * catalogues in folders with awkward names, and refusing bad files with a fitting message while
 * leaving each file and its folder byte for byte as they were. It also checks the message for a
 * file that needs importing, which carries a shell-quoted command, and that a second writer waits
 * for another connection's write lock instead of failing. Each file test builds its own catalogue
 * in a temporary folder.
 */
#include "AppError.h"
#include "Connection.h"
#include "DataSet.h"
#include "ShellWords.h"
#include "SqliteFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <future>
#include <thread>

using testsupport::readFile;

using namespace albarium;
using testsupport::TempCatalogue;

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void connectionStringIsTheFourPieces()
    {
        // The path has nothing that needs quoting, so it goes into the Data Source item as it is,
        // between the two fixed items.
        QCOMPARE(Connection::buildConnectionString(QStringLiteral("/data/Albarium.mdb")),
                 QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Albarium.mdb;"
                                "Persist Security Info=False"));
    }

    // The paths hold the string's own separators, an item that looks like a whole setting, quotes
    // and shell characters. dataSourceOf has to return each one unchanged, so nothing inside a
    // path may be read as an item boundary.
    void dataSourceSurvivesAnyPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/data/Albarium.mdb");
        QTest::newRow("spaces") << QStringLiteral("/home/me/My Discs/Albarium.mdb");
        QTest::newRow("semicolon and equals") << QStringLiteral("/a;b=c/x;Provider=y/Albarium.mdb");
        QTest::newRow("quotes and hash") << QStringLiteral("/it's \"here\" #1/Albarium.mdb");
        QTest::newRow("cyrillic") << QStringLiteral("/home/я/Диски/Albarium.mdb");
        QTest::newRow("an item's text inside the path")
            << QStringLiteral("/x; Persist Security Info=False/Albarium.mdb");
        QTest::newRow("shell characters") << QStringLiteral("/tmp/$(rm -rf x)/`id`/Albarium.mdb");
    }
    void dataSourceSurvivesAnyPath()
    {
        QFETCH(QString, path);
        QCOMPARE(Connection::dataSourceOf(Connection::buildConnectionString(path)), path);
    }

    void opensPathsWithAwkwardCharacters_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("spaces") << QStringLiteral("My Discs");
        QTest::newRow("cyrillic") << QStringLiteral("Мои диски");
        QTest::newRow("semicolon") << QStringLiteral("a;b");
        QTest::newRow("hash and question mark") << QStringLiteral("#1?x=y");
        QTest::newRow("quotes and percent") << QStringLiteral("it's \"%20\"");
    }
    void opensPathsWithAwkwardCharacters()
    {
        QFETCH(QString, folder);
        // The catalogue is made with three discs inside a subfolder of this name, and RecordCount
        // confirms the three.
        TempCatalogue catalogue(3, folder);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(catalogue.path()));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.Open();
        QCOMPARE(list.RecordCount(), 3);
        // The folder holds the catalogue and nothing else that SQLite might have made.
        QCOMPARE(QDir(QFileInfo(catalogue.path()).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Albarium.mdb")});
    }

    void badFilesAreRefusedUnchanged_data()
    {
        // Each row names a kind of bad file and a fragment that the error message must contain,
        // compared without regard to case.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << "missing" << QStringLiteral("не найден");
        QTest::newRow("a folder") << "folder" << QStringLiteral("— папка");
        QTest::newRow("empty file") << "empty" << QStringLiteral("пуст");
        QTest::newRow("text file") << "text" << QStringLiteral("не является каталогом");
        QTest::newRow("access file") << "access"
                                     << "albarium-db import-access";
        QTest::newRow("truncated catalogue") << "truncated"
                                             << "повреждён";
        QTest::newRow("scrambled header page") << "scrambled"
                                               << "повреждён";
        QTest::newRow("read-only file") << "readonly" << QStringLiteral("только для чтения");
    }
    void badFilesAreRefusedUnchanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Albarium.mdb"));
        if (kind == QLatin1String("folder")) {
            QDir().mkpath(path);
        } else if (kind == QLatin1String("empty")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Number;Name\n007;Office\n");
        } else if (kind == QLatin1String("access")) {
            // A file of the kind that the import command in the message is meant for, copied from
            // the test data.
            QVERIFY(QFile::copy(testsupport::testData(QStringLiteral("Albarium-access2000.mdb")),
                                path));
        } else if (kind == QLatin1String("truncated") || kind == QLatin1String("scrambled") ||
                   kind == QLatin1String("readonly")) {
            // Truncated and scrambled files start from a real catalogue of 50 discs. Truncated
            // keeps the first 1500 bytes; scrambled overwrites bytes 100, 107, 114 and so on up to
            // 4095 with one fixed value.
            TempCatalogue source(50);
            QByteArray bytes = readFile(source.path());
            if (kind == QLatin1String("truncated"))
                bytes.truncate(1500);
            if (kind == QLatin1String("scrambled"))
                for (int i = 100; i < 4096 && i < bytes.size(); i += 7)
                    bytes[i] = char(0xA5);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            // Write permission is taken away only after the bytes are written.
            if (kind == QLatin1String("readonly"))
                QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        // The bytes and the folder listing are taken before the open, so the test can show that a
        // refused open changes neither.
        const QByteArray before = readFile(path);
        const QStringList entriesBefore =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(path));
        bool failed = false;
        try {
            // setConnected or Open may raise; either way the message is checked.
            connection.setConnected(true);
            // A damaged file may open; then the first read of the list must fail cleanly.
            DataSet list;
            list.setConnection(&connection);
            list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
            list.Open();
        } catch (const DatabaseError& error) {
            failed = true;
            QVERIFY2(error.message().contains(expected, Qt::CaseInsensitive),
                     qPrintable(error.message()));
        }
        QVERIFY(failed);
        // After a refusal the connection is closed, except for the truncated and scrambled files,
        // which can open and fail only when the list is first read.
        QVERIFY(!connection.Connected() || kind == QLatin1String("truncated") ||
                kind == QLatin1String("scrambled"));
        QCOMPARE(readFile(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 entriesBefore);
    }

    void accessMessageGivesAQuotedCommand()
    {
        QTemporaryDir dir;
        // The apostrophe in the folder name makes the quoting visible.
        const QString folder = dir.filePath(QStringLiteral("Old disc's list"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Albarium.mdb");
        QVERIFY(
            QFile::copy(testsupport::testData(QStringLiteral("Albarium-access2000.mdb")), path));
        try {
            // check refuses the file on its own, before any connection exists.
            SqliteFile::check(path);
            QFAIL("an Access file must be refused");
        } catch (const DatabaseError& error) {
            QVERIFY(error.message().contains(QStringLiteral("Microsoft Access")));
            QVERIFY2(error.message().contains(importAccessCommand(path)),
                     qPrintable(error.message()));
        }
        // shellQuote wraps the path in single quotes and writes each apostrophe as '\'' (close the
        // quote, an escaped quote, reopen), so ".../Old disc's list/Albarium.mdb" becomes '.../Old
        // disc'\''s list/Albarium.mdb'.
        QCOMPARE(shellQuote(path), QStringLiteral("'") + folder.section(QLatin1Char('\''), 0, 0) +
                                       QStringLiteral("'\\''s list/Albarium.mdb'"));
    }

    void secondWriterWaitsForTheLock()
    {
        TempCatalogue catalogue;
        // The promise is fulfilled once the holder has taken the write lock, so the insert below
        // surely meets the lock.
        std::promise<void> locked;
        std::thread holder([&] {
            const QString name = QStringLiteral("lock-holder");
            {
                // A connection name of its own for the thread; the inner block ends the
                // QSqlDatabase copy before removeDatabase, as Qt expects.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(catalogue.path());
                db.open();
                QSqlQuery query(db);
                // BEGIN IMMEDIATE takes the write lock at once; the holder keeps it for about 700
                // ms and then commits its row.
                query.exec(QStringLiteral("BEGIN IMMEDIATE"));
                query.exec(QStringLiteral("INSERT INTO Discana (Number) VALUES ('first')"));
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                query.exec(QStringLiteral("COMMIT"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        locked.get_future().wait();

        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(catalogue.path()));
        connection.setConnected(true);
        DataSet editor;
        editor.setConnection(&connection);
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        // No disc has id -1, so the editor opens empty and ready for Insert.
        editor.setParameterValue(0, -1);
        editor.Open();
        editor.Insert();
        editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Number")),
                               QStringLiteral("second"));
        // Post has to wait for the lock rather than fail; the holder commits first, so its row
        // gets the lower IDDisc.
        editor.Post();
        holder.join();
        // group_concat over the subquery ordered by IDDisc gives "first,second" only if both rows
        // are stored, in that order.
        QCOMPARE(catalogue
                     .scalar(QStringLiteral("SELECT group_concat(Number, ',') FROM "
                                            "(SELECT Number FROM Discana ORDER BY IDDisc)"))
                     .toString(),
                 QStringLiteral("first,second"));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "TestConnection.moc"
