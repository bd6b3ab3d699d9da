#include "Transaction.h"

#include "AppError.h"
#include "Connection.h"
#include "Engine.h"

#include <QSqlError>
#include <QSqlQuery>

namespace albarium {

Transaction::Transaction(const Connection& connection, Lock lock)
    : m_connection(connection), m_db(connection.database())
{
    const ServerCall call(m_connection);
    const QSqlError failed =
        lock == Lock::Snapshot ? m_connection.engine().beginSnapshot(m_db)
                               : m_connection.engine().beginTransaction(m_db, lock == Lock::Write);
    if (failed.isValid())
        throw m_connection.failure(failed);
    m_open = true;
    m_connection.m_transaction = this;
}

Transaction::~Transaction()
{
    if (m_connection.m_transaction == this)
        m_connection.m_transaction = nullptr;
    // A session that is gone has rolled back with it, and Qt would only complain.
    if (m_open && m_db.isOpen()) {
        const ServerCall call(m_connection);
        m_db.rollback();
    }
}

void Transaction::commit()
{
    const ServerCall call(m_connection);
    if (!m_db.commit())
        throw m_connection.failure(m_db.lastError());
    m_open = false;
}

void Transaction::abandon(bool rollBack)
{
    if (m_open && rollBack && m_db.isOpen())
        m_db.rollback();
    m_open = false;
}

} // namespace albarium
