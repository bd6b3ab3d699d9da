#pragma once

#include "ScanSink.h"
#include "ScanSummary.h"

#include <functional>

namespace albarium::scan {

// Runs a scan on a thread of its own and hands its entries, in their order, to the sink on
// the calling thread, so that reading the medium and keeping what was read go on at once.
// The sink is handed every entry and the same exceptions as with the scan run directly; the
// progress counts the entries the sink has taken (the reading may be far ahead), with the
// folder the reading last named, and ends with the scan's own last report. A sink that asks
// to stop, or that raises, stops the reading thread before this returns. Only a little of
// the medium is read ahead: the memory stays small whatever the medium holds.
ScanSummary readAhead(const std::function<ScanSummary(ScanSink&)>& scan, ScanSink& sink);

} // namespace albarium::scan
