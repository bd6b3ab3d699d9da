#include "ScanPacer.h"

#include "ScanCancelled.h"

namespace albarium::scan {

ScanPacer::ScanPacer(ScanSink& sink) : m_sink(sink), m_lastReport(Clock::now()) {}

void ScanPacer::checkCancelled() const
{
    if (m_sink.cancelled())
        throw ScanCancelled();
}

} // namespace albarium::scan
