/*
 * Chooses and starts a program to show a written workbook. A function-local static owns the one
 * installed launcher. SetSpreadsheetLauncher replaces it and destroys the previous one.
 * CurrentSpreadsheetLauncher creates a desktop launcher on first use, or after null was installed.
 * The desktop launcher builds an ordered list of commands and starts the first that succeeds.
 */
#include "SpreadsheetLauncher.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace albarium {

namespace {

std::unique_ptr<SpreadsheetLauncher>& installedLauncher()
{
    static std::unique_ptr<SpreadsheetLauncher> launcher;
    return launcher;
}

bool start(const LaunchCommand& command, const QString& file)
{
    // A named program is started detached and not waited for. False comes back when it cannot be
    // started, and open then tries the next command.
    if (!command.program.isEmpty())
        return QProcess::startDetached(command.program, command.arguments);
    // The desktop's services exist only in a graphical application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace

SpreadsheetLauncher::~SpreadsheetLauncher() = default;

QList<LaunchCommand> DesktopSpreadsheetLauncher::commandsFor(const QString& name)
{
    // An absolute path can never be taken for one of the program's options.
    const QString file = QFileInfo(name).absoluteFilePath();
    QList<LaunchCommand> commands;
    const QString chosen = qEnvironmentVariable(kProgramVariable);
    if (!chosen.isEmpty())
        commands.append({chosen, {file}});
    // Only the first of the two names found on the search path is added, because of the break.
    for (const QString& name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty()) {
            // -n: the file is the template of a new, untitled and unsaved document.
            commands.append({program, {QStringLiteral("--calc"), QStringLiteral("-n"), file}});
            break;
        }
    }
    // The desktop fallback is always appended last, so the list is never empty. Example: with
    // ALBARIUM_SPREADSHEET unset and soffice on the path, the list is soffice --calc -n file, then
    // the default application.
    commands.append({QString(), {file}});
    return commands;
}

void DesktopSpreadsheetLauncher::open(const QString& file)
{
    for (const LaunchCommand& command : commandsFor(file))
        if (start(command, file))
            return;
    throw AppError(
        QCoreApplication::translate("SpreadsheetLauncher",
                                    "Не удалось запустить программу для электронных таблиц, "
                                    "чтобы показать отчёт. Книга записана в файл «%1».")
            .arg(file));
}

void SetSpreadsheetLauncher(std::unique_ptr<SpreadsheetLauncher> launcher)
{
    installedLauncher() = std::move(launcher);
}

SpreadsheetLauncher& CurrentSpreadsheetLauncher()
{
    auto& launcher = installedLauncher();
    // A reference returned here stays valid only until the next SetSpreadsheetLauncher call.
    if (!launcher)
        launcher = std::make_unique<DesktopSpreadsheetLauncher>();
    return *launcher;
}

} // namespace albarium
