// libFuzzer target for what the image scan reads itself rather than through libarchive: the
// volume descriptors at the head of an image, the frames the reader process sends with the
// checks made on every entry, and the tree built from the paths libarchive gives.
//
// An input is a selector byte, then: for descriptors, the image's head (sector 16 onwards;
// the 16 empty sectors before it are added); for frames, the bytes the reader would send; for
// the tree, paths one per line, each led by a byte whose low bits give the kind.

#include "EntryChecker.h"
#include "ImageFrames.h"
#include "ImageTree.h"
#include "VolumeDescriptors.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace albarium::scan;

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void descriptors(std::string_view data)
{
    const QByteArray head = QByteArray(16 * VolumeDescriptors::kSector, '\0') +
                            QByteArray(data.data(), qsizetype(data.size()));
    const VolumeDescriptors found = VolumeDescriptors::parse(head);
    // A volume identifier has 32 bytes: 32 characters, or 16 in UCS-2.
    check(found.label.size() <= 32);
    check(found.label == found.label.trimmed());
    check(found.label.isValidUtf16());
    for (const QChar c : found.label)
        check(c.unicode() >= 0x20 && c.unicode() != 0x7f);
    check(found.iso9660 || found.label.isEmpty());
}

void framesStream(std::string_view data)
{
    EntryChecker checker(1000);
    try {
        frames::Frame frame;
        while (frames::cutFrame(data, frame)) {
            check(frame.size <= data.size() && frame.size >= frames::kHeaderSize);
            data.remove_prefix(frame.size);
            if (frame.type == frames::Entry) {
                const ScannedEntry entry = frames::decodeEntry(frame.payload);
                const qint64 before = checker.count();
                checker.check(entry);
                // Taken: in order, inside an earlier folder, a name that is a name.
                check(entry.index == before && checker.count() == before + 1);
                check(entry.parent >= -1 && entry.parent < entry.index);
                check(!entry.name.isEmpty() && !entry.name.contains('/'));
                check(entry.size >= 0);
                if (entry.parent >= 0)
                    check(checker.folderPath(entry.parent).size() > 0);
            } else if (frame.type == frames::Done) {
                frames::decodeDone(frame.payload);
            } else {
                const QString said = frames::decodeError(frame.payload);
                check(said.size() <= 401 && !said.contains(QLatin1Char('\n')));
            }
        }
    } catch (const frames::FrameFault&) {
    }
}

void tree(std::string_view data)
{
    EntryChecker checker(1 << 20);
    bool refused = false;
    ImageTree built([&](const ScannedEntry& entry) {
        if (refused)
            return;
        try {
            checker.check(entry);
        } catch (const frames::FrameFault&) {
            // Only what the checker is there to stop: a name no medium holds.
            check(entry.name == ".." || entry.name.contains('\0') ||
                  std::size_t(entry.name.size()) > frames::kLongestName);
            refused = true;
        }
    });
    while (!data.empty()) {
        const std::size_t end = std::min(data.find('\n'), data.size());
        const std::string_view line = data.substr(0, end);
        data.remove_prefix(std::min(end + 1, data.size()));
        if (line.empty())
            continue;
        built.add(line.substr(1), EntryKind(static_cast<unsigned char>(line[0]) & 3), 1, 0);
    }
    check(refused || built.count() == checker.count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        descriptors(rest);
        break;
    case 1:
        framesStream(rest);
        break;
    default:
        tree(rest);
        break;
    }
    return 0;
}
