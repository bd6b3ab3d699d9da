#include "ExcelReport.h"

#include "AppError.h"
#include "MachineNumbers.h"
#include "ReportArray.h"
#include "SpreadsheetLauncher.h"
#include "StagedFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <unzip.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
static_assert(kReportMaxDiscs == qint64(LXW_ROW_MAX) - kFirstDataRow);

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString incompleteReason()
{
    return QCoreApplication::translate(
        "ExcelReport", "книгу не удалось записать полностью; возможно, диск заполнен");
}

[[noreturn]] void failIncomplete(const QString& path)
{
    throw AppError(QCoreApplication::translate("ExcelReport", "Не удалось записать отчёт «%1»: %2")
                       .arg(path, incompleteReason()));
}

constexpr char kSheetPart[] = "xl/worksheets/sheet1.xml";
constexpr std::string_view kSheetDataStart = "<sheetData>";
constexpr std::string_view kSheetDataEnd = "</sheetData>";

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
    ReportSheet(const QString& fileName, const QString& path)
        : m_path(path), m_workFolder(QFile::encodeName(QFileInfo(fileName).absolutePath()))
    {
        lxw_workbook_options options = {};
        options.constant_memory = kReportStreamsRows ? LXW_TRUE : LXW_FALSE;
        // The working files sit beside the report, so that it needs room on one disk only.
        options.tmpdir = m_workFolder.data();
        const QByteArray name = QFile::encodeName(fileName);
        m_workbook.reset(workbook_new_opt(name.constData(), &options));
        if (!m_workbook)
            fail(QCoreApplication::translate("ExcelReport", "не удалось создать книгу"));

        QByteArray title = m_utf8(reportTitleProperty());
        lxw_doc_properties properties = {};
        properties.title = title.data();
        check(workbook_set_properties(m_workbook.get(), &properties));

        m_sheet = workbook_add_worksheet(m_workbook.get(), m_utf8(reportSheetName()));
        if (!m_sheet)
            fail(QCoreApplication::translate("ExcelReport", "не удалось добавить лист"));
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
        // Printed, the three columns fit one page across, however many pages down.
        worksheet_fit_to_pages(m_sheet, 1, 0);
        check(worksheet_merge_range(m_sheet, kTitleRow, 0, kTitleRow, 2, m_utf8(reportTitle()),
                                    m_title));
        const QString headers[] = {QCoreApplication::translate("ExcelReport", "Номер"),
                                   QCoreApplication::translate("ExcelReport", "Название"),
                                   QCoreApplication::translate("ExcelReport", "Категория")};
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

    // libxlsxwriter ignores failed writes to its working file of rows, so its error flag
    // is the only trace of a full disk there. Returns the size of the rows' XML, which
    // the finished sheet must hold whole; -1 when the rows are not streamed.
    long streamedRowBytes()
    {
        // The last row is otherwise written only while closing, out of our sight.
        if (m_sheet->optimize_row)
            lxw_worksheet_write_single_row(m_sheet);
        FILE* rows = m_sheet->optimize_tmpfile;
        if (!rows)
            return -1;
        if (std::fflush(rows) != 0 || std::ferror(rows))
            fail(incompleteReason());
        const long size = std::ftell(rows);
        if (size < 0)
            fail(incompleteReason());
        return size;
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
            fail(QCoreApplication::translate("ExcelReport", "не удалось добавить формат ячеек"));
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
            reason = QCoreApplication::translate("ExcelReport", "строка %1, столбец %2 отчёта: %3")
                         .arg(row)
                         .arg(column)
                         .arg(reason);
        fail(reason);
    }

    [[noreturn]] void fail(const QString& reason) const
    {
        throw AppError(
            QCoreApplication::translate("ExcelReport", "Не удалось записать отчёт «%1»: %2")
                .arg(m_path, reason));
    }

    QString m_path;
    QByteArray m_workFolder; // outlives the workbook, which may keep the pointer
    WorkbookPtr m_workbook;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_title = nullptr;
    lxw_format* m_header = nullptr;
    std::array<lxw_format*, 16> m_data = {};
    Utf8Buffer m_utf8;
};

// The finished archive read back. libxlsxwriter zips its working files even when writes
// to them failed, so a full disk shows only as a cut-off part inside a sound-looking
// archive: every part is inflated (minizip checks the headers, sizes and CRC) and must end
// as it began, and the sheet must hold all the rows' XML that was streamed. Read in
// pieces, so that memory stays flat here too.
class WorkbookCheck
{
public:
    WorkbookCheck(const QString& fileName, const QString& path, long rowBytes)
        : m_path(path), m_rowBytes(rowBytes),
          m_zip(unzOpen64(QFile::encodeName(fileName).constData()))
    {
        if (!m_zip)
            failIncomplete(m_path);
    }
    ~WorkbookCheck() { unzClose(m_zip); }
    WorkbookCheck(const WorkbookCheck&) = delete;
    WorkbookCheck& operator=(const WorkbookCheck&) = delete;

    void run()
    {
        unz_global_info64 global = {};
        if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK)
            failIncomplete(m_path);
        bool sawSheet = false;
        int result = unzGoToFirstFile(m_zip);
        for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
            if (result != UNZ_OK)
                failIncomplete(m_path);
            sawSheet = checkPart() || sawSheet;
            result = unzGoToNextFile(m_zip);
        }
        if (result != UNZ_END_OF_LIST_OF_FILE || !sawSheet)
            failIncomplete(m_path);
    }

private:
    static constexpr qsizetype kWindow = 64 * 1024;

    // Returns whether the part was the sheet.
    bool checkPart()
    {
        unz_file_info64 info = {};
        char name[256] = {};
        if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            info.size_filename >= sizeof name)
            failIncomplete(m_path);
        // Written in one go by deflate: no encryption, no data descriptor.
        if (info.compression_method != Z_DEFLATED || (info.flag & 0x0009) != 0 ||
            unzOpenCurrentFile(m_zip) != UNZ_OK)
            failIncomplete(m_path);

        // The head and the last stretch of the part are kept for the checks of its text.
        m_head.clear();
        m_tail.resize(std::size_t(2 * kWindow));
        const qsizetype capacity = 2 * kWindow;
        qsizetype filled = 0;
        quint64 total = 0;
        for (;;) {
            if (filled == capacity) {
                std::memmove(m_tail.data(), m_tail.data() + kWindow, kWindow);
                filled = kWindow;
            }
            char* out = m_tail.data() + filled;
            const int got = unzReadCurrentFile(m_zip, out, unsigned(capacity - filled));
            if (got < 0) {
                unzCloseCurrentFile(m_zip);
                failIncomplete(m_path);
            }
            if (got == 0)
                break;
            if (m_head.size() < kWindow)
                m_head.append(out, qMin<qsizetype>(got, kWindow - m_head.size()));
            filled += got;
            total += quint64(got);
        }
        // Closing a part read to its end compares its CRC.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK || total != info.uncompressed_size)
            failIncomplete(m_path);
        const std::string_view partName(name);
        if (partName.ends_with(".xml") || partName.ends_with(".rels"))
            checkText(std::string_view(m_tail.data(), std::size_t(filled)), total, partName);
        return partName == kSheetPart;
    }

    // An XML part must close the element it opens; the sheet's rows must be all there.
    void checkText(std::string_view tail, quint64 size, std::string_view name) const
    {
        const std::string_view head(m_head.constData(), std::size_t(m_head.size()));
        const std::size_t declarationEnd = head.find("?>");
        if (!head.starts_with("<?xml") || declarationEnd == std::string_view::npos)
            failIncomplete(m_path);
        const std::size_t open = head.find_first_not_of(" \t\r\n", declarationEnd + 2);
        if (open == std::string_view::npos || head[open] != '<')
            failIncomplete(m_path);
        const std::size_t nameEnd = head.find_first_of(" \t\r\n/>", open + 1);
        if (nameEnd == std::string_view::npos || nameEnd == open + 1)
            failIncomplete(m_path);
        const std::string_view root = head.substr(open + 1, nameEnd - open - 1);
        const std::size_t last = tail.find_last_not_of(" \t\r\n");
        const std::string_view text = tail.substr(0, last == std::string_view::npos ? 0 : last + 1);
        if (!text.ends_with("</" + std::string(root) + ">"))
            failIncomplete(m_path);

        if (name != kSheetPart || m_rowBytes < 0)
            return;
        // Texts in cells are escaped, so these tags can only be the sheet's own.
        const std::size_t start = head.find(kSheetDataStart);
        const std::size_t stop = tail.rfind(kSheetDataEnd);
        if (start == std::string_view::npos || stop == std::string_view::npos)
            failIncomplete(m_path);
        const qint64 rowsFrom = qint64(start + kSheetDataStart.size());
        const qint64 rowsTo = qint64(size) - qint64(tail.size()) + qint64(stop);
        if (rowsTo - rowsFrom != m_rowBytes)
            failIncomplete(m_path);
    }

    QString m_path;
    long m_rowBytes;
    unzFile m_zip;
    QByteArray m_head;
    std::vector<char> m_tail;
};

// libxlsxwriter leaves its working files open (already unlinked) when it stops part-way,
// and its archive open when the zip fails: one more deleted-but-held file on a full disk
// each attempt. What the writer opened beside the report and still holds at the end is
// closed here. Its stdio structure is lost with it: a few bytes, on failure only.
class HeldWorkFiles
{
public:
    // The kernel names open files by their resolved path, so the folder is resolved too.
    HeldWorkFiles(const QString& folder, const QString& output)
        : m_folder(QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/'),
          m_output(m_folder + QFile::encodeName(QFileInfo(output).fileName())),
          m_before(openDescriptors())
    {
    }
    ~HeldWorkFiles()
    {
        for (const int fd : openDescriptors()) {
            if (std::binary_search(m_before.begin(), m_before.end(), fd))
                continue;
            const QByteArray link = target(fd);
            const bool deleted = link.endsWith(kDeleted);
            const QByteArray name = deleted ? link.chopped(kDeleted.size()) : link;
            const bool workFile =
                deleted && name.startsWith(m_folder) && !name.mid(m_folder.size()).contains('/');
            if (workFile || name == m_output)
                ::close(fd);
        }
    }
    HeldWorkFiles(const HeldWorkFiles&) = delete;
    HeldWorkFiles& operator=(const HeldWorkFiles&) = delete;

private:
    static inline const QByteArray kDeleted = QByteArrayLiteral(" (deleted)");

    static std::vector<int> openDescriptors()
    {
        std::vector<int> fds;
        DIR* dir = ::opendir("/proc/self/fd");
        if (!dir)
            return fds;
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd != own)
                fds.push_back(int(fd));
        }
        ::closedir(dir);
        std::sort(fds.begin(), fds.end());
        return fds;
    }
    static QByteArray target(int fd)
    {
        QByteArray link(4096, Qt::Uninitialized);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t size = ::readlink(self.constData(), link.data(), std::size_t(link.size()));
        return size > 0 ? link.left(size) : QByteArray();
    }

    QByteArray m_folder;
    QByteArray m_output;
    std::vector<int> m_before;
};

// Makes the folder if needed and keeps it ours alone. A symbolic link is refused, never
// followed: its target is not ours to chmod.
void makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(
            QCoreApplication::translate("ExcelReport", "Не удалось создать папку отчётов «%1»: %2")
                .arg(path, systemError()));
    struct stat link = {};
    if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        throw AppError(QCoreApplication::translate(
                           "ExcelReport",
                           "Папка отчётов «%1» — символическая ссылка; удалите её, чтобы "
                           "программа создала там свою личную папку.")
                           .arg(path));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR)
            throw AppError(
                QCoreApplication::translate("ExcelReport", "Папка отчётов «%1» — не папка.")
                    .arg(path));
        throw AppError(
            QCoreApplication::translate("ExcelReport", "Не удалось открыть папку отчётов «%1»: %2")
                .arg(path, systemError()));
    }
    const auto close = qScopeGuard([fd] { ::close(fd); });
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        throw AppError(
            QCoreApplication::translate("ExcelReport", "Не удалось открыть папку отчётов «%1»: %2")
                .arg(path, systemError()));
    if (info.st_uid != ::geteuid())
        throw AppError(QCoreApplication::translate(
                           "ExcelReport", "Папка отчётов «%1» принадлежит другому пользователю.")
                           .arg(path));
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        throw AppError(
            QCoreApplication::translate(
                "ExcelReport", "Не удалось закрыть папку отчётов «%1» от других пользователей: %2")
                .arg(path, systemError()));
}

// The names ExportToExcel gives its reports: "<sheet name> XXXXXX.xlsx".
bool isShownReportName(const QString& name)
{
    const QString head = reportSheetName() + QLatin1Char(' ');
    const QString tail = QStringLiteral(".xlsx");
    if (name.size() != head.size() + 6 + tail.size() || !name.startsWith(head) ||
        !name.endsWith(tail))
        return false;
    for (const QChar c : QStringView(name).mid(head.size(), 6))
        if (c.unicode() > 127 || !std::isalnum(c.unicode()))
            return false;
    return true;
}

} // namespace

void CheckReportSize(qint64 discs)
{
    if (discs > kReportMaxDiscs) {
        // The numbers grouped as the desktop groups them.
        const QLocale here;
        throw AppError(QCoreApplication::translate(
                           "ExcelReport",
                           "В отчёте %1 дисков, а на листе под заголовком и шапкой помещается не "
                           "больше %2 (программы электронных таблиц ограничивают лист %3 "
                           "строками). Ничего не записано; выбирайте по одной категории.")
                           .arg(here.toString(discs), here.toString(kReportMaxDiscs),
                                here.toString(LXW_ROW_MAX)));
    }
}

void WriteReportWorkbook(const ReportArray& report, const QString& path, bool replaceExisting)
{
    if (path.isEmpty())
        throw AppError(QCoreApplication::translate("ExcelReport", "Не задано имя файла отчёта."));
    CheckReportSize(report.rowCount());
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw AppError(
            QCoreApplication::translate("ExcelReport", "Не удалось записать отчёт «%1»: %2")
                .arg(
                    path,
                    folderInfo.exists()
                        ? QCoreApplication::translate("ExcelReport", "«%1» — не папка.").arg(folder)
                        : QCoreApplication::translate("ExcelReport", "папки «%1» нет.")
                              .arg(folder)));

    StagedFile staged(path, QStringLiteral(".report-"), QStringLiteral(".xlsx.tmp"),
                      replaceExisting ? StagedFile::Existing::ReplaceRegular
                                      : StagedFile::Existing::Refuse,
                      false);
    {
        // libxlsxwriter writes widths, heights and margins with printf's "%g".
        const PlainNumbersHere plainNumbers;
        const HeldWorkFiles held(folder, staged.path());
        ReportSheet sheet(staged.path(), path);
        sheet.writeTitleAndHeader();
        sheet.writeData(report);
        const long rowBytes = sheet.streamedRowBytes();
        sheet.close();
        WorkbookCheck(staged.path(), path, rowBytes).run();
    }
    staged.commit();
}

int RemoveOldReports(const QString& folder, const QDateTime& now)
{
    const QDateTime before = now.addDays(-kReportKeepDays);
    const int dirFd = ::open(QFile::encodeName(folder).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isShownReportName(QFile::decodeName(entry->d_name)))
            continue;
        struct stat info = {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec) < before &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

QString ReportFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        throw AppError(QCoreApplication::translate("ExcelReport",
                                                   "Нет папки кэша, куда можно записать отчёт."));
    if (!QDir().mkpath(cache))
        throw AppError(QCoreApplication::translate("ExcelReport", "Не удалось создать папку «%1».")
                           .arg(cache));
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
        throw AppError(
            QCoreApplication::translate("ExcelReport", "Не удалось записать отчёт в папку «%1»: %2")
                .arg(folder, file.errorString()));
    file.close();
    WriteReportWorkbook(report, file.fileName(), true);
    file.setAutoRemove(false);
    // A report is only shown, so an old one is of no use; a week leaves time to keep one.
    RemoveOldReports(folder, QDateTime::currentDateTimeUtc());
    CurrentSpreadsheetLauncher().open(file.fileName());
}

} // namespace albarium
