#include "ReadAhead.h"

#include "ScanCancelled.h"
#include "ScanPacer.h"
#include "ScannedEntry.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace albarium::scan {

namespace {

constexpr std::size_t kEntriesPerBatch = 1024;
constexpr std::size_t kBatchesAhead = 8;
// How long the caller's side waits for entries before it asks its sink whether to stop: a
// slow medium may keep the reading in one call for long.
constexpr std::chrono::milliseconds kPatience{100};

struct Progress
{
    qint64 entries = 0;
    QString folder;
};

// Entries read, then the progress reported after them (if any).
struct Batch
{
    std::vector<ScannedEntry> entries;
    std::optional<Progress> progress;
};

// Between the reading thread and the caller's: a few batches at most, and a stop that
// wakes whichever side waits.
class Handover
{
public:
    // Reading side: false once the caller has stopped listening.
    bool put(Batch batch)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_stopped || m_batches.size() < kBatchesAhead; });
        if (m_stopped)
            return false;
        m_batches.push_back(std::move(batch));
        m_ready.notify_one();
        return true;
    }
    void end(ScanSummary summary, std::exception_ptr failure)
    {
        std::lock_guard lock(m_mutex);
        m_summary = std::move(summary);
        m_failure = std::move(failure);
        m_ended = true;
        m_ready.notify_one();
    }
    bool stopped() const
    {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }

    // Caller's side: the next batch into `batch`; false once the reading has ended and all
    // is taken, or when nothing came for a while (`waiting` then says so).
    bool take(Batch& batch, bool& waiting)
    {
        std::unique_lock lock(m_mutex);
        waiting = !m_ready.wait_for(lock, kPatience, [&] { return m_ended || !m_batches.empty(); });
        if (waiting || m_batches.empty())
            return false;
        batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_room.notify_one();
        return true;
    }
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_one();
    }
    ScanSummary summary()
    {
        std::lock_guard lock(m_mutex);
        if (m_failure)
            std::rethrow_exception(m_failure);
        return std::move(m_summary);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Batch> m_batches;
    bool m_stopped = false;
    bool m_ended = false;
    ScanSummary m_summary;
    std::exception_ptr m_failure;
};

// The sink the scan sees on its own thread: it gathers entries into batches.
class BatchingSink final : public ScanSink
{
public:
    explicit BatchingSink(Handover& handover) : m_handover(handover) {}

    void entry(const ScannedEntry& entry) override
    {
        m_batch.entries.push_back(entry);
        if (m_batch.entries.size() == kEntriesPerBatch)
            send();
    }
    void progress(qint64 entriesSoFar, const QString& currentFolder) override
    {
        m_batch.progress = Progress{entriesSoFar, currentFolder};
        send();
    }
    bool cancelled() const override { return m_handover.stopped(); }
    void send()
    {
        if (m_batch.entries.empty() && !m_batch.progress)
            return;
        if (!m_handover.put(std::move(m_batch)))
            throw ScanCancelled();
        m_batch = Batch();
        m_batch.entries.reserve(kEntriesPerBatch);
    }

private:
    Handover& m_handover;
    Batch m_batch;
};

// Stops and joins the reading thread however the caller's side ends.
class ReadingThread
{
public:
    ReadingThread(Handover& handover, const std::function<ScanSummary(ScanSink&)>& scan)
        : m_handover(handover), m_thread([&handover, &scan] {
              BatchingSink sink(handover);
              try {
                  ScanSummary summary = scan(sink);
                  sink.send();
                  handover.end(std::move(summary), nullptr);
              } catch (...) {
                  // What was read before the failure is handed over first, as it would be.
                  const std::exception_ptr failure = std::current_exception();
                  try {
                      sink.send();
                  } catch (...) {
                      // The caller has stopped listening; the first failure is the one told.
                  }
                  handover.end(ScanSummary(), failure);
              }
          })
    {
    }
    ~ReadingThread()
    {
        m_handover.stop();
        m_thread.join();
    }
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;

private:
    Handover& m_handover;
    std::thread m_thread;
};

} // namespace

ScanSummary readAhead(const std::function<ScanSummary(ScanSink&)>& scan, ScanSink& sink)
{
    Handover handover;
    // The progress told is the sink's: the entries it has taken, at most ten times a second
    // however far ahead the reading is, with the folder the reading last named.
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastTold;
    qint64 taken = 0;
    qint64 takenWhenTold = -1;
    QString folder;
    std::optional<Progress> last;
    {
        const ReadingThread reading(handover, scan);
        Batch batch;
        bool waiting = false;
        while (handover.take(batch, waiting) || waiting) {
            for (const ScannedEntry& entry : batch.entries) {
                sink.entry(entry);
                ++taken;
            }
            if (batch.progress) {
                if (!batch.progress->folder.isEmpty())
                    folder = batch.progress->folder;
                last = std::move(batch.progress);
            }
            batch = Batch();
            const Clock::time_point now = Clock::now();
            if (last && taken != takenWhenTold && now - lastTold >= ScanPacer::kReportEvery) {
                sink.progress(taken, folder);
                lastTold = now;
                takenWhenTold = taken;
            }
            if (sink.cancelled())
                throw ScanCancelled();
        }
    }
    ScanSummary summary = handover.summary();
    // The scan's own last word, once all is taken.
    if (last)
        sink.progress(last->entries, last->folder);
    return summary;
}

} // namespace albarium::scan
