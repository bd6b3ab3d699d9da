#include "CatalogueCopy.h"
#include "Commands.h"
#include "CopiesCap.h"
#include "Engine.h"
#include "SafetyCopies.h"

#include <QCoreApplication>

namespace albarium::tools {

namespace {
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
} // namespace

CommandLine backupCommandLine()
{
    return CommandLine(QStringLiteral("backup"),
                       QStringLiteral("Make a safety copy of the catalogue file CATALOGUE now, "
                                      "checked, among its copies; or copy CATALOGUE (a file or a "
                                      "server's) into the new file TARGET."))
        .argument(QStringLiteral("CATALOGUE"), QStringLiteral("the catalogue (only read)"))
        .optionalArgument(QStringLiteral("TARGET"),
                          QStringLiteral("a new file to copy into, instead of the copies folder"))
        .option(QStringLiteral("if-changed"),
                QStringLiteral("only when the catalogue changed since its newest copy"));
}

int runBackup(const QStringList& args)
{
    CommandLine line = backupCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString catalogue = line.value(QStringLiteral("CATALOGUE"));
    const QString target = line.value(QStringLiteral("TARGET"));
    if (!target.isEmpty()) {
        if (Engine::isServerAddress(target))
            return line.usageError(QStringLiteral("TARGET must be a file"));
        copyCatalogue(catalogue, target, false);
        printOut(QCoreApplication::translate("BackupCommand", "Каталог %1 скопирован в %2.")
                     .arg(Engine::forDataSource(catalogue).displayName(catalogue), target));
        return Ok;
    }
    if (!SafetyCopies::keptFor(catalogue)) {
        printError(QStringLiteral("albarium-db backup: a catalogue on a server is backed up by "
                                  "its administrator (pg_dump); to copy it into a file, give "
                                  "TARGET."));
        return Failure;
    }
    const SafetyCopies copies(catalogue);
    const SafetyCopies::Result made =
        copies.make(CopiesCap::bytes(kStartUpInfoKey), line.isSet(QStringLiteral("if-changed")));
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
        for (const QString& removed : made.removed)
            printOut(QCoreApplication::translate("BackupCommand", "Удалена старая копия %1.")
                         .arg(removed));
        break;
    }
    return Ok;
}

} // namespace albarium::tools
