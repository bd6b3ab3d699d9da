// albarium-scan-bench: scanning a warm folder and a disc image against the bare tools that list
// the same names: find -printf '%s %T@ %p\n' for the folder, bsdtar -tvf for the image.
#include "FolderScanner.h"
#include "ImageScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace albarium::scan;

namespace {

// Receives each scanned entry and adds its size to m_bytes, giving the timed scans a sink that
// does one addition per entry.
class CountingSink : public ScanSink
{
public:
    void entry(const ScannedEntry& entry) override { m_bytes += entry.size; }
    qint64 m_bytes = 0;
};

void say(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Returns the upper middle value for even counts, so {2, 4} gives 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds a program takes, its output going to a file (as a caller would read it).
double timeProgram(const QString& program, const QStringList& args, const QString& output)
{
    QProcess process;
    process.setStandardOutputFile(output);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    // Failing to start, or a non-zero exit, ends the whole bench through qFatal. The timing
    // includes process start-up.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return double(clock.nsecsElapsed()) / 1e9;
}

// Each call gets a fresh sink, and only the scan callable is timed.
template <typename Scan> double timeScan(const Scan& scan)
{
    CountingSink sink;
    QElapsedTimer clock;
    clock.start();
    scan(sink);
    return double(clock.nsecsElapsed()) / 1e9;
}

// entries names: folders of 100 names each, a seventh of the files with 100 bytes in them.
void makeFolder(const QString& root, int entries)
{
    // The folder itself counts as one entry, followed by up to 99 files, so each folder holds 100
    // entries. With entries = 250, for example, folder 00000 and folder 00001 get 99 files each
    // and folder 00002 gets 49. The count for the one-in-seven test runs across folders too, and
    // the other files are empty.
    int made = 0;
    for (int folder = 0; made < entries; ++folder) {
        const QString path =
            root + QStringLiteral("/folder %1").arg(folder, 5, 10, QLatin1Char('0'));
        QDir().mkpath(path);
        ++made;
        for (int file = 0; file < 99 && made < entries; ++file, ++made) {
            QFile out(path + QStringLiteral("/file %1.dat").arg(file));
            if (!out.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(out.fileName()));
            if (made % 7 == 0)
                out.write(QByteArray(100, 'x'));
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int entries = 100000;
    int runs = 5;
    bool images = true;
    const QStringList args = app.arguments();
    // A flag without its value, or any unknown argument, prints the usage and exits with status 2.
    // --entries is not clamped.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--entries") && i + 1 < args.size())
            entries = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-image"))
            images = false;
        else {
            say(QStringLiteral("Usage: albarium-scan-bench [--entries N] [--runs N] [--no-image]"));
            return 2;
        }
    }
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("medium"));
    const QString listing = dir.filePath(QStringLiteral("listing.txt"));
    say(QStringLiteral("making %1 entries...").arg(entries));
    makeFolder(root, entries);

    // Warm: the first walk reads the folders into the cache.
    timeProgram(QStringLiteral("find"),
                {root, QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")}, listing);
    std::vector<double> find, folder;
    // find and scanFolder alternate within each run, so both see the same cache and load.
    for (int r = 0; r < runs; ++r) {
        find.push_back(timeProgram(
            QStringLiteral("find"),
            {root, QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")}, listing));
        folder.push_back(timeScan([&](ScanSink& sink) { scanFolder(root, sink); }));
    }
    say(QStringLiteral("folder: find %1 s, scanFolder %2 s, ratio %3")
            .arg(median(find), 0, 'f', 3)
            .arg(median(folder), 0, 'f', 3)
            .arg(median(folder) / median(find), 0, 'f', 2));
    // The whole scan as the user runs it: the tool, the catalogue's writes and its index.
    const QString catalogue = dir.filePath(QStringLiteral("Albarium.mdb"));
    // ALBARIUM_TOOL is the program run for the catalogue's create and scan commands, and it is
    // also passed to scanImage.
    const QString tool = QStringLiteral(ALBARIUM_TOOL);
    // Each run scans into a disc of its own, as a new disc is scanned: the folder's runs
    // first, then the image's; a scan again of a disc already scanned is timed apart.
    timeProgram(tool,
                {QStringLiteral("create"), catalogue, QStringLiteral("--sample"),
                 QString::number(2 * runs)},
                listing);
    const auto scanInto = [&](int disc, const QString& source) {
        return timeProgram(tool,
                           {QStringLiteral("scan"), catalogue, QStringLiteral("--id"),
                            QString::number(disc), source},
                           listing);
    };
    std::vector<double> written;
    for (int r = 0; r < runs; ++r)
        written.push_back(scanInto(r + 1, root));
    say(QStringLiteral("folder into the catalogue: albarium-db scan %1 s, ratio to find %2")
            .arg(median(written), 0, 'f', 3)
            .arg(median(written) / median(find), 0, 'f', 2));
    // Every run rescans into disc 1, which already holds the folder from the first pass.
    std::vector<double> again;
    for (int r = 0; r < runs; ++r)
        again.push_back(scanInto(1, root));
    say(QStringLiteral("the same folder scanned again into its disc: %1 s, ratio to find %2")
            .arg(median(again), 0, 'f', 3)
            .arg(median(again) / median(find), 0, 'f', 2));
    // RUSAGE_SELF covers only this process: the in-process scanFolder calls, but not the tool or
    // find runs. On Linux, ru_maxrss is in KiB.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    say(QStringLiteral("peak resident memory of the bench so far: %1 MiB")
            .arg(double(usage.ru_maxrss) / 1024, 0, 'f', 1));
    if (!images)
        return 0;

    // The image is built from the same folder with Rock Ridge (-R) and Joliet (-J) names, so both
    // listings cover the same entries.
    const QString image = dir.filePath(QStringLiteral("medium.iso"));
    QProcess maker;
    maker.start(QStringLiteral("genisoimage"),
                {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"),
                 QStringLiteral("-o"), image, root});
    if (!maker.waitForFinished(-1) || maker.exitCode() != 0)
        qFatal("genisoimage failed: %s", maker.readAllStandardError().constData());
    // This untimed bsdtar pass reads the image into the cache, like the find warm-up above.
    timeProgram(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), image}, listing);
    std::vector<double> bsdtar, scanned;
    for (int r = 0; r < runs; ++r) {
        bsdtar.push_back(
            timeProgram(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), image}, listing));
        scanned.push_back(timeScan(
            [&](ScanSink& sink) { scanImage(QStringLiteral(ALBARIUM_TOOL), image, sink); }));
    }
    // Image scans go to the discs after the folder's, runs + 1 to 2 * runs.
    std::vector<double> imageWritten;
    for (int r = 0; r < runs; ++r)
        imageWritten.push_back(scanInto(runs + r + 1, image));
    say(QStringLiteral("image into the catalogue: albarium-db scan %1 s, ratio to bsdtar %2")
            .arg(median(imageWritten), 0, 'f', 3)
            .arg(median(imageWritten) / median(bsdtar), 0, 'f', 2));
    // Integer division reports the image size in whole MiB, rounded down.
    say(QStringLiteral("image (%1 MiB): bsdtar -tvf %2 s, scanImage %3 s, ratio %4")
            .arg(QFileInfo(image).size() / (1024 * 1024))
            .arg(median(bsdtar), 0, 'f', 3)
            .arg(median(scanned), 0, 'f', 3)
            .arg(median(scanned) / median(bsdtar), 0, 'f', 2));
    return 0;
}
