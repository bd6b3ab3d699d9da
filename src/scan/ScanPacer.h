#pragma once

#include "ScanSink.h"

#include <chrono>

namespace albarium::scan {

// Asks the sink whether to stop every few entries and tells it the progress at most every
// tenth of a second, so that neither costs the walk anything worth measuring.
class ScanPacer
{
public:
    explicit ScanPacer(ScanSink& sink);

    // After each entry: true when it is time to call poll().
    bool due() { return ++m_sinceLast >= kEvery; }
    // Raises ScanCancelled when the sink asks to stop; reports progress when it is time.
    template <typename FolderName> void poll(qint64 entries, const FolderName& folder)
    {
        m_sinceLast = 0;
        checkCancelled();
        const Clock::time_point now = Clock::now();
        if (now - m_lastReport >= kReportEvery) {
            m_lastReport = now;
            m_sink.progress(entries, folder());
        }
    }
    void checkCancelled() const;
    // The last report, once the scan is whole.
    void finish(qint64 entries) { m_sink.progress(entries, QString()); }

    // The progress is told at most this often.
    static constexpr std::chrono::milliseconds kReportEvery{100};

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kEvery = 64;

    ScanSink& m_sink;
    int m_sinceLast = 0;
    Clock::time_point m_lastReport;
};

} // namespace albarium::scan
