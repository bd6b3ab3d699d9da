#pragma once

#include "ExcelReport.h"

#include <QString>
#include <QStringList>

// The spreadsheet report against libxlsxwriter on its own: time and peak memory.
namespace albarium::bench {

// A new catalogue with the given number of sample discs.
void makeBenchCatalogue(const QString& path, int discs);

struct ReportPhases
{
    double query = 0;    // connecting and opening the dataset
    double array = 0;    // BuildReportArray and closing the dataset
    double workbook = 0; // WriteReportWorkbook
};

// The whole report of every disc: the statement through DataSet, the report array and
// the workbook file. Returns seconds; the phases, when asked for.
double timeReport(const QString& catalogue, const QString& out, ReportPhases* phases = nullptr);

// libxlsxwriter alone writing the title, the header and rows x 3 data cells with the
// report's formats, the texts made in the loop; streaming is libxlsxwriter's
// constant-memory mode, as the report writer uses it. Returns seconds.
double timeBareLoop(int rows, const QString& out, bool streaming = kReportStreamsRows);

// This process's peak resident memory (VmHWM), in KiB.
qint64 peakRssKb();

struct ChildResult
{
    double seconds = 0;    // wall clock, of the measured work alone
    double cpuSeconds = 0; // user + system time of the child up to the end of the work
    qint64 peakKb = 0;
};

// Runs `program --child ARGS...` in a fresh process, so each measurement has a peak
// memory of its own, and reads back the seconds and peak it prints.
ChildResult measureInChild(const QString& program, const QStringList& childArgs,
                           ReportPhases* phases = nullptr);

// The child's side: "report CATALOGUE OUT", "writer ROWS OUT" (the writer alone, on an
// array made in memory), "bare ROWS OUT streaming|default", "idle", or
// "catalogue PATH DISCS" to keep a catalogue for profiling. Prints
// "<seconds> <CPU seconds> <peak KiB> <query> <array> <workbook>" and returns the exit
// status.
int runChild(const QStringList& args);

// The side-by-side run: --discs N (100000), --runs K (3).
int runReportBench(const QString& program, const QStringList& args);

} // namespace albarium::bench
