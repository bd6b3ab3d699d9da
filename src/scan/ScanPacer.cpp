#include "ScanPacer.h"

#include "ScanCancelled.h"

namespace albarium::scan {

// The first report comes with the first poll: a reading that is over within a tenth of a
// second still names a folder it read.
ScanPacer::ScanPacer(ScanSink& sink) : m_sink(sink) {}

void ScanPacer::checkCancelled() const
{
    if (m_sink.cancelled())
        throw ScanCancelled();
}

} // namespace albarium::scan
