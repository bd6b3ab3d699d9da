#include "Transaction.h"

#include "AppError.h"
#include "Connection.h"

#include <QSqlError>

namespace albarium {

Transaction::Transaction(const Connection& connection)
    : m_connection(connection), m_db(connection.database())
{
    if (!m_db.transaction())
        throw m_connection.failure(m_db.lastError());
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw m_connection.failure(m_db.lastError());
    m_open = false;
}

} // namespace albarium
