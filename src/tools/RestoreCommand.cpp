#include "Commands.h"
#include "CopyRestore.h"
#include "Engine.h"

#include <QCoreApplication>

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
    printOut(QCoreApplication::translate("RestoreCommand", "Каталог %1 восстановлен из %2.")
                 .arg(catalogue, copy));
    if (!aside.isEmpty())
        printOut(QCoreApplication::translate("RestoreCommand", "Заменённый файл сохранён как %1.")
                     .arg(aside));
    return Ok;
}

} // namespace albarium::tools
