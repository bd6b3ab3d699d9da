#include "CatalogueCopy.h"
#include "Commands.h"
#include "Engine.h"
#include "VelmoraRegistry.h"

#include <QCoreApplication>

namespace albarium::tools {

namespace {
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
} // namespace

CommandLine copyCommandLine()
{
    return CommandLine(QStringLiteral("copy"),
                       QStringLiteral("Copy the whole catalogue SOURCE into TARGET (a file or a "
                                      "server, either way), keeping every id."))
        .argument(QStringLiteral("SOURCE"), QStringLiteral("the catalogue to copy (only read)"))
        .argument(QStringLiteral("TARGET"),
                  QStringLiteral("a new file, or an empty database or catalogue on a server"))
        .option(QStringLiteral("force"), QStringLiteral("replace the discs TARGET holds"))
        .option(QStringLiteral("register"),
                QStringLiteral("store TARGET as the catalogue the program opens"));
}

int runCopy(const QStringList& args)
{
    CommandLine line = copyCommandLine();
    if (!line.parse(args))
        return line.status();
    const bool force = line.isSet(QStringLiteral("force"));
    const bool registerTarget = line.isSet(QStringLiteral("register"));
    const QString source = line.value(QStringLiteral("SOURCE"));
    const QString target = line.value(QStringLiteral("TARGET"));
    const Engine& engine = Engine::forDataSource(target);
    // Refused before anything is written when it could not be stored.
    const QString stored = registerTarget ? engine.storedLocation(target) : QString();

    for (const CopiedTable& table : copyCatalogue(source, target, force))
        printOut(QStringLiteral("%1: %2 rows copied; new rows will be numbered from %3.")
                     .arg(table.table)
                     .arg(table.rows)
                     .arg(table.nextId));
    printOut(
        QCoreApplication::translate("CopyCommand", "Каталог %1 скопирован в %2.")
            .arg(Engine::forDataSource(source).displayName(source), engine.displayName(target)));
    if (registerTarget) {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(stored));
        printOut(QCoreApplication::translate("CopyCommand", "Он записан в настройки %1.")
                     .arg(RegistryFilePath()));
    }
    return Ok;
}

} // namespace albarium::tools
