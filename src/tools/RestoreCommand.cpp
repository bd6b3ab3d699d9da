#include "Commands.h"
#include "CopyRestore.h"
#include "Engine.h"

namespace albarium::tools {

CommandLine restoreCommandLine()
{
    return CommandLine(QStringLiteral("restore"),
                       QStringLiteral("Put the safety copy COPY in the place of the catalogue "
                                      "file CATALOGUE; the current file is set aside, never "
                                      "overwritten."))
        .argument(QStringLiteral("COPY"), QStringLiteral("a copy, as 'copies' lists it"))
        .argument(QStringLiteral("CATALOGUE"), QStringLiteral("the catalogue file to replace"));
}

int runRestore(const QStringList& args)
{
    CommandLine line = restoreCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString copy = line.value(QStringLiteral("COPY"));
    const QString catalogue = line.value(QStringLiteral("CATALOGUE"));
    if (Engine::isServerAddress(catalogue) || Engine::isServerAddress(copy))
        return line.usageError(QStringLiteral("COPY and CATALOGUE must be files"));
    const QString aside = CopyRestore::restore(copy, catalogue);
    printOut(QStringLiteral("Restored %1 from %2.").arg(catalogue, copy));
    if (!aside.isEmpty())
        printOut(QStringLiteral("The file it replaced is kept as %1.").arg(aside));
    return Ok;
}

} // namespace albarium::tools
