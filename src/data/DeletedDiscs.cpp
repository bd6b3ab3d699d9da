/*
 * Deletes discs so that the latest deletions can be undone, newest first. deleteDisc reads the
 * whole row and notes whether its category and type existed, then deletes it, all in one write
 * transaction. The snapshot goes on m_rows only once that transaction commits. restoreLast takes
 * the newest snapshot, refuses it if its key is now in use or a category or type it had has since
 * gone, and otherwise inserts it back with its original key through insertWholeRow. A snapshot
 * leaves m_rows only after its restore commits.
 */
#include "DeletedDiscs.h"

#include "AppError.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "Engine.h"
#include "Field.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace albarium {

namespace {

QString errorText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("Unknown database error.") : text;
}

// A transaction that holds the write lock from its first statement. One that reads
// first and writes later could not wait for another program's lock when it comes to
// the write; this one waits at its start, as every other write of the program does.
class WriteTransaction
{
public:
    // With SQLite, BEGIN IMMEDIATE takes the write lock at once. Other drivers use the ordinary
    // transaction.
    explicit WriteTransaction(QSqlDatabase db) : m_db(std::move(db))
    {
        const bool sqlite = m_db.driverName() == QLatin1String("QSQLITE");
        if (sqlite) {
            QSqlQuery begin(m_db);
            if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
                throw DatabaseError(errorText(begin.lastError()));
        } else if (!m_db.transaction()) {
            throw DatabaseError(errorText(m_db.lastError()));
        }
        m_open = true;
    }
    // Any exit before commit, including an exception, rolls the transaction back.
    ~WriteTransaction()
    {
        if (m_open)
            m_db.rollback();
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // m_open stays true if the commit fails, so the destructor still rolls back.
    void commit()
    {
        if (!m_db.commit())
            throw DatabaseError(errorText(m_db.lastError()));
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// Binds the values in order to the ? marks. Preparing, binding or running failures all throw with
// the engine's text.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw DatabaseError(errorText(query.lastError()));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(errorText(query.lastError()));
    return query;
}

bool exists(QSqlDatabase& db, const QString& sql, const QVariant& id)
{
    // A NULL key refers to nothing, so the check is false without a query. A disc with no category
    // thus has categoryExisted false, and its restore does not require one.
    if (id.isNull())
        return false;
    QSqlQuery query = run(db, sql, {id});
    return query.next();
}

bool categoryExists(QSqlDatabase& db, const QVariant& id)
{
    return exists(db, QStringLiteral("SELECT 1 FROM CDCategory WHERE IDCategory = ?"), id);
}

bool typeExists(QSqlDatabase& db, const QVariant& id)
{
    return exists(db, QStringLiteral("SELECT 1 FROM CDType WHERE IDType = ?"), id);
}

// How the messages name a disc: its number and name as the list shows them.
QString discLabel(const DeletedDiscs::Row& row)
{
    // Empty parts are left out, e.g. number "001" and name "Quake" give "«001 — Quake»".
    QStringList parts;
    for (const QString& column : {QStringLiteral("Number"), QStringLiteral("Name")}) {
        const QString text = row.value(column).toString();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.isEmpty() ? QStringLiteral("без номера и названия")
                           : QStringLiteral("«%1»").arg(parts.join(QStringLiteral(" — ")));
}

} // namespace

QVariant DeletedDiscs::Row::value(const QString& column) const
{
    // Column names match without regard to case. An unknown column gives a null QVariant.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return values.value(i);
    return {};
}

void DeletedDiscs::deleteDisc(const Field& keyField)
{
    // The connection is reached through the key field's data set; without either, nothing is
    // deleted.
    Connection* connection = keyField.DataSet() ? keyField.DataSet()->connection() : nullptr;
    if (!connection)
        throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString."));
    QSqlDatabase db = connection->database();

    WriteTransaction transaction(db);
    Row row;
    // The snapshot is read inside the same transaction as the delete, so it holds exactly the row
    // that is removed.
    row.id = keyField.Value().toLongLong();
    {
        QSqlQuery read =
            run(db, QStringLiteral("SELECT * FROM Discana WHERE IDDisc = ?"), {row.id});
        if (read.next()) {
            const QSqlRecord record = read.record();
            for (int i = 0; i < record.count(); ++i) {
                row.columns.append(record.fieldName(i));
                row.values.append(read.value(i));
            }
        }
    }
    // Recorded now, so that a restore insists only on the category and type the disc actually had.
    row.categoryExisted = categoryExists(db, row.value(QStringLiteral("Category")));
    row.typeExisted = typeExists(db, row.value(QStringLiteral("Type")));
    DeleteRecord(QStringLiteral("Discana"), keyField);
    transaction.commit();
    // A disc another program had already deleted leaves nothing to bring back.
    if (!row.columns.isEmpty())
        m_rows.push_back(std::move(row));
}

qint64 DeletedDiscs::restoreLast(Connection* connection)
{
    if (m_rows.empty())
        throw AppError(QStringLiteral("Нет удалённых дисков, которые можно вернуть."));
    if (!connection)
        throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString."));
    // A reference into m_rows, valid until the pop_back below.
    const Row& row = m_rows.back();
    QSqlDatabase db = connection->database();

    WriteTransaction transaction(db);
    const QString cannot = QStringLiteral("Удалённый диск %1 нельзя вернуть: ").arg(discLabel(row));
    // All checks run inside the write transaction, so no other program can change the answers
    // before the insert.
    if (exists(db, QStringLiteral("SELECT 1 FROM Discana WHERE IDDisc = ?"), row.id))
        throw AppError(cannot + QStringLiteral("его код %1 уже занят другим диском, который "
                                               "добавила другая программа.")
                                    .arg(row.id));
    if (row.categoryExisted && !categoryExists(db, row.value(QStringLiteral("Category"))))
        throw AppError(cannot + QStringLiteral("его категории больше нет в каталоге."));
    if (row.typeExisted && !typeExists(db, row.value(QStringLiteral("Type"))))
        throw AppError(cannot + QStringLiteral("его типа носителя больше нет в каталоге."));
    insertWholeRow(*connection, QStringLiteral("Discana"), row.columns, row.values);
    transaction.commit();

    // Copied before pop_back destroys the row. Popping only after the commit keeps a failed
    // restore available for another try.
    const qint64 id = row.id;
    m_rows.pop_back();
    return id;
}

// Inserts the given values under their column names, keys included. Names are quoted by the
// connection's engine, and the text engine.keepIdsClause() returns is placed between the column
// list and VALUES.
void insertWholeRow(Connection& connection, const QString& table, const QStringList& columns,
                    const QVariantList& values)
{
    const Engine& engine = connection.engine();
    QStringList names;
    QStringList marks;
    for (const QString& column : columns) {
        names.append(engine.quoted(column));
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery query(connection.database());
    if (!query.prepare(QStringLiteral("INSERT INTO %1 (%2) %3 VALUES (%4)")
                           .arg(engine.quoted(table), names.join(QStringLiteral(", ")),
                                engine.keepIdsClause(), marks.join(QStringLiteral(", ")))))
        connection.fail(query.lastError());
    // values must line up with columns, one value for each ? mark.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        connection.fail(query.lastError());
}

} // namespace albarium
