#pragma once

#include "AppError.h"
#include "EngineError.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSqlError;

namespace albarium {

class Engine;
class CallWatchdog;
enum class CommitOutcome;
class Transaction;

// Told while the program waits for a server's answer, so that a window can show the wait
// and offer to stop it. The program sets one; the tool and tests run without.
class ServerWaitObserver
{
public:
    virtual ~ServerWaitObserver() = default;
    // Called often while the answer is awaited; true asks to cancel the statement on the
    // server.
    virtual bool waiting(std::chrono::milliseconds elapsed) = 0;
    // The wait has ended, answered or cancelled.
    virtual void finished() = 0;
};

// The catalogue connection. It takes the catalogue's location from the "Data Source" item
// of its connection string: a file, opened through Qt's SQLite driver (it never creates
// one), or a PostgreSQL server's address. The engine behind it speaks for the difference.
class Connection : public QObject
{
    Q_OBJECT
public:
    // How long a statement waits for another process's lock before it fails.
    static constexpr int kBusyTimeoutMs = 10000;
    // The longest the program waits on one call to a catalogue server before it gives up
    // on the server (the window's actions); the server's own timeouts end sooner.
    static constexpr int kServerWaitMs = 20000;
    // The same bound for the tool's long statements (a whole catalogue created or copied).
    static constexpr int kToolServerWaitMs = 300000;

    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // How the program names itself to a server (its application_name, seen in
    // pg_stat_activity and the server's log): "Velmora-Albarium" unless set, as the tool
    // does with "albarium-db <command>". Set once, before the first connection.
    static void setClientName(const QString& name);
    static QString clientName();
    // The observer of the waits on a server (none unless set); the setter's to keep alive.
    // It observes the waits of the thread that set it only.
    static void setWaitObserver(ServerWaitObserver* observer);
    static ServerWaitObserver* waitObserver();

    QString ConnectionString() const { return m_connectionString; }
    void setConnectionString(const QString& text);

    bool Connected() const;
    void setConnected(bool connected);

    // The open database; raises when the connection is not open. A connection the
    // server dropped is opened again here: every action after a failure tries once, however
    // many tries failed before, and a failed try leaves the catalogue to be opened again.
    QSqlDatabase database() const;
    // The engine of the open catalogue (also while its server connection is being opened
    // again); raises when the connection is not open.
    const Engine& engine() const;
    // Raises failure(error).
    [[noreturn]] void fail(const QSqlError& error) const;
    // The catalogue's location as it may be shown to the user (never with a password).
    QString displayName() const;
    // "Provider=...;Data Source=<path>;Persist Security Info=False", the path as given.
    static QString buildConnectionString(const QString& path);
    // The value of the "Data Source" item; a path may itself hold ';' or '='.
    static QString dataSourceOf(const QString& connectionString);
    // A connection that only reads (a report from an archived catalogue) accepts a
    // read-only file and never writes to it. Set while disconnected.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // A catalogue found damaged is never written again: from the first failure that shows the
    // damage (or when opened knowing it) every change is refused with the damage named.
    // Set while disconnected, or found by failure().
    void setDamaged(bool damaged) { m_damaged = damaged; }
    bool damaged() const { return m_damaged; }
    // True once after the damage was found by a failure, for the one offer of another
    // catalogue.
    bool takeDamageNotice();

    // The wait for another process's lock; set while disconnected (tests wait briefly).
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    // The bound on one call to a server (kServerWaitMs); set while disconnected. The tool's
    // long statements (a whole catalogue copied) are given a longer one.
    void setServerWait(int milliseconds) { m_serverWaitMs = milliseconds; }
    int serverWait() const { return m_serverWaitMs; }

    // Stops the statement under way from another thread; empty when the engine cannot.
    // To be called only while the connection stays open.
    std::function<void()> interrupter() const;

    // The catalogue file the connection opens, as the user named it.
    QString catalogue() const;

    // The error to raise for a failure the engine reported on this catalogue: in the user's
    // words, naming the catalogue, with the engine's own text for support. A dropped
    // server connection is remembered, so that the next action opens it again.
    DatabaseError failure(const QSqlError& error) const;
    DatabaseError failure(const EngineError& error) const;

    // Lists are read through SQLite's own interface only when Qt's driver runs on the same
    // library as this program; checked at connect. Turning it off (while disconnected)
    // forces the portable path.
    bool readsDirectly() const { return m_connected && m_directReading; }
    void setDirectReadingAllowed(bool allowed) { m_directReadingAllowed = allowed; }

    // True when the last failure was the session lost outside a transaction: a read may
    // then run once more, on a new session.
    // A server that did not answer in time is not asked again: that would double the wait.
    bool mayRetryRead() const { return m_lost && !m_transaction && !m_lostUnanswered; }

    // A COMMIT whose answer was lost and that could not be settled yet (the server was not
    // back): the one who saved settles it before saving again, so nothing is stored twice.
    // The id of the last COMMIT, when it is left so.
    std::optional<qint64> unsettledCommit() const { return m_unsettledCommit; }
    // Connects again if need be and asks about that COMMIT; Unknown while the server is not
    // back.
    CommitOutcome settleLeftCommit(qint64 id);

signals:
    // What the user should be told although the action went through (a save whose answer
    // was lost, found saved after connecting again).
    void notice(const QString& text) const;

private:
    friend class ServerCall;
    friend class Transaction;

    void open();
    void close();
    void reconnect();
    // The engine's session behind the connection: opened, and dropped again.
    void openSession(const Engine& engine);
    void dropSession();
    void beginCall() const;
    void endCall() const;
    // After a COMMIT whose answer was lost: connects again (a restarting server is waited
    // for a few seconds) and asks whether the transaction of that id committed.
    CommitOutcome settleCommit(qint64 id) const;

    QString m_connectionString;
    QString m_name;
    bool m_connected = false;
    bool m_readOnly = false;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    bool m_directReadingAllowed = true;
    bool m_directReading = false;
    int m_serverWaitMs = kServerWaitMs;
    const Engine* m_engine = nullptr;
    mutable bool m_lost = false;
    mutable bool m_lostUnanswered = false;
    // The last failure was the user's cancel of a wait.
    mutable bool m_cancelled = false;
    mutable bool m_damaged = false;
    mutable bool m_damageNotice = false;
    mutable int m_callDepth = 0;
    mutable Transaction* m_transaction = nullptr;
    mutable std::optional<qint64> m_unsettledCommit;
    std::unique_ptr<CallWatchdog> m_watchdog;
};

// Bounds the calls to the catalogue's server made while it lives: when they are not back by
// the connection's serverWait, the server is given up on and the call fails with a plain
// message. Nested bounds keep the outermost one's deadline.
class ServerCall
{
public:
    explicit ServerCall(const Connection& connection);
    ~ServerCall();
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

private:
    const Connection& m_connection;
};

} // namespace albarium
