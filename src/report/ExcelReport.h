#pragma once

#include <QCoreApplication>
#include <QString>

class QDateTime;
class QObject;

namespace albarium {

class ReportArray;

// Texts of the workbook.
inline QString reportTitleProperty()
{
    return QCoreApplication::translate("ExcelReport", "Список Компакт-дисков");
}
inline QString reportSheetName()
{
    return QCoreApplication::translate("ExcelReport", "Список CD");
}
inline QString reportTitle()
{
    return QCoreApplication::translate("ExcelReport", "Список компакт-дисков");
}

// The workbook is written row by row (libxlsxwriter's constant-memory mode): memory
// stays flat whatever the number of discs.
inline constexpr bool kReportStreamsRows = true;

// A worksheet has 1,048,576 rows; the title and the header take two of them.
inline constexpr qint64 kReportMaxDiscs = 1048576 - 2;

// Raises AppError, saying the limit plainly, when discs do not fit on one worksheet.
void CheckReportSize(qint64 discs);

// Writes the report as a formatted .xlsx workbook at path. The file is built under a
// temporary name in the same folder and renamed into place only when complete, so a
// failure never leaves a half-written file; an existing file at path is replaced only
// when replaceExisting is set. libxlsxwriter's working files go to that folder too; as it
// does not notice failed writes to them, the file is read back before the rename. Raises
// AppError naming the path on every failure; nothing is written when the report does not
// fit (CheckReportSize). Only a regular file is replaced (see StagedFile); a new file
// gets the mode the umask allows, a replaced one keeps its mode.
void WriteReportWorkbook(const ReportArray& report, const QString& path,
                         bool replaceExisting = true);

// The private per-user folder the shown reports are written to, created (mode 0700)
// when missing. A symbolic link in its place is refused, never followed.
QString ReportFolder();

// Shown reports older than this are removed when a new one is written.
inline constexpr int kReportKeepDays = 7;

// Removes from folder the regular files named as ExportToExcel names its reports and last
// changed more than kReportKeepDays before now; other names and symbolic links stay.
// Returns how many went.
int RemoveOldReports(const QString& folder, const QDateTime& now);

// Writes the report into a new, uniquely named workbook in ReportFolder(), removes the
// old reports there (RemoveOldReports) and opens it
// in the user's spreadsheet program through CurrentSpreadsheetLauncher(). Keeps
// nothing between calls; the owner is not needed beyond the call.
void ExportToExcel(const ReportArray& report, QObject* owner);

} // namespace albarium
