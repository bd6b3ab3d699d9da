#pragma once

#include "CatalogueSchema.h"
#include "EngineError.h"
#include "ResultReader.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QSqlQuery;

namespace albarium {

class Connection;

// One column of a table's definition.
struct TableColumn
{
    QString name;
    int width = 0;        // declared text width in characters, 0 when none
    bool memo = false;    // text without a width
    bool key = false;     // the primary key
    bool autoInc = false; // numbered by the database
};

// What became of a transaction whose COMMIT got no answer.
enum class CommitOutcome
{
    Committed,
    NotCommitted,
    Unknown
};

// Everything that differs between the catalogue engines: where the catalogue is, how a
// connection is opened, the few statements whose wording differs, how a list is read and
// how errors are told apart. The rest of the program speaks only to this.
class Engine
{
public:
    virtual ~Engine() = default;

    // The engine for a Data Source: a "postgresql://" or "postgres://" address names a
    // catalogue on a PostgreSQL server; anything else is a catalogue file's path.
    // Anything that looks like a server's address (below) is the server's, so that a
    // mistyped address is refused as one and never taken for a file's name.
    static const Engine& forDataSource(const QString& dataSource);
    static bool isServerAddress(const QString& dataSource);
    // True for a text written like a server's address, however mistyped: a "postgres..."
    // scheme with any colon and slashes ("postgresql:/x", "postgresql//x", "postgresql:u@h"),
    // any other "scheme://", or libpq's "key=value" items naming its settings.
    static bool looksLikeServerAddress(const QString& dataSource);
    // Why a text that looks like a server's address cannot be used as one (in the user's
    // words, without its password); empty when it is a well-formed address or no address.
    static QString addressProblem(const QString& dataSource);

    // Raises when the location can never be opened as a catalogue, before anything is
    // opened: a file's checks, or an address that holds a password.
    virtual void checkLocation(const QString& location, bool forWriting) const = 0;
    // The location as it may be shown in a message or a log.
    virtual QString displayName(const QString& location) const = 0;
    // The location as the settings file keeps it: a file's absolute path, an address as
    // given. Raises when it must not be stored (an address that holds a password).
    virtual QString storedLocation(const QString& location) const = 0;
    // True when the location holds nothing yet that a new catalogue would replace: no
    // file by that name, or a database without the catalogue's tables.
    virtual bool isVacant(const QString& location) const = 0;
    // Adds and opens the Qt connection `name`; on failure removes it again and raises.
    virtual void open(const QString& name, const QString& location, bool readOnly,
                      int busyTimeoutMs) const = 0;
    // Whether lists on this connection may be read through the engine's own library
    // rather than Qt's driver.
    virtual bool readsDirectly(const QSqlDatabase&) const { return false; }
    // True when the connection behind `db` is gone for good and must be opened again.
    virtual bool connectionLost(const QSqlDatabase& db) const = 0;
    // True when an idle session is found gone before anything is sent on it (the server
    // restarted or ended it while the program was idle), so that the next action opens a
    // new one at once instead of failing first.
    virtual bool sessionGone(const QSqlDatabase&) const { return false; }
    // The open transaction's own id, taken before COMMIT so that a COMMIT whose answer is
    // lost can be settled from another session; nothing where no answer can be lost. Raises
    // when the user cancelled the wait for it.
    virtual std::optional<qint64> transactionId(const Connection&, const QSqlDatabase&) const
    {
        return std::nullopt;
    }
    // Stops the statement running on the session from another thread (a search typed
    // over); empty where that cannot be done at once and safely from any thread.
    virtual std::function<void()> interrupter(const QSqlDatabase&) const { return {}; }
    // Whether the transaction of that id committed, asked on a new session.
    virtual CommitOutcome commitOutcome(const QSqlDatabase&, qint64) const
    {
        return CommitOutcome::Unknown;
    }
    // The socket the client waits on for the open session, so that a stalled server can be
    // given up on; -1 when there is none to watch (a file).
    virtual int sessionSocket(const QSqlDatabase&) const { return -1; }
    // Bounds the open session's waits on the server's own side, below the client's bound of
    // callBoundMs; raises when the server refuses.
    virtual void boundSession(const QSqlDatabase&, int /*callBoundMs*/) const {}
    // Turns writing off for the rest of the session: the catalogue was found damaged, and
    // whatever is written into a damaged file may damage it further.
    virtual void stopWriting(const QSqlDatabase&) const {}
    // Whether the program keeps safety copies of such a catalogue itself: a file's, beside
    // the user's data; a server's are its administrator's to keep.
    virtual bool keepsSafetyCopies() const { return false; }
    // A value as the engine's Qt driver must be given it to store it unchanged.
    virtual QVariant bound(const QVariant& value) const { return value; }

    virtual QString quoted(const QString& identifier) const = 0;
    // "<column> equals ?" where Null equals Null.
    virtual QString nullSafeEquals(const QString& quotedColumn) const = 0;
    // What an INSERT that gives the key's value itself needs after its column list.
    virtual QString keepIdsClause() const = 0;
    // Appended to an INSERT so that insertedKey can tell the new row's key.
    virtual QString returningKey(const QString& quotedKey) const = 0;
    virtual QVariant insertedKey(QSqlQuery& query) const = 0;

    // The table's columns as defined; raises when the definition cannot be read.
    virtual std::vector<TableColumn> tableColumns(Connection& connection,
                                                  const QString& table) const = 0;
    // Runs a statement that returns rows and reads them all.
    virtual ResultColumns readResult(Connection& connection, const QString& sql,
                                     const QStringList& paramNames,
                                     const std::vector<QVariant>& paramValues,
                                     std::size_t expectedRows) const = 0;

    // What a statement run by execute came back with.
    struct Executed
    {
        int rows = -1;  // the rows it changed, when the engine tells
        QVariant value; // the first value it returned, else the key of the row it inserted
    };
    // Runs one statement with its positional ("?") values and raises the connection's
    // failure. A server's wait is shown by the window and can be cancelled, as a read's can.
    virtual Executed execute(Connection& connection, const QString& sql,
                             const std::vector<QVariant>& values = {}) const;

    // The statements that make the catalogue's tables, indexes and views (no rows), rendered
    // from its description in this engine's words.
    QStringList schemaStatements() const;
    // The statements that make one table of the description, with its indexes and the
    // engine's own statements that belong to it.
    QStringList tableStatements(const schema::Table& table) const;

    // Starts a transaction; one that will write takes the write lock at once, so that it
    // waits for another writer here rather than failing half-way. Returns the failure, or
    // an invalid error.
    virtual QSqlError beginTransaction(QSqlDatabase& db, bool forWriting) const;
    // Starts a transaction that only reads and sees the catalogue as it stood at its first
    // read, so that tables read one after another agree (a whole catalogue copied).
    virtual QSqlError beginSnapshot(QSqlDatabase& db) const { return beginTransaction(db, false); }
    // Ends the transaction begun above. A rollback reports nothing: it is what is left to do
    // after a failure, and a session that is gone has rolled back by itself.
    virtual QSqlError commitTransaction(QSqlDatabase& db) const
    {
        return db.commit() ? QSqlError() : db.lastError();
    }
    virtual void rollbackTransaction(QSqlDatabase& db) const { db.rollback(); }
    // What the user should know about how the location is reached (a server's connection
    // that may go unencrypted or unverified over a network); empty when nothing.
    virtual QString transportWarning(const QString& location) const
    {
        Q_UNUSED(location);
        return {};
    }

    // The key value the next row of the table would get, at least one past every row's.
    virtual qint64 nextId(Connection& connection, const QString& table,
                          const QString& key) const = 0;
    virtual void setNextId(Connection& connection, const QString& table, const QString& key,
                           qint64 next) const = 0;
    // The key the table's own numbering hands out next, when it has one that has started.
    // Raises, in the user's words, when the numbering exists but this user may not read it.
    virtual std::optional<qint64> numberingNext(const QSqlDatabase& db, const QString& table,
                                                const QString& key) const = 0;

    // Keeps other writers from adding rows to the table until the transaction ends, so that
    // keys numbered by the program itself cannot be taken meanwhile.
    virtual void lockForNumbering(Connection& connection, const QString& table) const;
    // Takes `count` keys in a row from the table's numbering, for rows the program numbers
    // itself, and returns the first; under lockForNumbering no other writer gets them. Keys
    // taken but not used are a gap, never a key given twice.
    virtual qint64 reserveKeys(Connection& connection, const QString& table, const QString& key,
                               qint64 count) const = 0;

    // How a statement chooses the DiscFile rows (as f) whose folded path holds the folded
    // piece: the tables to join f with (or nothing), the condition and its one parameter.
    struct FileMatch
    {
        QString joins;
        QString condition;
        QVariant bound;
        // When the engine can, what to select from (with `bound`) to count the matching rows
        // without joining the discs: from its index alone where it can (reading every row of
        // a frequent piece just to count it would make each keystroke wait), rows set aside
        // with a deleted disc included when rowCondition is given.
        QString indexOnly;
        // The condition on f alone, without the index, with its own parameter: it picks the
        // set-aside rows that indexOnly takes in. Empty when indexOnly leaves them out.
        QString rowCondition;
        QVariant rowBound;
    };
    virtual FileMatch filesContaining(Connection& connection, const QString& foldedPiece) const = 0;
    // Brings the engine's own search structures over the contents up to the description's,
    // inside the caller's write transaction (a catalogue made by an earlier version may
    // have an index that cannot serve every search).
    virtual void refreshFileIndex(Connection& connection) const;
    // Around writing one disc's contents, inside the caller's write transaction: an index
    // kept in step row by row may be built in one go at the end instead, for the disc's rows.
    virtual void holdFileIndex(Connection& connection) const;
    // The disc's new rows are those keyed firstKey to lastKey (none when lastKey < firstKey).
    virtual void releaseFileIndex(Connection& connection, qint64 disc, qint64 firstKey,
                                  qint64 lastKey) const;

    // The failure in the engine's kinds, with its own text.
    virtual EngineError classify(const QSqlDatabase& db, const QSqlError& error,
                                 const QString& location) const = 0;

    // The tables, views and columns the catalogue at db lacks, and keys of a shape this
    // engine cannot number new rows with. A table the description calls optional may be
    // missing.
    virtual QStringList structureProblems(const QSqlDatabase& db) const;

    // Makes the catalogue's tables and view, without rows, through the open connection
    // (inside the caller's transaction where the engine allows); raises when the location
    // cannot take them.
    virtual void createTables(Connection& connection) const;
    // Makes an empty catalogue (with sampleDiscs sample discs) at the location.
    virtual void create(const QString& location, int sampleDiscs) const = 0;
    // What keeps the location from being a usable catalogue; empty when it is one.
    virtual QStringList problems(const QString& location) const = 0;
    // What the program copes with but some other catalogue could not hold (values wider
    // than their columns, ids past 32 bits); never a reason to refuse the catalogue.
    virtual QStringList warnings(const QString& location) const
    {
        Q_UNUSED(location);
        return {};
    }

protected:
    virtual schema::EngineName name() const = 0;
    // The column's type in this engine's words, the key's clause included.
    virtual QString columnType(const schema::Column& column) const = 0;
    virtual QString viewStatement(const schema::View& view) const;
};

// "VARCHAR(50)", "TEXT(150)", "NVARCHAR (100)" -> the width in characters, else 0.
int widthOfDeclaredType(const QString& type);

} // namespace albarium
