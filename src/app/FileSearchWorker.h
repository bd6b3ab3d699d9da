#pragma once

#include "DiscContents.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace albarium {

// Finds files on a thread of its own, on a read-only connection of its own to the same
// catalogue, so that typing in the window never waits for a query. Only the newest search
// asked for is run: one asked for while another runs replaces any that still waits, and
// stops the one under way where the engine can. A search answers twice when its first
// files are not all there are: with those files at once, then with their count, which
// takes longer.
class FileSearchWorker
{
public:
    struct Answer
    {
        quint64 ticket = 0;
        // The files found (result.counted when they are all there are), or, when countOnly,
        // the count that follows them (no rows).
        FileSearchResult result;
        bool countOnly = false;
        // Set when the search failed; rethrown on the receiver's thread.
        std::exception_ptr error;
    };
    using Receiver = std::function<void(Answer)>;

    // Answers are handed to receive on the thread of context, through its event loop;
    // none arrives after context is gone.
    FileSearchWorker(const QString& catalogue, QObject* context, Receiver receive);
    // Waits for a search under way to end.
    ~FileSearchWorker();
    FileSearchWorker(const FileSearchWorker&) = delete;
    FileSearchWorker& operator=(const FileSearchWorker&) = delete;

    // Asks for a search; returns its ticket, which its answer carries.
    quint64 search(const QString& text, int limit, qint64 countUpTo);

private:
    struct Request
    {
        quint64 ticket = 0;
        QString text;
        int limit = 0;
        qint64 countUpTo = 0;
    };

    void run();
    // Hands the answer over, unless the search was typed over or the worker is stopping.
    bool deliver(Answer answer);

    const QString m_catalogue;
    QObject* const m_context;
    const Receiver m_receive;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Request> m_pending;
    quint64 m_lastTicket = 0;
    // The search under way (0: none) and how to stop it; a search typed over is stopped.
    quint64 m_running = 0;
    std::function<void()> m_interrupt;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace albarium
