/*
 * Builds and runs the restore command, which takes two arguments, COPY and CATALOGUE, and refuses
 * either one when Engine calls it a server address. CopyRestore::restore does the work, and it is
 * handed the copy first, then the catalogue. The command prints one line saying the catalogue was
 * restored, and a second line naming the set-aside file only when restore returns a non-empty
 * path.
 */
#include "Commands.h"
#include "CopyRestore.h"
#include "Engine.h"

#include <QCoreApplication>

namespace albarium::tools {

CommandLine restoreCommandLine()
{
    return CommandLine(QStringLiteral("restore"),
                       QCoreApplication::translate(
                           "RestoreCommand",
                           "Ставит страховую копию COPY на место файла каталога CATALOGUE; "
                           "нынешний файл откладывается в сторону, а не перезаписывается."))
        .argument(
            QStringLiteral("COPY"),
            QCoreApplication::translate("RestoreCommand", "копия, как её называет команда copies"))
        .argument(QStringLiteral("CATALOGUE"),
                  QCoreApplication::translate("RestoreCommand", "заменяемый файл каталога"));
}

int runRestore(const QStringList& args)
{
    CommandLine line = restoreCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString copy = line.value(QStringLiteral("COPY"));
    const QString catalogue = line.value(QStringLiteral("CATALOGUE"));
    // The check runs on both names before anything is touched, so a server address in either place
    // is a usage error rather than a half-done restore.
    if (Engine::isServerAddress(catalogue) || Engine::isServerAddress(copy))
        return line.usageError(
            QCoreApplication::translate("RestoreCommand", "COPY и CATALOGUE должны быть файлами"));
    // Any failure inside restore leaves this function as an exception; an empty result only means
    // no second line is printed.
    const QString aside = CopyRestore::restore(copy, catalogue);
    printOut(QCoreApplication::translate("RestoreCommand", "Каталог %1 восстановлен из %2.")
                 .arg(catalogue, copy));
    if (!aside.isEmpty())
        printOut(QCoreApplication::translate("RestoreCommand", "Заменённый файл сохранён как %1.")
                     .arg(aside));
    return Ok;
}

} // namespace albarium::tools
