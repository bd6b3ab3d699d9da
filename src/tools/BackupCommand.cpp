/*
 * Runs the backup subcommand in one of two ways. With TARGET, it copies the catalogue to that new
 * file. Without it, it makes one safety copy among the copies SafetyCopies keeps for the catalogue
 * and reports the outcome. The declaration in backupCommandLine() drives both parsing and help,
 * and runBackup reads argument values only after parse() has succeeded.
 */
#include "CatalogueCopy.h"
#include "Commands.h"
#include "CopiesCap.h"
#include "Engine.h"
#include "SafetyCopies.h"

#include <QCoreApplication>

namespace albarium::tools {

namespace {
// The key given to CopiesCap::bytes; the number it returns is passed on as SafetyCopies::make's
// first argument.
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
} // namespace

CommandLine backupCommandLine()
{
    return CommandLine(
               QStringLiteral("backup"),
               QCoreApplication::translate(
                   "BackupCommand", "Сейчас же делает проверенную страховую копию файла каталога "
                                    "CATALOGUE среди его копий или копирует CATALOGUE (файл или "
                                    "каталог на сервере) в новый файл TARGET."))
        .argument(QStringLiteral("CATALOGUE"),
                  QCoreApplication::translate("BackupCommand", "каталог (только читается)"))
        .optionalArgument(
            QStringLiteral("TARGET"),
            QCoreApplication::translate("BackupCommand", "новый файл для копии вместо папки копий"))
        .option(QStringLiteral("if-changed"),
                QCoreApplication::translate(
                    "BackupCommand", "только если каталог изменился после своей последней копии"));
}

int runBackup(const QStringList& args)
{
    CommandLine line = backupCommandLine();
    // On false, parse() has already printed the help or a usage error, and status() is 0 or 2 to
    // match.
    if (!line.parse(args))
        return line.status();
    const QString catalogue = line.value(QStringLiteral("CATALOGUE"));
    const QString target = line.value(QStringLiteral("TARGET"));
    // With TARGET given, the safety-copy folder is not used at all and --if-changed is not read.
    if (!target.isEmpty()) {
        // A server address as TARGET is refused as a usage error (status 2) before anything is
        // copied.
        if (Engine::isServerAddress(target))
            return line.usageError(
                QCoreApplication::translate("BackupCommand", "TARGET должен быть файлом"));
        copyCatalogue(catalogue, target, false);
        printOut(QCoreApplication::translate("BackupCommand", "Каталог %1 скопирован в %2.")
                     .arg(Engine::forDataSource(catalogue).displayName(catalogue), target));
        return Ok;
    }
    // Without TARGET, only catalogues for which SafetyCopies keeps copies can go on; for others
    // the message points to TARGET and the status is 1.
    if (!SafetyCopies::keptFor(catalogue)) {
        printError(QCoreApplication::translate(
            "BackupCommand", "albarium-db backup: каталог на сервере копирует его администратор "
                             "(pg_dump); чтобы скопировать его в файл, укажите TARGET."));
        return Failure;
    }
    const SafetyCopies copies(catalogue);
    const SafetyCopies::Result made =
        copies.make(CopiesCap::bytes(kStartUpInfoKey), line.isSet(QStringLiteral("if-changed")));
    // Busy and Unchanged are reported on stdout and still end with status 0, like Made.
    switch (made.outcome) {
    case SafetyCopies::Outcome::Busy:
        printOut(QCoreApplication::translate(
                     "BackupCommand", "Копию %1 сейчас делает другая программа; копия не сделана.")
                     .arg(copies.catalogue()));
        break;
    case SafetyCopies::Outcome::Unchanged:
        printOut(QCoreApplication::translate(
                     "BackupCommand", "%1 не изменился после последней копии %2; копия не сделана.")
                     .arg(copies.catalogue(), made.copy.path));
        break;
    case SafetyCopies::Outcome::Made:
        printOut(
            QCoreApplication::translate("BackupCommand", "Сделана копия %1 (%2 байт), проверена.")
                .arg(made.copy.path)
                .arg(made.copy.bytes));
        // Each old copy removed while making this one is listed on its own line after the new
        // copy.
        for (const QString& removed : made.removed)
            printOut(QCoreApplication::translate("BackupCommand", "Удалена старая копия %1.")
                         .arg(removed));
        break;
    }
    return Ok;
}

} // namespace albarium::tools
