#pragma once

#include <QSqlDatabase>

namespace albarium {

class Connection;

// Rolls back unless committed: a failed write leaves the catalogue as it was.
class Transaction
{
public:
    // With the connection, a failure is raised in the user's words.
    explicit Transaction(QSqlDatabase db, Connection* connection = nullptr);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    [[noreturn]] void fail();

    QSqlDatabase m_db;
    Connection* m_connection = nullptr;
    bool m_open = false;
};

} // namespace albarium
