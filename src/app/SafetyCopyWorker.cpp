#include "SafetyCopyWorker.h"

#include "SafetyCopies.h"

#include <QThread>

namespace albarium {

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
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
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
    m_thread->start(QThread::LowPriority);
}

bool SafetyCopyWorker::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void SafetyCopyWorker::finish(int waitMs)
{
    if (!m_thread)
        return;
    if (!m_thread->wait(QDeadlineTimer(waitMs))) {
        m_stop = true;
        m_thread->wait();
    }
}

} // namespace albarium
