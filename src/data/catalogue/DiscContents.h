#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace albarium {

class Connection;
class RowInserter;
class Transaction;

// What an entry on a medium is.
enum class ContentKind
{
    File = 0,
    Folder = 1,
    Link = 2,
    Other = 3,
};

// How a disc was scanned, and what was found.
struct ScanRecord
{
    QString label;
    int sourceKind = 0; // 0 a folder, 1 a disc image
    QString source;
    qint64 scanned = 0; // seconds since the epoch, UTC
    qint64 files = 0;
    qint64 folders = 0;
    qint64 totalSize = 0;
    qint64 unread = 0;
};

// One entry of a disc's contents as read back.
struct ContentRow
{
    qint64 id = 0;
    qint64 disc = 0;
    std::optional<qint64> parent;
    ContentKind kind = ContentKind::File;
    qint64 size = 0;
    qint64 modified = 0;
    QByteArray rawName;
    QString name;
    QString path;
};

// One file found by a search: the entry and its disc.
struct FoundFile
{
    ContentRow entry;
    QString discNumber;
    QString discName;
};

struct FileSearchResult
{
    qint64 total = 0;
    // Counting stopped at total: there are more.
    bool moreThanTotal = false;
    // Whether total is known; when only the first matches were read, it is not.
    bool counted = true;
    std::vector<FoundFile> rows; // at most the limit asked for
};

// The files of the catalogue's discs: reading them, finding them, and keeping them with a
// deleted disc. A catalogue made before contents were kept has no tables for them until
// its first scan.
class DiscContents
{
public:
    // Whether the catalogue has the tables that keep contents.
    static bool present(Connection& connection);
    // Adds those tables where they are missing; raises a plain message where the catalogue
    // may not be changed (a file opened for reading only, a server role that only reads).
    static void ensureTables(Connection& connection);

    static std::optional<ScanRecord> scanOf(Connection& connection, qint64 disc);
    // The entries of one folder (none: the medium's root), in no particular order.
    static std::vector<ContentRow> children(Connection& connection, qint64 disc,
                                            std::optional<qint64> folder);
    static std::optional<ContentRow> entry(Connection& connection, qint64 id);
    // Whether the folder holds anything.
    static bool hasChildren(Connection& connection, qint64 disc, qint64 folder);

    // The files whose path, folded for matching, holds the text folded likewise; on the
    // catalogue's discs only, at most `limit` of them with the count of all.
    // Counts the matches up to countUpTo: past a point the number tells a person nothing more,
    // and counting a piece found in millions of paths would make each keystroke wait.
    static FileSearchResult find(Connection& connection, const QString& text, int limit,
                                 qint64 countUpTo = std::numeric_limits<qint64>::max());
    // The same in two steps, so that the files can be shown before they are counted: the
    // first `limit` of them, counted only when that is all of them...
    static FileSearchResult findFirst(Connection& connection, const QString& text, int limit,
                                      qint64 countUpTo = std::numeric_limits<qint64>::max());
    // ...and then the count alone (no rows).
    static FileSearchResult countFound(Connection& connection, const QString& text,
                                       qint64 countUpTo = std::numeric_limits<qint64>::max());

    // What is wrong with the contents kept: rows of discs that are gone, entries in no
    // folder, counts that do not match the rows. Empty when the tables are missing.
    static QStringList problems(Connection& connection);

    // A deleted disc's contents are set aside by the database with it and come back with
    // the disc; once the delete can no longer be taken back they go for good.
    static void dropAside(Connection& connection, const std::vector<qint64>& discs);
};

// Writes a disc's new contents in place of its old ones, all in one transaction: nothing
// of the new scan is seen until finish() has committed, and a writer dropped before that
// (a failure, a cancel) leaves the old contents as they were.
class DiscContentsWriter
{
public:
    DiscContentsWriter(Connection& connection, qint64 disc);
    ~DiscContentsWriter();
    DiscContentsWriter(const DiscContentsWriter&) = delete;
    DiscContentsWriter& operator=(const DiscContentsWriter&) = delete;

    // Entries are numbered 0, 1, 2... in the order they are added; a folder comes before
    // what it holds, and `parent` is its number (-1 at the root).
    void add(qint64 index, qint64 parent, const QByteArray& rawName, qint64 size, qint64 modified,
             ContentKind kind);
    void finish(const ScanRecord& record);

    qint64 written() const { return m_count; }

private:
    qint64 keyOf(qint64 index) const;

    Connection& m_connection;
    qint64 m_disc;
    std::unique_ptr<Transaction> m_transaction;
    // The first key of each batch of rows, taken from the table's numbering as the batch
    // starts: an entry's key, and its folder's, follow from its number.
    std::vector<qint64> m_batchKeys;
    qint64 m_count = 0;
    std::unique_ptr<RowInserter> m_rows;
    struct FolderPaths
    {
        QByteArray path;   // in UTF-8
        QByteArray folded; // folded for matching, in UTF-8
    };
    QHash<qint64, FolderPaths> m_folderPaths; // by the folder's entry number
};

} // namespace albarium
