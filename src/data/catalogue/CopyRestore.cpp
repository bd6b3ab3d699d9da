/*
 * Restores a catalogue from a backup copy. The copy is first inspected, then written beside the
 * target under a hidden staged name. The current file and its SQLite companions then get a
 * timestamped set-aside name, and only after that is the staged file moved into place. restore
 * returns the set-aside name, which is empty when no catalogue was there. It raises AppError when
 * the copy is damaged or the current file cannot be set aside, and the staged file is left
 * uncommitted.
 */
#include "CopyRestore.h"

#include "AppError.h"
#include "SqliteBackup.h"
#include "StagedFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace albarium {

namespace {

// SQLite's files beside a catalogue: a journal left there would be played into the
// restored file, so they go aside with the file they belong to.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

// A dangling symbolic link counts as present: exists() follows the link, so isSymLink catches one
// that points nowhere.
bool exists(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

[[noreturn]] void cannotSetAside(const QString& catalogue, const QString& aside, int code)
{
    throw AppError(QCoreApplication::translate(
                       "CopyRestore", "Каталог «%1» не восстановлен: текущий файл не удалось "
                                      "отложить как «%2» (%3). Ничего не изменено.")
                       .arg(catalogue, aside, QString::fromLocal8Bit(std::strerror(code))));
}

} // namespace

QString CopyRestore::setAsideName(const QString& catalogue)
{
    const QString base = catalogue + QStringLiteral(".before-restore-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    // Two restores within one second would share a name, so a taken name gets -2, -3 and so on
    // until one is free.
    for (int n = 2; exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QString CopyRestore::restore(const QString& copy, const QString& catalogue)
{
    const QString target = QFileInfo(catalogue).absoluteFilePath();
    const SqliteBackup::Inspection seen = SqliteBackup::inspect(copy, true);
    if (!seen.intact)
        throw AppError(QCoreApplication::translate("CopyRestore",
                                                   "Копия «%1» повреждена (%2); из неё каталог не "
                                                   "восстанавливается. Выберите другую копию.")
                           .arg(copy, seen.problem));

    StagedFile staged(target, QStringLiteral(".restore-"), QStringLiteral(".sqlite"),
                      StagedFile::Existing::ReplaceRegular);
    SqliteBackup::copy(copy, staged.path());

    QString aside;
    if (exists(target)) {
        aside = setAsideName(target);
        // A second name for the very file: nothing is copied, nothing can be half set aside.
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(aside).constData()) !=
            0)
            cannotSetAside(target, aside, errno);
        // rename moves each companion off the target's name, so none is left there when the
        // restored file takes that name.
        for (const char* companion : kCompanions) {
            const QString from = target + QLatin1String(companion);
            if (exists(from) &&
                ::rename(QFile::encodeName(from).constData(),
                         QFile::encodeName(aside + QLatin1String(companion)).constData()) != 0)
                cannotSetAside(target, aside, errno);
        }
    }
    // The staged file takes the target's name; the old file lives on under the set-aside link.
    staged.commit();
    return aside;
}

} // namespace albarium
