#include "FileSearchWorker.h"

#include "Connection.h"

#include <QMetaObject>
#include <QPointer>

namespace albarium {

FileSearchWorker::FileSearchWorker(const QString& catalogue, QObject* context, Receiver receive)
    : m_catalogue(catalogue), m_context(context), m_receive(std::move(receive)),
      m_thread([this] { run(); })
{
}

FileSearchWorker::~FileSearchWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending.reset();
        if (m_running && m_interrupt)
            m_interrupt();
    }
    m_changed.notify_all();
    m_thread.join();
}

quint64 FileSearchWorker::search(const QString& text, int limit, qint64 countUpTo)
{
    quint64 ticket = 0;
    {
        const std::lock_guard lock(m_mutex);
        ticket = ++m_lastTicket;
        m_pending = Request{ticket, text, limit, countUpTo};
        // Under the lock, so that the search stopped is surely the one under way.
        if (m_running && m_interrupt)
            m_interrupt();
    }
    m_changed.notify_all();
    return ticket;
}

void FileSearchWorker::run()
{
    // Made, used and closed on this thread only, as Qt's database connections must be.
    std::unique_ptr<Connection> connection;
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_pending; });
            if (m_stopping)
                break;
            request = std::move(*m_pending);
            m_pending.reset();
            m_running = request.ticket;
        }
        Answer answer;
        answer.ticket = request.ticket;
        try {
            if (!connection) {
                auto opened = std::make_unique<Connection>();
                opened->setReadOnly(true);
                opened->setConnectionString(Connection::buildConnectionString(m_catalogue));
                opened->setConnected(true);
                std::function<void()> interrupt = opened->interrupter();
                connection = std::move(opened);
                const std::lock_guard lock(m_mutex);
                m_interrupt = std::move(interrupt);
            }
            answer.result = DiscContents::findFirst(*connection, request.text, request.limit,
                                                    request.countUpTo);
        } catch (...) {
            answer.error = std::current_exception();
        }
        const bool failed = bool(answer.error);
        const bool counted = answer.result.counted;
        const bool delivered = deliver(std::move(answer));
        // A search that failed on its own (not stopped for a newer one) is tried on a new
        // connection next time; deliver has let go of its interrupter.
        if (delivered && failed)
            connection.reset();
        if (!delivered || failed || counted)
            continue;
        {
            const std::lock_guard lock(m_mutex);
            // Typed over while the files were handed over: the count is not wanted.
            if (m_stopping || m_lastTicket != request.ticket)
                continue;
            m_running = request.ticket;
        }
        Answer count;
        count.ticket = request.ticket;
        count.countOnly = true;
        try {
            count.result = DiscContents::countFound(*connection, request.text, request.countUpTo);
        } catch (...) {
            count.error = std::current_exception();
        }
        const bool countFailed = bool(count.error);
        if (deliver(std::move(count)) && countFailed)
            connection.reset();
    }
}

bool FileSearchWorker::deliver(Answer answer)
{
    {
        const std::lock_guard lock(m_mutex);
        m_running = 0;
        // Typed over meanwhile (and stopped, perhaps): the newer search answers instead.
        if (m_stopping || m_lastTicket != answer.ticket)
            return false;
        // A search that failed on its own is tried on a new connection next time.
        if (answer.error)
            m_interrupt = nullptr;
    }
    QMetaObject::invokeMethod(
        m_context,
        [receive = m_receive, answer = std::move(answer)]() mutable { receive(std::move(answer)); },
        Qt::QueuedConnection);
    return true;
}

} // namespace albarium
