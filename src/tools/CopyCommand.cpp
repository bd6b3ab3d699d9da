#include "CatalogueCopy.h"
#include "Commands.h"
#include "Engine.h"
#include "VelmoraRegistry.h"

namespace albarium::tools {

namespace {
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
const QString kCopyUsage =
    QStringLiteral("Usage: albarium-db copy SOURCE TARGET [--force] [--register]");
} // namespace

int runCopy(const QStringList& args)
{
    QStringList locations;
    bool force = false;
    bool registerTarget = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--force") && !force) {
            force = true;
        } else if (arg == QLatin1String("--register") && !registerTarget) {
            registerTarget = true;
        } else if (arg.startsWith(QLatin1String("--")) || locations.size() == 2 || arg.isEmpty()) {
            printError(QStringLiteral("albarium-db copy: unexpected argument '%1'").arg(arg));
            printError(kCopyUsage);
            return Usage;
        } else {
            locations.append(arg);
        }
    }
    if (locations.size() != 2) {
        printError(kCopyUsage);
        return Usage;
    }
    const QString& source = locations.at(0);
    const QString& target = locations.at(1);
    const Engine& engine = Engine::forDataSource(target);
    // Refused before anything is written when it could not be stored.
    const QString stored = registerTarget ? engine.storedLocation(target) : QString();

    for (const CopiedTable& table : copyCatalogue(source, target, force))
        printOut(QStringLiteral("%1: %2 rows copied; new rows will be numbered from %3.")
                     .arg(table.table)
                     .arg(table.rows)
                     .arg(table.nextId));
    printOut(
        QStringLiteral("Copied %1 to %2.")
            .arg(Engine::forDataSource(source).displayName(source), engine.displayName(target)));
    if (registerTarget) {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(stored));
        printOut(QStringLiteral("Registered it in %1.").arg(RegistryFilePath()));
    }
    return Ok;
}

} // namespace albarium::tools
