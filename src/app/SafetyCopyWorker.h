#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace albarium {

// Makes the safety copy of the catalogue just opened on a thread of its own, with its own
// SQLite connection, so the window never waits for it. A failure is told once, through
// failed(), on the window's thread.
class SafetyCopyWorker : public QObject
{
    Q_OBJECT
public:
    // How long closing the program waits for a copy before giving it up.
    static constexpr int kCloseWaitMs = 3000;

    SafetyCopyWorker(const QString& catalogue, qint64 capBytes, QObject* owner = nullptr);
    // finish(kCloseWaitMs).
    ~SafetyCopyWorker() override;

    void start();
    bool isRunning() const;
    // Waits up to waitMs for the copy to end; then gives it up and waits for its thread,
    // whose staged file is removed on the way out. Nothing half made stays.
    void finish(int waitMs);

signals:
    void failed(const QString& message);
    void finished();

private:
    QString m_catalogue;
    qint64 m_capBytes;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
};

} // namespace albarium
