#include "Commands.h"
#include "Engine.h"
#include "VelmoraRegistry.h"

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
    const Engine& engine = Engine::forDataSource(path);
    const QString stored = registerPath ? engine.storedLocation(path) : QString();
    engine.create(path, sample);
    printOut(QStringLiteral("Created %1 with %2 discs.")
                 .arg(engine.displayName(engine.storedLocation(path)))
                 .arg(sample));
    if (registerPath) {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(stored));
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
    const Engine& engine = Engine::forDataSource(args.first());
    const QStringList problems = engine.problems(args.first());
    // Never the address as typed: it might hold a password.
    const QString shown = engine.displayName(args.first());
    if (problems.isEmpty()) {
        printOut(QStringLiteral("%1: a usable catalogue.").arg(shown));
        return Ok;
    }
    for (const QString& problem : problems)
        printError(QStringLiteral("%1: %2").arg(shown, problem));
    return Failure;
}

} // namespace albarium::tools
