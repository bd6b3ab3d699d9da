#pragma once

#include "ScanSink.h"

#include <QByteArrayList>
#include <QMap>
#include <QString>
#include <functional>
#include <vector>

// What the scan tests share: a sink that keeps what it is handed and checks the order the
// scans promise, and the file system's permission checks made to apply to root as well.
namespace scantest {

class RecordingSink : public albarium::scan::ScanSink
{
public:
    void entry(const albarium::scan::ScannedEntry& entry) override;
    void progress(qint64 entriesSoFar, const QString& currentFolder) override;
    bool cancelled() const override { return cancelAfter >= 0 && count() >= cancelAfter; }

    qint64 count() const { return qint64(entries.size()); }
    // "kind path size" per entry, paths joined by '/', sorted.
    QByteArrayList listing() const;
    QByteArray pathOf(qint64 index) const;

    std::vector<albarium::scan::ScannedEntry> entries;
    // Every break of the promised order, as text; empty when all was well.
    QStringList faults;
    QList<qint64> progressCounts;
    QStringList progressFolders;
    qint64 cancelAfter = -1;
    // Called after each entry is kept, for tests that change the folder while it is read.
    std::function<void(const albarium::scan::ScannedEntry&)> onEntry;
};

// Makes an ISO 9660 image of folder at image with genisoimage and the options given
// ("-R", "-J", "-V", label...); returns genisoimage's complaint, or nothing.
QString makeImage(const QString& folder, const QString& image, const QStringList& options);

// While it lives, root is held to the permission bits like anyone else (the effective
// capabilities that override them are dropped for this thread); it does nothing for others.
class PermissionsApply
{
public:
    PermissionsApply();
    ~PermissionsApply();
    PermissionsApply(const PermissionsApply&) = delete;
    PermissionsApply& operator=(const PermissionsApply&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_dropped = false;
    bool m_ok = true;
    quint32 m_saved[2] = {0, 0};
};

} // namespace scantest
