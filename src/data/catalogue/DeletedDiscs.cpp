/*
 * Keeps an in-memory undo stack of deleted discs. deleteDisc reads the whole row and deletes it in
 * one write transaction. restoreLast reinserts the newest row with its own key after checking that
 * key, category and media type. forgetAll empties the stack and has DiscContents drop the contents
 * set aside for those discs. A row is pushed only after its delete commits and popped only after
 * its restore commits, so a throw at any step leaves the stack as it was.
 */
#include "DeletedDiscs.h"

#include "AppError.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "DiscContents.h"
#include "Engine.h"
#include "Field.h"
#include "Transaction.h"

#include <QCoreApplication>

namespace albarium {

namespace {

bool exists(Connection& connection, const QString& sql, const QVariant& id)
{
    // A null id, such as a missing column gives, counts as absent without asking the database; a
    // non-null first value from the SELECT 1 means a row matched.
    if (id.isNull())
        return false;
    return !connection.engine().execute(connection, sql, {id}).value.isNull();
}

bool categoryExists(Connection& connection, const QVariant& id)
{
    return exists(connection, QStringLiteral("SELECT 1 FROM CDCategory WHERE IDCategory = ?"), id);
}

bool typeExists(Connection& connection, const QVariant& id)
{
    return exists(connection, QStringLiteral("SELECT 1 FROM CDType WHERE IDType = ?"), id);
}

// How the messages name a disc: its number and name as the list shows them.
QString discLabel(const DeletedDiscs::Row& row)
{
    // Empty parts are left out: number 12 and name Jazz give «12 — Jazz», a number alone gives
    // «12», and neither gives the translated fallback.
    QStringList parts;
    for (const QString& column : {QStringLiteral("Number"), QStringLiteral("Name")}) {
        const QString text = row.value(column).toString();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.isEmpty() ? QCoreApplication::translate("DeletedDiscs", "без номера и названия")
                           : QStringLiteral("«%1»").arg(parts.join(QStringLiteral(" — ")));
}

} // namespace

QVariant DeletedDiscs::Row::value(const QString& column) const
{
    // The lookup ignores case, so "category" finds "Category". An unknown column gives a null
    // QVariant, which exists() treats as absent.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return values.value(i);
    return {};
}

void DeletedDiscs::deleteDisc(const Field& keyField)
{
    Connection* connection = keyField.DataSet() ? keyField.DataSet()->connection() : nullptr;
    if (!connection)
        throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString."));
    const ServerCall call(*connection);
    Transaction transaction(*connection, Transaction::Lock::Write);
    transaction.setChange(Transaction::Change::Delete);
    Row row;
    row.id = keyField.Value().toLongLong();
    {
        // Read as the list reads, so that every character of the texts comes back whole.
        const ResultColumns read = connection->engine().readResult(
            *connection, QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"),
            {QStringLiteral("ID")}, {QVariant(row.id)}, 1);
        // Each column's single value is kept beside its name in the order read, and insertWholeRow
        // later takes that order unchanged as its column list.
        if (read.rows > 0) {
            for (qsizetype i = 0; i < read.names.size(); ++i) {
                row.columns.append(read.names.at(i));
                row.values.append(read.values.at(std::size_t(i)).at(0));
            }
        }
    }
    // Whether each reference held at delete time is noted, so restoreLast refuses only when a
    // category or type that existed has since gone; a disc that had none is not blocked.
    row.categoryExisted = categoryExists(*connection, row.value(QStringLiteral("Category")));
    row.typeExisted = typeExists(*connection, row.value(QStringLiteral("Type")));
    DeleteRecord(QStringLiteral("Discana"), keyField);
    // The row is remembered only after this commit: a throw from DeleteRecord or commit leaves
    // m_rows untouched.
    transaction.commit();
    // A disc another program had already deleted leaves nothing to bring back.
    if (!row.columns.isEmpty())
        m_rows.push_back(std::move(row));
}

void DeletedDiscs::forgetAll(Connection* connection)
{
    std::vector<qint64> ids;
    for (const Row& row : m_rows)
        ids.push_back(row.id);
    // The stack is cleared first, so the deletes can no longer be taken back even when no
    // connected database is left to drop the contents.
    m_rows.clear();
    if (!connection || !connection->Connected())
        return;
    try {
        DiscContents::dropAside(*connection, ids);
    } catch (const AppError&) {
        // A role that may not change contents leaves them set aside: hidden everywhere, and
        // no reason to hold up the closing window with a message.
    }
}

qint64 DeletedDiscs::restoreLast(Connection* connection)
{
    if (m_rows.empty())
        throw AppError(QCoreApplication::translate("DeletedDiscs",
                                                   "Нет удалённых дисков, которые можно вернуть."));
    if (!connection)
        throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString."));
    // This is a reference into m_rows, valid until pop_back below. The row stays on the stack
    // through every check, so a refusal keeps it restorable.
    const Row& row = m_rows.back();

    const ServerCall call(*connection);
    Transaction transaction(*connection, Transaction::Lock::Write);
    transaction.setChange(Transaction::Change::Restore);
    const QString cannot =
        QCoreApplication::translate("DeletedDiscs", "Удалённый диск %1 нельзя вернуть: ")
            .arg(discLabel(row));
    // The old key must be free, because insertWholeRow writes it explicitly.
    if (exists(*connection, QStringLiteral("SELECT 1 FROM Discana WHERE IDDisc = ?"), row.id))
        throw AppError(cannot + QCoreApplication::translate(
                                    "DeletedDiscs", "его код %1 уже занят другим диском, который "
                                                    "добавила другая программа.")
                                    .arg(row.id));
    if (row.categoryExisted && !categoryExists(*connection, row.value(QStringLiteral("Category"))))
        throw AppError(cannot + QCoreApplication::translate(
                                    "DeletedDiscs", "его категории больше нет в каталоге."));
    if (row.typeExisted && !typeExists(*connection, row.value(QStringLiteral("Type"))))
        throw AppError(cannot + QCoreApplication::translate(
                                    "DeletedDiscs", "его типа носителя больше нет в каталоге."));
    insertWholeRow(*connection, QStringLiteral("Discana"), row.columns, row.values);
    transaction.commit();

    const qint64 id = row.id;
    m_rows.pop_back();
    return id;
}

// Builds INSERT INTO <t> (<a>, <b>) <clause> VALUES (?, ?), with names quoted by the engine and
// values bound by position. columns and values must match in length and order.
void insertWholeRow(Connection& connection, const QString& table, const QStringList& columns,
                    const QVariantList& values)
{
    const ServerCall call(connection);
    const Engine& engine = connection.engine();
    QStringList names;
    QStringList marks;
    for (const QString& column : columns) {
        names.append(engine.quoted(column));
        marks.append(QStringLiteral("?"));
    }
    engine.execute(connection,
                   QStringLiteral("INSERT INTO %1 (%2) %3 VALUES (%4)")
                       .arg(engine.quoted(table), names.join(QStringLiteral(", ")),
                            engine.keepIdsClause(), marks.join(QStringLiteral(", "))),
                   std::vector<QVariant>(values.begin(), values.end()));
}

} // namespace albarium
