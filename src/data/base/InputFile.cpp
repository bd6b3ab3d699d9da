/*
 * Sorts paths by what they lead to and opens a user-named file for reading only when it is
 * regular, without ever waiting on the open. lookUp stats the path, following links, and maps its
 * mode through kindOfMode. The constructor opens only when that says Regular, then checks the
 * opened descriptor again and keeps it only if it is still regular. read pulls bytes in a loop
 * from the descriptor's current offset, and the name helpers turn a PathKind into translated
 * wording for messages.
 */
#include "InputFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albarium {

namespace {

PathKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return PathKind::Regular;
    if (S_ISDIR(mode))
        return PathKind::Folder;
    if (S_ISFIFO(mode))
        return PathKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return PathKind::Device;
    if (S_ISSOCK(mode))
        return PathKind::Socket;
    return PathKind::Unreadable;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Looks the path up without opening it; error holds why it could not be looked up.
PathKind lookUp(const QByteArray& native, struct stat& info, QString* error)
{
    // An empty path counts as Missing without asking the system, and leaves any error text
    // untouched.
    if (native.isEmpty())
        return PathKind::Missing;
    if (::stat(native.constData(), &info) != 0) {
        const int code = errno;
        if (error)
            *error = systemError(code);
        // ENOENT and ENOTDIR mean the path leads nowhere (a part is missing or is not a folder),
        // so they read as Missing; any other failure, such as EACCES, is Unreadable.
        return code == ENOENT || code == ENOTDIR ? PathKind::Missing : PathKind::Unreadable;
    }
    return kindOfMode(info.st_mode);
}

} // namespace

bool mayBeWritten(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // Both the permission bits and access() must agree, since access() alone says yes to root even
    // on a file made read-only; a missing path is never writable.
    const bool writeBits =
        info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
    return writeBits && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool isAccessHeader(QByteArrayView head)
{
    // The name sits at offset 4 and is 15 bytes long, so fewer than 19 bytes can never be a
    // header.
    return head.size() >= 19 &&
           (head.sliced(4, 15) == "Standard Jet DB" || head.sliced(4, 15) == "Standard ACE DB");
}

PathKind pathKind(const QString& path)
{
    struct stat info = {};
    return lookUp(QFile::encodeName(path), info, nullptr);
}

QString pathKindName(PathKind kind)
{
    switch (kind) {
    case PathKind::Missing:
        return QCoreApplication::translate("InputFile", "несуществующий путь");
    case PathKind::Regular:
        return QCoreApplication::translate("InputFile", "файл");
    case PathKind::Folder:
        return QCoreApplication::translate("InputFile", "папка");
    case PathKind::Pipe:
        return QCoreApplication::translate("InputFile", "именованный канал (FIFO)");
    case PathKind::Device:
        return QCoreApplication::translate("InputFile", "устройство");
    case PathKind::Socket:
        return QCoreApplication::translate("InputFile", "сокет");
    case PathKind::Unreadable:
        break;
    }
    return QCoreApplication::translate("InputFile", "не обычный файл");
}

QString fileKindName(PathKind kind)
{
    return kind == PathKind::Missing
               ? QCoreApplication::translate("InputFile", "несуществующий файл")
               : pathKindName(kind);
}

InputFile::InputFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    m_kind = lookUp(native, info, &m_error);
    if (m_kind != PathKind::Regular)
        return;
    // O_NONBLOCK keeps the open from waiting if the path became a pipe after the stat; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        // Only ENOENT, the file gone since the stat, becomes Missing here.
        m_kind = code == ENOENT ? PathKind::Missing : PathKind::Unreadable;
        m_error = systemError(code);
        return;
    }
    if (::fstat(fd, &info) != 0) {
        m_kind = PathKind::Unreadable;
        m_error = systemError(errno);
        ::close(fd);
        return;
    }
    // The kind is taken from what was actually opened, so a name swapped for a folder or pipe
    // reports that kind, with no error text.
    if (!S_ISREG(info.st_mode)) {
        m_kind = kindOfMode(info.st_mode);
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = qint64(info.st_size);
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray InputFile::read(qint64 maxBytes)
{
    QByteArray bytes;
    if (m_fd < 0 || maxBytes <= 0)
        return bytes;
    // The buffer is sized to the whole request, then cut to what arrived: asking 4096 with 1000
    // bytes left gives a read of 1000, a read of 0, and a 1000-byte result.
    bytes.resize(qsizetype(maxBytes));
    qint64 done = 0;
    while (done < maxBytes) {
        const ssize_t got = ::read(m_fd, bytes.data() + done, std::size_t(maxBytes - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = systemError(errno);
            // Bytes read before the failure are discarded along with it.
            return {};
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

} // namespace albarium
