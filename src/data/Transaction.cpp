#include "Transaction.h"

#include "AppError.h"

#include <QSqlError>

namespace albarium {

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (!m_db.transaction())
        throw DatabaseError(m_db.lastError().text());
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit()) {
        const QString reason = m_db.lastError().text();
        throw DatabaseError(reason);
    }
    m_open = false;
}

} // namespace albarium
