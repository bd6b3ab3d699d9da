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

// Rows per statement through Qt: one statement per row would make a large disc slow to write
// on a server, and thousands of placeholders cost more to parse than they save.
constexpr int kRowsPerStatement = 400;

void finalize(sqlite3_stmt* statement)
{
    sqlite3_finalize(statement);
}

} // namespace

RowInserter::RowInserter(Connection& connection, const QString& table, const QStringList& columns,
                         bool keepIds)
    : m_connection(connection), m_table(table), m_columns(columns), m_keepIds(keepIds),
      m_statement(nullptr, finalize)
{
    sqlite3* handle =
        connection.readsDirectly() ? sqlite::handleOf(connection.database()) : nullptr;
    if (handle) {
        const QByteArray sql =
            QStringLiteral("INSERT INTO %1 (%2) %3 VALUES (%4)")
                .arg(table, columns.join(QStringLiteral(", ")),
                     keepIds ? connection.engine().keepIdsClause() : QString(),
                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")))
                .toUtf8();
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(handle, sql.constData(), int(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        m_statement.reset(raw);
        if (rc != SQLITE_OK)
            throw connection.failure(sqlite::engineError(handle, rc, connection.catalogue()));
        return;
    }
    m_pending.reserve(std::size_t(kRowsPerStatement) * std::size_t(columns.size()));
    m_fullBatch = std::make_unique<QSqlQuery>(connection.database());
}

RowInserter::~RowInserter() = default;

void RowInserter::add(std::span<const QVariant> row)
{
    if (m_statement) {
        sqlite3_stmt* statement = m_statement.get();
        int rc = SQLITE_OK;
        for (std::size_t i = 0; i < row.size() && rc == SQLITE_OK; ++i)
            rc = sqlite::bind(statement, int(i) + 1, row[i]);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            sqlite3* handle = sqlite3_db_handle(statement);
            throw m_connection.failure(sqlite::engineError(handle, rc, m_connection.catalogue()));
        }
        return;
    }
    m_pending.insert(m_pending.end(), row.begin(), row.end());
    if (++m_pendingRows == kRowsPerStatement)
        flush();
}

void RowInserter::prepareBatch(int rows, QSqlQuery& query) const
{
    const QString marks =
        QStringLiteral("(") +
        QStringList(m_columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
        QStringLiteral(")");
    if (!query.prepare(QStringLiteral("INSERT INTO %1 (%2) %3 VALUES %4")
                           .arg(m_table, m_columns.join(QStringLiteral(", ")),
                                m_keepIds ? m_connection.engine().keepIdsClause() : QString(),
                                QStringList(rows, marks).join(QStringLiteral(", ")))))
        m_connection.fail(query.lastError());
}

void RowInserter::flush()
{
    if (m_statement || m_pendingRows == 0)
        return;
    const Engine& engine = m_connection.engine();
    // A full batch's statement is prepared once.
    QSqlQuery partial(m_connection.database());
    QSqlQuery& insert = m_pendingRows == kRowsPerStatement ? *m_fullBatch : partial;
    if (&insert == &partial || !m_fullBatchPrepared) {
        prepareBatch(m_pendingRows, insert);
        if (&insert == m_fullBatch.get())
            m_fullBatchPrepared = true;
    }
    for (int i = 0; i < int(m_pending.size()); ++i)
        insert.bindValue(i, engine.bound(m_pending[std::size_t(i)]));
    const ServerCall call(m_connection);
    if (!insert.exec())
        m_connection.fail(insert.lastError());
    m_pending.clear();
    m_pendingRows = 0;
}

} // namespace albarium
