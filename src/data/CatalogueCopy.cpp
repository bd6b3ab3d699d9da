/*
 * Copies the catalogue's three tables from one catalogue to another and checks the result before
 * committing it. copyCatalogue opens the source read-only and creates the target if it is vacant.
 * Inside one transaction on the target it deletes the target's rows, then for each table inserts
 * the rows in batches, sets the next key value and reads the table back for comparison. A failure
 * throws before the commit, and MadeFile then removes any target file this call created. A target
 * that already holds discs is refused unless force is set.
 */
#include "CatalogueCopy.h"

#include "AppError.h"
#include "Connection.h"
#include "Engine.h"
#include "Transaction.h"

#include <QFile>
#include <QSqlQuery>

namespace albarium {

namespace {

// The key comes first in columns because lastId and the error message take the key from the first
// result column.
struct TableShape
{
    QString table;
    QString key;
    QStringList columns; // the key first
};

// Tables are listed parents first; the deletes walk the list backwards.
const std::vector<TableShape>& shapes()
{
    static const std::vector<TableShape> all = {
        {QStringLiteral("CDCategory"),
         QStringLiteral("IDCategory"),
         {QStringLiteral("IDCategory"), QStringLiteral("CategoryName")}},
        {QStringLiteral("CDType"),
         QStringLiteral("IDType"),
         {QStringLiteral("IDType"), QStringLiteral("TypeName")}},
        {QStringLiteral("Discana"),
         QStringLiteral("IDDisc"),
         {QStringLiteral("IDDisc"), QStringLiteral("Number"), QStringLiteral("Name"),
          QStringLiteral("Category"), QStringLiteral("Type"), QStringLiteral("Comment")}},
    };
    return all;
}

// Rows per INSERT: a round trip to a server per row would make a large copy slow.
constexpr int kRowsPerStatement = 250;

// Columns come in the shape's order and rows in key order, so the source's and the target's
// results line up column by column and row by row.
QString selectAll(const Engine& engine, const TableShape& shape)
{
    QStringList columns;
    for (const QString& column : shape.columns)
        columns.append(engine.quoted(column));
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(columns.join(QStringLiteral(", ")), engine.quoted(shape.table),
             engine.quoted(shape.key));
}

// Reads the first column of the first row; a failed query or an empty result goes to
// connection.fail.
qint64 scalar(Connection& connection, const QString& sql)
{
    const ServerCall call(connection);
    QSqlQuery query(connection.database());
    if (!query.exec(sql) || !query.next())
        connection.fail(query.lastError());
    return query.value(0).toLongLong();
}

void exec(Connection& connection, const QString& sql)
{
    const ServerCall call(connection);
    QSqlQuery query(connection.database());
    if (!query.exec(sql))
        connection.fail(query.lastError());
}

void insertRows(Connection& target, const TableShape& shape, const ResultColumns& rows)
{
    const Engine& engine = target.engine();
    QStringList columns;
    for (const QString& column : shape.columns)
        columns.append(engine.quoted(column));
    // This is one row's placeholders, for example (?, ?) for CDType.
    const QString marks =
        QStringLiteral("(") +
        QStringList(shape.columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
        QStringLiteral(")");
    QSqlQuery insert(target.database());
    int prepared = 0;
    // Each batch binds row by row and column by column, matching marks repeated count times. For
    // example, 600 rows give batches of 250, 250 and 100: the statement is prepared for 250,
    // reused for the second batch, and prepared again for 100. With no rows, no statement is run.
    for (int first = 0; first < rows.rows; first += kRowsPerStatement) {
        const int count = std::min(kRowsPerStatement, rows.rows - first);
        if (count != prepared) {
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) %3 VALUES %4")
                                    .arg(engine.quoted(shape.table),
                                         columns.join(QStringLiteral(", ")), engine.keepIdsClause(),
                                         QStringList(count, marks).join(QStringLiteral(", ")));
            if (!insert.prepare(sql))
                target.fail(insert.lastError());
            prepared = count;
        }
        for (int row = first; row < first + count; ++row)
            for (const ColumnData& column : rows.values)
                insert.addBindValue(column.at(std::size_t(row)));
        const ServerCall call(target);
        if (!insert.exec())
            target.fail(insert.lastError());
    }
}

// The last row's key is the highest because rows are ordered by key; an empty table gives 0.
qint64 lastId(const ResultColumns& rows)
{
    return rows.rows == 0 ? 0 : rows.values.front().at(std::size_t(rows.rows - 1)).toLongLong();
}

// The first row (in key order) whose values differ, -1 when every row is the same.
int firstDifference(const ResultColumns& a, const ResultColumns& b)
{
    // A different row count reports the first row that one side lacks: 10 rows against 8 gives 8.
    if (a.rows != b.rows || a.values.size() != b.values.size())
        return std::min(a.rows, b.rows);
    for (int row = 0; row < a.rows; ++row)
        for (std::size_t c = 0; c < a.values.size(); ++c) {
            const QVariant x = a.values[c].at(std::size_t(row));
            const QVariant y = b.values[c].at(std::size_t(row));
            // Values compare by null-ness and text, so 5 and "5" count as equal.
            if (x.isNull() != y.isNull() || x.toString() != y.toString())
                return row;
        }
    return -1;
}

// A file made for the copy goes again when the copy fails.
class MadeFile
{
public:
    explicit MadeFile(QString path) : m_path(std::move(path)) {}
    // Unless keep was called, the file is removed together with its -journal, -wal and -shm files;
    // an empty path removes nothing.
    ~MadeFile()
    {
        if (!m_kept && !m_path.isEmpty())
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(m_path + QLatin1String(suffix));
    }
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

} // namespace

std::vector<CopiedTable> copyCatalogue(const QString& source, const QString& target, bool force)
{
    const Engine& targetEngine = Engine::forDataSource(target);
    // Refused before either side is opened.
    if (targetEngine.storedLocation(target) == Engine::forDataSource(source).storedLocation(source))
        throw AppError(QStringLiteral("The source and the target are the same catalogue."));

    Connection from;
    from.setConnectionString(Connection::buildConnectionString(source));
    from.setReadOnly(true);
    from.setServerWait(Connection::kToolServerWaitMs);
    from.setConnected(true);

    // A server's tables are made inside the copy's own transaction, with its rows and key
    // numbering: a copy that fails or is killed leaves the database as it was.
    const bool onServer = Engine::isServerAddress(target);
    // A vacant file target is created here, before connecting, and only then is its path given to
    // MadeFile. A server's tables are made inside the transaction below, and an existing target is
    // never removed.
    const bool vacant = targetEngine.isVacant(target);
    if (vacant && !onServer)
        targetEngine.create(target, 0);
    MadeFile made(vacant && !onServer ? target : QString());

    Connection to;
    to.setConnectionString(Connection::buildConnectionString(target));
    to.setServerWait(Connection::kToolServerWaitMs);
    to.setConnected(true);
    const Engine& engine = to.engine();

    std::vector<CopiedTable> copied;
    {
        Transaction transaction(to);
        if (vacant && onServer)
            engine.createTables(to);
        // This check comes before any delete, so a refused target loses nothing.
        const qint64 discs = scalar(to, QStringLiteral("SELECT count(*) FROM Discana"));
        if (discs > 0 && !force)
            throw AppError(QStringLiteral("The target %1 already holds %2 discs; it is left "
                                          "untouched. Use --force to replace its contents.")
                               .arg(to.displayName())
                               .arg(discs));
        // Children first, although no foreign keys bind them.
        for (auto shape = shapes().rbegin(); shape != shapes().rend(); ++shape)
            exec(to, QStringLiteral("DELETE FROM ") + engine.quoted(shape->table));

        for (const TableShape& shape : shapes()) {
            const ResultColumns rows =
                from.engine().readResult(from, selectAll(from.engine(), shape), {}, {}, 0);
            insertRows(to, shape, rows);
            // The next key is the larger of the source's own next value and one past the highest
            // copied key. For example, a source next value of 40 with a highest copied id of 57
            // gives 58; an empty table gives at least 1.
            const qint64 next =
                std::max(from.engine().nextId(from, shape.table, shape.key), lastId(rows) + 1);
            engine.setNextId(to, shape.table, shape.key, next);

            // Read back before committing: every row arrived, with its own id and texts.
            const ResultColumns written =
                engine.readResult(to, selectAll(engine, shape), {}, {}, 0);
            if (written.rows != rows.rows)
                throw AppError(QStringLiteral("Table '%1': %2 rows were read but %3 written; "
                                              "nothing was changed.")
                                   .arg(shape.table)
                                   .arg(rows.rows)
                                   .arg(written.rows));
            if (const int row = firstDifference(rows, written); row >= 0)
                throw AppError(QStringLiteral("Table '%1': the row with id %2 arrived changed; "
                                              "nothing was changed.")
                                   .arg(shape.table)
                                   .arg(rows.values.front().at(std::size_t(row)).toString()));
            copied.push_back({shape.table, rows.rows, next});
        }
        transaction.commit();
    }
    // Reached only after the commit; any earlier throw leaves made armed, so a target file created
    // by this call is removed.
    made.keep();
    return copied;
}

} // namespace albarium
