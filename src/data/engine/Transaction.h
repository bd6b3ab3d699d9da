#pragma once

#include <QSqlDatabase>

namespace albarium {

class Connection;
class Engine;

// Rolls back unless committed: a failed write leaves the catalogue as it was.
class Transaction
{
public:
    enum class Lock
    {
        // The engine's usual start: a file takes its write lock at the first write.
        Deferred,
        // Holds the write lock from its first statement. One that reads first and writes
        // later could not wait for another program's lock when it comes to the write; this
        // one waits at its start, as every other write of the program does.
        Write,
        // Only reads, all of them in one snapshot of the catalogue.
        Snapshot
    };

    // What the transaction does to a disc, as its messages name it.
    enum class Change
    {
        Save,
        Delete,
        Restore
    };

    explicit Transaction(const Connection& connection, Lock lock = Lock::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // A COMMIT whose answer is lost with the session is settled on a new one: returns
    // normally when it committed (the user is told through the connection's notice),
    // raises "не сохранён" when it did not, and when that cannot be known yet, raises and
    // leaves it to be settled by the next action.
    void commit();
    void setChange(Change change) { m_change = change; }
    // A statement in it failed: rolled back at once (when the session still stands), so
    // nothing more is sent into a transaction the engine has given up on.
    void abandon(bool rollBack);

private:
    const Connection& m_connection;
    const Engine& m_engine;
    QSqlDatabase m_db;
    bool m_open = false;
    Change m_change = Change::Save;
};

} // namespace albarium
