#pragma once

#include <QString>

namespace albarium::scan {

// The hidden mode of albarium-db that reads a disc image for a scan.
inline constexpr char kImageReaderMode[] = "--internal-image-reader";
// In that mode: reads the image's names with libarchive and writes frames (ImageFrames) to
// descriptor 3. Returns the exit status.
int runImageReaderChild(const QString& image);

} // namespace albarium::scan
