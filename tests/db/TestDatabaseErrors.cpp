/*
 * Qt Test cases checking how SQLite failures turn into messages for the user. First,
 * sqlite::errorKind is checked to map raw result codes, together with the catalogue's path, to
 * EngineErrorKind values. Next, userMessage is checked to render each kind as two lines: advice
 * that quotes the catalogue path, then the engine's own text. Real failures are then provoked on
 * temporary catalogues, both inside the library and through the albarium-db tool, and the
 * DatabaseError text or the tool's standard error must equal what userMessage gives. The
 * deepFolder helper and the kLineBreak separator are shared by the long-path cases and the message
 * comparisons.
 */
#include "AppError.h"
#include "Connection.h"
#include "DataSet.h"
#include "EngineError.h"
#include "SqliteEngine.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <memory>

#include <sqlite3.h>

using namespace albarium;
using testsupport::OtherProgram;
using testsupport::TempCatalogue;

namespace {

// Separator between the two lines of a user message. Expected messages are split on it and rebuilt
// with it below, so it must match what userMessage puts between the advice and the engine text.
const QString kLineBreak = QStringLiteral("\n\r");

// A folder of the catalogue's temporary folder whose path is far longer than SQLite
// accepts, though short enough for the file system.
QString deepFolder(const QString& base)
{
    // Each pass adds a slash and 200 characters, so four levels add 804 characters to the base.
    // Callers append the file name after mkpath has made the whole chain.
    QString folder = base;
    for (int level = 0; level < 4; ++level)
        folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    QDir().mkpath(folder);
    return folder;
}

// One value per failure that realFailures provokes. PathTooLong and Damaged are prepared on the
// file before connecting; the others happen after the connection is open.
enum class Scenario
{
    LockedWhileReading,
    LockedWhileReadingPortably,
    DiskFullWhileSaving,
    ReplacedWhileOpen,
    PathTooLong,
    Damaged
};

} // namespace

// The engine's failures reach the user as plain messages that name the catalogue.
class TestDatabaseErrors : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a raw SQLite code, whether the path is made too long or its folder read-only,
    // and the kind expected. The same code can yield different kinds depending on the path:
    // SQLITE_CANTOPEN is CantOpen for a short path but PathTooLong under deepFolder, and
    // SQLITE_READONLY becomes ReadOnlyFolder when the folder cannot be written.
    void sqliteCodesHaveKinds_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("longPath");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<EngineErrorKind>("kind");
        QTest::newRow("busy") << SQLITE_BUSY << false << false << EngineErrorKind::Busy;
        QTest::newRow("locked table") << SQLITE_LOCKED << false << false << EngineErrorKind::Busy;
        QTest::newRow("full") << SQLITE_FULL << false << false << EngineErrorKind::Full;
        QTest::newRow("read-only")
            << SQLITE_READONLY << false << false << EngineErrorKind::ReadOnly;
        // An extended code from the read-only family, expected to share ReadOnly with the base
        // code.
        QTest::newRow("read-only: file moved")
            << SQLITE_READONLY_DBMOVED << false << false << EngineErrorKind::ReadOnly;
        QTest::newRow("read-only: the file's folder")
            << SQLITE_READONLY << false << true << EngineErrorKind::ReadOnlyFolder;
        QTest::newRow("cannot open")
            << SQLITE_CANTOPEN << false << false << EngineErrorKind::CantOpen;
        QTest::newRow("cannot open a long path")
            << SQLITE_CANTOPEN << true << false << EngineErrorKind::PathTooLong;
        QTest::newRow("corrupt") << SQLITE_CORRUPT << false << false << EngineErrorKind::Corrupt;
        QTest::newRow("not a database")
            << SQLITE_NOTADB << false << false << EngineErrorKind::NotADatabase;
        QTest::newRow("write failed")
            << SQLITE_IOERR_WRITE << false << false << EngineErrorKind::Io;
        // Codes with no specific kind, such as constraint failures and the generic error a trigger
        // raises, fall to Other.
        QTest::newRow("constraint")
            << SQLITE_CONSTRAINT << false << false << EngineErrorKind::Other;
        QTest::newRow("trigger refusal")
            << SQLITE_ERROR << false << false << EngineErrorKind::Other;
    }
    // errorKind is given only the code and the path, so the folder and long-path rows can differ
    // from the plain ones only through what is on disk at that path.
    void sqliteCodesHaveKinds()
    {
        QFETCH(int, code);
        QFETCH(bool, longPath);
        QFETCH(bool, readOnlyFolder);
        QFETCH(EngineErrorKind, kind);
        QTemporaryDir dir;
        const QString path =
            (longPath ? deepFolder(dir.path()) : dir.path()) + QStringLiteral("/Albarium.mdb");
        if (readOnlyFolder) {
            // A writable file in a folder that is not: the journal cannot be made.
            QFile file(path);
            // The file is made while the folder is still writable, since nothing can be created in
            // it once permissions are reduced.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // The owner may list and enter the folder but not create files in it, so no journal
            // can be made beside the catalogue.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        const EngineErrorKind found = sqlite::errorKind(code, path);
        // Write permission is restored before QCOMPARE, which returns on failure, so QTemporaryDir
        // can remove the folder whether or not the row passes.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(found, kind);
    }

    // Each kind's first line must contain the catalogue path in guillemets plus a piece of advice.
    // In the read-only-folder row, the advice names the folder part of that same path.
    void messagesSayWhatToDo_data()
    {
        QTest::addColumn<EngineErrorKind>("kind");
        QTest::addColumn<QString>("advice");
        QTest::newRow("busy") << EngineErrorKind::Busy
                              << "занят другой программой. Закройте её или подождите";
        QTest::newRow("full") << EngineErrorKind::Full << "диск заполнен";
        QTest::newRow("read-only") << EngineErrorKind::ReadOnly << "Перезапустите программу";
        QTest::newRow("read-only folder") << EngineErrorKind::ReadOnlyFolder
                                          << "папка «/home/Мой каталог» доступна только для чтения";
        QTest::newRow("cannot open") << EngineErrorKind::CantOpen << "Не удалось открыть";
        QTest::newRow("path too long") << EngineErrorKind::PathTooLong << "слишком длинный";
        QTest::newRow("corrupt") << EngineErrorKind::Corrupt << "повреждён";
        QTest::newRow("not a database") << EngineErrorKind::NotADatabase << "не является";
        QTest::newRow("input/output") << EngineErrorKind::Io << "Проверьте диск";
    }
    void messagesSayWhatToDo()
    {
        QFETCH(EngineErrorKind, kind);
        QFETCH(QString, advice);
        const QString catalogue = QStringLiteral("/home/Мой каталог/Albarium.mdb");
        // The engine text is arbitrary and must come back unchanged as the second line.
        const QString message = userMessage({kind, QStringLiteral("engine words")}, catalogue);
        const QStringList lines = message.split(kLineBreak);
        // Exactly one separator: the advice line and the engine line, nothing more.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).contains(QStringLiteral("«") + catalogue + QStringLiteral("»")),
                 qPrintable(message));
        QVERIFY2(lines.at(0).contains(advice), qPrintable(message));
        QCOMPARE(lines.at(1), QStringLiteral("engine words"));
    }

    // Other gets neither advice nor the catalogue's name: the message is the engine's text alone,
    // with no second line.
    void otherErrorsKeepTheEngineText()
    {
        QCOMPARE(userMessage({EngineErrorKind::Other, QStringLiteral("refused")},
                             QStringLiteral("/x/Albarium.mdb")),
                 QStringLiteral("refused"));
    }

    // Each row names a failure to provoke, the kind it must be classified as, and SQLite's text
    // for it. Together these give the exact message the caught error must carry.
    void realFailures_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<EngineErrorKind>("kind");
        QTest::addColumn<QString>("engineText");
        QTest::newRow("another program holds the catalogue")
            << Scenario::LockedWhileReading << EngineErrorKind::Busy << "database is locked";
        QTest::newRow("another program holds the catalogue, portable reading")
            << Scenario::LockedWhileReadingPortably << EngineErrorKind::Busy
            << "database is locked";
        QTest::newRow("full while saving")
            << Scenario::DiskFullWhileSaving << EngineErrorKind::Full << "database or disk is full";
        QTest::newRow("replaced while open")
            << Scenario::ReplacedWhileOpen << EngineErrorKind::ReadOnly
            << "attempt to write a readonly database";
        QTest::newRow("path too long") << Scenario::PathTooLong << EngineErrorKind::PathTooLong
                                       << "unable to open database file";
        QTest::newRow("damaged") << Scenario::Damaged << EngineErrorKind::NotADatabase
                                 << "file is not a database";
    }
    void realFailures()
    {
        QFETCH(Scenario, scenario);
        QFETCH(EngineErrorKind, kind);
        QFETCH(QString, engineText);
        // A fresh catalogue. For PathTooLong it is moved into deepFolder, and for Damaged it is
        // overwritten, both before any connection opens it.
        TempCatalogue catalogue(3);
        QString path = catalogue.path();
        if (scenario == Scenario::PathTooLong) {
            path = deepFolder(catalogue.folder()) + QStringLiteral("/Albarium.mdb");
            QVERIFY(QFile::rename(catalogue.path(), path));
        }
        if (scenario == Scenario::Damaged) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A 16-byte header followed by 4080 filler bytes makes one 4096-byte block. The start
            // looks like SQLite's header but the rest does not, and the row expects NotADatabase.
            file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4096 - 16, 'x'));
        }
        // Built before connecting from the row's kind and text, so the caught message is compared
        // with userMessage's wording for this path.
        const QString expected = userMessage({kind, engineText}, path);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(path));
        // 100 ms keeps the locked rows from waiting long on the other program's exclusive
        // transaction.
        connection.setBusyTimeout(100);
        // Only the portable row turns direct reading off, so both ways of reading meet the same
        // lock and must report the same message.
        connection.setDirectReadingAllowed(scenario != Scenario::LockedWhileReadingPortably);
        DataSet editor;
        editor.setConnection(&connection);
        editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
        std::unique_ptr<OtherProgram> other;
        try {
            // PathTooLong and Damaged are expected to throw here; their switch case does nothing.
            connection.setConnected(true);
            switch (scenario) {
            case Scenario::LockedWhileReading:
            case Scenario::LockedWhileReadingPortably:
                // OtherProgram opens the same file and begins an exclusive transaction, so the
                // SELECT run by Open finds the catalogue locked.
                other = std::make_unique<OtherProgram>(path);
                other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
                editor.setParameterValue(0, 1);
                editor.Open();
                break;
            case Scenario::DiskFullWhileSaving: {
                // The catalogue may not grow by a page, as on a full disk.
                QSqlQuery limit(connection.database());
                // page_count is the file's current size in pages. Capping max_page_count at that
                // number makes the next write needing a new page fail with SQLITE_FULL.
                QVERIFY(limit.exec(QStringLiteral("PRAGMA page_count")) && limit.next());
                const int pages = limit.value(0).toInt();
                QVERIFY(limit.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
                editor.setParameterValue(0, -1);
                editor.Open();
                // A new row whose 100000-character Comment cannot fit in the existing pages, so
                // Post has to grow the file.
                editor.Insert();
                editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Comment")),
                                       QString(100000, QLatin1Char('c')));
                editor.Post();
                break;
            }
            case Scenario::ReplacedWhileOpen: {
                editor.setParameterValue(0, 1);
                editor.Open();
                editor.setCurrentValue(editor.fieldIndex(QStringLiteral("Name")),
                                       QStringLiteral("typed"));
                // The copy is put over the open file with the C library's rename, which replaces
                // an existing target; QFile::rename refuses when the target exists. The connection
                // still holds the replaced file, so the write in Post is refused as read-only.
                const QString copy = catalogue.folder() + QStringLiteral("/copy.mdb");
                QVERIFY(QFile::copy(path, copy));
                QVERIFY(::rename(QFile::encodeName(copy).constData(),
                                 QFile::encodeName(path).constData()) == 0);
                editor.Post();
                break;
            }
            case Scenario::PathTooLong:
            case Scenario::Damaged:
                break;
            }
            // Reached only when nothing above threw a DatabaseError.
            QFAIL("the operation should have failed");
        } catch (const DatabaseError& error) {
            // The whole text is compared, so both the classification and the wording must match.
            QCOMPARE(error.message(), expected);
        }
    }

    // albarium-db shows the program's own words.
    void theToolSaysTheSame()
    {
        // The same long-path setup as realFailures, but the failure is reached through the
        // command-line tool whose path comes from ALBARIUM_TOOL.
        TempCatalogue catalogue(3);
        const QString path = deepFolder(catalogue.folder()) + QStringLiteral("/Albarium.mdb");
        QVERIFY(QFile::rename(catalogue.path(), path));
        QProcess tool;
        tool.start(QStringLiteral(ALBARIUM_TOOL),
                   {QStringLiteral("export-xlsx"), path,
                    catalogue.folder() + QStringLiteral("/report.xlsx")});
        QVERIFY(tool.waitForFinished(60000));
        // Exit code 1, and standard error holding only the tool's prefix, userMessage's text and
        // one newline.
        QCOMPARE(tool.exitCode(), 1);
        const QString expected = userMessage(
            {EngineErrorKind::PathTooLong, QStringLiteral("unable to open database file")}, path);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()),
                 QStringLiteral("albarium-db export-xlsx: ") + expected + QLatin1Char('\n'));
    }

    // check and create speak as the window does, naming the catalogue the user gave and
    // never the hidden file a new one is written as.
    void checkAndCreateSayTheSame_data()
    {
        // Rows run check, create or import-access against a locked, damaged or overlong catalogue
        // path. Here the scenario is a plain string, not the Scenario enum.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<EngineErrorKind>("kind");
        QTest::addColumn<QString>("engineText");
        QTest::newRow("check, another program holds the catalogue")
            << QStringLiteral("check") << QStringLiteral("locked") << EngineErrorKind::Busy
            << QStringLiteral("database is locked");
        QTest::newRow("check, a damaged page")
            << QStringLiteral("check") << QStringLiteral("damaged") << EngineErrorKind::Corrupt
            << QStringLiteral("database disk image is malformed");
        QTest::newRow("create, path too long for the hidden file")
            << QStringLiteral("create") << QStringLiteral("long") << EngineErrorKind::PathTooLong
            << QStringLiteral("unable to open database file");
        QTest::newRow("import-access, path too long for the hidden file")
            << QStringLiteral("import-access") << QStringLiteral("long")
            << EngineErrorKind::PathTooLong << QStringLiteral("unable to open database file");
    }
    void checkAndCreateSayTheSame()
    {
        QFETCH(QString, command);
        QFETCH(QString, scenario);
        QFETCH(EngineErrorKind, kind);
        QFETCH(QString, engineText);
        TempCatalogue catalogue(40);
        QString path = catalogue.path();
        std::unique_ptr<OtherProgram> other;
        if (scenario == QLatin1String("locked")) {
            other = std::make_unique<OtherProgram>(path);
            other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        } else if (scenario == QLatin1String("damaged")) {
            // The end of the first page, where the schema's records lie.
            const qint64 pageSize =
                catalogue.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // page_size is read from the catalogue itself, so the 300 bytes of 0xff end exactly at
            // the end of page one whatever the page size.
            QVERIFY(file.seek(pageSize - 300));
            QCOMPARE(file.write(QByteArray(300, '\xff')), qint64(300));
        } else {
            // Short enough for SQLite, but not with the hidden file's longer name.
            const QString base = catalogue.folder() + QLatin1Char('/') +
                                 QString(200, QLatin1Char('d')) + QLatin1Char('/') +
                                 QString(200, QLatin1Char('e')) + QLatin1Char('/');
            // The 'e' padding makes the folder's encoded path exactly 489 bytes. For a base of 440
            // bytes it appends 49 characters. encodeName counts bytes, so multibyte characters in
            // the temporary path are measured correctly.
            const QString folder =
                base + QString(489 - int(QFile::encodeName(base).size()), QLatin1Char('e'));
            QVERIFY(QDir().mkpath(folder));
            path = folder + QStringLiteral("/a.mdb");
        }
        QProcess tool;
        // import-access takes the Access file from the test data as its source and path as its
        // target; the other commands take the catalogue path alone.
        const QStringList args =
            command == QLatin1String("import-access")
                ? QStringList{command,
                              testsupport::testData(QStringLiteral("Albarium-access2000.mdb")),
                              path}
                : QStringList{command, path};
        tool.start(QStringLiteral(ALBARIUM_TOOL), args);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        const QString expected = userMessage({kind, engineText}, path);
        const QString said = QString::fromUtf8(tool.readAllStandardError());
        // The engine's own words on the second line vary with the damage.
        // check names each problem's catalogue first, as for any other problem.
        const QString head = command == QLatin1String("check")
                                 ? path + QStringLiteral(": ")
                                 : QStringLiteral("albarium-db %1: ").arg(command);
        // The first line of the expected message plus the separator. For the damaged row only this
        // prefix is compared.
        const QString plain = expected.section(kLineBreak, 0, 0) + kLineBreak;
        QVERIFY2(said.startsWith(head + plain), qPrintable(said));
        if (scenario != QLatin1String("damaged"))
            QCOMPARE(said, head + expected + QLatin1Char('\n'));
        // After failing, create and import-access must leave no file at path; check works on the
        // existing catalogue, so its file stays.
        QVERIFY(!QFileInfo::exists(path) || command == QLatin1String("check"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseErrors)
#include "TestDatabaseErrors.moc"
