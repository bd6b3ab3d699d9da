/*
 * Finds a folder's label. It resolves the path, finds the matching mount point in the mountinfo
 * text (undoing that file's \ooo escapes), and looks through a folder of named links for one on
 * the same device number or the same source path. The link's name, with its \xHH escapes undone,
 * is the label. Without a match, the label is the last name of the path.
 */
#include "MountLabel.h"

#include "DirStream.h"

#include <QFile>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace albarium::scan {

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray canonical(const QByteArray& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr),
                                                         &std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

QByteArray readAll(const QString& path)
{
    // The mountinfo file tells its size as zero: it is read to its end.
    QFile file(path);
    // An unreadable mountinfo yields empty text, so mountAt finds nothing and the folder name is
    // used.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QByteArray MountLabel::unescapeMountField(const QByteArray& field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three octal digits after a backslash make one byte: "\040" becomes a space (32). A
        // backslash without three octal digits after it is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            plain.append(
                char((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 | (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        plain.append(field[i]);
    }
    return plain;
}

QByteArray MountLabel::unescapeLabelName(const QByteArray& name)
{
    QByteArray plain;
    plain.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // "\x20" becomes a space. A backslash without 'x' and two hex digits after it is kept as
        // it is.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hexValue(name[i + 2]) >= 0 && hexValue(name[i + 3]) >= 0) {
            plain.append(char(hexValue(name[i + 2]) << 4 | hexValue(name[i + 3])));
            i += 3;
            continue;
        }
        plain.append(name[i]);
    }
    return plain;
}

std::optional<MountLabel::Mount> MountLabel::mountAt(const QByteArray& mountInfo,
                                                     const QByteArray& canonicalPath)
{
    // Each matching line replaces the earlier one, so the last line for the mount point wins.
    std::optional<Mount> found;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source options
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 10)
            continue;
        // The search for "-" starts after the six fixed fields, past the optional ones. The source
        // is the second field after it, which dash + 2 < size guarantees is there.
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        if (unescapeMountField(fields[4]) != canonicalPath)
            continue;
        // "8:1" gives makedev(8, 1). A field that is not exactly two numbers skips the line.
        const QList<QByteArray> numbers = fields[2].split(':');
        bool majorOk = false;
        bool minorOk = false;
        const uint major = numbers.value(0).toUInt(&majorOk);
        const uint minor = numbers.value(1).toUInt(&minorOk);
        if (numbers.size() != 2 || !majorOk || !minorOk)
            continue;
        found = Mount{canonicalPath, makedev(major, minor), unescapeMountField(fields[dash + 2])};
    }
    return found;
}

QString MountLabel::labelOf(const Mount& mount, const QString& labelsFolder)
{
    const QByteArray folder = QFile::encodeName(labelsFolder);
    const DirStream dir(::opendir(folder.constData()));
    if (!dir)
        return {};
    // Only a source that is a path is resolved; others can match by device number alone.
    const QByteArray source = mount.source.startsWith('/') ? canonical(mount.source) : QByteArray();
    while (const dirent* item = ::readdir(dir.get())) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray link = folder + '/' + name;
        struct stat info;
        // stat follows the link, and a link that cannot be resolved is skipped.
        if (::stat(link.constData(), &info) != 0)
            continue;
        const bool sameDevice =
            (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode)) && info.st_rdev == mount.device;
        // A file system on no device number of its own (btrfs, a loop set up by name) is
        // matched by the device's path.
        if (sameDevice || (!source.isEmpty() && canonical(link) == source))
            return QString::fromUtf8(unescapeLabelName(name));
    }
    return {};
}

QString MountLabel::forFolder(const QString& path)
{
    return forFolder(path, Places());
}

QString MountLabel::forFolder(const QString& path, const Places& places)
{
    // When realpath fails, the mount lookup is skipped and the name comes from the path as given.
    const QByteArray real = canonical(QFile::encodeName(path));
    const QByteArray shown = real.isEmpty() ? QFile::encodeName(path) : real;
    if (!real.isEmpty()) {
        if (const std::optional<Mount> mount = mountAt(readAll(places.mountInfo), real)) {
            const QString label = labelOf(*mount, places.labels);
            if (!label.isEmpty())
                return label;
        }
    }
    if (shown == "/")
        return QStringLiteral("/");
    QByteArray name = shown;
    // Trailing slashes are stripped before the last name is taken, so "/mnt/disc/" gives "disc".
    while (name.endsWith('/') && name.size() > 1)
        name.chop(1);
    return QFile::decodeName(name.mid(name.lastIndexOf('/') + 1));
}

} // namespace albarium::scan
