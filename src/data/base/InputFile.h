#pragma once

#include <QByteArray>
#include <QString>

namespace albarium {

// What a path leads to, symbolic links followed.
enum class PathKind
{
    Missing,
    Regular,
    Folder,
    Pipe,
    Device,
    Socket,
    Unreadable, // the path or the file cannot be looked at or opened
};

PathKind pathKind(const QString& path);

// Whether the file may be written: its permission bits as well, since root may write
// anything, yet a file its owner made read-only is meant to stay unchanged.
bool mayBeWritten(const QString& path);

// Whether the first bytes of a file are those of a Microsoft Access (Jet or ACE) database.
bool isAccessHeader(QByteArrayView head);

// "папка", "именованный канал (FIFO)", ...: how a message names what the path leads to.
QString pathKindName(PathKind kind);
// The same where the path was meant to be a file: a missing one is "несуществующий файл".
QString fileKindName(PathKind kind);

// A file the user names, opened for reading only when it is a regular file. Opening a
// named pipe waits for a writer and a device may never answer, so the path is looked at
// before it is opened, the open itself never waits, and what was opened is checked again
// in case the name was swapped meanwhile.
class InputFile
{
public:
    explicit InputFile(const QString& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Regular when open; otherwise why not.
    PathKind kind() const { return m_kind; }
    // Why a Unreadable file could not be opened or read.
    const QString& errorString() const { return m_error; }
    qint64 size() const { return m_size; }

    // Up to maxBytes from where the last read ended; shorter at the end of the file.
    // Returns nothing and sets errorString() when reading fails.
    QByteArray read(qint64 maxBytes);

private:
    int m_fd = -1;
    PathKind m_kind = PathKind::Missing;
    qint64 m_size = 0;
    QString m_error;
};

} // namespace albarium
