#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace albarium::scan {

// The name a scanned folder goes by: the label of the file system mounted there when the
// folder is the root of a mount (a disc, a stick), otherwise the folder's own name.
class MountLabel
{
public:
    // Where the system tells about mounts and labels; tests name files of their own.
    struct Places
    {
        QString mountInfo = QStringLiteral("/proc/self/mountinfo");
        QString labels = QStringLiteral("/dev/disk/by-label");
    };
    struct Mount
    {
        QByteArray mountPoint;
        dev_t device = 0;
        QByteArray source;
    };

    static QString forFolder(const QString& path);
    static QString forFolder(const QString& path, const Places& places);

    // The mount whose mount point is canonicalPath, from the text of a mountinfo file: the
    // last one, as it covers those mounted there before it.
    static std::optional<Mount> mountAt(const QByteArray& mountInfo,
                                        const QByteArray& canonicalPath);
    // The label whose link in the labels folder leads to the mount's device, or nothing.
    static QString labelOf(const Mount& mount, const QString& labelsFolder);
    // mountinfo writes a space, tab, newline and backslash as \040, \011, \012 and \134.
    static QByteArray unescapeMountField(const QByteArray& field);
    // udev writes a label's unsafe bytes (a space, a slash) as \xHH.
    static QByteArray unescapeLabelName(const QByteArray& name);
};

} // namespace albarium::scan
