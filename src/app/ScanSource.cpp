/*
 * Picks the source for a disc scan. ask puts a three-button question, then pick opens Qt's own
 * file dialog for a folder or an image. The last source of each kind is kept per user in the
 * settings store, under a key built from the application's title. lastSource reads it and remember
 * writes it, so a chooser opens near what remember last kept. startFolder and removableRoots take
 * the mounted roots and home folder as arguments and read nothing else.
 */
#include "ScanSource.h"

#include "Application.h"
#include "VelmoraRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QUrl>

namespace albarium {

namespace {

QString scanKey()
{
    // Without an application object, the title part of the key is empty.
    const QString title = Application() ? Application()->Title() : QString();
    return QStringLiteral("Software\\Velmora\\") + title + QStringLiteral("\\Scan");
}

QString valueName(ScanSource::Kind kind)
{
    // One value per kind, so choosing an image does not move where the folder chooser opens.
    return kind == ScanSource::Kind::Image ? QStringLiteral("LastImage")
                                           : QStringLiteral("LastFolder");
}

QString lastSource(ScanSource::Kind kind)
{
    // Where a chooser opens is not worth refusing a scan for: a settings file that cannot
    // be read only opens it at home (start-up has already said what is wrong with it).
    try {
        // A missing value yields the empty default, and a value that is not text is treated the
        // same way. The chooser then opens by startFolder's other rules.
        const RegValue value = ReadRegValue(RegRoot::HKEY_CURRENT_USER, scanKey(), valueName(kind),
                                            RegValue(QString()));
        if (const QString* text = std::get_if<QString>(&value))
            return *text;
    } catch (const RegistryError&) {
    }
    return {};
}

QStringList mountedRoots()
{
    QStringList roots;
    // Volumes that are not valid or not ready are left out of both the start folder and the
    // sidebar.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots.append(volume.rootPath());
    return roots;
}

QString pick(QWidget* parent, ScanSource::Kind kind)
{
    const bool image = kind == ScanSource::Kind::Image;
    const QStringList roots = mountedRoots();
    QFileDialog dialog(
        parent,
        image ? QCoreApplication::translate("ScanSource", "Образ диска для сканирования")
              : QCoreApplication::translate("ScanSource", "Папка или диск для сканирования"),
        ScanSource::startFolder(lastSource(kind), roots, QDir::homePath()));
    dialog.setObjectName(QStringLiteral("ScanSourceDialog"));
    // Qt's own dialog, which shows the sidebar and button labels set below; a folder chooser lists
    // folders only.
    dialog.setOptions(QFileDialog::DontUseNativeDialog |
                      (image ? QFileDialog::Options() : QFileDialog::ShowDirsOnly));
    // The computer, the home folder and each medium mounted now, one click away.
    QList<QUrl> places{QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(QDir::homePath())};
    for (const QString& root : ScanSource::removableRoots(roots))
        places.append(QUrl::fromLocalFile(root));
    dialog.setSidebarUrls(places);
    if (image) {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            {QCoreApplication::translate("ScanSource", "Образы дисков (*.iso *.ISO)"),
             QCoreApplication::translate("ScanSource", "Все файлы (*)")});
    } else {
        dialog.setFileMode(QFileDialog::Directory);
    }
    dialog.setLabelText(QFileDialog::Accept,
                        QCoreApplication::translate("ScanSource", "Сканировать"));
    dialog.setLabelText(QFileDialog::Reject, QCoreApplication::translate("ScanSource", "Отмена"));
    // Cancelled, closed or with nothing chosen: empty, which ask passes on as giving up.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString ScanSource::ask(QWidget* parent)
{
    QMessageBox question(parent);
    question.setObjectName(QStringLiteral("ScanSourceQuestion"));
    question.setWindowTitle(QCoreApplication::translate("ScanSource", "Сканировать диск"));
    question.setIcon(QMessageBox::Question);
    question.setText(QCoreApplication::translate(
        "ScanSource", "Что сканировать: папку (вставленный диск, флешку, любую "
                      "папку) или образ диска?"));
    QPushButton* folder = question.addButton(QCoreApplication::translate("ScanSource", "&Папка…"),
                                             QMessageBox::AcceptRole);
    folder->setObjectName(QStringLiteral("btnFolder"));
    QPushButton* image = question.addButton(
        QCoreApplication::translate("ScanSource", "&Образ диска…"), QMessageBox::AcceptRole);
    image->setObjectName(QStringLiteral("btnImage"));
    QPushButton* cancel = question.addButton(QCoreApplication::translate("ScanSource", "Отмена"),
                                             QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter chooses a folder; Escape ends in an empty answer.
    question.setDefaultButton(folder);
    question.setEscapeButton(cancel);
    question.exec();
    if (question.clickedButton() == folder)
        return pick(parent, Kind::Folder);
    if (question.clickedButton() == image)
        return pick(parent, Kind::Image);
    return {};
}

void ScanSource::remember(const QString& source)
{
    // A path that is not a folder, including one that no longer exists, is stored as the last
    // image.
    const Kind kind = QFileInfo(source).isDir() ? Kind::Folder : Kind::Image;
    WriteRegValue(RegRoot::HKEY_CURRENT_USER, scanKey(), valueName(kind),
                  RegValue(QDir::cleanPath(QFileInfo(source).absoluteFilePath())));
}

QString ScanSource::startFolder(const QString& last, const QStringList& mountedRoots,
                                const QString& home)
{
    if (!last.isEmpty()) {
        // Example: last "/media/u/DISC1" gives "/media/u", so a disc mounted next as
        // "/media/u/DISC2" is listed beside it. For an image "/home/u/isos/a.iso", it gives
        // "/home/u/isos".
        const QString holder = QFileInfo(QDir::cleanPath(last)).absolutePath();
        if (QFileInfo(holder).isDir())
            return holder;
    }
    const QStringList media = removableRoots(mountedRoots);
    // Example: roots {"/", "/run/media/u/STICK"} leave one medium, and the chooser opens in
    // "/run/media/u".
    if (!media.isEmpty())
        return QFileInfo(media.constFirst()).absolutePath();
    return home;
}

QStringList ScanSource::removableRoots(const QStringList& mountedRoots)
{
    QStringList found;
    for (const QString& root : mountedRoots) {
        const QString clean = QDir::cleanPath(root);
        // Matched after cleanPath, with the slash in the prefix: "/media/u/X/" counts as
        // "/media/u/X", while "/media" itself or "/mediafoo" does not.
        if (clean.startsWith(QLatin1String("/media/")) ||
            clean.startsWith(QLatin1String("/run/media/")))
            found.append(clean);
    }
    return found;
}

} // namespace albarium
