#pragma once

#include "UniqueFd.h"

#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace albarium {

// A reader of input that cannot be trusted (a library that may crash, loop or take memory
// without end on a hostile file), run as a process of its own: the program given, started
// in the mode given with the file, its standard input empty, its output and errors read and
// dropped, and what it sends on descriptor 3 handed to the owner. It gets limits on memory
// (resident, watched from here: a rlimit on address space would not do, as a sanitizer
// build reserves terabytes of it), processor time, the data it may send and the time it may
// go without sending anything. Reaching one, and the process ending badly, raise a Fault for
// the owner to word; a stop the owner asks for ends the process first. The process is
// killed and reaped however its owner ends.
class ContainedChild
{
public:
    struct Limits
    {
        std::size_t memoryBytes = 0;
        int processorSeconds = 0;
        std::size_t dataBytes = 0;
        std::chrono::milliseconds silence{0};
    };

    struct Fault
    {
        enum Kind
        {
            NoPipe,     // no channel could be made (detail: the system's words)
            NotForked,  // no process could be made (detail: the system's words)
            NotStarted, // the program could not be started in the child
            Memory,     // over memoryBytes
            Processor,  // over processorSeconds
            Data,       // sent over dataBytes
            Silence,    // nothing sent for silence
            Crashed,    // ended by a signal (signal)
            Broken,     // the channel broke or the process ended mid-way
            EndedBadly, // after the last of it: a failure status, or more sent
            DidNotEnd,  // after the last of it: still running after silence
        };
        Kind kind;
        int signal = 0;
        QString detail;
    };

    // `checkCancelled` is called often while waiting; it raises the owner's exception to
    // stop (the process is ended before it is called again). `wakeDescriptor`, when not
    // negative, also ends a wait when readable (the owner's stop, for one).
    ContainedChild(const QString& program, const char* mode, const QString& file,
                   const Limits& limits, std::function<void()> checkCancelled,
                   int wakeDescriptor = -1);
    ~ContainedChild();
    ContainedChild(const ContainedChild&) = delete;
    ContainedChild& operator=(const ContainedChild&) = delete;

    // Waits for more of what the process sends and appends it to `buffer` (at least a byte).
    void receive(std::string& buffer);
    // After the last of it: the process must end on its own, well, with nothing more sent;
    // `unread` says that the owner has left some of it unread.
    void awaitEnd(bool unread);
    // Ends the process at once.
    void stop();

private:
    [[noreturn]] void fail(Fault::Kind kind, int signal = 0);
    void cancelIfAsked();
    void watch();
    void drainMessages();
    [[noreturn]] void ended();

    Limits m_limits;
    std::function<void()> m_checkCancelled;
    int m_wake;
    pid_t m_pid = -1;
    UniqueFd m_frames;
    UniqueFd m_messages;
    std::size_t m_received = 0;
    bool m_watched = false;
    std::chrono::steady_clock::time_point m_lastWatch;
};

} // namespace albarium
