#pragma once

#include "ImageReaderProcess.h"
#include "ScanSink.h"
#include "ScanSummary.h"

#include <QString>

namespace albarium::scan {

// Scans a disc image (ISO 9660, with Joliet and Rock Ridge names) into the sink, reading it
// with libarchive in a contained process: program is albarium-db, started again in its image
// reader mode (ImageReaderChild.h); the tool passes its own path.
//
// - The label is the volume identifier of the Joliet descriptor when there is one, of the
//   primary descriptor otherwise, and the image file's name when both are blank.
// - Folders the image names only through their contents are handed over too, with no time.
// - An image that is damaged, truncated, hostile or not ISO 9660 at all raises AppError
//   with one plain message naming the file (ImageRefusal.h). An image shorter than its
//   volume space size says is truncated, unless only the run-out of 150 sectors that mkisofs
//   writes at the end is missing.
// - An image whose ISO 9660 part is only a stub in front of a UDF file system is refused as
//   such. The rule: the recognition sequence after the ISO 9660 descriptors names UDF (an
//   NSR02 or NSR03 descriptor), and the ISO 9660 tree accounts for less than half of the
//   image's sectors (each file rounded up to whole sectors, a sector per folder) while the
//   rest is over a mebibyte. A UDF bridge whose ISO 9660 tree holds the files is scanned.
// - Nothing is ever counted as unread: damage anywhere refuses the whole image.
// - A sink that asks to stop gets ScanCancelled, and the reader process is killed at once.
//
// Both refusals may come after entries were handed over (the stub rule needs the whole
// tree; damage may lie anywhere): the caller keeps a scan's entries only once it returns.
ScanSummary scanImage(const QString& program, const QString& image, ScanSink& sink);
ScanSummary scanImage(const QString& program, const QString& image, ScanSink& sink,
                      const ImageReaderProcess::Limits& limits);

} // namespace albarium::scan
