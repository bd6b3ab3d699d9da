#include "ParentFolders.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace albarium::tools {

ParentFolders::ParentFolders(const QString& filePath)
{
    QStringList missing;
    for (QDir up(QFileInfo(filePath).absolutePath()); !up.exists() && !up.isRoot();
         up.setPath(QFileInfo(up.absolutePath()).absolutePath()))
        missing.prepend(up.absolutePath());
    for (const QString& folder : std::as_const(missing)) {
        // 0777: the umask takes off what the user does not want, as for any new folder.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            const int error = errno;
            removeMade();
            throw AppError(
                QCoreApplication::translate("ParentFolders", "Не удалось создать папку «%1»: %2.")
                    .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
        }
        m_made.prepend(folder);
    }
}

ParentFolders::~ParentFolders()
{
    if (!m_kept)
        removeMade();
}

void ParentFolders::removeMade()
{
    // rmdir leaves a folder that anything was put into meanwhile, and all above it.
    for (const QString& folder : std::as_const(m_made)) {
        if (::rmdir(QFile::encodeName(folder).constData()) != 0)
            break;
    }
    m_made.clear();
}

} // namespace albarium::tools
