#pragma once

#include <QString>

namespace albarium {

// Scans a folder or a disc image into one disc's contents from the window: runs
// albarium-db scan as a child process (so libarchive never reads an image inside the
// program), shows the entries counted and the folder being read, and lets the user stop it.
// The tool writes the new contents in one transaction, so a stop leaves the old ones.
class DiscScanRun
{
public:
    enum class Outcome
    {
        Done,
        Cancelled,
        Failed
    };

    // catalogue: the connection's Data Source, a file or a server address as it stands.
    DiscScanRun(const QString& catalogue, qint64 disc, const QString& source);

    // Runs the scan; the window keeps painting meanwhile.
    Outcome run();
    // Why a failed scan failed, in the tool's own words.
    QString message() const { return m_message; }

private:
    QString label() const;
    void progress(const QString& line);

    QString m_catalogue;
    qint64 m_disc;
    QString m_source;
    QString m_message;
    qint64 m_entries = 0;
    QString m_folder;
};

} // namespace albarium
