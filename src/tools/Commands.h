#pragma once

#include "CommandLine.h"

#include <QStringList>

// Each subcommand of albarium-db takes its own arguments (after the subcommand's name)
// and returns the exit status: 0 done, 1 failed, 2 wrong usage. Its ...CommandLine()
// declares those arguments, for its parsing and for the tool's help.
namespace albarium::tools {

enum ExitStatus
{
    Ok = 0,
    Failure = 1,
    Usage = 2
};

CommandLine createCommandLine();
int runCreate(const QStringList& args);
CommandLine checkCommandLine();
int runCheck(const QStringList& args);
CommandLine importAccessCommandLine();
int runImportAccess(const QStringList& args);
CommandLine exportXlsxCommandLine();
int runExportXlsx(const QStringList& args);
CommandLine copyCommandLine();
int runCopy(const QStringList& args);
CommandLine scanCommandLine();
int runScan(const QStringList& args);
CommandLine findFileCommandLine();
int runFindFile(const QStringList& args);
CommandLine copiesCommandLine();
int runCopies(const QStringList& args);
CommandLine backupCommandLine();
int runBackup(const QStringList& args);
CommandLine restoreCommandLine();
int runRestore(const QStringList& args);

// Prints to stderr, ending the line.
void printError(const QString& text);
void printOut(const QString& text);

} // namespace albarium::tools
