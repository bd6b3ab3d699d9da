#include "ContainedChild.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace albarium {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kFramesDescriptor = 3;
constexpr std::size_t kChunk = 64 * 1024;
constexpr auto kWatchEvery = 50ms;

// Above 2, so that moving it into place in the child never overwrites another of them.
int movedAside(int fd)
{
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

std::size_t residentBytes(pid_t pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/statm";
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return 0;
    char text[128] = {};
    const ssize_t size = ::read(fd.get(), text, sizeof text - 1);
    if (size <= 0)
        return 0;
    // "size resident shared ...", in pages.
    const QList<QByteArray> fields = QByteArray(text, size).split(' ');
    return fields.size() < 2
               ? 0
               : std::size_t(fields.at(1).toULongLong()) * std::size_t(::sysconf(_SC_PAGESIZE));
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ContainedChild::ContainedChild(const QString& program, const char* mode, const QString& file,
                               const Limits& limits, std::function<void()> checkCancelled,
                               int wakeDescriptor)
    : m_limits(limits), m_checkCancelled(std::move(checkCancelled)), m_wake(wakeDescriptor),
      m_lastWatch(Clock::now())
{
    int frames[2];
    int messages[2];
    if (::pipe2(frames, O_CLOEXEC) != 0)
        throw Fault{Fault::NoPipe, 0, systemText(errno)};
    m_frames.reset(frames[0]);
    const UniqueFd framesOut(movedAside(frames[1]));
    if (::pipe2(messages, O_CLOEXEC) != 0)
        throw Fault{Fault::NoPipe, 0, systemText(errno)};
    m_messages.reset(messages[0]);
    const UniqueFd messagesOut(movedAside(messages[1]));
    // Closed by exec (or by the child's end): till then the child still holds this process's
    // memory, which is not the reader's to be measured by.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0)
        throw Fault{Fault::NoPipe, 0, systemText(errno)};
    const UniqueFd startedIn(started[0]);
    UniqueFd startedOut(movedAside(started[1]));
    const UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));

    // Everything the child needs is made before fork(): after it, only calls that are safe
    // in a child of a process with threads.
    const QByteArray executable = QFile::encodeName(program);
    const QByteArray path = QFile::encodeName(file);
    char* const arguments[] = {const_cast<char*>(executable.constData()), const_cast<char*>(mode),
                               const_cast<char*>(path.constData()), nullptr};
    const rlimit processor = {rlim_t(limits.processorSeconds), rlim_t(limits.processorSeconds + 2)};
    const rlimit noCore = {0, 0};
    const pid_t parent = ::getpid();
    const int in = nothing.get();
    const int out = messagesOut.get();
    const int framesFd = framesOut.get();

    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (in < 0 || out < 0 || framesFd < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(out, 2) < 0 || ::dup2(framesFd, kFramesDescriptor) < 0)
            ::_exit(127);
        ::setrlimit(RLIMIT_CPU, &processor);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::execv(executable.constData(), arguments);
        ::_exit(127);
    }
    if (m_pid < 0)
        throw Fault{Fault::NotForked, 0, systemText(errno)};
    startedOut.reset();
    char ignored = 0;
    while (::read(startedIn.get(), &ignored, 1) < 0 && errno == EINTR) {
    }
}

ContainedChild::~ContainedChild()
{
    stop();
}

void ContainedChild::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_frames.reset();
    m_messages.reset();
}

void ContainedChild::fail(Fault::Kind kind, int signal)
{
    stop();
    throw Fault{kind, signal, QString()};
}

void ContainedChild::cancelIfAsked()
{
    try {
        m_checkCancelled();
    } catch (...) {
        stop();
        throw;
    }
}

void ContainedChild::receive(std::string& buffer)
{
    const Clock::time_point waitingSince = Clock::now();
    for (;;) {
        cancelIfAsked();
        watch();
        pollfd watched[] = {
            {m_frames.get(), POLLIN, 0}, {m_messages.get(), POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(watched, m_wake >= 0 ? 3 : 2, int(kWatchEvery.count()));
        if (ready < 0 && errno != EINTR)
            fail(Fault::Broken);
        if (ready > 0 && watched[1].revents)
            drainMessages();
        if (ready > 0 && watched[0].revents) {
            const std::size_t had = buffer.size();
            buffer.resize(had + kChunk);
            const ssize_t got = ::read(m_frames.get(), buffer.data() + had, kChunk);
            buffer.resize(had + std::size_t(std::max<ssize_t>(got, 0)));
            if (got > 0) {
                m_received += std::size_t(got);
                if (m_received > m_limits.dataBytes)
                    fail(Fault::Data);
                return;
            }
            if (got == 0)
                ended();
            if (errno != EINTR && errno != EAGAIN)
                fail(Fault::Broken);
        }
        if (Clock::now() - waitingSince > m_limits.silence)
            fail(Fault::Silence);
    }
}

void ContainedChild::awaitEnd(bool unread)
{
    const Clock::time_point waitingSince = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            // Whatever it wrote is in the pipe by now.
            char more = 0;
            pollfd watched = {m_frames.get(), POLLIN, 0};
            const bool trailing =
                unread || (::poll(&watched, 1, 0) > 0 && ::read(m_frames.get(), &more, 1) > 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || trailing)
                fail(Fault::EndedBadly);
            stop();
            return;
        }
        cancelIfAsked();
        if (Clock::now() - waitingSince > m_limits.silence)
            fail(Fault::DidNotEnd);
        drainMessages();
        ::usleep(2000);
    }
}

void ContainedChild::watch()
{
    const Clock::time_point at = Clock::now();
    // The first wait looks at once: a reader that takes too much at its start is not given
    // the time to send anything.
    if (m_watched && at - m_lastWatch < kWatchEvery)
        return;
    m_watched = true;
    m_lastWatch = at;
    if (residentBytes(m_pid) > m_limits.memoryBytes)
        fail(Fault::Memory);
}

void ContainedChild::drainMessages()
{
    char dropped[4096];
    pollfd watched = {m_messages.get(), POLLIN, 0};
    while (::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) &&
           ::read(m_messages.get(), dropped, sizeof dropped) > 0) {
    }
}

// What it sends ended before its end: the process ended or closed it.
void ContainedChild::ended()
{
    int status = 0;
    const Clock::time_point waitingSince = Clock::now();
    pid_t done = 0;
    while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
           Clock::now() - waitingSince < m_limits.silence) {
        cancelIfAsked();
        drainMessages();
        ::usleep(2000);
    }
    if (done != m_pid)
        fail(Fault::Broken);
    m_pid = -1;
    cancelIfAsked();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        fail(Fault::Processor);
    if (WIFSIGNALED(status))
        fail(Fault::Crashed, WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        fail(Fault::NotStarted);
    fail(Fault::Broken);
}

} // namespace albarium
