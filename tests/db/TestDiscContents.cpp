/*
 * Tests for storing and searching the contents of scanned media. Content is written entry by entry
 * through DiscContentsWriter and read back through DiscContents: case- and letter-folded matching,
 * listing by parent, substring search with limits and capped counts, and replacement of a scan
 * only when it is finished. Further cases cover contents set aside when a disc row is deleted and
 * restored when it returns, older catalogues gaining the tables, copying between catalogues, and
 * the consistency check. Most tests open a TempCatalogue, connect through Open, fill it with
 * writeSample, then query through DiscContents or with direct SQL. Some cases run only on SQLite
 * files and others only on the server engine, as testsupport::onServer decides.
 */
#include "AppError.h"
#include "CatalogueCopy.h"
#include "Connection.h"
#include "DiscContents.h"
#include "Engine.h"
#include "TestSupport.h"
#include "TextFold.h"

#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace albarium;
using testsupport::TempCatalogue;

namespace {

// Holds a Connection that is connected on construction. readOnly is set before connecting, and the
// catalogue stays open for as long as the Open lives, so scoping an Open limits that.
struct Open
{
    Connection connection;
    explicit Open(const QString& path, bool readOnly = false)
    {
        connection.setConnectionString(Connection::buildConnectionString(path));
        connection.setReadOnly(readOnly);
        connection.setConnected(true);
    }
};

// A small medium: two folders, files in them, a link, and a name that is not UTF-8.
void writeSample(Connection& connection, qint64 disc, const QByteArray& badName)
{
    // Entries carry their own id and their parent's id, with -1 for the root. A parent is added
    // before its children, as rescanReplacesAllOrNothing requires.
    DiscContentsWriter writer(connection, disc);
    writer.add(0, -1, "Музыка", 0, 1000, ContentKind::Folder);
    writer.add(1, 0, "The Битлз - Abbey Road.flac", 123456789012LL, 1100, ContentKind::File);
    writer.add(2, 0, "Ёлка [live]*?.mp3", 42, 1200, ContentKind::File);
    writer.add(3, -1, "docs", 0, 1300, ContentKind::Folder);
    writer.add(4, 3, badName, 7, 1400, ContentKind::File);
    writer.add(5, 3, "current", 0, 1500, ContentKind::Link);
    ScanRecord record;
    record.label = QStringLiteral("SAMPLE_CD");
    record.source = QStringLiteral("/media/cdrom");
    record.scanned = 1700000000;
    record.files = 4;
    record.folders = 2;
    // Must equal the three file sizes: 123456789012 + 42 + 7.
    record.totalSize = 123456789012LL + 42 + 7;
    // Until finish runs, the earlier scan stays the disc's contents, as rescanReplacesAllOrNothing
    // checks.
    writer.finish(record);
}

// Bytes that are not valid UTF-8, kept raw in storage and shown with replacement characters.
const QByteArray kBadName("caf\xe9 \xff.txt");

// Sorted so comparisons do not depend on the order in which find returns rows.
QStringList paths(const FileSearchResult& found)
{
    QStringList all;
    for (const FoundFile& file : found.rows)
        all.append(file.entry.path);
    all.sort();
    return all;
}

} // namespace

// QTest runs these slots in the order declared; each builds its own catalogue, so none depends on
// another.
class TestDiscContents : public QObject
{
    Q_OBJECT

private slots:
    void folding_data();
    void folding();
    void writtenAndReadBack();
    void rescanReplacesAllOrNothing();
    void findsPiecesOfPaths_data();
    void findsPiecesOfPaths();
    void searchCountsBeyondTheLimit_data();
    void searchCountsBeyondTheLimit();
    void quotesAndShortPiecesTakenAsWritten_data();
    void quotesAndShortPiecesTakenAsWritten();
    void olderIndexStillFindsAndIsBroughtUpByAScan_data();
    void olderIndexStillFindsAndIsBroughtUpByAScan();
    void serverKeepsATrigramIndex();
    void deletedDiscContentsWaitAside();
    void olderCatalogueGainsTablesOnlyWhereWritable();
    void copyCarriesContentsExactly();
    void checkFindsOrphansAndWrongCounts();
};

// Each pair must fold to the same key. The last row keeps a combining mark with no letter before
// it, and the letters after it must still fold regardless of case.
void TestDiscContents::folding_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("latin case") << "ABBEY Road"
                                << "abbey road";
    QTest::newRow("cyrillic case") << "БИТЛЗ"
                                   << "битлз";
    QTest::newRow("yo is ye") << "Ёлка ёжик"
                              << "елка ежик";
    QTest::newRow("greek case") << "ΣΟΦΙΑ"
                                << "σοφια";
    QTest::newRow("decomposed yo") << QString::fromUtf8("\xd0\x95\xcc\x88лка") << "елка";
    QTest::newRow("a mark with nothing before it") << QString::fromUtf8("\xcc\x88"
                                                                        "Ab")
                                                   << QString::fromUtf8("\xcc\x88"
                                                                        "aB");
}

void TestDiscContents::folding()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QCOMPARE(foldedForMatching(a), foldedForMatching(b));
    // A scan folds each name alone and joins them: that must be the whole path folded,
    // whether the other name is plain ASCII or not.
    for (const QString& other : {QStringLiteral("Disc 1 ABC"), QStringLiteral("ДИСК Ёж")}) {
        const QString slash = QStringLiteral("/");
        QCOMPARE(foldedForMatching(other + slash + a),
                 foldedForMatching(other) + slash + foldedForMatching(a));
        QCOMPARE(foldedForMatching(a + slash + other),
                 foldedForMatching(a) + slash + foldedForMatching(other));
    }
}

void TestDiscContents::writtenAndReadBack()
{
    TempCatalogue catalogue(2);
    Open open(catalogue.path());
    writeSample(open.connection, 1, kBadName);

    const std::optional<ScanRecord> record = DiscContents::scanOf(open.connection, 1);
    QVERIFY(record);
    QCOMPARE(record->label, QStringLiteral("SAMPLE_CD"));
    QCOMPARE(record->files, qint64(4));
    // 49 is 42 + 7, the two small files.
    QCOMPARE(record->totalSize, 123456789012LL + 49);
    // Disc 2 was never scanned, so it has no record.
    QVERIFY(!DiscContents::scanOf(open.connection, 2));

    // nullopt asks for the root level: the two folders.
    std::vector<ContentRow> root = DiscContents::children(open.connection, 1, std::nullopt);
    QCOMPARE(root.size(), std::size_t(2));
    const auto docs = std::find_if(root.begin(), root.end(),
                                   [](const ContentRow& row) { return row.name == u"docs"; });
    QVERIFY(docs != root.end());
    QVERIFY(docs->kind == ContentKind::Folder);
    QVERIFY(DiscContents::hasChildren(open.connection, 1, docs->id));

    const std::vector<ContentRow> inDocs = DiscContents::children(open.connection, 1, docs->id);
    QCOMPARE(inDocs.size(), std::size_t(2));
    for (const ContentRow& row : inDocs) {
        QVERIFY(row.parent == docs->id);
        if (row.kind == ContentKind::Link) {
            QCOMPARE(row.path, QStringLiteral("docs/current"));
            continue;
        }
        // The medium's bytes come back exactly; the text shows the replacement mark.
        QCOMPARE(row.rawName, kBadName);
        QVERIFY(row.name.contains(QChar::ReplacementCharacter));
        QCOMPARE(row.modified, qint64(1400));
    }
    // Root order is not assumed; the music folder is whichever root entry is not docs.
    const std::vector<ContentRow> music = DiscContents::children(
        open.connection, 1, root.front().name == u"docs" ? root.back().id : root.front().id);
    const auto flac = std::find_if(music.begin(), music.end(), [](const ContentRow& row) {
        return row.name.endsWith(u".flac");
    });
    QVERIFY(flac != music.end());
    QCOMPARE(flac->size, 123456789012LL);
    // A path joins folder and file names with a slash.
    QCOMPARE(flac->path, QStringLiteral("Музыка/The Битлз - Abbey Road.flac"));
}

void TestDiscContents::rescanReplacesAllOrNothing()
{
    TempCatalogue catalogue(1);
    Open open(catalogue.path());
    writeSample(open.connection, 1, kBadName);
    // A scan that stops half-way (cancelled, failed) leaves the earlier one whole.
    {
        DiscContentsWriter writer(open.connection, 1);
        // The writer goes out of scope without finish, as a cancelled or failed scan would.
        writer.add(0, -1, "only.txt", 1, 1, ContentKind::File);
    }
    QCOMPARE(DiscContents::children(open.connection, 1, std::nullopt).size(), std::size_t(2));
    QCOMPARE(DiscContents::scanOf(open.connection, 1)->label, QStringLiteral("SAMPLE_CD"));
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("abbey"), 10).total, qint64(1));
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("only.txt"), 10).total, qint64(0));
    // On SQLite, three triggers whose names start with DiscFileSearch must still exist after the
    // abandoned scan.
    if (!testsupport::onServer())
        QCOMPARE(catalogue
                     .scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                            "'trigger' AND name LIKE 'DiscFileSearch%'"))
                     .toLongLong(),
                 3LL);

    {
        DiscContentsWriter writer(open.connection, 1);
        writer.add(0, -1, "only.txt", 1, 1, ContentKind::File);
        ScanRecord record;
        record.label = QStringLiteral("SECOND");
        record.files = 1;
        writer.finish(record);
    }
    const std::vector<ContentRow> root = DiscContents::children(open.connection, 1, std::nullopt);
    QCOMPARE(root.size(), std::size_t(1));
    QCOMPARE(root.front().name, QStringLiteral("only.txt"));
    QCOMPARE(DiscContents::scanOf(open.connection, 1)->label, QStringLiteral("SECOND"));
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("abbey"), 10).total, qint64(0));
    // Folding makes ONLY.txt find only.txt.
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("ONLY.txt"), 10).total, qint64(1));

    // Entries out of order are refused, not written under a wrong folder.
    DiscContentsWriter writer(open.connection, 1);
    // The first entry of a new scan must take id 0, so id 1 is refused. An entry naming as its
    // parent the id it is itself being given is refused too, because no such parent has been
    // written yet.
    QVERIFY_THROWS_EXCEPTION(AppError, writer.add(1, -1, "x", 0, 0, ContentKind::File));
    QVERIFY_THROWS_EXCEPTION(AppError, writer.add(0, 0, "x", 0, 0, ContentKind::File));
}

// Expected results are full paths, sorted before comparing.
void TestDiscContents::findsPiecesOfPaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    const QString flac = QStringLiteral("Музыка/The Битлз - Abbey Road.flac");
    const QString mp3 = QStringLiteral("Музыка/Ёлка [live]*?.mp3");
    QTest::newRow("cyrillic, other case") << "битлз" << QStringList{flac};
    QTest::newRow("latin, other case") << "ABBEY" << QStringList{flac};
    QTest::newRow("ye finds yo") << "елка" << QStringList{mp3};
    QTest::newRow("capital yo") << "ЁЛК" << QStringList{mp3};
    // Matches across the slash between the music folder's name and the flac file's name.
    QTest::newRow("folder and file") << "ка/the" << QStringList{flac};
    QTest::newRow("glob characters as written") << "[live]*?" << QStringList{mp3};
    // As a glob it would match the flac path, where an e is later followed by an a. Taken
    // literally, no path contains it.
    QTest::newRow("a star matches only a star") << "e*a" << QStringList{};
    // DO folds to do and matches the docs folder and both its entries; the undecodable name shows
    // replacement characters in its path.
    QTest::newRow("two letters") << "DO"
                                 << QStringList{"docs", "docs/current",
                                                "docs/caf\uFFFD \uFFFD.txt"};
    QTest::newRow("nowhere") << "zzz" << QStringList{};
}

void TestDiscContents::findsPiecesOfPaths()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    TempCatalogue catalogue(1);
    Open open(catalogue.path());
    writeSample(open.connection, 1, kBadName);
    QStringList expected = found;
    expected.sort();
    // A limit of 100 is above every expected count, so rows and total must agree.
    const FileSearchResult result = DiscContents::find(open.connection, text, 100);
    QCOMPARE(paths(result), expected);
    QCOMPARE(result.total, qint64(expected.size()));
    for (const FoundFile& file : result.rows)
        QVERIFY(!file.discName.isEmpty());
}

void TestDiscContents::searchCountsBeyondTheLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("countUpTo");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("more");
    // With limit 1000, the cap countUpTo decides the total. Caps of 5000 and 1200 give the true
    // 1200 with moreThanTotal false. Caps of 1100 and 10 stop the count there, with moreThanTotal
    // true.
    QTest::newRow("every match counted")
        << 1000 << std::numeric_limits<qint64>::max() << qint64(1200) << false;
    QTest::newRow("counting stops above") << 1000 << qint64(5000) << qint64(1200) << false;
    QTest::newRow("counting stops at the count") << 1000 << qint64(1200) << qint64(1200) << false;
    QTest::newRow("counting stops below") << 1000 << qint64(1100) << qint64(1100) << true;
    QTest::newRow("counting stops below the list") << 1000 << qint64(10) << qint64(10) << true;
    // Every match among the first files: they are counted without a count.
    QTest::newRow("all listed") << 1500 << std::numeric_limits<qint64>::max() << qint64(1200)
                                << false;
    QTest::newRow("all listed, counting stops below")
        << 1500 << qint64(1100) << qint64(1100) << true;
    QTest::newRow("exactly all listed") << 1200 << qint64(5000) << qint64(1200) << false;
}

// The files, and their count apart: the first files at once (counted only when they are
// all there are), then the count alone; together they are what one search gives.
void TestDiscContents::searchCountsBeyondTheLimit()
{
    QFETCH(int, limit);
    QFETCH(qint64, countUpTo);
    QFETCH(qint64, total);
    QFETCH(bool, more);
    TempCatalogue catalogue(2);
    Open open(catalogue.path());
    // Disc 1 gets 1200 files and disc 2 gets 300, all named trackN.wav, so TRACK matches 1500
    // before the deletion.
    for (const qint64 disc : {1, 2}) {
        DiscContentsWriter writer(open.connection, disc);
        for (int i = 0; i < (disc == 1 ? 1200 : 300); ++i)
            writer.add(i, -1, QStringLiteral("track%1.wav").arg(i).toUtf8(), i, 0,
                       ContentKind::File);
        writer.finish({});
    }
    // The second disc deleted: its matches wait aside and are not counted.
    QSqlQuery(open.connection.database())
        .exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc = 2"));
    const QString piece = QStringLiteral("TRACK");
    // find lists up to limit rows and also counts, stopping the count at countUpTo.
    const FileSearchResult result = DiscContents::find(open.connection, piece, limit, countUpTo);
    QVERIFY(result.counted);
    QCOMPARE(result.total, total);
    QCOMPARE(result.moreThanTotal, more);
    // Never more than the 1200 live matches.
    const std::size_t listed = std::size_t(std::min(limit, 1200));
    QCOMPARE(result.rows.size(), listed);
    for (const FoundFile& file : result.rows)
        QCOMPARE(file.entry.disc, qint64(1));

    const FileSearchResult first =
        DiscContents::findFirst(open.connection, piece, limit, countUpTo);
    QCOMPARE(first.rows.size(), listed);
    // findFirst counts only when the limit exceeds the 1200 matches. With limit 1200 exactly, it
    // lists all 1200 but still reports counted false.
    QCOMPARE(first.counted, limit > 1200);
    if (first.counted) {
        QCOMPARE(first.total, total);
        QCOMPARE(first.moreThanTotal, more);
    }
    // countFound returns no rows, only the same total and flag as find.
    const FileSearchResult counted = DiscContents::countFound(open.connection, piece, countUpTo);
    QVERIFY(counted.counted);
    QVERIFY(counted.rows.empty());
    QCOMPARE(counted.total, total);
    QCOMPARE(counted.moreThanTotal, more);
}

// The five names hold quotes, index keywords and syntax, LIKE wildcards and a backslash. The
// totals show each piece matched as contiguous literal text.
void TestDiscContents::quotesAndShortPiecesTakenAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("total");
    QTest::newRow("quotes") << "say \"hi\"" << qint64(1);
    QTest::newRow("one quote") << "\"" << qint64(1);
    QTest::newRow("index words") << "x AND y" << qint64(1);
    QTest::newRow("index syntax") << "(a*" << qint64(1);
    QTest::newRow("not contiguous") << "sayhi" << qint64(0);
    // Y matches three names: say "hi".txt, x AND y and y's.
    QTest::newRow("one letter") << "Y" << qint64(3);
    QTest::newRow("percent and underscore as written") << "%_" << qint64(1);
    // As a LIKE pattern this would match 100%_done; taken literally, no name contains it.
    QTest::newRow("a percent is no wildcard") << "1%d" << qint64(0);
    // In the last name the e is followed by a backslash, so only a wildcard reading of the
    // underscore would match.
    QTest::newRow("an underscore is no wildcard") << "e_x" << qint64(0);
    QTest::newRow("an underscore as written") << "x_z" << qint64(1);
    // The C++ literal is e, one backslash, then x, as in done\x.
    QTest::newRow("a backslash as written") << "e\\x" << qint64(1);
}

void TestDiscContents::quotesAndShortPiecesTakenAsWritten()
{
    QFETCH(QString, text);
    QFETCH(qint64, total);
    TempCatalogue catalogue(1);
    Open open(catalogue.path());
    {
        DiscContentsWriter writer(open.connection, 1);
        writer.add(0, -1, "say \"hi\".txt", 1, 0, ContentKind::File);
        writer.add(1, -1, "x AND y", 1, 0, ContentKind::File);
        writer.add(2, -1, "(a*b)", 1, 0, ContentKind::File);
        writer.add(3, -1, "y's", 1, 0, ContentKind::File);
        writer.add(4, -1, "100%_done\\x_z", 1, 0, ContentKind::File);
        writer.finish({});
    }
    const FileSearchResult result = DiscContents::find(open.connection, text, 100);
    QCOMPARE(result.total, total);
    QCOMPARE(qint64(result.rows.size()), total);
    const QString folded = foldedForMatching(text);
    // Every returned path, folded, must contain the folded piece, so no row is matched by anything
    // but literal text.
    for (const FoundFile& file : result.rows)
        QVERIFY2(foldedForMatching(file.entry.path).contains(folded), qPrintable(file.entry.path));
}

void TestDiscContents::serverKeepsATrigramIndex()
{
    if (!testsupport::onServer())
        QSKIP("the server's own search index");
    TempCatalogue catalogue(2);
    // to_regclass gives NULL when no relation of that name exists, so this tells whether the
    // trigram index is there.
    const auto indexed = [&] {
        return catalogue
            .scalar(QStringLiteral("SELECT to_regclass('discfilefoldedtrigrams') IS NOT NULL"))
            .toBool();
    };
    // Made with the catalogue, where the database's character classes know letters.
    QVERIFY(indexed());
    // A catalogue that lacks it (made by an earlier version) gains it at the next scan.
    catalogue.exec(QStringLiteral("DROP INDEX discfilefoldedtrigrams"));
    QVERIFY(!indexed());
    Open open(catalogue.path());
    // Writing contents through a connection is what recreates the missing index.
    writeSample(open.connection, 1, kBadName);
    QVERIFY(indexed());
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("БИТЛЗ"), 10).total, qint64(1));
    // The search's condition is one the index serves (the planner may still read a table
    // this small whole, so it is told not to).
    catalogue.exec(QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET "
                                  "enable_seqscan = off', current_database()); END $$"));
    // Each EXPLAIN row carries one plan line in its first column; they are joined so the index
    // scan can be looked for.
    const QList<QVariantList> plan = catalogue.rows(
        QStringLiteral("EXPLAIN SELECT IDFile FROM DiscFile f WHERE f.Folded LIKE '%битлз%'"));
    QString shown;
    for (const QVariantList& line : plan)
        shown += line.value(0).toString() + QLatin1Char('\n');
    QVERIFY2(shown.contains(QStringLiteral("Index Scan on discfilefoldedtrigrams")),
             qPrintable(shown));
}

void TestDiscContents::olderIndexStillFindsAndIsBroughtUpByAScan_data()
{
    // options is spliced into the FTS5 table's definition; rebuilt says whether a writable scan
    // must replace that definition.
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("rebuilt");
    // Trigrams without their positions cannot match a piece as a whole: built again.
    QTest::newRow("without positions") << "detail=none" << true;
    // With the sizes kept and no setting for writing large discs: kept, and given the setting.
    QTest::newRow("with sizes") << "detail=full" << false;
}

void TestDiscContents::olderIndexStillFindsAndIsBroughtUpByAScan()
{
    QFETCH(QString, options);
    QFETCH(bool, rebuilt);
    if (testsupport::onServer())
        QSKIP("the file's own search index");
    TempCatalogue catalogue(2);
    {
        // Written first so the table being replaced already has rows to index.
        Open open(catalogue.path());
        writeSample(open.connection, 1, kBadName);
    }
    // As an earlier version made it.
    catalogue.exec(QStringLiteral("DROP TABLE DiscFileSearch"));
    // Remade as an external-content FTS5 table over DiscFile with the row's options; 'rebuild'
    // then fills it from DiscFile.
    const QString made =
        QStringLiteral("CREATE VIRTUAL TABLE DiscFileSearch USING fts5(Folded, "
                       "content='DiscFile', content_rowid='IDFile', tokenize='trigram "
                       "case_sensitive 1', %1)")
            .arg(options);
    catalogue.exec(made);
    catalogue.exec(
        QStringLiteral("INSERT INTO DiscFileSearch (DiscFileSearch) VALUES ('rebuild')"));
    const auto indexSql = [&] {
        return catalogue
            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'DiscFileSearch'"))
            .toString();
    };
    // hashsize from FTS5's config table; with no such row the value converts to 0.
    const auto hashSize = [&] {
        return catalogue
            .scalar(QStringLiteral("SELECT v FROM DiscFileSearch_config WHERE k = 'hashsize'"))
            .toLongLong();
    };
    {
        // A read-only connection must still search the older index and must leave it as it was.
        Open reader(catalogue.path(), true);
        QCOMPARE(DiscContents::find(reader.connection, QStringLiteral("abbey road"), 10).total,
                 qint64(1));
        // Without the space the piece is in no path, so the match must be of the whole piece even
        // from an index without positions.
        QCOMPARE(DiscContents::find(reader.connection, QStringLiteral("abbeyroad"), 10).total,
                 qint64(0));
    }
    QCOMPARE(indexSql(), made);
    QCOMPARE(hashSize(), qint64(0));

    Open open(catalogue.path());
    // Scanning disc 2 through a writable connection brings the index up to date.
    writeSample(open.connection, 2, "other");
    QVERIFY2(indexSql().contains(QLatin1String("detail=full")), qPrintable(indexSql()));
    QCOMPARE(indexSql() == made, !rebuilt);
    // 1 << 20 is 1048576.
    QVERIFY(hashSize() >= 1 << 20);
    const FileSearchResult found =
        DiscContents::find(open.connection, QStringLiteral("abbey road"), 10);
    // Both discs now hold the flac file.
    QCOMPARE(found.total, qint64(2));
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("abbeyroad"), 10).total, qint64(0));
    // The index follows later changes too.
    QSqlQuery(open.connection.database())
        .exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc = 1"));
    // Deleting the disc row only sets its contents aside; dropAside removes them, and the index
    // must lose disc 1's entries with them.
    DiscContents::dropAside(open.connection, {1});
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("abbey road"), 10).total,
             qint64(1));
    // FTS5's integrity-check compares the index with DiscFile after all these changes.
    catalogue.exec(
        QStringLiteral("INSERT INTO DiscFileSearch (DiscFileSearch) VALUES ('integrity-check')"));
}

void TestDiscContents::deletedDiscContentsWaitAside()
{
    TempCatalogue catalogue(2);
    Open open(catalogue.path());
    writeSample(open.connection, 1, kBadName);
    const std::vector<ContentRow> before = DiscContents::children(open.connection, 1, std::nullopt);

    // The program's own delete statement, unchanged: the database sets the contents aside.
    QSqlQuery(open.connection.database())
        .exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc = 1"));
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("битлз"), 10).total, qint64(0));
    QVERIFY(DiscContents::children(open.connection, 1, std::nullopt).empty());
    QVERIFY(!DiscContents::scanOf(open.connection, 1));

    // Taken back (the disc put back with its own key), they return with their own keys.
    QSqlQuery(open.connection.database())
        .exec(QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name) VALUES (1, '1', 'back')"));
    const std::vector<ContentRow> after = DiscContents::children(open.connection, 1, std::nullopt);
    QCOMPARE(after.size(), before.size());
    // Compared by position, so children must list the same rows in the same order before and
    // after.
    for (std::size_t i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].id, before[i].id);
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("битлз"), 10).total, qint64(1));

    // Once the delete can no longer be taken back, nothing of the contents is left.
    QSqlQuery(open.connection.database())
        .exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc = 1"));
    // Only dropAside, given the disc's id, clears the set-aside rows from both DiscFile and
    // DiscScan.
    DiscContents::dropAside(open.connection, {1});
    QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM DiscFile")).toLongLong(), 0LL);
    QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM DiscScan")).toLongLong(), 0LL);
}

void TestDiscContents::olderCatalogueGainsTablesOnlyWhereWritable()
{
    TempCatalogue catalogue(1);
    // A catalogue made before contents were kept.
    if (testsupport::onServer()) {
        // On the server each trigger calls a function, dropped as well. On SQLite the separate
        // search table is dropped instead.
        catalogue.exec(QStringLiteral("DROP TRIGGER DiscanaContentsAside ON Discana"));
        catalogue.exec(QStringLiteral("DROP TRIGGER DiscanaContentsBack ON Discana"));
        catalogue.exec(QStringLiteral("DROP FUNCTION discana_contents_aside()"));
        catalogue.exec(QStringLiteral("DROP FUNCTION discana_contents_back()"));
    } else {
        catalogue.exec(QStringLiteral("DROP TRIGGER DiscanaContentsAside"));
        catalogue.exec(QStringLiteral("DROP TRIGGER DiscanaContentsBack"));
        catalogue.exec(QStringLiteral("DROP TABLE DiscFileSearch"));
    }
    catalogue.exec(QStringLiteral("DROP TABLE DiscFile"));
    catalogue.exec(QStringLiteral("DROP TABLE DiscScan"));
    {
        Open reader(catalogue.path(), true);
        // A read-only connection must not create the missing tables, so present stays false.
        QVERIFY(!DiscContents::present(reader.connection));
        // Searching a catalogue without the tables gives zero rather than an error.
        QCOMPARE(DiscContents::find(reader.connection, QStringLiteral("abc"), 10).total, qint64(0));
        try {
            // Making a writer is what would add the tables, so on a read-only connection it throws
            // at once.
            DiscContentsWriter writer(reader.connection, 1);
            QFAIL("a catalogue opened for reading was changed");
        } catch (const DatabaseError& error) {
            QVERIFY2(
                error.message().startsWith(QStringLiteral("Содержимое дисков нельзя записать")),
                qPrintable(error.message()));
        }
        QVERIFY(!DiscContents::present(reader.connection));
    }
    Open open(catalogue.path());
    writeSample(open.connection, 1, kBadName);
    // The writable connection gains the tables with the first scan.
    QVERIFY(DiscContents::present(open.connection));
    QCOMPARE(DiscContents::find(open.connection, QStringLiteral("ёлка"), 10).total, qint64(1));
}

void TestDiscContents::copyCarriesContentsExactly()
{
    TempCatalogue source(2);
    {
        Open open(source.path());
        writeSample(open.connection, 2, kBadName);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Albarium.mdb"));
    // The catalogue is copied out to a plain file, then into an empty catalogue of the source's
    // engine.
    copyCatalogue(source.path(), file, false);
    // And back into a second catalogue of the same engine as the source.
    TempCatalogue back(0);
    copyCatalogue(file, back.path(), true);

    const QString rows =
        QStringLiteral("SELECT IDFile, IDDisc, Parent, Kind, Size, Modified, "
                       "RawName, Name, Path, Folded FROM DiscFile ORDER BY IDFile");
    // Every stored column, raw bytes included, must survive both copies row for row.
    QCOMPARE(back.rows(rows), source.rows(rows));
    const QString scans = QStringLiteral("SELECT IDDisc, Label, Files, TotalSize FROM DiscScan");
    QCOMPARE(back.rows(scans), source.rows(scans));
    Open open(back.path());
    const FileSearchResult found = DiscContents::find(open.connection, QStringLiteral("CAF"), 10);
    QCOMPARE(found.rows.size(), std::size_t(1));
    // The undecodable name is found through its folded text and comes back with its original
    // bytes.
    QCOMPARE(found.rows.front().entry.rawName, kBadName);
    // New entries do not take the copied ones' keys.
    writeSample(open.connection, 1, "x");
    // Six copied entries plus six new ones: 12 distinct keys means no copied key was reused.
    QCOMPARE(
        back.scalar(QStringLiteral("SELECT count(DISTINCT IDFile) FROM DiscFile")).toLongLong(),
        12LL);
}

void TestDiscContents::checkFindsOrphansAndWrongCounts()
{
    TempCatalogue catalogue(1);
    Open open(catalogue.path());
    writeSample(open.connection, 1, kBadName);
    // A freshly written sample shows no problems.
    QCOMPARE(DiscContents::problems(open.connection), QStringList());

    // A file count that disagrees with the four stored files, and an entry for disc 77; three
    // problems are expected from these two changes.
    catalogue.exec(QStringLiteral("UPDATE DiscScan SET Files = 9 WHERE IDDisc = 1"));
    catalogue.exec(QStringLiteral("INSERT INTO DiscFile (IDFile, IDDisc, Kind, Name, Path, Folded) "
                                  "VALUES (500, 77, 0, 'x', 'x', 'x')"));
    const QStringList problems = DiscContents::problems(open.connection);
    QCOMPARE(problems.size(), 3);
    QVERIFY2(
        problems.join(u'\n').contains(QStringLiteral("найдено файлов 9 и папок 2, а в каталоге "
                                                     "их 4 и 2")),
        qPrintable(problems.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestDiscContents)
#include "TestDiscContents.moc"
