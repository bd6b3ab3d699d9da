#pragma once

#include <QStringList>

// Each subcommand of albarium-db takes its own arguments (after the subcommand's name)
// and returns the exit status: 0 done, 1 failed, 2 wrong usage.
namespace albarium::tools {

enum ExitStatus
{
    Ok = 0,
    Failure = 1,
    Usage = 2
};

int runCreate(const QStringList& args);
int runCheck(const QStringList& args);
int runImportAccess(const QStringList& args);
int runExportXlsx(const QStringList& args);
int runCopy(const QStringList& args);

// Prints to stderr, ending the line.
void printError(const QString& text);
void printOut(const QString& text);

} // namespace albarium::tools
