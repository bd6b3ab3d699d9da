#include "ExcelReport.h"

#include "AppError.h"
#include "ReportArray.h"
#include "SpreadsheetLauncher.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace albarium {

namespace {

// Excel's default palette: colour index 15 and 34.
constexpr lxw_color_t kGrey = 0xC0C0C0;
constexpr lxw_color_t kPaleTurquoise = 0xCCFFFF;
// Excel's built-in "@" (text) number format.
constexpr uint16_t kTextFormatIndex = 49;
// Excel fits the row to the 18-point title itself; a file has to say so.
constexpr double kTitleRowHeight = 23.25;
constexpr lxw_row_t kTitleRow = 0;
constexpr lxw_row_t kHeaderRow = 1;
constexpr lxw_row_t kFirstDataRow = 2;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

struct WorkbookDeleter
{
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookDeleter>;

// Turns texts into the NUL-terminated UTF-8 libxlsxwriter takes, in one reused buffer.
class Utf8Buffer
{
public:
    const char* operator()(const QString& text)
    {
        const qsizetype needed = m_encoder.requiredSpace(text.size()) + 1;
        if (m_buffer.size() < needed)
            m_buffer.resize(needed);
        char* end = m_encoder.appendToBuffer(m_buffer.data(), text);
        *end = '\0';
        return m_buffer.constData();
    }

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QByteArray m_buffer;
};

// The report's layout, written row by row so that the workbook can stream its rows.
class ReportSheet
{
public:
    ReportSheet(const QString& fileName, const QString& path) : m_path(path)
    {
        lxw_workbook_options options = {};
        options.constant_memory = kReportStreamsRows ? LXW_TRUE : LXW_FALSE;
        const QByteArray name = QFile::encodeName(fileName);
        m_workbook.reset(workbook_new_opt(name.constData(), &options));
        if (!m_workbook)
            fail(QStringLiteral("the workbook could not be created"));

        QByteArray title = m_utf8(reportTitleProperty());
        lxw_doc_properties properties = {};
        properties.title = title.data();
        check(workbook_set_properties(m_workbook.get(), &properties));

        m_sheet = workbook_add_worksheet(m_workbook.get(), m_utf8(reportSheetName()));
        if (!m_sheet)
            fail(QStringLiteral("the worksheet could not be added"));
        m_title = addFormat("Monotype Corsiva", 18, true);
        format_set_border(m_title, LXW_BORDER_MEDIUM);
        format_set_bg_color(m_title, kGrey);
        m_header = addFormat("Verdana", 8, true);
        format_set_border(m_header, LXW_BORDER_MEDIUM);
        format_set_bg_color(m_header, kGrey);
    }

    void writeTitleAndHeader()
    {
        check(worksheet_set_column(m_sheet, 0, 0, 15, nullptr));
        check(worksheet_set_column(m_sheet, 1, 1, 50, nullptr));
        check(worksheet_set_column(m_sheet, 2, 2, 15, nullptr));
        check(worksheet_set_row(m_sheet, kTitleRow, kTitleRowHeight, nullptr));
        check(worksheet_merge_range(m_sheet, kTitleRow, 0, kTitleRow, 2, m_utf8(reportTitle()),
                                    m_title));
        const QString headers[] = {QStringLiteral("Номер"), QStringLiteral("Название"),
                                   QStringLiteral("Категория")};
        for (lxw_col_t column = 0; column < 3; ++column)
            check(worksheet_write_string(m_sheet, kHeaderRow, column, m_utf8(headers[column]),
                                         m_header));
    }

    void writeData(const ReportArray& report)
    {
        const int rows = report.rowCount();
        const int columns = report.columnCount();
        for (int r = 1; r <= rows; ++r) {
            const lxw_row_t row = kFirstDataRow + lxw_row_t(r - 1);
            for (int c = 1; c <= columns; ++c) {
                lxw_format* format = dataFormat(r == 1, r == rows, c == 1, c == columns);
                // An empty text still gets its cell, so borders and fill are kept.
                check(worksheet_write_string(m_sheet, row, lxw_col_t(c - 1),
                                             m_utf8(report.at(r, c)), format),
                      r, c);
            }
        }
    }

    // Writes the file; the workbook is gone afterwards whatever the outcome.
    void close()
    {
        const lxw_error result = workbook_close(m_workbook.release());
        if (result != LXW_NO_ERROR)
            fail(QString::fromUtf8(lxw_strerror(result)));
    }

private:
    lxw_format* addFormat(const char* font, double size, bool bold)
    {
        lxw_format* format = workbook_add_format(m_workbook.get());
        if (!format)
            fail(QStringLiteral("a cell format could not be added"));
        format_set_font_name(format, font);
        format_set_font_size(format, size);
        if (bold)
            format_set_bold(format);
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        format_set_pattern(format, LXW_PATTERN_SOLID);
        return format;
    }

    // Thin lines around every data cell, medium where the cell lies on the block's edge.
    lxw_format* dataFormat(bool top, bool bottom, bool left, bool right)
    {
        const std::size_t key =
            (top ? 1u : 0u) | (bottom ? 2u : 0u) | (left ? 4u : 0u) | (right ? 8u : 0u);
        lxw_format*& format = m_data[key];
        if (format)
            return format;
        format = addFormat("Verdana", 8, false);
        format_set_align(format, LXW_ALIGN_RIGHT);
        format_set_bg_color(format, kPaleTurquoise);
        format_set_num_format_index(format, kTextFormatIndex);
        const auto side = [](bool outline) {
            return outline ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
        };
        format_set_top(format, side(top));
        format_set_bottom(format, side(bottom));
        format_set_left(format, side(left));
        format_set_right(format, side(right));
        return format;
    }

    void check(lxw_error result, int row = 0, int column = 0) const
    {
        if (result == LXW_NO_ERROR)
            return;
        QString reason = QString::fromUtf8(lxw_strerror(result));
        if (row > 0)
            reason = QStringLiteral("row %1, column %2 of the report: %3")
                         .arg(row)
                         .arg(column)
                         .arg(reason);
        fail(reason);
    }

    [[noreturn]] void fail(const QString& reason) const
    {
        throw AppError(QStringLiteral("Could not write the report '%1': %2").arg(m_path, reason));
    }

    QString m_path;
    WorkbookPtr m_workbook;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_title = nullptr;
    lxw_format* m_header = nullptr;
    std::array<lxw_format*, 16> m_data = {};
    Utf8Buffer m_utf8;
};

// Moves the finished file into place; without replace, an existing file stays and wins.
void placeFile(const QString& from, const QString& to, bool replace)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = 0;
    if (replace) {
        result = ::rename(source.constData(), target.constData());
    } else {
        result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                             RENAME_NOREPLACE);
        // Some file systems cannot rename without replacing; a hard link never replaces.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(source.constData(), target.constData());
            if (result == 0)
                ::unlink(source.constData());
        }
    }
    if (result == 0)
        return;
    if (errno == EEXIST)
        throw AppError(QStringLiteral("'%1' already exists; it is left untouched.").arg(to));
    throw AppError(QStringLiteral("Could not write the report '%1': %2").arg(to, systemError()));
}

// Makes the folder if needed and keeps it ours alone.
void makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(
            QStringLiteral("Could not create the report folder '%1': %2").arg(path, systemError()));
    struct stat info = {};
    if (::stat(native.constData(), &info) != 0)
        throw AppError(
            QStringLiteral("Could not use the report folder '%1': %2").arg(path, systemError()));
    if (!S_ISDIR(info.st_mode))
        throw AppError(QStringLiteral("The report folder '%1' is not a folder.").arg(path));
    if (info.st_uid != ::geteuid())
        throw AppError(QStringLiteral("The report folder '%1' belongs to another user.").arg(path));
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw AppError(QStringLiteral("Could not make the report folder '%1' private: %2")
                           .arg(path, systemError()));
}

} // namespace

void WriteReportWorkbook(const ReportArray& report, const QString& path, bool replaceExisting)
{
    if (path.isEmpty())
        throw AppError(QStringLiteral("No file name is given for the report."));
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw AppError(
            QStringLiteral("Could not write the report '%1': %2")
                .arg(path, folderInfo.exists()
                               ? QStringLiteral("'%1' is not a folder.").arg(folder)
                               : QStringLiteral("the folder '%1' does not exist.").arg(folder)));
    if (!replaceExisting && (target.exists() || target.isSymLink()))
        throw AppError(QStringLiteral("'%1' already exists; it is left untouched.").arg(path));

    QTemporaryFile temp(folder + QStringLiteral("/.report-XXXXXX.xlsx.tmp"));
    if (!temp.open())
        throw AppError(
            QStringLiteral("Could not write the report '%1': %2").arg(path, temp.errorString()));
    temp.close();

    ReportSheet sheet(temp.fileName(), path);
    sheet.writeTitleAndHeader();
    sheet.writeData(report);
    sheet.close();

    QFile::setPermissions(temp.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther);
    placeFile(temp.fileName(), target.absoluteFilePath(), replaceExisting);
    temp.setAutoRemove(false);
}

QString ReportFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        throw AppError(QStringLiteral("There is no cache folder to write the report to."));
    if (!QDir().mkpath(cache))
        throw AppError(QStringLiteral("Could not create the folder '%1'.").arg(cache));
    QString folder = cache + QStringLiteral("/Velmora-Albarium");
    makePrivateFolder(folder);
    folder += QStringLiteral("/reports");
    makePrivateFolder(folder);
    return folder;
}

void ExportToExcel(const ReportArray& report, QObject* owner)
{
    // Nothing outlives the call, so the owner has nothing to hold.
    Q_UNUSED(owner);
    const QString folder = ReportFolder();
    // A unique name, so an earlier report that is still open is never touched.
    QTemporaryFile file(folder + QLatin1Char('/') + reportSheetName() +
                        QStringLiteral(" XXXXXX.xlsx"));
    if (!file.open())
        throw AppError(QStringLiteral("Could not write the report in '%1': %2")
                           .arg(folder, file.errorString()));
    file.close();
    WriteReportWorkbook(report, file.fileName(), true);
    file.setAutoRemove(false);
    CurrentSpreadsheetLauncher().open(file.fileName());
}

} // namespace albarium
