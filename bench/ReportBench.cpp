/*
 * Measures the spreadsheet report against bare libxlsxwriter loops, running each measurement in a
 * fresh child process of the same program. The parent, runReportBench, builds a temporary
 * catalogue and calls measureInChild over and over. Each child enters runChild, which sends the
 * request to timeReport, timeWriter, timeBareLoop or an idle run, then prints one line of six
 * numbers. measureInChild parses that line into a ChildResult and, optionally, the ReportPhases.
 * Summary reduces each configuration's runs to the median wall and CPU time and the largest peak
 * memory, which the parent prints as a table and as ratios.
 */
#include "ReportBench.h"

#include "CatalogueFile.h"
#include "Connection.h"
#include "DataSet.h"
#include "ExcelReport.h"
#include "ReportArray.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace albarium::bench {

namespace {

void print(const QString& text)
{
    // The newline is added before the local 8-bit conversion, so a single fputs writes the whole
    // line. The flush makes each line appear at once even when stdout is a pipe or a file.
    fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    fflush(stdout);
}

// Builds the base shared by every format of the bare loop: the font, centred text and a solid fill
// of the given colour. Callers then add borders or change the alignment; the workbook owns the
// returned format.
lxw_format* addFormat(lxw_workbook* workbook, const char* font, double size, bool bold,
                      lxw_color_t fill)
{
    lxw_format* format = workbook_add_format(workbook);
    format_set_font_name(format, font);
    format_set_font_size(format, size);
    if (bold)
        format_set_bold(format);
    // Horizontal and vertical alignment are separate properties in libxlsxwriter, so the next call
    // adds vertical centring instead of replacing this one.
    format_set_align(format, LXW_ALIGN_CENTER);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, fill);
    return format;
}

// Turns any libxlsxwriter error code into a std::runtime_error carrying its message; runChild
// catches it and exits with status 1.
void require(lxw_error result)
{
    if (result != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(result));
}

// Texts of the same lengths and scripts as the sample discs'.
const char* const kNames[] = {"Microsoft Office 2000",
                              "Герои Меча и Магии III",
                              "Фильм: Брат 2",
                              "Quake III Arena",
                              "Кино — Группа крови",
                              "Photoshop 7.0 и шрифты",
                              "Drivers, utilities",
                              "Старые документы",
                              "Сборник \"Лучшее\"",
                              "Linux Debian 12 DVD",
                              "Ария — Герой асфальта",
                              "Backup 2004-01",
                              "Энциклопедия Кирилла и Мефодия",
                              "The Matrix",
                              "Half-Life 2",
                              "Аквариум — Радио Африка"};
// Rows cycle through these five categories with i % 5, while the names cycle with i % 16.
const char* const kCategories[] = {"Программы", "Игры", "Музыка", "Видео / Графика", "Другое"};

// Takes the vector by value so the sort leaves the caller's order alone, and returns the upper
// middle for even counts: {1, 2, 3, 4} gives index 2, the value 3. It needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

void makeBenchCatalogue(const QString& path, int discs)
{
    CatalogueFile::create(path, discs);
}

// A single timer runs across three consecutive phases, and each phase is the difference of
// cumulative readings. For example, opened at 0.4 s, built at 1.1 s and written at 2.0 s give
// phases of 0.4, 0.7 and 0.9 s, and a return of 2.0.
double timeReport(const QString& catalogue, const QString& out, ReportPhases* phases)
{
    QElapsedTimer timer;
    timer.start();
    Connection connection;
    connection.setConnectionString(Connection::buildConnectionString(catalogue));
    // The connection is opened before the dataset is attached and opened.
    connection.setConnected(true);
    DataSet report;
    report.setConnection(&connection);
    report.setCommandText(ReportStatement(true, 0));
    report.Open();
    const qint64 opened = timer.nsecsElapsed();
    const ReportArray array = BuildReportArray(report);
    // Closing comes before the next reading, so its cost counts in the array phase.
    report.Close();
    const qint64 built = timer.nsecsElapsed();
    WriteReportWorkbook(array, out, true);
    const qint64 written = timer.nsecsElapsed();
    if (phases)
        *phases = {double(opened) / 1e9, double(built - opened) / 1e9,
                   double(written - built) / 1e9};
    return double(written) / 1e9;
}

// Rebuilds the report's layout with direct libxlsxwriter calls: title, header and three data
// columns with the same borders. This separates the library's own cost from the report code's. The
// timer also covers workbook_close, which writes the file.
double timeBareLoop(int rows, const QString& out, bool streaming)
{
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options = {};
    options.constant_memory = streaming ? LXW_TRUE : LXW_FALSE;
    const QByteArray name = QFile::encodeName(out);
    // workbook_new_opt signals failure with a null pointer rather than an error code, hence the
    // separate check.
    lxw_workbook* workbook = workbook_new_opt(name.constData(), &options);
    if (!workbook)
        throw std::runtime_error("workbook_new_opt failed");
    // The UTF-8 title is held in a named array so the pointer stored in properties stays valid
    // through workbook_set_properties.
    const QByteArray titleText = reportTitleProperty().toUtf8();
    lxw_doc_properties properties = {};
    properties.title = const_cast<char*>(titleText.constData());
    require(workbook_set_properties(workbook, &properties));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, reportSheetName().toUtf8().constData());

    lxw_format* title = addFormat(workbook, "Monotype Corsiva", 18, true, 0xC0C0C0);
    format_set_border(title, LXW_BORDER_MEDIUM);
    lxw_format* header = addFormat(workbook, "Verdana", 8, true, 0xC0C0C0);
    format_set_border(header, LXW_BORDER_MEDIUM);
    // Sixteen data formats are indexed by a 4-bit key, where a set bit gives that side a medium
    // border and a clear bit a thin one: 1 top, 2 bottom, 4 left, 8 right. Key 5 (1|4), for
    // example, has medium top and left borders, used by the first row's number cell.
    lxw_format* data[16] = {};
    for (unsigned key = 0; key < 16; ++key) {
        data[key] = addFormat(workbook, "Verdana", 8, false, 0xCCFFFF);
        // Replaces the centred horizontal alignment from addFormat; the vertical centring stays.
        format_set_align(data[key], LXW_ALIGN_RIGHT);
        format_set_num_format_index(data[key], 49);
        format_set_top(data[key], key & 1 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        format_set_bottom(data[key], key & 2 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        format_set_left(data[key], key & 4 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        format_set_right(data[key], key & 8 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    }

    require(worksheet_set_column(sheet, 0, 0, 15, nullptr));
    require(worksheet_set_column(sheet, 1, 1, 50, nullptr));
    require(worksheet_set_column(sheet, 2, 2, 15, nullptr));
    require(worksheet_set_row(sheet, 0, 23.25, nullptr));
    // The title spans columns 0 to 2 of row 0 and the header fills row 1, so data starts at row 2.
    require(worksheet_merge_range(sheet, 0, 0, 0, 2, reportTitle().toUtf8().constData(), title));
    require(worksheet_write_string(sheet, 1, 0, "Номер", header));
    require(worksheet_write_string(sheet, 1, 1, "Название", header));
    require(worksheet_write_string(sheet, 1, 2, "Категория", header));

    char number[32];
    // snprintf truncates rather than overruns if a number or text ever exceeds these buffers.
    char text[160];
    for (int i = 0; i < rows; ++i) {
        // Four numbering styles cycle by row. For i = 0 it gives "001", i = 1 gives "2", i = 2
        // gives "A-3", and i = 27 takes the last case: 27 / 10 + 1 = 3 and 27 % 10 = 7, so "3-7".
        switch (i % 4) {
        case 0:
            std::snprintf(number, sizeof number, "%03d", i + 1);
            break;
        case 1:
            std::snprintf(number, sizeof number, "%d", i + 1);
            break;
        case 2:
            std::snprintf(number, sizeof number, "A-%d", i + 1);
            break;
        default:
            std::snprintf(number, sizeof number, "%d-%d", i / 10 + 1, i % 10);
            break;
        }
        std::snprintf(text, sizeof text, "%s #%d", kNames[i % 16], i + 1);
        // The first row sets bit 1 (medium top) and the last row bit 2 (medium bottom); with a
        // single row both are set, giving edge 3.
        const unsigned edge = (i == 0 ? 1u : 0u) | (i == rows - 1 ? 2u : 0u);
        const lxw_row_t row = lxw_row_t(i + 2);
        // Column 0 adds the left bit and column 2 the right bit, so the data block gets a medium
        // outline with thin inner lines.
        require(worksheet_write_string(sheet, row, 0, number, data[edge | 4u]));
        require(worksheet_write_string(sheet, row, 1, text, data[edge]));
        require(worksheet_write_string(sheet, row, 2, kCategories[i % 5], data[edge | 8u]));
    }
    require(workbook_close(workbook));
    return double(timer.nsecsElapsed()) / 1e9;
}

// Reads VmHWM from /proc/self/status and returns -1 if that file cannot be opened or has no such
// line.
qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Prepends --child so the child takes the runChild path. Its stderr is forwarded to this process's
// stderr, while its stdout is captured for parsing. It waits without a timeout and throws on a
// crash, a non-zero exit, or output that is not exactly six words.
ChildResult measureInChild(const QString& program, const QStringList& childArgs,
                           ReportPhases* phases)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, QStringList{QStringLiteral("--child")} + childArgs);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw std::runtime_error("the measuring child failed");
    // Trimming removes the trailing newline, and splitting on single spaces matches the format
    // printed by runChild.
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 6)
        throw std::runtime_error("the measuring child printed no result");
    if (phases)
        *phases = {words.at(3).toDouble(), words.at(4).toDouble(), words.at(5).toDouble()};
    // The words come in the order runChild prints them: seconds, CPU seconds, peak KiB, then the
    // three phases.
    return {words.at(0).toDouble(), words.at(1).toDouble(), words.at(2).toLongLong()};
}

namespace {

// CLOCK_PROCESS_CPUTIME_ID counts user and system CPU time of every thread in this process.
double cpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Fills report rows 1 to rows with a number, a name and a category. With rows 0, as in every mode
// but writer, it sets nothing.
ReportArray makeArray(int rows)
{
    ReportArray array(rows);
    for (int i = 0; i < rows; ++i) {
        array.set(i + 1, ReportArray::Number, QString::number(i + 1));
        array.set(i + 1, ReportArray::Name,
                  QString::fromUtf8(kNames[i % 16]) + QStringLiteral(" #") +
                      QString::number(i + 1));
        array.set(i + 1, ReportArray::Category, QString::fromUtf8(kCategories[i % 5]));
    }
    return array;
}

double timeWriter(const ReportArray& array, const QString& out)
{
    QElapsedTimer timer;
    timer.start();
    WriteReportWorkbook(array, out, true);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Collects the child results of one measured configuration. Times are reduced to medians, and
// memory to the largest peak over the runs.
struct Summary
{
    QString label;
    std::vector<ChildResult> runs;

    double wall() const { return median(pick(&ChildResult::seconds)); }
    double cpu() const { return median(pick(&ChildResult::cpuSeconds)); }
    qint64 peakKb() const
    {
        qint64 peak = 0;
        for (const ChildResult& run : runs)
            peak = std::max(peak, run.peakKb);
        return peak;
    }
    // The pointer to member picks which double field of each run to gather.
    std::vector<double> pick(double ChildResult::*member) const
    {
        std::vector<double> values;
        for (const ChildResult& run : runs)
            values.push_back(run.*member);
        return values;
    }
};

QString mib(qint64 kb)
{
    return QString::number(double(kb) / 1024, 'f', 1);
}

} // namespace

// The array is built before cpuStart, so in writer mode its construction counts in neither the
// wall time nor the CPU time, though it does count in the peak memory. Idle mode does nothing,
// giving a baseline of a process with its libraries loaded. Catalogue mode leaves seconds at 0.
int runChild(const QStringList& args)
{
    try {
        const QString mode = args.value(0);
        // The writer alone is timed on an array made beforehand.
        const ReportArray array =
            makeArray(mode == QLatin1String("writer") ? args.value(1).toInt() : 0);
        const double cpuStart = cpuSeconds();
        double seconds = 0;
        ReportPhases phases;
        if (mode == QLatin1String("report") && args.size() == 3)
            seconds = timeReport(args.at(1), args.at(2), &phases);
        else if (mode == QLatin1String("bare") && args.size() == 4)
            seconds = timeBareLoop(args.at(1).toInt(), args.at(2),
                                   args.at(3) == QLatin1String("streaming"));
        else if (mode == QLatin1String("writer") && args.size() == 3)
            seconds = timeWriter(array, args.at(2));
        else if (mode == QLatin1String("catalogue") && args.size() == 3)
            makeBenchCatalogue(args.at(1), args.at(2).toInt());
        else if (mode != QLatin1String("idle"))
            throw std::runtime_error("unknown child request");
        // This CPU span covers the whole dispatched work, from connecting to closing the workbook.
        const double cpu = cpuSeconds() - cpuStart;
        // The phases stay at zero in every mode except report.
        std::printf("%.6f %.6f %lld %.6f %.6f %.6f\n", seconds, cpu,
                    static_cast<long long>(peakRssKb()), phases.query, phases.array,
                    phases.workbook);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

int runReportBench(const QString& program, const QStringList& args)
{
    int discs = 100000;
    int runs = 3;
    // Reads flag and value pairs; unknown flags and an odd trailing argument are ignored. A value
    // below 1, or a non-numeric one (toInt gives 0), becomes 1.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--discs"))
            discs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
    }
    try {
        // Removing the temporary folder on scope exit also removes the catalogue and out.xlsx.
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        const QString catalogue = dir.filePath(QStringLiteral("Albarium.mdb"));
        const QString rows = QString::number(discs);
        QElapsedTimer timer;
        timer.start();
        makeBenchCatalogue(catalogue, discs);
        print(
            QStringLiteral("Spreadsheet report, %1 discs (%2 cells), %3 runs, medians; a catalogue "
                           "made in %4 s.")
                .arg(discs)
                .arg(discs * 3)
                .arg(runs)
                .arg(double(timer.elapsed()) / 1000, 0, 'f', 2));

        // Every child writes to this one path, each run replacing the previous file.
        const QString xlsx = dir.filePath(QStringLiteral("out.xlsx"));
        Summary report{QStringLiteral("whole report (query, array, workbook)"), {}};
        Summary writer{QStringLiteral("  the writer alone, on a ready array"), {}};
        Summary streaming{QStringLiteral("bare loop, constant-memory mode (as the writer)"), {}};
        Summary plain{QStringLiteral("bare loop, libxlsxwriter's default mode"), {}};
        Summary idle{QStringLiteral("idle child (libraries loaded, nothing done)"), {}};
        // Each report run overwrites phases, so only the last run's phases are printed.
        ReportPhases phases;
        for (int run = 0; run < runs; ++run) {
            // Interleaved, so that all of them see the same load on a shared machine.
            report.runs.push_back(
                measureInChild(program, {QStringLiteral("report"), catalogue, xlsx}, &phases));
            writer.runs.push_back(measureInChild(program, {QStringLiteral("writer"), rows, xlsx}));
            streaming.runs.push_back(measureInChild(
                program, {QStringLiteral("bare"), rows, xlsx, QStringLiteral("streaming")}));
            plain.runs.push_back(measureInChild(
                program, {QStringLiteral("bare"), rows, xlsx, QStringLiteral("default")}));
        }
        // The idle child runs once, outside the loop, so its row comes from a single run.
        idle.runs.push_back(measureInChild(program, {QStringLiteral("idle")}));

        // A negative field width pads on the right, aligning the labels to the left.
        print(QStringLiteral("%1  %2  %3  %4")
                  .arg(QString(), -50)
                  .arg(QStringLiteral("wall s"), 7)
                  .arg(QStringLiteral("CPU s"), 7)
                  .arg(QStringLiteral("peak MiB"), 9));
        for (const Summary* row : {&report, &writer, &streaming, &plain, &idle})
            print(QStringLiteral("%1  %2  %3  %4")
                      .arg(row->label, -50)
                      .arg(row->wall(), 7, 'f', 3)
                      .arg(row->cpu(), 7, 'f', 3)
                      .arg(mib(row->peakKb()), 9));
        print(QStringLiteral("The last report run: query %1 s, array %2 s, workbook %3 s.")
                  .arg(phases.query, 0, 'f', 3)
                  .arg(phases.array, 0, 'f', 3)
                  .arg(phases.workbook, 0, 'f', 3));
        // Divides the report's figures by each bare loop's, default mode first and then
        // constant-memory mode.
        for (const Summary* bare : {&plain, &streaming})
            print(
                QStringLiteral("Report / %1: wall %2, CPU %3 (goal <= 1.5), peak %4 (goal <= 2.0)")
                    .arg(bare->label)
                    .arg(report.wall() / bare->wall(), 0, 'f', 2)
                    .arg(report.cpu() / bare->cpu(), 0, 'f', 2)
                    .arg(double(report.peakKb()) / double(bare->peakKb()), 0, 'f', 2));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace albarium::bench
