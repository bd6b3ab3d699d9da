#pragma once

#include <QString>

class QObject;

namespace albarium {

class ReportArray;

// Texts of the workbook.
inline QString reportTitleProperty()
{
    return QStringLiteral("Список Компакт-дисков");
}
inline QString reportSheetName()
{
    return QStringLiteral("Список CD");
}
inline QString reportTitle()
{
    return QStringLiteral("Список компакт-дисков");
}

// The workbook is written row by row (libxlsxwriter's constant-memory mode): memory
// stays flat whatever the number of discs.
inline constexpr bool kReportStreamsRows = true;

// Writes the report as a formatted .xlsx workbook at path. The file is built under a
// temporary name in the same folder and renamed into place only when complete, so a
// failure never leaves a half-written file; an existing file at path is replaced only
// when replaceExisting is set. libxlsxwriter's working files go to that folder too; as it
// does not notice failed writes to them, the file is read back before the rename. Raises
// AppError naming the path on every failure.
void WriteReportWorkbook(const ReportArray& report, const QString& path,
                         bool replaceExisting = true);

// The private per-user folder the shown reports are written to, created (mode 0700)
// when missing.
QString ReportFolder();

// Writes the report into a new, uniquely named workbook in ReportFolder() and opens it
// in the user's spreadsheet program through CurrentSpreadsheetLauncher(). Keeps
// nothing between calls; the owner is not needed beyond the call.
void ExportToExcel(const ReportArray& report, QObject* owner);

} // namespace albarium
