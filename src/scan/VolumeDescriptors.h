#pragma once

#include <QByteArray>
#include <QString>

namespace albarium::scan {

// What an image's volume descriptors say, read from its first sectors directly: libarchive
// tells neither the label nor whether a UDF file system stands behind the ISO 9660 one.
struct VolumeDescriptors
{
    static constexpr qint64 kSector = 2048;
    static constexpr qint64 kFirstSector = 16;
    // Descriptors looked at past the first: ISO 9660's set and then the recognition sequence.
    static constexpr qint64 kMostSectors = 64;
    // The bytes parse() wants from the start of the image (fewer is fine).
    static constexpr qint64 kHeadBytes = (kFirstSector + kMostSectors) * kSector;

    bool iso9660 = false; // a primary volume descriptor at sector 16
    bool joliet = false;
    // Joliet's volume identifier when there is one, the primary's otherwise; trimmed.
    QString label;
    qint64 volumeSectors = 0; // the primary's volume space size
    // The recognition sequence after ISO 9660's descriptors names a UDF file system (an NSR
    // descriptor between BEA01 and TEA01).
    bool udf = false;

    static VolumeDescriptors parse(const QByteArray& head);
};

} // namespace albarium::scan
