#pragma once

#include <QSqlDatabase>

namespace albarium {

// Rolls back unless committed: a failed write leaves the catalogue as it was.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace albarium
