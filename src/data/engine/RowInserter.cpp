#include "RowInserter.h"

#include "AppError.h"
#include "Connection.h"
#include "Engine.h"
#include "SqliteEngine.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace albarium {

namespace {

// Rows per statement: each statement has a cost of its own (a server's round trip, SQLite's
// start and end of a statement), so one per row would make a large disc slow to write; through
// Qt, thousands of placeholders cost more to parse than they save.
constexpr int kRowsPerStatement = 400;
constexpr int kRowsPerDirectStatement = 64;

void finalize(sqlite3_stmt* statement)
{
    sqlite3_finalize(statement);
}

} // namespace

RowInserter::RowInserter(Connection& connection, const QString& table, const QStringList& columns,
                         bool keepIds, std::vector<int> utf8Text)
    : m_connection(connection), m_table(table), m_columns(columns), m_keepIds(keepIds),
      m_utf8Text(std::size_t(columns.size()), false), m_statement(nullptr, finalize),
      m_batchRows(connection.readsDirectly() && sqlite::handleOf(connection.database())
                      ? kRowsPerDirectStatement
                      : kRowsPerStatement)
{
    for (const int column : utf8Text)
        m_utf8Text.at(std::size_t(column)) = true;
    m_pending.reserve(std::size_t(m_batchRows) * std::size_t(columns.size()));
    if (m_batchRows == kRowsPerDirectStatement)
        m_statement.reset(prepareDirect(m_batchRows, SQLITE_PREPARE_PERSISTENT));
    else
        m_fullBatch = std::make_unique<QSqlQuery>(connection.database());
}

RowInserter::~RowInserter() = default;

QString RowInserter::insertSql(int rows) const
{
    const QString marks =
        QStringLiteral("(") +
        QStringList(m_columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
        QStringLiteral(")");
    return QStringLiteral("INSERT INTO %1 (%2) %3 VALUES %4")
        .arg(m_table, m_columns.join(QStringLiteral(", ")),
             m_keepIds ? m_connection.engine().keepIdsClause() : QString(),
             QStringList(rows, marks).join(QStringLiteral(", ")));
}

sqlite3_stmt* RowInserter::prepareDirect(int rows, unsigned flags) const
{
    sqlite3* handle = sqlite::handleOf(m_connection.database());
    const QByteArray sql = insertSql(rows).toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v3(handle, sql.constData(), int(sql.size()), flags, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw m_connection.failure(sqlite::engineError(handle, rc, m_connection.catalogue()));
    }
    return statement;
}

void RowInserter::add(std::span<QVariant> row)
{
    m_pending.insert(m_pending.end(), std::make_move_iterator(row.begin()),
                     std::make_move_iterator(row.end()));
    if (++m_pendingRows == m_batchRows)
        flush();
}

void RowInserter::flush()
{
    if (m_pendingRows == 0)
        return;
    if (m_batchRows == kRowsPerDirectStatement)
        writeDirectly();
    else
        writeThroughQt();
    m_pending.clear();
    m_pendingRows = 0;
}

void RowInserter::writeDirectly()
{
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> partial(nullptr, finalize);
    sqlite3_stmt* statement = m_statement.get();
    if (m_pendingRows != m_batchRows) {
        partial.reset(prepareDirect(m_pendingRows, 0));
        statement = partial.get();
    }
    int rc = SQLITE_OK;
    const std::size_t columns = m_utf8Text.size();
    for (std::size_t i = 0; i < m_pending.size() && rc == SQLITE_OK; ++i) {
        const QVariant& value = m_pending[i];
        // Bytes are bound where they lie: m_pending keeps them until the step is done.
        if (value.typeId() == QMetaType::QByteArray && !value.isNull()) {
            const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
            if (m_utf8Text[i % columns])
                rc = sqlite3_bind_text(statement, int(i) + 1, bytes.constData(), int(bytes.size()),
                                       SQLITE_STATIC);
            else
                rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(statement, int(i) + 1, 0)
                                     : sqlite3_bind_blob(statement, int(i) + 1, bytes.constData(),
                                                         int(bytes.size()), SQLITE_STATIC);
        } else {
            rc = sqlite::bind(statement, int(i) + 1, value);
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE)
        throw m_connection.failure(
            sqlite::engineError(sqlite3_db_handle(statement), rc, m_connection.catalogue()));
}

void RowInserter::writeThroughQt()
{
    const Engine& engine = m_connection.engine();
    // A full batch's statement is prepared once.
    QSqlQuery partial(m_connection.database());
    QSqlQuery& insert = m_pendingRows == m_batchRows ? *m_fullBatch : partial;
    if (&insert == &partial || !m_fullBatchPrepared) {
        if (!insert.prepare(insertSql(m_pendingRows)))
            m_connection.fail(insert.lastError());
        if (&insert == m_fullBatch.get())
            m_fullBatchPrepared = true;
    }
    const std::size_t columns = m_utf8Text.size();
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const QVariant& value = m_pending[i];
        insert.bindValue(int(i), engine.bound(m_utf8Text[i % columns] && !value.isNull()
                                                  ? QVariant(QString::fromUtf8(value.toByteArray()))
                                                  : value));
    }
    const ServerCall call(m_connection);
    if (!insert.exec())
        m_connection.fail(insert.lastError());
}

} // namespace albarium
