#include "ImageReaderChild.h"

#include "ImageFrames.h"
#include "ImageTree.h"

#include <QCoreApplication>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace albarium::scan {

namespace {

constexpr int kFramesDescriptor = 3;
constexpr std::size_t kSendAt = 64 * 1024;

struct ArchiveCloser
{
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

// A failed write means the scan is gone.
void send(std::string& buffer)
{
    std::size_t sent = 0;
    while (sent < buffer.size()) {
        const ssize_t done = ::write(kFramesDescriptor, buffer.data() + sent, buffer.size() - sent);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            ::_exit(1);
        sent += std::size_t(done);
    }
    buffer.clear();
}

// The child has no translations of its own: its texts go as their Russian source, and the
// scan translates them in the "ImageReaderChild" context; libarchive's pass as they are.
const char* const kUnreadable = QT_TRANSLATE_NOOP("ImageReaderChild", "образ не читается");
const char* const kNoMemory = QT_TRANSLATE_NOOP("ImageReaderChild", "не хватило памяти");
const char* const kNameUnreadable = QT_TRANSLATE_NOOP("ImageReaderChild", "имя не читается");

std::runtime_error archiveFault(archive* handle)
{
    const char* text = archive_error_string(handle);
    return std::runtime_error(text ? text : kUnreadable);
}

EntryKind kindOf(archive_entry* entry)
{
    if (archive_entry_hardlink(entry))
        return EntryKind::File;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return EntryKind::File;
    case AE_IFDIR:
        return EntryKind::Folder;
    case AE_IFLNK:
        return EntryKind::Link;
    default:
        return EntryKind::Other;
    }
}

} // namespace

int runImageReaderChild(const QString& image)
{
    // Joliet's names are UTF-16 and come out in the locale's encoding; Rock Ridge's come out
    // as the bytes they are.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    frames::Encoder out;
    try {
        Archive reader(archive_read_new());
        if (!reader)
            throw std::runtime_error(kNoMemory);
        archive_read_support_format_iso9660(reader.get());
        const QByteArray path = QFile::encodeName(image);
        if (archive_read_open_filename(reader.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
            throw archiveFault(reader.get());

        ImageTree tree([&](const ScannedEntry& entry) {
            out.entry(entry);
            if (out.buffer().size() >= kSendAt)
                send(out.buffer());
        });
        archive_entry* entry = nullptr;
        std::string lastData;
        qint64 lastSize = 0;
        int status = ARCHIVE_OK;
        while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
               status == ARCHIVE_WARN) {
            const char* name = archive_entry_pathname(entry);
            if (!name)
                name = archive_entry_pathname_utf8(entry);
            if (!name)
                throw std::runtime_error(kNameUnreadable);
            const EntryKind kind = kindOf(entry);
            // A link's own size is its target's length, as on a mounted disc.
            const char* target = kind == EntryKind::Link ? archive_entry_symlink(entry) : nullptr;
            qint64 size = target                             ? qint64(std::strlen(target))
                          : archive_entry_size_is_set(entry) ? archive_entry_size(entry)
                                                             : 0;
            // libarchive tells a file whose data it has passed already as a link to the file
            // read just before, without a size; on a mounted disc it has that file's size.
            const char* sameData = archive_entry_hardlink(entry);
            if (sameData && lastData == sameData)
                size = lastSize;
            else if (kind == EntryKind::File && !sameData)
                lastData = name, lastSize = size;
            const qint64 mtime =
                archive_entry_mtime_is_set(entry) ? qint64(archive_entry_mtime(entry)) : 0;
            tree.add(name, kind, size, mtime);
        }
        if (status != ARCHIVE_EOF)
            throw archiveFault(reader.get());
        out.done(tree.count());
        send(out.buffer());
        return 0;
    } catch (const std::exception& error) {
        // Entries not yet sent do not matter: the scan keeps nothing of a refused image.
        out.buffer().clear();
        out.error(error.what());
        send(out.buffer());
        return 1;
    }
}

} // namespace albarium::scan
