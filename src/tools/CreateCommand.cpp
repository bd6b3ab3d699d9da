#include "CatalogueFile.h"
#include "Commands.h"
#include "VelmoraRegistry.h"

#include <QFileInfo>

namespace albarium::tools {

namespace {
// The same key the program reads at start-up.
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
} // namespace

CommandLine createCommandLine()
{
    return CommandLine(
               QStringLiteral("create"),
               QStringLiteral("Make a new, empty catalogue at PATH (never overwrites a file)."))
        .argument(QStringLiteral("PATH"), QStringLiteral("the new catalogue file"))
        .option(QStringLiteral("sample"), QStringLiteral("add N sample discs"), QStringLiteral("N"))
        .option(QStringLiteral("register"),
                QStringLiteral("store PATH as the catalogue the program opens"));
}

int runCreate(const QStringList& args)
{
    CommandLine line = createCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString path = line.value(QStringLiteral("PATH"));
    int sample = 0;
    if (line.isSet(QStringLiteral("sample")) &&
        (!line.intValue(QStringLiteral("sample"), sample) || sample < 0))
        return line.usageError(QStringLiteral("--sample needs a number of discs"));
    const bool registerPath = line.isSet(QStringLiteral("register"));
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

CommandLine checkCommandLine()
{
    return CommandLine(QStringLiteral("check"),
                       QStringLiteral("Say whether PATH is a usable catalogue (exit status 0) or "
                                      "why not (1)."))
        .argument(QStringLiteral("PATH"), QStringLiteral("the catalogue file to check"));
}

int runCheck(const QStringList& args)
{
    CommandLine line = checkCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString path = line.value(QStringLiteral("PATH"));
    const QStringList problems = CatalogueFile::problems(path);
    if (problems.isEmpty()) {
        printOut(QStringLiteral("%1: a usable catalogue.").arg(path));
        return Ok;
    }
    for (const QString& problem : problems)
        printError(QStringLiteral("%1: %2").arg(path, problem));
    return Failure;
}

} // namespace albarium::tools
