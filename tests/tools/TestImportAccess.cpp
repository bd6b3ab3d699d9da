/*
 * Tests the import-access command, which turns an Access catalogue into the program's SQLite
 * catalogue, by running the tool on fixtures and reading what it writes. initTestCase imports the
 * standard fixture and the fixture with characters outside the BMP once. Several tests then only
 * read m_target, m_nonBmpTarget and m_import, and a test that changes the catalogue works on a
 * copy. Refusal tests build their source in a temporary folder and compare that folder before and
 * after, so anything left behind shows. Signal and timeout tests find the tool's reader process
 * through /proc and hold it with SIGSTOP.
 */
#include "CatalogueFile.h"
#include "Connection.h"
#include "DataSet.h"
#include "DerivedAccessFixtures.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace albarium;
using testsupport::PrivateConfig;
using testsupport::testData;

namespace {

using Run = testsupport::ToolRun;

// One CSV field and whether it was quoted; quoting is what tells a text from a number or a Null.
struct CsvField
{
    QString text;
    bool quoted = false;
    // mdb-export writes nothing at all for a Null (and for an empty text).
    bool isNull() const { return !quoted && text.isEmpty(); }
    // Texts are quoted, numbers are bare.
    bool isNumber() const { return !quoted && !text.isEmpty(); }
};

// mdb-export's CSV: quoted texts with doubled quotes and line breaks kept inside the quotes.
QList<QList<CsvField>> parseCsv(const QString& text)
{
    QList<QList<CsvField>> rows;
    QList<CsvField> row;
    CsvField field;
    // inQuotes is true inside a quoted text, where a doubled quote is one quote character and
    // commas and line breaks are kept. For "a""b",7 and a newline, the row holds a quoted field
    // a"b and a bare field 7.
    bool inQuotes = false;
    auto endField = [&] {
        row.append(field);
        field = CsvField();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('"')) {
                field.text.append(c);
                ++i;
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                field.text.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            // Sets both, and quoted stays set, so a quoted empty text "" is not mistaken for a
            // Null.
            inQuotes = field.quoted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endField();
            rows.append(row);
            row.clear();
        } else {
            field.text.append(c);
        }
    }
    // A last line without a newline still becomes a row; input that ends in a newline adds no
    // empty row.
    if (!field.text.isEmpty() || field.quoted || !row.isEmpty()) {
        endField();
        rows.append(row);
    }
    return rows;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as empty, so a comparison with it fails without aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Rows of a table of the new catalogue, read straight from the file, by id.
QMap<qint64, QSqlRecord> rowsById(const QString& path, const QString& table, const QString& id)
{
    QMap<qint64, QSqlRecord> rows;
    const QString name = QStringLiteral("test-import-read");
    {
        // Opened read-only under a fixed name and dropped with this scope, before removeDatabase,
        // so the next call can reuse the name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT * FROM ") + table))
            qFatal("%s", qPrintable(query.lastError().text()));
        while (query.next())
            rows.insert(query.value(id).toLongLong(), query.record());
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QStringList leftovers(const QString& folder)
{
    QStringList found;
    // Every path below the folder, subfolders and hidden and system entries included, so a
    // leftover staged file or an empty made folder changes the list.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// The fixture with one table or column name changed in place (names are stored once, as
// UTF-16), which makes an Access file that lacks it.
QByteArray renamedInFixture(const QString& name)
{
    QByteArray bytes = readBytes(testData(QStringLiteral("Albarium-access2000.mdb")));
    QString other = name;
    // The last character becomes x, so Discana turns into Discanx; the length stays the same and
    // no other byte of the file moves.
    other[other.size() - 1] = QLatin1Char('x');
    const QByteArray from(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    const QByteArray to(reinterpret_cast<const char*>(other.utf16()), other.size() * 2);
    // The name has to occur exactly once as UTF-16, or the change could hit another place or none.
    if (bytes.count(from) != 1)
        qFatal("the fixture holds '%s' %lld times", qPrintable(name), qlonglong(bytes.count(from)));
    return bytes.replace(from, to);
}

// The fixture with the second disc given the first one's id, as only a damaged file has.
QByteArray withDuplicateDiscId()
{
    QByteArray bytes = readBytes(testData(QStringLiteral("Albarium-access2000.mdb")));
    // The file is scanned in 4096-byte pages; the loop keeps those whose first byte is 1 and whose
    // little-endian 16-bit value at offset 12 is 14.
    constexpr int page = 4096;
    const auto u16 = [&](qsizetype at) {
        return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
    };
    int patched = 0;
    // Discana's rows, the deleted ones included, fill one data page with 14 row slots.
    for (qsizetype start = 0; start + page <= bytes.size(); start += page) {
        if (bytes.at(start) != 1 || u16(start + 12) != 14)
            continue;
        // The 16-bit value at offset 16, cut to its low 13 bits, plus 2 gives the place in the
        // page where id 2 is expected as four little-endian bytes; it is rewritten to 1, and
        // exactly one page must match.
        const qsizetype id = start + (u16(start + 16) & 0x1fff) + 2;
        if (bytes.mid(id, 4) != QByteArray("\2\0\0\0", 4))
            qFatal("the second disc's id is not where it should be");
        bytes.replace(id, 4, QByteArray("\1\0\0\0", 4));
        ++patched;
    }
    if (patched != 1)
        qFatal("the fixture's disc page was not found");
    return bytes;
}

// A copy of the fixture grown to the given number of discs by the benchmark's generator.
QString grownSource(const QString& folder, int discs)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Albarium.mdb");
    // Runs the benchmark's Python generator, which writes the fixture grown to the given disc
    // count at path; a nonzero status aborts the run.
    const int status = QProcess::execute(
        QStringLiteral(ALBARIUM_PYTHON),
        {QStringLiteral(ALBARIUM_TEST_DATA "/../../bench/ImportBench.py"),
         testData(QStringLiteral("Albarium-access2000.mdb")), path, QString::number(discs)});
    if (status != 0)
        qFatal("cannot grow the fixture");
    return path;
}

// The one child of a process (the tool's reader), or 0.
pid_t onlyChildOf(qint64 pid)
{
    // Linux lists a thread's children in this proc file, separated by spaces; an unreadable file
    // or any count other than one gives 0, which callers reject.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
    return pids.size() == 1 ? pid_t(pids.first().toLongLong()) : 0;
}

bool isRunning(pid_t pid)
{
    // Signal 0 only asks whether the process exists; ids of 0 and below are not passed on, since
    // kill would take them as process groups.
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace

class TestImportAccess : public QObject
{
    Q_OBJECT

private:
    PrivateConfig m_config;
    QTemporaryDir m_dir;
    // Set once by initTestCase; tests that only inspect the standard import read these.
    QString m_source;
    QString m_target;
    // The result of that import, whose summary summaryCountsEveryTable reads.
    Run m_import;
    // The import of the fixture with characters outside the BMP.
    QString m_nonBmpTarget;

    Run runTool(const QStringList& args, const QString& workingDirectory = QString()) const
    {
        // Every run is an import-access run with the test's private configuration folder and an
        // optional working directory.
        return testsupport::runTool(
            QStringList{QStringLiteral("import-access")} + args,
            {workingDirectory, testsupport::environmentWithConfig(m_config.path())});
    }

    // A copy of a fixture under the one name the program accepts.
    QString freshSource(const QString& folder,
                        const QString& fixture = QStringLiteral("Albarium-access2000.mdb")) const
    {
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Albarium.mdb");
        // QFile::copy does not overwrite, so an earlier copy is removed first.
        QFile::remove(path);
        if (!QFile::copy(testData(fixture), path))
            qFatal("cannot copy the fixture");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = freshSource(m_dir.filePath(QStringLiteral("windows")));
        m_target = m_dir.filePath(QStringLiteral("Albarium-converted/Albarium.mdb"));
        // If this import fails, every test that reads m_target has no catalogue to read.
        m_import = runTool({m_source, m_target});
        QVERIFY2(m_import.exitCode == 0, qPrintable(m_import.err));

        const QString nonBmp =
            freshSource(m_dir.filePath(QStringLiteral("emoji")), derivedfixtures::kOutsideTheBmp);
        m_nonBmpTarget = m_dir.filePath(QStringLiteral("emoji-converted/Albarium.mdb"));
        const Run run = runTool({nonBmp, m_nonBmpTarget});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }

    void keepsEveryRowAndId_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("idColumn");
        QTest::newRow("categories") << QStringLiteral("CDCategory") << QStringLiteral("IDCategory");
        QTest::newRow("media types") << QStringLiteral("CDType") << QStringLiteral("IDType");
        QTest::newRow("discs") << QStringLiteral("Discana") << QStringLiteral("IDDisc");
    }
    void keepsEveryRowAndId()
    {
        QFETCH(QString, table);
        QFETCH(QString, idColumn);
        QList<QList<CsvField>> expected =
            parseCsv(readText(testData(QStringLiteral("expected-%1.csv").arg(table))));
        // The first CSV row names the columns, in the order of every later row's fields.
        const QList<CsvField> header = expected.takeFirst();
        const QMap<qint64, QSqlRecord> actual = rowsById(m_target, table, idColumn);
        // Equal counts, plus each expected id being found, means no row was lost or added.
        QCOMPARE(actual.size(), expected.size());
        for (const QList<CsvField>& row : std::as_const(expected)) {
            QCOMPARE(row.size(), header.size());
            const qint64 id = row.at(0).text.toLongLong();
            QVERIFY2(actual.contains(id), qPrintable(QStringLiteral("%1 %2").arg(table).arg(id)));
            const QSqlRecord& record = actual.value(id);
            for (qsizetype c = 0; c < header.size(); ++c) {
                const QString column = header.at(c).text;
                const CsvField& want = row.at(c);
                const QVariant got = record.value(column);
                const QString where = QStringLiteral("%1 %2 %3").arg(table).arg(id).arg(column);
                if (want.isNull()) {
                    // Row 4's comment is an empty text in Access; the reader cannot tell it
                    // from a Null, so either is right there.
                    const bool emptyAllowed = table == QLatin1String("Discana") && id == 4 &&
                                              column == QLatin1String("Comment");
                    QVERIFY2(got.isNull() || (emptyAllowed && got.toString().isEmpty()),
                             qPrintable(where));
                } else if (want.isNumber()) {
                    // A bare CSV number has to arrive as an integer, not as a text that looks like
                    // one.
                    QVERIFY2(got.typeId() == QMetaType::LongLong, qPrintable(where));
                    QCOMPARE(got.toLongLong(), want.text.toLongLong());
                } else {
                    QVERIFY2(got.typeId() == QMetaType::QString, qPrintable(where));
                    QCOMPARE(got.toString(), want.text);
                }
            }
        }
    }

    void textsAreExact()
    {
        const QMap<qint64, QSqlRecord> discs =
            rowsById(m_target, QStringLiteral("Discana"), QStringLiteral("IDDisc"));
        const QString long7 = discs.value(7).value(QStringLiteral("Comment")).toString();
        // Comment 7 is compared whole, all 2998 characters, against the derived fixture's text.
        QCOMPARE(long7.size(), 2998);
        QCOMPARE(long7, derivedfixtures::memo7());
        QCOMPARE(discs.value(1).value(QStringLiteral("Comment")).toString(),
                 derivedfixtures::memo1());
        // The leading zero is kept, which shows the number arrived as text.
        QCOMPARE(discs.value(14).value(QStringLiteral("Number")).toString(), QStringLiteral("020"));
        QVERIFY(discs.value(5).value(QStringLiteral("Name")).isNull());
        QVERIFY(discs.value(6).value(QStringLiteral("Type")).isNull());
    }

    void carriesEveryCharacterOutsideTheBmp_data() { derivedfixtures::addChangedTextRows(); }
    void carriesEveryCharacterOutsideTheBmp()
    {
        QFETCH(QString, table);
        QFETCH(qint64, id);
        QFETCH(QString, column);
        QFETCH(QString, text);
        // Only the CDCategory rows are keyed by IDCategory; every other changed row is a disc.
        const QString idColumn = table == QLatin1String("CDCategory") ? QStringLiteral("IDCategory")
                                                                      : QStringLiteral("IDDisc");
        const QMap<qint64, QSqlRecord> rows = rowsById(m_nonBmpTarget, table, idColumn);
        QVERIFY(rows.contains(id));
        QCOMPARE(rows.value(id).value(column).toString(), text);

        // And as the program shows it, through its own connection and dataset.
        Connection connection;
        // Reads the same value again through the program's own Connection and DataSet over
        // sqlCDList, the way its window does.
        connection.setConnectionString(Connection::buildConnectionString(m_nonBmpTarget));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.declareField(QStringLiteral("IDDisc"), FieldKind::Integer);
        list.declareField(QStringLiteral("Category"), FieldKind::WideString, 255, true);
        list.declareField(QStringLiteral("Comment"), FieldKind::Memo);
        list.Open();
        if (table == QLatin1String("CDCategory")) {
            // Disc 10 is the one disc of category 6.
            QVERIFY(list.Locate(QStringLiteral("IDDisc"), 10));
            QCOMPARE(list.FieldByName(QStringLiteral("Category")).AsString(), text);
        } else {
            QVERIFY(list.Locate(QStringLiteral("IDDisc"), id));
            QCOMPARE(list.FieldByName(column).AsString(), text);
        }
        list.Close();
    }

    void deletedRowsStayDeleted()
    {
        const QMap<qint64, QSqlRecord> discs =
            rowsById(m_target, QStringLiteral("Discana"), QStringLiteral("IDDisc"));
        // Discs 3 and 8 must not come back, and no row may carry a number starting with TMP-.
        QVERIFY(!discs.contains(3));
        QVERIFY(!discs.contains(8));
        for (const QSqlRecord& disc : discs) {
            const QString number = disc.value(QStringLiteral("Number")).toString();
            QVERIFY2(!number.startsWith(QLatin1String("TMP-")), qPrintable(number));
        }
    }

    void summaryCountsEveryTable()
    {
        // The summary counts rows read and written for each table and mentions the skipped columns
        // and the values kept as Null.
        QVERIFY2(
            m_import.out.contains(QStringLiteral("CDCategory: строк прочитано 6, записано 6.")),
            qPrintable(m_import.out));
        QVERIFY(m_import.out.contains(QStringLiteral("CDType: строк прочитано 5, записано 5.")));
        QVERIFY(m_import.out.contains(QStringLiteral("Discana: строк прочитано 12, записано 12.")));
        QVERIFY(m_import.out.contains(QStringLiteral("прочие столбцы пропущены")));
        QVERIFY(m_import.out.contains(QStringLiteral("оба сохранены как Null")));
    }

    void opensInTheProgramWithEveryDisc()
    {
        QCOMPARE(CatalogueFile::problems(m_target), QStringList());
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(m_target));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list.declareField(QStringLiteral("IDDisc"), FieldKind::Integer);
        list.declareField(QStringLiteral("Category"), FieldKind::WideString, 255, true);
        list.declareField(QStringLiteral("CategoryID"), FieldKind::Integer);
        list.declareField(QStringLiteral("Comment"), FieldKind::Memo);
        list.Open();
        QCOMPARE(list.RecordCount(), 12);
        QVERIFY(list.Locate(QStringLiteral("IDDisc"), 11));
        // Disc 11 keeps its category id 99 while the category name comes back empty.
        QCOMPARE(list.FieldByName(QStringLiteral("CategoryID")).AsInteger(), 99);
        QCOMPARE(list.FieldByName(QStringLiteral("Category")).AsString(), QString());
        QCOMPARE(list.FieldByName(QStringLiteral("TypeName")).AsString(), QStringLiteral("DVD-R"));
        QVERIFY(list.Locate(QStringLiteral("IDDisc"), 2));
        QCOMPARE(list.FieldByName(QStringLiteral("Category")).AsString(), QStringLiteral("Игры"));
        list.Close();
    }

    void newDiscsGetIdsAfterTheImportedOnes()
    {
        const QString copy = m_dir.filePath(QStringLiteral("ids/Albarium.mdb"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("ids")));
        // Works on a copy so the shared m_target stays as imported for the other tests.
        QVERIFY(QFile::copy(m_target, copy));
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(copy));
        connection.setConnected(true);
        QSqlQuery query(connection.database());
        QVERIFY(query.exec(QStringLiteral("INSERT INTO Discana (Name) VALUES ('new')")));
        // Ids 1 to 14 without 3 and 8 make the 12 imported discs, so the first new disc gets 15.
        QCOMPARE(query.lastInsertId().toLongLong(), 15);
    }

    // The reader's refusals are worded in the reader's own process, in the desktop's
    // language as the importer's are.
    void readerRefusesInTheDesktopsLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("reason");
        for (const QString& locale : testsupport::messageLocales())
            QTest::newRow(qPrintable(locale))
                << locale
                << testsupport::textFor(locale, "нет таблицы Discana: это не каталог",
                                        "has no table Discana: it is not a");
    }
    void readerRefusesInTheDesktopsLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("Albarium.mdb"));
        // With Discana renamed to Discanx the file is still a readable Access file but has no disc
        // table, so the refusal comes from the reader.
        writeBytes(source, renamedInFixture(QStringLiteral("Discana")));
        QProcessEnvironment environment = testsupport::environmentForLocale(locale);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        // The member runTool cannot set a locale, so the tool is run through testsupport with
        // config folder and locale in one environment.
        const Run run = testsupport::runTool({QStringLiteral("import-access"), source,
                                              dir.filePath(QStringLiteral("out/Albarium.mdb"))},
                                             {QString(), environment});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    }

    void refusesWhatItCannotImport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // One text for every case where the file cannot be read as an Access catalogue.
        const QString damaged =
            QStringLiteral("повреждён или не является каталогом Microsoft Access");
        QTest::newRow("truncated copy") << QStringLiteral("truncated") << damaged;
        QTest::newRow("text file") << QStringLiteral("text") << damaged;
        QTest::newRow("SQLite catalogue") << QStringLiteral("sqlite") << QStringLiteral("SQLite");
        QTest::newRow("missing file")
            << QStringLiteral("missing") << QStringLiteral("не существует");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("— папка");
        QTest::newRow("no disc table")
            << QStringLiteral("rename Discana") << QStringLiteral("нет таблицы Discana");
        QTest::newRow("no comment column")
            << QStringLiteral("rename Comment") << QStringLiteral("нет поля Comment");
        QTest::newRow("an id twice") << QStringLiteral("duplicate id")
                                     << QStringLiteral("таблица Discana, строка 2. IDDisc 1 "
                                                       "встречается в таблице больше одного раза.");
        QTest::newRow("memo chain cut")
            << QStringLiteral("fixture Albarium-access2000-memo-cut.mdb")
            << damaged + QStringLiteral(": таблица Discana, строка 6 (IDDisc 7), поле Comment.");
        QTest::newRow("memo page missing")
            << QStringLiteral("fixture Albarium-access2000-memo-lost.mdb")
            << QStringLiteral("Текст ссылается на страницу 127 за концом файла.");
        QTest::newRow("null character in a name")
            << QStringLiteral("fixture Albarium-access2000-nul.mdb")
            << QStringLiteral("содержит нулевой символ (U+0000)");
        // libmdb repeats such a chain's text, or reads it until it runs out of memory.
        QTest::newRow("memo chain coming back to its first page")
            << QStringLiteral("fixture Albarium-access2000-memo-loop.mdb")
            << damaged + QStringLiteral(": таблица Discana, строка 6 (IDDisc 7), поле Comment. "
                                        "Цепочка страниц текста возвращается к уже прочитанной "
                                        "строке 0 страницы 40.");
        QTest::newRow("memo stating more text than the file holds")
            << QStringLiteral("fixture Albarium-access2000-memo-grows.mdb")
            << damaged + QStringLiteral(": таблица Discana, строка 6 (IDDisc 7), поле Comment. "
                                        "Длина текста (62914560 байт) больше всего файла.");
        // libmdb ends with SIGSEGV reading its list of tables.
        QTest::newRow("list of tables that crashes the reader")
            << QStringLiteral("fixture Albarium-access2000-catalogue-crash.mdb")
            << damaged + QStringLiteral(". Чтение файла");
    }
    void refusesWhatItCannotImport()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("in/Albarium.mdb"));
        QDir().mkpath(dir.filePath(QStringLiteral("in")));
        // Each kind builds its own source; missing builds nothing, and folder puts a folder where
        // the file should be.
        if (kind == QLatin1String("truncated"))
            QVERIFY(
                QFile::copy(testData(QStringLiteral("Albarium-access2000-truncated.mdb")), source));
        else if (kind == QLatin1String("text"))
            writeBytes(source, QByteArrayLiteral("IDDisc,Number\r\n1,007\r\n"));
        else if (kind == QLatin1String("sqlite"))
            CatalogueFile::create(source, 3);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(source));
        else if (kind == QLatin1String("duplicate id"))
            writeBytes(source, withDuplicateDiscId());
        else if (kind.startsWith(QLatin1String("rename ")))
            writeBytes(source, renamedInFixture(kind.mid(7)));
        else if (kind.startsWith(QLatin1String("fixture ")))
            QVERIFY(QFile::copy(testData(kind.mid(8)), source));
        // Taken once the source is in place, so only what the import adds or removes shows up
        // below.
        const QStringList before = leftovers(dir.path());

        const QString target = dir.filePath(QStringLiteral("out/Albarium-converted/Albarium.mdb"));
        const Run run = runTool({source, target});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        // Every refusal names the source and writes nothing to standard output.
        QVERIFY2(run.err.contains(source), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(target));
        QCOMPARE(leftovers(dir.path()), before);
    }

    // What the window reads: only "total N" and "discs N" lines.
    void progressPrintsOnlyCounts_data()
    {
        QTest::addColumn<int>("discs");
        QTest::addColumn<QString>("out");
        // Zero stands for the unchanged fixture with its 12 discs.
        QTest::newRow("the fixture") << 0 << QStringLiteral("total 12\ndiscs 12\n");
        // A count follows every 500 discs, plus one for the last disc unless it falls on a
        // multiple of 500: 1200 prints 500, 1000 and 1200, while 1000 prints only 500 and 1000.
        QTest::newRow("1200 discs")
            << 1200 << QStringLiteral("total 1200\ndiscs 500\ndiscs 1000\ndiscs 1200\n");
        QTest::newRow("1000 discs")
            << 1000 << QStringLiteral("total 1000\ndiscs 500\ndiscs 1000\n");
    }
    void progressPrintsOnlyCounts()
    {
        QFETCH(int, discs);
        QFETCH(QString, out);
        QTemporaryDir dir;
        const QString source = discs == 0 ? freshSource(dir.filePath(QStringLiteral("in")))
                                          : grownSource(dir.filePath(QStringLiteral("in")), discs);
        const QString target = dir.filePath(QStringLiteral("out/Albarium.mdb"));
        const Run run = runTool({source, target, QStringLiteral("--progress")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, QString());
        QCOMPARE(rowsById(target, QStringLiteral("Discana"), QStringLiteral("IDDisc")).size(),
                 discs == 0 ? 12 : discs);
    }

    // The window shows the message as it comes: no name of the tool before it.
    void progressGivesTheBareRefusal()
    {
        QTemporaryDir dir;
        const QString source = freshSource(dir.filePath(QStringLiteral("in")),
                                           QStringLiteral("Albarium-access2000-memo-loop.mdb"));
        const QStringList before = leftovers(dir.path());
        const Run run = runTool({source, dir.filePath(QStringLiteral("out/Albarium.mdb")),
                                 QStringLiteral("--progress")});
        QCOMPARE(run.exitCode, 1);
        // The error begins with the message itself, with no tool name before it, and is a single
        // line.
        QVERIFY2(run.err.startsWith(QStringLiteral("Файл «%1» повреждён").arg(source)),
                 qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        // The total is printed before the damaged memo stops the import, and no count line
        // follows.
        QCOMPARE(run.out, QStringLiteral("total 12\n"));
        QCOMPARE(leftovers(dir.path()), before);
    }

    // Stopped midway (its reader held still, so that it cannot finish first), the import
    // removes the staged file and the folders it made, and its reader is gone.
    void stopsOnASignalLeavingNothing_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("progress");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << true;
        QTest::newRow("SIGTERM without --progress") << int(SIGTERM) << false;
    }
    void stopsOnASignalLeavingNothing()
    {
        QFETCH(int, signal);
        QFETCH(bool, progress);
        QTemporaryDir dir;
        const QString source = grownSource(dir.filePath(QStringLiteral("in")), 6000);
        const QStringList before = leftovers(dir.path());
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        tool.setProcessEnvironment(env);
        const QString made = dir.filePath(QStringLiteral("out/made"));
        // Reads the path --register would store, so the test can show that an interrupted import
        // stores nothing.
        const auto storedPath = [] {
            return std::get<QString>(
                ReadRegValue(RegRoot::HKEY_CURRENT_USER,
                             QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"),
                             QStringLiteral("DBPath"), RegValue(QString())));
        };
        const QString storedBefore = storedPath();
        QStringList args{QStringLiteral("import-access"), source,
                         made + QStringLiteral("/Albarium.mdb"), QStringLiteral("--register")};
        if (progress)
            args << QStringLiteral("--progress");
        tool.start(QStringLiteral(ALBARIUM_TOOL), args);
        QVERIFY(tool.waitForStarted());
        if (progress) {
            QByteArray out;
            // Waits for 500 discs to be reported; if waitForReadyRead returns false the loop ends
            // and the check below fails.
            while (!out.contains("discs 500\n") && tool.waitForReadyRead(60000))
                out += tool.readAllStandardOutput();
            QVERIFY2(out.contains("discs 500\n"), out.constData());
        } else {
            // Without progress lines: once the staged file is there, rows are being written.
            for (int i = 0; i < 6000 && leftovers(made).isEmpty(); ++i)
                QTest::qWait(10);
        }
        // The tool's one child is its reader; stopping it with SIGSTOP keeps the import from
        // finishing before the signal arrives.
        const pid_t held = onlyChildOf(tool.processId());
        QVERIFY(held > 0);
        QCOMPARE(::kill(held, SIGSTOP), 0);
        QVERIFY(!leftovers(made).isEmpty());
        // The signal goes to the tool itself, which has to catch it and exit normally with code 1
        // instead of dying from it.
        QCOMPARE(::kill(pid_t(tool.processId()), signal), 0);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 1);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        // With --progress the message comes bare; without it something precedes it on the same
        // line.
        if (progress)
            QCOMPARE(err, QStringLiteral("Перенос прерван.\n"));
        else
            QVERIFY2(err.endsWith(QStringLiteral(": Перенос прерван.\n")), qPrintable(err));
        // The stopped reader is ended too, the stored path is unchanged and even the made folders
        // are gone.
        QVERIFY(!isRunning(held));
        QCOMPARE(storedPath(), storedBefore);
        QCOMPARE(leftovers(dir.path()), before);
    }

    // A reader that stops answering is ended and the file refused as damaged.
    void refusesASilentReader()
    {
        QTemporaryDir dir;
        const QString source = grownSource(dir.filePath(QStringLiteral("in")), 6000);
        const QStringList before = leftovers(dir.path());
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(ALBARIUM_TOOL), {QStringLiteral("import-access"), source,
                                                   dir.filePath(QStringLiteral("out/Albarium.mdb")),
                                                   QStringLiteral("--progress")});
        QVERIFY(tool.waitForStarted());
        QByteArray out;
        while (!out.contains("discs 500\n") && tool.waitForReadyRead(60000))
            out += tool.readAllStandardOutput();
        QVERIFY2(out.contains("discs 500\n"), out.constData());
        const pid_t reader = onlyChildOf(tool.processId());
        QVERIFY(reader > 0);
        // A stopped reader answers nothing, so the tool has to give up on it by itself.
        QCOMPARE(::kill(reader, SIGSTOP), 0);
        // Its processor time is limited by the file's size, and a crash leaves no core.
        const QString limits = QString::fromLatin1(
            testsupport::readFile(QStringLiteral("/proc/%1/limits").arg(reader)));
        // The expected limit is 30 seconds plus one per whole MiB of the source, with the hard
        // limit 2 above: a 5 MiB source gives 35 and 37.
        const qint64 seconds = 30 + QFileInfo(source).size() / (1024 * 1024);
        QVERIFY2(
            limits.contains(QRegularExpression(
                QStringLiteral("Max cpu time +%1 +%2 +seconds").arg(seconds).arg(seconds + 2))),
            qPrintable(limits));
        QVERIFY2(limits.contains(QRegularExpression(QStringLiteral("Max core file size +0 +0 "))),
                 qPrintable(limits));
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitCode(), 1);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("Файл «%1» повреждён или не является каталогом "
                                               "Microsoft Access: таблица Discana, строка ")
                                    .arg(source)),
                 qPrintable(err));
        // The message names the table and the row where the reader fell silent.
        QVERIFY2(err.contains(QStringLiteral("без ответа")), qPrintable(err));
        QVERIFY(!isRunning(reader));
        QCOMPARE(leftovers(dir.path()), before);
    }

    void keepsAnExistingTargetUnlessForced()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Albarium.mdb"));
        // The explicit length keeps the bytes after the embedded zero in the array.
        const QByteArray precious = QByteArray("someone else's file\n\0\1\2", 23);
        writeBytes(target, precious);

        const Run refused = runTool({m_source, target});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("уже есть; он оставлен как есть")),
                 qPrintable(refused.err));
        QCOMPARE(readBytes(target), precious);
        // The refusal changes nothing: the bytes are the same and no other file appears.
        QCOMPARE(leftovers(dir.path()), QStringList{target});

        const Run forced = runTool({m_source, target, QStringLiteral("--force")});
        QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
        QCOMPARE(CatalogueFile::problems(target), QStringList());
        QCOMPARE(rowsById(target, QStringLiteral("Discana"), QStringLiteral("IDDisc")).size(), 12);
        // --force replaced the file in place, leaving no aside file or staged file.
        QCOMPARE(leftovers(dir.path()), QStringList{target});
    }

    void neverReplacesItsOwnSource()
    {
        QTemporaryDir dir;
        const QString source = freshSource(dir.path());
        // Even with --force, a target that is the source is refused, and the source stays byte for
        // byte the fixture.
        const Run run = runTool({source, source, QStringLiteral("--force")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(readBytes(source), readBytes(testData(QStringLiteral("Albarium-access2000.mdb"))));
    }

    void registerStoresTheAbsoluteTarget()
    {
        QTemporaryDir dir;
        // The relative target is resolved against dir, the run's working directory.
        const Run run =
            runTool({m_source, QStringLiteral("mine/Albarium.mdb"), QStringLiteral("--register")},
                    dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const RegValue stored =
            ReadRegValue(RegRoot::HKEY_CURRENT_USER,
                         QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"),
                         QStringLiteral("DBPath"), RegValue(QString()));
        // canonicalPath resolves any symbolic link in the temporary folder's path, which the
        // stored absolute path must match.
        QCOMPARE(std::get<QString>(stored),
                 QDir(dir.path()).canonicalPath() + QStringLiteral("/mine/Albarium.mdb"));
    }

    void wrongUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("source only") << QStringList{QStringLiteral("Albarium.mdb")};
        QTest::newRow("three paths") << QStringList{
            QStringLiteral("a.mdb"), QStringLiteral("b.mdb"), QStringLiteral("c.mdb")};
        // An option the command does not know counts as wrong usage.
        QTest::newRow("unknown option") << QStringList{
            QStringLiteral("a.mdb"), QStringLiteral("b.mdb"), QStringLiteral("--overwrite")};
    }
    void wrongUsage()
    {
        QFETCH(QStringList, args);
        const Run run = runTool(args);
        // Exit code 2 marks wrong usage, apart from 1 for a refused import, and the usage text is
        // printed.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("Использование: albarium-db import-access")),
                 qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestImportAccess)
#include "TestImportAccess.moc"
