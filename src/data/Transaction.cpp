#include "Transaction.h"

#include "AppError.h"
#include "Connection.h"

#include <QSqlError>

namespace albarium {

Transaction::Transaction(QSqlDatabase db, Connection* connection)
    : m_db(std::move(db)), m_connection(connection)
{
    if (!m_db.transaction())
        fail();
    m_open = true;
}

void Transaction::fail()
{
    if (m_connection)
        m_connection->fail(m_db.lastError());
    throw DatabaseError(m_db.lastError().text());
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        fail();
    m_open = false;
}

} // namespace albarium
