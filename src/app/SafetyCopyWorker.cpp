/*
 * Runs SafetyCopies::make once, on a QThread made by start, at the lowest processor and disk
 * priority, and reports through failed and finished. make polls m_stop. finish sets m_stop only
 * after waiting waitMs, so a copy that ends in time is never cut short.
 */
#include "SafetyCopyWorker.h"

#include "SafetyCopies.h"

#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace albarium {

namespace {

// The copy gives way to the window and to every other program, for the processor and the
// disk alike (Linux sets both for the one thread).
void yieldToEveryone()
{
    // The kernel's id of this thread, not of the process, so the priorities below change this
    // thread only.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, 19);
    constexpr int kWhoProcess = 1;
    constexpr int kIdleClass = 3;
    constexpr int kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, int(thread), kIdleClass << kClassShift);
}

} // namespace

SafetyCopyWorker::SafetyCopyWorker(const QString& catalogue, qint64 capBytes, QObject* owner)
    : QObject(owner), m_catalogue(catalogue), m_capBytes(capBytes)
{
}

SafetyCopyWorker::~SafetyCopyWorker()
{
    finish(kCloseWaitMs);
}

void SafetyCopyWorker::start()
{
    // A second start does nothing, and m_stop is never cleared, so one object copies at most once.
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        yieldToEveryone();
        try {
            SafetyCopies(m_catalogue).make(m_capBytes, true, {}, [this] { return m_stop.load(); });
        } catch (const CopyStopped&) {
        } catch (const AppError& error) {
            emit failed(error.message());
        } catch (const std::exception& error) {
            emit failed(QString::fromLocal8Bit(error.what()));
        }
        emit finished();
    }));
    m_thread->setObjectName(QStringLiteral("SafetyCopy"));
    m_thread->start();
}

bool SafetyCopyWorker::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void SafetyCopyWorker::finish(int waitMs)
{
    if (!m_thread)
        return;
    // Example: finish(3000) on a copy still running at 3 s sets m_stop, then waits without limit
    // for make to notice it.
    if (!m_thread->wait(QDeadlineTimer(waitMs))) {
        m_stop = true;
        m_thread->wait();
    }
}

} // namespace albarium
