/*
 * Implements the copy command, which copies a whole catalogue from SOURCE to TARGET.
 * copyCommandLine declares two arguments and the --force and --register options. runCopy parses
 * them and hands both locations to copyCatalogue. It then prints one line per copied table, with
 * its row count and the first record number that new rows will get. With --register, the target's
 * stored location is worked out before copying and written as DBPath under the start-up key only
 * after the copy has succeeded.
 */
#include "CatalogueCopy.h"
#include "Commands.h"
#include "Engine.h"
#include "VelmoraRegistry.h"

#include <QCoreApplication>

namespace albarium::tools {

namespace {
// Key under HKEY_CURRENT_USER whose DBPath value names the catalogue that is opened at start-up.
// runCopy writes it only with --register.
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
} // namespace

CommandLine copyCommandLine()
{
    return CommandLine(QStringLiteral("copy"),
                       QCoreApplication::translate(
                           "CopyCommand", "Копирует весь каталог SOURCE в TARGET (файл или сервер, "
                                          "в любую сторону), сохраняя все номера записей."))
        .argument(
            QStringLiteral("SOURCE"),
            QCoreApplication::translate("CopyCommand", "копируемый каталог (только читается)"))
        .argument(QStringLiteral("TARGET"),
                  QCoreApplication::translate(
                      "CopyCommand", "новый файл или пустая база данных либо каталог на сервере"))
        .option(QStringLiteral("force"),
                QCoreApplication::translate("CopyCommand", "заменить диски, которые есть в TARGET"))
        .option(QStringLiteral("register"),
                QCoreApplication::translate(
                    "CopyCommand", "запомнить TARGET как каталог, который открывает программа"));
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
    // Chosen from the target, so storedLocation and the target's display name follow its engine.
    // The source's engine is looked up separately, and only for its display name.
    const Engine& engine = Engine::forDataSource(target);
    // Refused before anything is written when it could not be stored.
    const QString stored = registerTarget ? engine.storedLocation(target) : QString();

    // Output starts only after copyCatalogue has returned its per-table results, so a copy that
    // throws partway prints no table lines.
    for (const CopiedTable& table : copyCatalogue(source, target, force))
        printOut(QCoreApplication::translate(
                     "CopyCommand", "%1: скопировано строк: %2; новые строки получат номера с %3.")
                     .arg(table.table)
                     .arg(table.rows)
                     .arg(table.nextId));
    printOut(
        QCoreApplication::translate("CopyCommand", "Каталог %1 скопирован в %2.")
            .arg(Engine::forDataSource(source).displayName(source), engine.displayName(target)));
    // Reached only after the copy and its messages, so a failed copy never changes the start-up
    // setting.
    if (registerTarget) {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(stored));
        printOut(QCoreApplication::translate("CopyCommand", "Он записан в настройки %1.")
                     .arg(RegistryFilePath()));
    }
    return Ok;
}

} // namespace albarium::tools
