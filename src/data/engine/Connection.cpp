#include "Connection.h"

#include "AppError.h"
#include "CallWatchdog.h"
#include "Engine.h"
#include "EngineError.h"
#include "Transaction.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
#include <thread>

namespace albarium {

namespace {

const QString kProvider = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
const QString kTail = QStringLiteral("Persist Security Info=False");
const QString kDataSourceKey = QStringLiteral("Data Source=");
const char* const kNotOpen =
    QT_TRANSLATE_NOOP("Connection", "Каталог не открыт: программа не подключена к нему.");

// The items that may follow "Data Source". The path runs up to the first ';' after which
// only such items remain, each at most once, so a path may itself hold ';' and '='.
bool onlyTrailingItems(QStringView rest)
{
    static const QRegularExpression item(
        QStringLiteral("^\\s*(Persist Security Info|Mode|User ID|Password|Extended Properties|"
                       "Initial Catalog|Jet OLEDB:[^=;]*)\\s*=[^;]*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QList<QStringView> items = rest.mid(1).split(QLatin1Char(';'));
    QStringList seen;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).isEmpty() && i == items.size() - 1 && i > 0)
            break;
        const auto match = item.match(items.at(i).toString());
        if (!match.hasMatch())
            return false;
        const QString key = match.captured(1).toLower();
        if (seen.contains(key))
            return false;
        seen.append(key);
    }
    return true;
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("albarium-connection-%1").arg(counter.fetchAndAddOrdered(1));
}

QString& clientNameSetting()
{
    static QString name = QStringLiteral("Velmora-Albarium");
    return name;
}

} // namespace

Connection::Connection(QObject* parent) : QObject(parent), m_name(nextConnectionName()) {}

void Connection::setClientName(const QString& name)
{
    clientNameSetting() = name;
}

QString Connection::clientName()
{
    return clientNameSetting();
}

namespace {
struct WaitObserverSetting
{
    ServerWaitObserver* observer = nullptr;
    std::thread::id thread;
};
WaitObserverSetting& waitObserverSetting()
{
    static WaitObserverSetting setting;
    return setting;
}
} // namespace

void Connection::setWaitObserver(ServerWaitObserver* observer)
{
    waitObserverSetting() = {observer, std::this_thread::get_id()};
}

ServerWaitObserver* Connection::waitObserver()
{
    // The observer shows a window: the waits of a connection on another thread (a search
    // in the background) are not its to show.
    const WaitObserverSetting& setting = waitObserverSetting();
    return setting.thread == std::this_thread::get_id() ? setting.observer : nullptr;
}

Connection::~Connection()
{
    close();
}

void Connection::setConnectionString(const QString& text)
{
    if (m_connected)
        throw DatabaseError(QStringLiteral("Operation is not allowed when the object is open."));
    m_connectionString = text;
}

bool Connection::Connected() const
{
    return m_connected;
}

void Connection::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    if (connected)
        open();
    else
        close();
}

QSqlDatabase Connection::database() const
{
    if (!m_connected)
        throw DatabaseError(QCoreApplication::translate("Connection", kNotOpen));
    // Every object of this class is made non-const; const only says that the caller's
    // view of the catalogue does not change, which opening the same one again keeps.
    // A session the server ended while the program was idle is replaced before anything
    // is sent on it, so that the action does not fail first (never inside a transaction,
    // whose statements must all run on one session).
    if (!m_lost && !m_transaction && m_engine &&
        m_engine->sessionGone(QSqlDatabase::database(m_name, false)))
        m_lost = true;
    if (m_lost)
        const_cast<Connection*>(this)->reconnect();
    return QSqlDatabase::database(m_name, false);
}

void Connection::reconnect()
{
    dropSession();
    // A failed try leaves no session and the catalogue still lost: the next action tries
    // again, however many tries failed before.
    openSession(*m_engine);
    m_lost = false;
    // The rest of a call that lost its session is bounded anew on the new one.
    if (m_callDepth > 0 && m_watchdog)
        m_watchdog->arm(std::chrono::milliseconds(m_serverWaitMs));
}

CommitOutcome Connection::settleCommit(qint64 id) const
{
    // Asked on a session of its own, opened and closed here: the one of the catalogue is
    // still held by the statements of the save that lost it, and is opened again by the
    // next action. A restarting server takes a few seconds to take connections again, but
    // this wait stays within the bound of one call.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::min(m_serverWaitMs, 10000));
    const QString name = m_name + QStringLiteral("-settle");
    for (bool first = true; first || std::chrono::steady_clock::now() < deadline; first = false) {
        if (!first)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        CommitOutcome outcome = CommitOutcome::Unknown;
        try {
            m_engine->open(name, catalogue(), true, m_busyTimeoutMs);
            outcome = m_engine->commitOutcome(QSqlDatabase::database(name, false), id);
        } catch (const AppError&) {
        }
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        if (outcome != CommitOutcome::Unknown)
            return outcome;
    }
    return CommitOutcome::Unknown;
}

CommitOutcome Connection::settleLeftCommit(qint64 id)
{
    if (!m_engine)
        return CommitOutcome::Unknown;
    CommitOutcome outcome = CommitOutcome::Unknown;
    try {
        outcome = m_engine->commitOutcome(database(), id);
    } catch (const AppError&) {
        return CommitOutcome::Unknown;
    }
    if (outcome != CommitOutcome::Unknown && m_unsettledCommit == id)
        m_unsettledCommit.reset();
    return outcome;
}

const Engine& Connection::engine() const
{
    if (!m_connected || !m_engine)
        throw DatabaseError(QCoreApplication::translate("Connection", kNotOpen));
    return *m_engine;
}

void Connection::fail(const QSqlError& error) const
{
    throw failure(error);
}

QString Connection::displayName() const
{
    const QString location = catalogue();
    // A mistyped server address is taken for a file's path and shown as given.
    return withoutSecrets(Engine::forDataSource(location).displayName(location));
}

QString Connection::buildConnectionString(const QString& path)
{
    return kProvider + path + QStringLiteral(";") + kTail;
}

QString Connection::dataSourceOf(const QString& connectionString)
{
    // A string built here holds the path whole between the fixed head and tail, whatever
    // it contains: a folder named "x;Mode=1" must not end the path early.
    const QString tail = QLatin1Char(';') + kTail;
    if (connectionString.size() >= kProvider.size() + tail.size() &&
        connectionString.startsWith(kProvider) && connectionString.endsWith(tail))
        return connectionString.mid(kProvider.size(),
                                    connectionString.size() - kProvider.size() - tail.size());
    const int keyAt = connectionString.indexOf(kDataSourceKey, 0, Qt::CaseInsensitive);
    if (keyAt < 0)
        return {};
    const int start = keyAt + kDataSourceKey.size();
    int end = connectionString.size();
    for (int at = connectionString.indexOf(QLatin1Char(';'), start); at >= 0;
         at = connectionString.indexOf(QLatin1Char(';'), at + 1)) {
        if (onlyTrailingItems(QStringView(connectionString).mid(at))) {
            end = at;
            break;
        }
    }
    return connectionString.mid(start, end - start);
}

void Connection::open()
{
    const QString location = dataSourceOf(m_connectionString);
    const Engine& engine = Engine::forDataSource(location);
    engine.checkLocation(location, !m_readOnly);
    openSession(engine);
    m_engine = &engine;
    m_connected = true;
    m_lost = false;
    m_damageNotice = false;
    if (m_damaged)
        engine.stopWriting(QSqlDatabase::database(m_name, false));
}

void Connection::openSession(const Engine& engine)
{
    const QString location = dataSourceOf(m_connectionString);
    engine.open(m_name, location, m_readOnly, m_busyTimeoutMs);
    try {
        const QSqlDatabase db = QSqlDatabase::database(m_name, false);
        m_directReading = m_directReadingAllowed && engine.readsDirectly(db);
        const int socket = engine.sessionSocket(db);
        if (socket >= 0 && !m_watchdog)
            m_watchdog = std::make_unique<CallWatchdog>();
        if (m_watchdog)
            m_watchdog->watch(socket);
        const ServerCall call(*this);
        engine.boundSession(db, m_serverWaitMs);
    } catch (...) {
        dropSession();
        throw;
    }
}

void Connection::dropSession()
{
    if (m_watchdog)
        m_watchdog->watch(-1);
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::beginCall() const
{
    if (m_callDepth++ == 0 && m_watchdog)
        m_watchdog->arm(std::chrono::milliseconds(m_serverWaitMs));
}

void Connection::endCall() const
{
    if (--m_callDepth == 0 && m_watchdog)
        m_watchdog->disarm();
}

ServerCall::ServerCall(const Connection& connection) : m_connection(connection)
{
    m_connection.beginCall();
}

ServerCall::~ServerCall()
{
    m_connection.endCall();
}

std::function<void()> Connection::interrupter() const
{
    return engine().interrupter(database());
}

QString Connection::catalogue() const
{
    return dataSourceOf(m_connectionString);
}

DatabaseError Connection::failure(const QSqlError& error) const
{
    if (!m_connected || !m_engine)
        return failure(EngineError{EngineErrorKind::Other, error.databaseText().isEmpty()
                                                               ? error.text()
                                                               : error.databaseText()});
    const QSqlDatabase db = QSqlDatabase::database(m_name, false);
    EngineError found = m_engine->classify(db, error, catalogue());
    if (m_watchdog && m_watchdog->fired())
        found.kind = EngineErrorKind::TimedOut;
    // A wait the user cancelled may have ended the session when the server did not act on
    // the cancel; like one not answered in time, it is not asked again.
    const bool unanswered =
        found.kind == EngineErrorKind::TimedOut || found.kind == EngineErrorKind::Cancelled;
    const bool lost = found.kind == EngineErrorKind::ConnectionLost ||
                      (unanswered && m_engine->connectionLost(db));
    m_cancelled = found.kind == EngineErrorKind::Cancelled;
    if (lost) {
        m_lost = true;
        m_lostUnanswered = unanswered;
    }
    // The failed statement has ended the transaction's use: rolled back now, the statements
    // freed on the way out are not refused by an aborted transaction.
    if (m_transaction)
        m_transaction->abandon(!lost);
    return failure(found);
}

bool Connection::takeDamageNotice()
{
    const bool notice = m_damageNotice;
    m_damageNotice = false;
    return notice;
}

DatabaseError Connection::failure(const EngineError& error) const
{
    const bool damage = error.kind == EngineErrorKind::Corrupt ||
                        (m_connected && error.kind == EngineErrorKind::NotADatabase);
    if (damage && !m_damaged) {
        m_damaged = true;
        m_damageNotice = true;
        if (m_connected && m_engine)
            m_engine->stopWriting(QSqlDatabase::database(m_name, false));
    }
    // Writing is off in a damaged catalogue: the refusal names the damage, not the file's
    // rights.
    if (m_damaged && error.kind == EngineErrorKind::ReadOnly)
        return DatabaseError(userMessage({EngineErrorKind::Corrupt, error.text}, displayName()));
    // A catalogue opened for reading only refuses a change as a server does for its readers.
    if (m_readOnly && error.kind == EngineErrorKind::ReadOnly)
        return DatabaseError(userMessage({EngineErrorKind::NotAllowed, error.text}, displayName()));
    return DatabaseError(userMessage(error, displayName()));
}

void Connection::close()
{
    if (!m_connected)
        return;
    m_connected = false;
    m_engine = nullptr;
    m_lost = false;
    m_unsettledCommit.reset();
    dropSession();
}

} // namespace albarium
