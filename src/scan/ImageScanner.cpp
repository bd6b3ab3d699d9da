/*
 * Scans an image file in three stages. It opens the file, reads its head for the volume
 * descriptors, and refuses files that are not regular, not ISO 9660, UDF only, or cut short. It
 * then pulls entries from ImageReaderProcess into the sink and the summary, adding up the sectors
 * the ISO 9660 tree accounts for. Last, it refuses a UDF image whose ISO 9660 tree covers too
 * little. ScanPacer checks for cancellation before any work and reports progress as entries
 * arrive.
 */
#include "ImageScanner.h"

#include "AppError.h"
#include "ImageRefusal.h"
#include "ScanPacer.h"
#include "UniqueFd.h"
#include "VolumeDescriptors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albarium::scan {

namespace {

// A stub is refused only when the uncovered rest of the image is over this many bytes.
constexpr qint64 kStubSlackBytes = 1024 * 1024;
// The run-out mkisofs writes after the last file, which a copy may leave off.
constexpr qint64 kRunOutSectors = 150;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct OpenedImage
{
    qint64 size = 0;
    QByteArray head;
};

// O_NONBLOCK keeps open() from blocking on a FIFO, and S_ISREG then refuses it. The head is read
// with pread, retried on EINTR and after short reads. If the file turns out shorter than fstat
// said, reading stops at end of file and the head is truncated to what was read.
OpenedImage openImage(const QString& image)
{
    const QByteArray path = QFile::encodeName(image);
    // Not blocking on a FIFO given by mistake: it is refused below.
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        throw AppError(unreadableImage(image, systemText(errno)));
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        throw AppError(unreadableImage(image, systemText(errno)));
    if (!S_ISREG(info.st_mode))
        throw AppError(
            unreadableImage(image, QCoreApplication::translate("ImageScanner", "это не файл")));
    OpenedImage opened;
    opened.size = qint64(info.st_size);
    // The head is never asked to be larger than the file.
    opened.head.resize(qsizetype(std::min<qint64>(opened.size, VolumeDescriptors::kHeadBytes)));
    qsizetype have = 0;
    while (have < opened.head.size()) {
        const ssize_t got = ::pread(fd.get(), opened.head.data() + have,
                                    std::size_t(opened.head.size() - have), off_t(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw AppError(unreadableImage(image, systemText(errno)));
        if (got == 0)
            break;
        have += got;
    }
    opened.head.truncate(have);
    return opened;
}

} // namespace

ScanSummary scanImage(const QString& program, const QString& image, ScanSink& sink)
{
    // The limits come from a separate QFileInfo stat of the image.
    return scanImage(program, image, sink,
                     ImageReaderProcess::Limits::forImageOfSize(QFileInfo(image).size()));
}

ScanSummary scanImage(const QString& program, const QString& image, ScanSink& sink,
                      const ImageReaderProcess::Limits& limits)
{
    ScanPacer pacer(sink);
    pacer.checkCancelled();
    const OpenedImage opened = openImage(image);
    const VolumeDescriptors volume = VolumeDescriptors::parse(opened.head);
    // A UDF image without any ISO 9660 descriptor gets the UDF message rather than the damaged
    // one.
    if (!volume.iso9660 && volume.udf)
        throw AppError(udfImage(image));
    if (!volume.iso9660)
        throw AppError(damagedImage(
            image, QCoreApplication::translate(
                       "ImageScanner", "в секторе 16 нет описателя тома ISO 9660 (CD001)")));

    // libarchive reads the names only, so an image cut short in its files' data would
    // otherwise pass as whole.
    const qint64 sectors = opened.size / VolumeDescriptors::kSector;
    // A missing tail of up to 150 sectors is allowed. With a volume of 1000 sectors, an image of
    // 851 sectors passes (851 + 150 ≥ 1000), while one of 849 sectors is refused.
    if (sectors + kRunOutSectors < volume.volumeSectors)
        throw AppError(damagedImage(
            image, QCoreApplication::translate("ImageScanner", "образ обрезан: в нём %1 байт, "
                                                               "а том занимает %2")
                       .arg(opened.size)
                       .arg(volume.volumeSectors * VolumeDescriptors::kSector)));

    ScanSummary summary;
    summary.sourceKind = SourceKind::Image;
    summary.sourceName = image;
    // A blank label falls back to the file name without its last suffix, so disc.iso gives disc.
    summary.volumeLabel =
        volume.label.isEmpty() ? QFileInfo(image).completeBaseName() : volume.label;

    // What the ISO 9660 tree accounts for: the system area and descriptors, a sector per
    // folder and each file's sectors.
    qint64 covered = VolumeDescriptors::kFirstSector + VolumeDescriptors::kMostSectors;
    ImageReaderProcess reader(program, image, limits, sink);
    ScannedEntry entry;
    while (reader.next(entry)) {
        sink.entry(entry);
        summary.count(entry);
        // File sizes are rounded up to whole sectors: an empty file adds 0 sectors, and one a byte
        // over a sector adds 2.
        covered += entry.kind == EntryKind::Folder
                       ? 1
                       : (entry.size + VolumeDescriptors::kSector - 1) / VolumeDescriptors::kSector;
        if (pacer.due())
            pacer.poll(summary.entries,
                       [&] { return QFile::decodeName(reader.folderPath(entry.parent)); });
    }
    // For example, 10000 sectors with 3000 covered leaves 7000 sectors uncovered. Because 3000 × 2
    // < 10000 and that rest is over a mebibyte, the image is refused as a UDF stub, after all its
    // entries were handed to the sink.
    if (volume.udf && covered * 2 < sectors &&
        (sectors - covered) * VolumeDescriptors::kSector > kStubSlackBytes)
        throw AppError(udfImage(image));
    pacer.finish(summary.entries);
    return summary;
}

} // namespace albarium::scan
