#include "CatalogueCopy.h"
#include "Commands.h"
#include "CopiesCap.h"
#include "Engine.h"
#include "SafetyCopies.h"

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
        printOut(QStringLiteral("Copied %1 to %2.")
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
        printOut(QStringLiteral("Another program is making a copy of %1 right now; none made.")
                     .arg(copies.catalogue()));
        break;
    case SafetyCopies::Outcome::Unchanged:
        printOut(QStringLiteral("%1 has not changed since its newest copy %2; none made.")
                     .arg(copies.catalogue(), made.copy.path));
        break;
    case SafetyCopies::Outcome::Made:
        printOut(QStringLiteral("Made %1 (%2 bytes), checked.")
                     .arg(made.copy.path)
                     .arg(made.copy.bytes));
        for (const QString& removed : made.removed)
            printOut(QStringLiteral("Removed the older copy %1.").arg(removed));
        break;
    }
    return Ok;
}

} // namespace albarium::tools
