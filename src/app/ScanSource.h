#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace albarium {

// Asks what to scan into a disc: a folder (a mounted disc, a USB stick, any folder) or a
// disc image, then which one.
class ScanSource
{
public:
    enum class Kind
    {
        Folder,
        Image
    };

    // The folder or image chosen, or nothing when the user gave up. The chooser opens where
    // the last source of its kind was and lists the media mounted now beside the home folder.
    static QString ask(QWidget* parent);
    // Keeps a scanned source for the next choice.
    static void remember(const QString& source);

    // Where a chooser opens: the folder holding the last source of its kind (for a folder,
    // that is where the next disc is mounted beside the last one); while that is gone, the
    // folder a removable medium is mounted in now; else the home folder.
    static QString startFolder(const QString& last, const QStringList& mountedRoots,
                               const QString& home);
    // The mounted roots of removable media (the desktop mounts them under /media and
    // /run/media), in the order given.
    static QStringList removableRoots(const QStringList& mountedRoots);
};

} // namespace albarium
