#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace albarium {

// Opens a written report in the user's spreadsheet program. One small interface, so
// that tests can see what would be started without starting anything.
class SpreadsheetLauncher
{
public:
    virtual ~SpreadsheetLauncher();
    // Opens the workbook file as a new document; raises AppError, naming the file, when
    // no program could be started.
    virtual void open(const QString& file) = 0;
};

// A way to open the file: a program with its arguments, or, with no program, the
// desktop's default application for the file.
struct LaunchCommand
{
    QString program;
    QStringList arguments;
    bool operator==(const LaunchCommand&) const = default;
};

// The program named in ALBARIUM_SPREADSHEET, then LibreOffice Calc with the file as the
// template of a new untitled document, then the desktop's default application.
class DesktopSpreadsheetLauncher : public SpreadsheetLauncher
{
public:
    static constexpr const char* kProgramVariable = "ALBARIUM_SPREADSHEET";

    // What open() tries, in order, for this file.
    static QList<LaunchCommand> commandsFor(const QString& file);
    void open(const QString& file) override;
};

// The launcher the report uses; null puts the desktop's launcher back.
void SetSpreadsheetLauncher(std::unique_ptr<SpreadsheetLauncher> launcher);
SpreadsheetLauncher& CurrentSpreadsheetLauncher();

} // namespace albarium
