/*
 * Stores and reads disc contents in two tables keyed by IDDisc: DiscFile for entries and DiscScan
 * for scan records. A deleted disc's rows wait under its negated id until dropAside removes them.
 * Reads go through read(), which renames "?" marks for the engine's list reader; writes and checks
 * go through run(). A search folds its text into a FileSource once, then uses it for a limited row
 * read and a capped count. DiscContentsWriter replaces one disc's rows inside a write transaction
 * opened in its constructor and committed in finish().
 */
#include "DiscContents.h"

#include "AppError.h"
#include "CatalogueSchema.h"
#include "Connection.h"
#include "Engine.h"
#include "RowInserter.h"
#include "TextFold.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace albarium {

namespace {

const QString kFiles = QStringLiteral("DiscFile");
const QString kScans = QStringLiteral("DiscScan");
// Keys taken from the numbering at a time: one call per entry would cost more than its row.
constexpr int kKeysPerBatch = 4096;

// Prepares, binds the values in order through engine.bound and executes; a failure at either step
// goes to connection.fail. The query is forward-only and is returned before its first row, so
// callers step through it with next().
QSqlQuery run(Connection& connection, const QString& sql, const std::vector<QVariant>& values)
{
    const ServerCall call(connection);
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        connection.fail(query.lastError());
    const Engine& engine = connection.engine();
    for (const QVariant& value : values)
        query.addBindValue(engine.bound(value));
    if (!query.exec())
        connection.fail(query.lastError());
    return query;
}

// A read the window makes: as lists are read, so that on a server its wait is shown and
// can be cancelled.
ResultColumns read(Connection& connection, const QString& sql, const std::vector<QVariant>& values)
{
    // The "?" marks as the named ones the list reader takes.
    QString named;
    QStringList names;
    for (const QChar c : sql) {
        if (c != QLatin1Char('?')) {
            named += c;
            continue;
        }
        // Each "?" becomes :P1, :P2... in turn, so "IDDisc = ? AND Parent = ?" reads "IDDisc = :P1
        // AND Parent = :P2", with names P1 and P2 matched to the values by position.
        names.append(QStringLiteral("P%1").arg(names.size() + 1));
        named += QLatin1Char(':') + names.constLast();
    }
    return connection.engine().readResult(connection, named, names, values, 0);
}

qint64 firstNumber(const ResultColumns& read)
{
    return read.rows > 0 && !read.values.empty() ? read.values[0].at(0).toLongLong() : 0;
}

const QString kEntryColumnsSql =
    QStringLiteral("f.IDFile, f.IDDisc, f.Parent, f.Kind, f.Size, f.Modified, f.RawName, f.Name, "
                   "f.Path");

ContentRow rowOf(const ResultColumns& read, std::size_t r)
{
    const auto at = [&](int c) { return read.values[std::size_t(c)].at(r); };
    ContentRow row;
    row.id = at(0).toLongLong();
    row.disc = at(1).toLongLong();
    if (!at(2).isNull())
        row.parent = at(2).toLongLong();
    row.kind = static_cast<ContentKind>(at(3).toInt());
    row.size = at(4).toLongLong();
    row.modified = at(5).toLongLong();
    row.rawName = at(6).toByteArray();
    row.name = at(7).toString();
    row.path = at(8).toString();
    return row;
}

std::vector<ContentRow> rowsOf(const ResultColumns& read)
{
    std::vector<ContentRow> rows;
    rows.reserve(std::size_t(read.rows));
    for (std::size_t r = 0; r < std::size_t(read.rows); ++r)
        rows.push_back(rowOf(read, r));
    return rows;
}

// A name as shown and as matched, both in UTF-8. A name that is not UTF-8 is shown with the
// replacement mark (its bytes stay in RawName). Most names are plain ASCII: those are their
// own text and fold to their lower case, with no decoding.
std::pair<QByteArray, QByteArray> shownAndFolded(const QByteArray& rawName)
{
    // On the ASCII path only A–Z are lowered, so "Read ME.TXT" is shown as it is and folded to
    // "read me.txt"; no other byte changes.
    if (std::all_of(rawName.begin(), rawName.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        QByteArray folded = rawName;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
        return {rawName, folded};
    }
    // Invalid UTF-8 turns into replacement marks here, so the shown name can differ from the raw
    // bytes, which the row keeps separately.
    const QString name = QString::fromUtf8(rawName);
    return {name.toUtf8(), foldedForMatching(name).toUtf8()};
}

QByteArray joinedPath(const QByteArray& folder, const QByteArray& name)
{
    // An empty folder path means the entry is at the root: "Music" joined with "a.mp3" gives
    // "Music/a.mp3", and "" with "Music" gives "Music".
    if (folder.isEmpty())
        return name;
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    return path.append(folder).append('/').append(name);
}

} // namespace

bool DiscContents::present(Connection& connection)
{
    const Engine& engine = connection.engine();
    // Only optional tables are checked. A table the engine reports with no columns counts as
    // missing, and one missing table is enough for false.
    for (const schema::Table& table : schema::CatalogueSchema::tables())
        if (table.optional && engine.tableColumns(connection, table.name).empty())
            return false;
    return true;
}

void DiscContents::ensureTables(Connection& connection)
{
    if (present(connection))
        return;
    const Engine& engine = connection.engine();
    try {
        Transaction transaction(connection, Transaction::Lock::Write);
        for (const schema::Table& table : schema::CatalogueSchema::tables()) {
            // Each table is checked again inside the transaction, so only the missing ones are
            // made and existing ones are left alone.
            if (!table.optional || !engine.tableColumns(connection, table.name).empty())
                continue;
            // Not prepared: a server prepares no statement that makes a table.
            for (const QString& sql : engine.tableStatements(table)) {
                const ServerCall call(connection);
                QSqlQuery query(connection.database());
                if (!query.exec(sql))
                    connection.fail(query.lastError());
            }
        }
        transaction.commit();
    } catch (const DatabaseError& error) {
        throw DatabaseError(QCoreApplication::translate(
                                "DiscContents", "Содержимое дисков нельзя записать в каталог «%1»: "
                                                "его таблиц для содержимого ещё нет, а добавить их "
                                                "не удалось.\n\r%2")
                                .arg(connection.displayName(), error.message()));
    }
}

std::optional<ScanRecord> DiscContents::scanOf(Connection& connection, qint64 disc)
{
    const ResultColumns found =
        read(connection,
             QStringLiteral("SELECT Label, SourceKind, Source, Scanned, Files, Folders, "
                            "TotalSize, Unread FROM DiscScan WHERE IDDisc = ?"),
             {disc});
    // No row gives nullopt; otherwise the single row's columns are read by their position in the
    // SELECT above.
    if (found.rows == 0)
        return std::nullopt;
    const auto at = [&](int c) { return found.values[std::size_t(c)].at(0); };
    ScanRecord record;
    record.label = at(0).toString();
    record.sourceKind = at(1).toInt();
    record.source = at(2).toString();
    record.scanned = at(3).toLongLong();
    record.files = at(4).toLongLong();
    record.folders = at(5).toLongLong();
    record.totalSize = at(6).toLongLong();
    record.unread = at(7).toLongLong();
    return record;
}

std::vector<ContentRow> DiscContents::children(Connection& connection, qint64 disc,
                                               std::optional<qint64> folder)
{
    // The root needs its own query, because Parent = ? with a NULL bound matches nothing in SQL.
    return rowsOf(
        folder ? read(connection,
                      QStringLiteral("SELECT %1 FROM DiscFile f WHERE f.IDDisc = ? AND "
                                     "f.Parent = ?")
                          .arg(kEntryColumnsSql),
                      {disc, *folder})
               : read(connection,
                      QStringLiteral("SELECT %1 FROM DiscFile f WHERE f.IDDisc = ? AND f.Parent "
                                     "IS NULL")
                          .arg(kEntryColumnsSql),
                      {disc}));
}

std::optional<ContentRow> DiscContents::entry(Connection& connection, qint64 id)
{
    const ResultColumns found = read(
        connection,
        QStringLiteral("SELECT %1 FROM DiscFile f WHERE f.IDFile = ?").arg(kEntryColumnsSql), {id});
    if (found.rows == 0)
        return std::nullopt;
    return rowOf(found, 0);
}

bool DiscContents::hasChildren(Connection& connection, qint64 disc, qint64 folder)
{
    return read(connection,
                QStringLiteral("SELECT 1 FROM DiscFile WHERE IDDisc = ? AND Parent = ? LIMIT 1"),
                {disc, folder})
               .rows > 0;
}

namespace {

// Where a folded piece is found: the rows of the discs in the catalogue (a deleted disc's
// contents wait aside under its negated id).
struct FileSource
{
    Engine::FileMatch match;
    QString from;
};

// An empty fold or missing contents tables give nullopt, which find, findFirst and countFound each
// turn into an empty result with total 0.
std::optional<FileSource> fileSource(Connection& connection, const QString& text)
{
    const QString piece = foldedForMatching(text);
    if (piece.isEmpty() || !DiscContents::present(connection))
        return std::nullopt;
    FileSource source{connection.engine().filesContaining(connection, piece), QString()};
    // The inner join keeps only entries whose IDDisc names a disc in Discana, which leaves out
    // rows set aside under a negated id. The joins and the condition come from the engine's match.
    source.from = QStringLiteral("DiscFile f %1 JOIN Discana d ON d.IDDisc = f.IDDisc WHERE %2")
                      .arg(source.match.joins, source.match.condition);
    return source;
}

// Counting stops past countUpTo.
void setTotal(FileSearchResult& result, qint64 total, qint64 countUpTo)
{
    // With countUpTo 1000, 1500 matches give total 1000 and moreThanTotal, while 700 give 700 and
    // false. Either way the total is now known.
    result.total = std::min(total, countUpTo);
    result.moreThanTotal = total > countUpTo;
    result.counted = true;
}

FileSearchResult firstFiles(Connection& connection, const FileSource& source, int limit,
                            qint64 countUpTo)
{
    FileSearchResult result;
    // One value is bound, for the mark the engine's match puts in its text; the limit is written
    // into the SQL as a number.
    const ResultColumns found = read(connection,
                                     QStringLiteral("SELECT %1, d.Number, d.Name FROM %2 LIMIT %3")
                                         .arg(kEntryColumnsSql, source.from)
                                         .arg(limit),
                                     {source.match.bound});
    result.rows.reserve(std::size_t(found.rows));
    for (std::size_t r = 0; r < std::size_t(found.rows); ++r)
        result.rows.push_back(
            {rowOf(found, r), found.values[9].at(r).toString(), found.values[10].at(r).toString()});
    // Fewer than asked for: these are all there are.
    if (qint64(result.rows.size()) < qint64(limit))
        setTotal(result, qint64(result.rows.size()), countUpTo);
    else
        result.counted = false;
    return result;
}

qint64 matchCount(Connection& connection, const FileSource& source, qint64 countUpTo)
{
    const Engine::FileMatch& match = source.match;
    // Counts the rows of from: all of them when upTo is the qint64 maximum, otherwise at most upTo
    // through a LIMIT subquery, so the database can stop early.
    const auto counted = [&](const QString& from, const QVariant& bound, qint64 upTo) {
        const QString sql =
            upTo == std::numeric_limits<qint64>::max()
                ? QStringLiteral("SELECT count(*) FROM ") + from
                : QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT %2) x")
                      .arg(from)
                      .arg(upTo);
        return firstNumber(read(connection, sql, {bound}));
    };
    // The limit is one past the cap, so reaching it shows there are more: with countUpTo 1000, a
    // count of 1001 becomes total 1000 with moreThanTotal. The maximum is kept as it is, so it
    // cannot overflow.
    const qint64 beyond =
        countUpTo == std::numeric_limits<qint64>::max() ? countUpTo : countUpTo + 1;
    if (match.indexOnly.isEmpty())
        return counted(source.from, match.bound, beyond);
    // The rows set aside are few and found by their key, so taking them out is cheap.
    const qint64 aside =
        match.rowCondition.isEmpty()
            ? 0
            : counted(QStringLiteral("DiscFile f WHERE f.IDDisc < 0 AND ") + match.rowCondition,
                      match.rowBound, std::numeric_limits<qint64>::max());
    // The index-only count also takes in the matching set-aside rows. They are counted in full and
    // subtracted, and the limit is raised by them: beyond 1001 with 3 aside counts up to 1004,
    // then yields at most 1001.
    return counted(match.indexOnly, match.bound,
                   beyond == std::numeric_limits<qint64>::max() ? beyond : beyond + aside) -
           aside;
}

} // namespace

FileSearchResult DiscContents::find(Connection& connection, const QString& text, int limit,
                                    qint64 countUpTo)
{
    const std::optional<FileSource> source = fileSource(connection, text);
    if (!source)
        return {};
    // Rows come first; the second query, for the count, runs only when the first read filled the
    // limit.
    FileSearchResult result = firstFiles(connection, *source, limit, countUpTo);
    if (!result.counted)
        setTotal(result, matchCount(connection, *source, countUpTo), countUpTo);
    return result;
}

FileSearchResult DiscContents::findFirst(Connection& connection, const QString& text, int limit,
                                         qint64 countUpTo)
{
    const std::optional<FileSource> source = fileSource(connection, text);
    return source ? firstFiles(connection, *source, limit, countUpTo) : FileSearchResult();
}

FileSearchResult DiscContents::countFound(Connection& connection, const QString& text,
                                          qint64 countUpTo)
{
    FileSearchResult result;
    if (const std::optional<FileSource> source = fileSource(connection, text))
        setTotal(result, matchCount(connection, *source, countUpTo), countUpTo);
    return result;
}

QStringList DiscContents::problems(Connection& connection)
{
    if (!present(connection))
        return {};
    QStringList found;
    const auto count = [&](const QString& sql) {
        QSqlQuery query = run(connection, sql, {});
        return query.next() ? query.value(0).toLongLong() : 0;
    };
    for (const QString& table : {kFiles, kScans}) {
        // Only positive IDDisc values are checked, because negative ones are contents set aside
        // for deleted discs, which have no Discana row.
        const qint64 orphans =
            count(QStringLiteral("SELECT count(*) FROM %1 WHERE IDDisc > 0 AND IDDisc NOT IN "
                                 "(SELECT IDDisc FROM Discana)")
                      .arg(table));
        if (orphans > 0)
            found.append(
                QCoreApplication::translate(
                    "DiscContents", "Таблица «%1»: записей дисков, которых нет в каталоге, — %2.")
                    .arg(table)
                    .arg(orphans));
    }
    // Finds entries whose parent row is missing, belongs to another disc, or is not a folder (Kind
    // 1). Set-aside rows are checked too, since no IDDisc filter applies here.
    const qint64 homeless = count(QStringLiteral(
        "SELECT count(*) FROM DiscFile f WHERE f.Parent IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
        "DiscFile p WHERE p.IDFile = f.Parent AND p.IDDisc = f.IDDisc AND p.Kind = 1)"));
    if (homeless > 0)
        found.append(QCoreApplication::translate(
                         "DiscContents", "Таблица «DiscFile»: записей, чьей папки нет, — %1.")
                         .arg(homeless));
    const qint64 unscanned =
        count(QStringLiteral("SELECT count(DISTINCT IDDisc) FROM DiscFile WHERE IDDisc > 0 AND "
                             "IDDisc NOT IN (SELECT IDDisc FROM DiscScan)"));
    if (unscanned > 0)
        found.append(QCoreApplication::translate(
                         "DiscContents", "Таблица «DiscFile»: дисков с содержимым, но без записи о "
                                         "сканировании, — %1.")
                         .arg(unscanned));
    // For each scanned catalogue disc, this sets the recorded Files and Folders beside the rows
    // actually kept. Kind <> 1 counts links and other entries as files too.
    QSqlQuery counts =
        run(connection,
            QStringLiteral(
                "SELECT s.IDDisc, s.Files, s.Folders, (SELECT count(*) FROM DiscFile f WHERE "
                "f.IDDisc = s.IDDisc AND f.Kind <> 1), (SELECT count(*) FROM DiscFile f "
                "WHERE f.IDDisc = s.IDDisc AND f.Kind = 1) FROM DiscScan s WHERE s.IDDisc > 0 "
                "ORDER BY s.IDDisc"),
            {});
    while (counts.next()) {
        if (counts.value(1).toLongLong() == counts.value(3).toLongLong() &&
            counts.value(2).toLongLong() == counts.value(4).toLongLong())
            continue;
        found.append(QCoreApplication::translate(
                         "DiscContents",
                         "Диск %1: при сканировании найдено файлов %2 и папок %3, а в "
                         "каталоге их %4 и %5.")
                         .arg(counts.value(0).toLongLong())
                         .arg(counts.value(1).toLongLong())
                         .arg(counts.value(2).toLongLong())
                         .arg(counts.value(3).toLongLong())
                         .arg(counts.value(4).toLongLong()));
    }
    return found;
}

void DiscContents::dropAside(Connection& connection, const std::vector<qint64>& discs)
{
    if (discs.empty() || !present(connection))
        return;
    Transaction transaction(connection, Transaction::Lock::Write);
    for (const qint64 disc : discs)
        for (const QString& table : {kFiles, kScans})
            run(connection, QStringLiteral("DELETE FROM %1 WHERE IDDisc = ?").arg(table), {-disc});
    transaction.commit();
}

DiscContentsWriter::DiscContentsWriter(Connection& connection, qint64 disc)
    : m_connection(connection), m_disc(disc)
{
    // This runs before the writer's own transaction opens, because ensureTables opens and commits
    // a transaction of its own.
    DiscContents::ensureTables(connection);
    m_transaction = std::make_unique<Transaction>(connection, Transaction::Lock::Write);
    const Engine& engine = connection.engine();
    // The engine's file-index steps run in this order: refresh, lock the numbering, and hold once
    // the old rows are gone. finish() later releases the index with the new key range.
    engine.refreshFileIndex(connection);
    engine.lockForNumbering(connection, kFiles);
    QSqlQuery found =
        run(connection, QStringLiteral("SELECT 1 FROM Discana WHERE IDDisc = ?"), {disc});
    // The disc is checked inside the write transaction, so a disc deleted meanwhile is caught
    // before anything is written.
    if (!found.next())
        throw DatabaseError(QCoreApplication::translate(
                                "DiscContents", "Диска с номером записи %1 нет в каталоге «%2»: он "
                                                "удалён.")
                                .arg(disc)
                                .arg(connection.displayName()));
    // The old rows are deleted inside the uncommitted transaction, so their removal takes effect
    // only when finish() commits.
    for (const QString& table : {kFiles, kScans})
        run(connection, QStringLiteral("DELETE FROM %1 WHERE IDDisc = ?").arg(table), {disc});
    engine.holdFileIndex(connection);
    // The ten columns follow the order of the row that add() builds; 7, 8 and 9 are the positions
    // of Name, Path and Folded.
    m_rows = std::make_unique<RowInserter>(
        connection, kFiles,
        QStringList{QStringLiteral("IDFile"), QStringLiteral("IDDisc"), QStringLiteral("Parent"),
                    QStringLiteral("Kind"), QStringLiteral("Size"), QStringLiteral("Modified"),
                    QStringLiteral("RawName"), QStringLiteral("Name"), QStringLiteral("Path"),
                    QStringLiteral("Folded")},
        true, std::vector<int>{7, 8, 9});
}

// Members are destroyed in reverse order of declaration, so the inserter goes before the
// transaction does.
DiscContentsWriter::~DiscContentsWriter() = default;

void DiscContentsWriter::add(qint64 index, qint64 parent, const QByteArray& rawName, qint64 size,
                             qint64 modified, ContentKind kind)
{
    // Rejects out-of-order input: index must be the next number, parent an earlier entry or -1,
    // and a parent of 0 or more a folder already added, since only folders enter m_folderPaths.
    // add(1, 0, ...) after a file at 0 throws.
    if (index != m_count || parent >= index || parent < -1 ||
        (parent >= 0 && !m_folderPaths.contains(parent)))
        throw AppError(QCoreApplication::translate(
                           "DiscContents", "Запись %1 содержимого диска пришла не по порядку.")
                           .arg(index));
    const auto [shownName, foldedName] = shownAndFolded(rawName);
    // A path and its folded form are the folder's and the name's joined: folding never
    // reaches across a '/', so only the name is folded, and the texts stay in UTF-8.
    const auto folder = parent >= 0 ? m_folderPaths.constFind(parent) : m_folderPaths.cend();
    FolderPaths paths{shownName, foldedName};
    if (folder != m_folderPaths.cend())
        paths = {joinedPath(folder->path, shownName), joinedPath(folder->folded, foldedName)};
    // A batch of keys is reserved at entries 0, 4096, 8192..., just when keyOf first needs it. A
    // parent always comes earlier, so its batch already exists.
    if (index % kKeysPerBatch == 0)
        m_batchKeys.push_back(m_connection.engine().reserveKeys(
            m_connection, kFiles, QStringLiteral("IDFile"), kKeysPerBatch));
    // The values follow the constructor's column order. A null rawName is stored as an empty byte
    // array rather than NULL, and a root entry gets a NULL Parent.
    QVariant row[] = {
        keyOf(index), m_disc,      parent >= 0 ? QVariant(keyOf(parent)) : QVariant(), int(kind),
        size,         modified,    rawName.isNull() ? QByteArray("") : rawName,        shownName,
        paths.path,   paths.folded};
    m_rows->add(row);
    if (kind == ContentKind::Folder)
        m_folderPaths.insert(index, std::move(paths));
    ++m_count;
}

qint64 DiscContentsWriter::keyOf(qint64 index) const
{
    // Entry 5000 lies in batch 1 at offset 904, so its key is that batch's first key plus 904;
    // keys within a batch are consecutive.
    return m_batchKeys[std::size_t(index / kKeysPerBatch)] + index % kKeysPerBatch;
}

void DiscContentsWriter::finish(const ScanRecord& record)
{
    // Buffered rows go out first. The index is then released for the disc with its first and last
    // key, or 0 and -1, an empty range, when nothing was added.
    m_rows->flush();
    m_connection.engine().releaseFileIndex(m_connection, m_disc, m_count > 0 ? keyOf(0) : 0,
                                           m_count > 0 ? keyOf(m_count - 1) : -1);
    // The scan record is written last, in the same transaction, so one commit brings in the rows
    // and the record together.
    run(m_connection,
        QStringLiteral("INSERT INTO DiscScan (IDDisc, Label, SourceKind, Source, Scanned, Files, "
                       "Folders, TotalSize, Unread) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {m_disc, record.label, record.sourceKind, record.source, record.scanned, record.files,
         record.folders, record.totalSize, record.unread});
    m_transaction->commit();
}

} // namespace albarium
