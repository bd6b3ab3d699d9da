#include "CatalogueFile.h"
#include "Commands.h"
#include "VelmoraRegistry.h"

#include <QFileInfo>

namespace albarium::tools {

namespace {
// The same key the program reads at start-up.
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
} // namespace

int runCreate(const QStringList& args)
{
    QString path;
    int sample = 0;
    bool registerPath = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--sample")) {
            bool ok = false;
            sample = i + 1 < args.size() ? args.at(i + 1).toInt(&ok) : 0;
            if (!ok || sample < 0) {
                printError(QStringLiteral("albarium-db create: --sample needs a number of discs"));
                return Usage;
            }
            ++i;
        } else if (arg == QLatin1String("--register")) {
            registerPath = true;
        } else if (arg.startsWith(QLatin1String("--")) || !path.isEmpty()) {
            printError(QStringLiteral("albarium-db create: unexpected argument '%1'").arg(arg));
            return Usage;
        } else {
            path = arg;
        }
    }
    if (path.isEmpty()) {
        printError(QStringLiteral("Usage: albarium-db create PATH [--sample N] [--register]"));
        return Usage;
    }
    CatalogueFile::create(path, sample);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    printOut(QStringLiteral("Created %1 with %2 discs.").arg(absolute).arg(sample));
    if (registerPath) {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(absolute));
        printOut(QStringLiteral("Registered it in %1.").arg(RegistryFilePath()));
    }
    return Ok;
}

int runCheck(const QStringList& args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        printError(QStringLiteral("Usage: albarium-db check PATH"));
        return Usage;
    }
    const QStringList problems = CatalogueFile::problems(args.first());
    if (problems.isEmpty()) {
        printOut(QStringLiteral("%1: a usable catalogue.").arg(args.first()));
        return Ok;
    }
    for (const QString& problem : problems)
        printError(QStringLiteral("%1: %2").arg(args.first(), problem));
    return Failure;
}

} // namespace albarium::tools
