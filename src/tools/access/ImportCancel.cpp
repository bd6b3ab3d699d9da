/*
 * Turns SIGTERM and SIGINT into a stop request: the handler sets a flag and writes one byte into a
 * non-blocking pipe, so the import can either test requested() or poll descriptor() for
 * readability. The constructor makes the pipe before it installs the handlers, and the destructor
 * puts the earlier handlers back before it closes the pipe. All of this state is file-level and
 * shared.
 */
#include "ImportCancel.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace albarium::tools {

namespace {

volatile std::sig_atomic_t g_requested = 0;
int g_pipe[2] = {-1, -1};
struct sigaction g_previousTerm = {};
struct sigaction g_previousInt = {};

void onSignal(int)
{
    // write may change errno, and the interrupted code may be about to read it, so it is put back
    // on return.
    const int saved = errno;
    g_requested = 1;
    const char byte = 1;
    // The pipe is non-blocking: once full, one more byte does not matter.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ImportCancelled::ImportCancelled()
    : AppError(QCoreApplication::translate("ImportCancel", "Перенос прерван."))
{
}

ImportCancel::ImportCancel()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw AppError(QCoreApplication::translate("ImportCancel", "Не удалось создать канал: %1")
                           .arg(qt_error_string(errno)));
    // Cleared so that a stop asked for during an earlier import does not carry over.
    g_requested = 0;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, a system call the signal interrupts resumes instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &g_previousTerm);
    sigaction(SIGINT, &action, &g_previousInt);
}

ImportCancel::~ImportCancel()
{
    // The handlers go back first, so a late signal never writes into a closed or reused
    // descriptor.
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    sigaction(SIGINT, &g_previousInt, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

bool ImportCancel::requested()
{
    return g_requested != 0;
}

int ImportCancel::descriptor()
{
    return g_pipe[0];
}

} // namespace albarium::tools
