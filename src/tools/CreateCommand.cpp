/*
 * Implements two commands: create, which makes a new empty catalogue with optional sample discs,
 * and check, which reports whether a catalogue is usable through exit code 0 or 1. runCreate
 * validates --sample and computes the stored location up front when --register is given. For a
 * file path it creates any missing parent folders, asks the engine to create the catalogue, and
 * keeps those folders only after that succeeds. runCheck first asks the engine for problems with
 * the location itself. Only when there are none does it open the catalogue read-only and ask
 * DiscContents for problems in its contents.
 */
#include "Commands.h"

#include "Connection.h"
#include "DiscContents.h"
#include "Engine.h"
#include "ParentFolders.h"
#include "VelmoraRegistry.h"
#include <QCoreApplication>

#include <optional>

namespace albarium::tools {

namespace {
// The same key the program reads at start-up.
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
} // namespace

CommandLine createCommandLine()
{
    return CommandLine(
               QStringLiteral("create"),
               QCoreApplication::translate(
                   "CreateCommand",
                   "Создаёт новый пустой каталог PATH (существующий файл не перезаписывается)."))
        .argument(QStringLiteral("PATH"),
                  QCoreApplication::translate("CreateCommand", "файл нового каталога"))
        .option(QStringLiteral("sample"),
                QCoreApplication::translate("CreateCommand", "добавить N дисков-образцов"),
                QStringLiteral("N"))
        .option(QStringLiteral("register"),
                QCoreApplication::translate(
                    "CreateCommand", "запомнить PATH как каталог, который открывает программа"));
}

int runCreate(const QStringList& args)
{
    CommandLine line = createCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString path = line.value(QStringLiteral("PATH"));
    // Stays 0 when --sample is absent. A value that does not parse, or a negative one, is a usage
    // error, so --sample 0 is accepted and behaves like leaving the option out.
    int sample = 0;
    if (line.isSet(QStringLiteral("sample")) &&
        (!line.intValue(QStringLiteral("sample"), sample) || sample < 0))
        return line.usageError(
            QCoreApplication::translate("CreateCommand", "для --sample нужно число дисков"));
    const bool registerPath = line.isSet(QStringLiteral("register"));
    const Engine& engine = Engine::forDataSource(path);
    // Computed before anything is created, so a location that cannot be stored fails the command
    // before any file or folder exists.
    const QString stored = registerPath ? engine.storedLocation(path) : QString();
    // A new user's first catalogue often goes into a folder that does not exist yet.
    std::optional<ParentFolders> folders;
    // A server address has no local parent folders. For a file path, ParentFolders creates the
    // missing ones and removes them again on destruction unless keep() is called.
    if (!Engine::isServerAddress(path))
        folders.emplace(path);
    // If create throws, folders is destroyed unkept while unwinding, so any folders made for this
    // catalogue are removed again.
    engine.create(path, sample);
    if (folders)
        folders->keep();
    printOut(QCoreApplication::translate("CreateCommand", "Создан каталог %1 с %n дисками.",
                                         nullptr, sample)
                 .arg(engine.displayName(engine.storedLocation(path))));
    if (registerPath) {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(stored));
        printOut(QCoreApplication::translate("CreateCommand", "Он записан в настройки %1.")
                     .arg(RegistryFilePath()));
    }
    return Ok;
}

CommandLine checkCommandLine()
{
    return CommandLine(
               QStringLiteral("check"),
               QCoreApplication::translate(
                   "CreateCommand",
                   "Сообщает, пригоден ли каталог PATH (код выхода 0), или почему нет (1)."))
        .argument(QStringLiteral("PATH"),
                  QCoreApplication::translate("CreateCommand", "проверяемый файл каталога"));
}

int runCheck(const QStringList& args)
{
    CommandLine line = checkCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString path = line.value(QStringLiteral("PATH"));
    const Engine& engine = Engine::forDataSource(path);
    // The contents are opened only when the engine finds nothing wrong with the location, so an
    // unusable location is never connected to.
    QStringList problems = engine.problems(path);
    if (problems.isEmpty()) {
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(path));
        connection.setReadOnly(true);
        connection.setConnected(true);
        problems = DiscContents::problems(connection);
    }
    // Never the address as typed: it might hold a password.
    const QString shown = engine.displayName(path);
    if (problems.isEmpty()) {
        printOut(QCoreApplication::translate("CreateCommand", "%1: пригодный каталог.").arg(shown));
        // Warnings go to standard error but do not change the exit code, which stays Ok.
        for (const QString& warning : engine.warnings(path))
            printError(QCoreApplication::translate("CreateCommand", "%1: предупреждение: %2")
                           .arg(shown, warning));
        return Ok;
    }
    // Each problem gets its own line on standard error, prefixed with the display name, and the
    // command returns Failure.
    for (const QString& problem : problems)
        printError(QStringLiteral("%1: %2").arg(shown, problem));
    return Failure;
}

} // namespace albarium::tools
