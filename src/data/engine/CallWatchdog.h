#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace albarium {

// Bounds the waits on a server connection from the client's side. A server whose process
// is stopped still has its socket answered by its kernel, so neither its own timeouts nor
// TCP keepalives end such a wait (and a Unix socket has no keepalives at all). When a call
// is not back by its deadline, the watchdog shuts the connection's socket down: the call
// fails at once, and fired() tells that it was the deadline.
class CallWatchdog
{
public:
    CallWatchdog();
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

    // The socket of the current session (-1: none); forgets an earlier deadline's firing.
    void watch(int socket);
    void arm(std::chrono::milliseconds bound);
    void disarm();
    bool fired() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stopping = false;
    int m_socket = -1;
    std::thread m_thread;
};

} // namespace albarium
