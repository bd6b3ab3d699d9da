/*
 * Bounds calls on a server connection with one background thread, which waits on a condition
 * variable until an armed deadline passes, then shuts the watched socket down and records that it
 * fired. watch, arm, disarm and fired only change or read that shared state under the one mutex.
 */
#include "CallWatchdog.h"

#include <sys/socket.h>

namespace albarium {

// The thread is declared last among the members, so run() starts only once the mutex, condition
// variable and flags exist.
CallWatchdog::CallWatchdog() : m_thread([this] { run(); }) {}

CallWatchdog::~CallWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CallWatchdog::watch(int socket)
{
    const std::lock_guard lock(m_mutex);
    m_socket = socket;
    m_fired = false;
}

void CallWatchdog::arm(std::chrono::milliseconds bound)
{
    {
        const std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + bound;
        m_armed = true;
    }
    m_changed.notify_all();
}

void CallWatchdog::disarm()
{
    const std::lock_guard lock(m_mutex);
    m_armed = false;
}

bool CallWatchdog::fired() const
{
    const std::lock_guard lock(m_mutex);
    return m_fired;
}

void CallWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        // A wakeup before the deadline (a new arm, the destructor, or a spurious one) loops back
        // to read the deadline and flags again; disarm does not notify, so the thread still wakes
        // at the old deadline and finds nothing armed.
        if (m_changed.wait_until(lock, m_deadline) != std::cv_status::timeout)
            continue;
        // Checked again under the lock: the call may have come back meanwhile.
        if (m_armed && std::chrono::steady_clock::now() >= m_deadline) {
            m_armed = false;
            if (m_socket >= 0) {
                // Only shut down, never closed: the descriptor stays the client library's.
                ::shutdown(m_socket, SHUT_RDWR);
                m_fired = true;
            }
        }
    }
}

} // namespace albarium
