#pragma once

#include "ScannedEntry.h"

#include <QString>

namespace albarium::scan {

// What a scan hands its entries to; the caller keeps them (or not) as they come, so no
// scan holds a medium's entries in memory.
class ScanSink
{
public:
    virtual ~ScanSink() = default;
    virtual void entry(const ScannedEntry& entry) = 0;
    // At most about ten times a second while scanning, and once at the end. The folder is
    // the one being read, relative to the medium's root ("" at the root); its names are
    // decoded as file names are (QFile::decodeName).
    virtual void progress(qint64 entriesSoFar, const QString& currentFolder)
    {
        Q_UNUSED(entriesSoFar);
        Q_UNUSED(currentFolder);
    }
    // Asked often; once it answers true the scan raises ScanCancelled.
    virtual bool cancelled() const { return false; }
};

} // namespace albarium::scan
