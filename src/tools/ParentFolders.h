#pragma once

#include <QString>
#include <QStringList>

namespace albarium::tools {

// The folders missing above a file about to be written, made for it (with the modes the
// umask allows, as mkdir -p makes them). Unless keep() is called once the file stands, they
// are removed again on the way out, deepest first, and only while they are still empty.
class ParentFolders
{
public:
    // Raises, having removed what it made, when a folder cannot be made.
    explicit ParentFolders(const QString& filePath);
    ~ParentFolders();
    ParentFolders(const ParentFolders&) = delete;
    ParentFolders& operator=(const ParentFolders&) = delete;

    void keep() { m_kept = true; }

private:
    void removeMade();

    QStringList m_made;
    bool m_kept = false;
};

} // namespace albarium::tools
