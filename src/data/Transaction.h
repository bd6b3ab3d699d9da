#pragma once

#include <QSqlDatabase>

namespace albarium {

class Connection;

// Rolls back unless committed: a failed write leaves the catalogue as it was.
class Transaction
{
public:
    explicit Transaction(const Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    const Connection& m_connection;
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace albarium
