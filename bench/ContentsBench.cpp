// albarium-contents-bench: showing a large disc's contents.
//
//   albarium-contents-bench [--entries N] [--top T] [--runs R] [--keep DIR]
//
// Writes one disc of N entries (T folders and T files at the top, the folders holding
// folders of 100 files each) as a scan writes them, then times the "Содержимое" page showing
// that disc (its summary, its first level sorted, the view laid out and painted) against
// showing a disc that was never scanned. Prints the writing speed and the medians.
#include "CatalogueFile.h"
#include "Connection.h"
#include "DiscContents.h"
#include "DiscContentsPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace albarium;

namespace {

// Appends the newline before encoding so text and line end go out in one write, and flushes at
// once so each line appears right away even when stdout is piped.
void say(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Takes the vector by value so sorting leaves the caller's copy as it was; with an even count it
// returns the upper of the two middle values, e.g. {1, 2, 3, 4} gives 3, and an empty vector gives
// 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Entries take consecutive indexes from 0, and parent -1 puts an entry at the top. With 1,000,000
// entries and top 50, indexes 0–49 are folders, 50–99 are files, and the remaining 999,900 entries
// form exactly 9,900 inner folders of 1 + 100 entries each, dealt round-robin over the 50 top
// folders.
void writeDisc(Connection& connection, qint64 disc, qint64 entries, int top)
{
    DiscContentsWriter writer(connection, disc);
    qint64 index = 0;
    std::vector<qint64> topFolders;
    for (int t = 0; t < top && index < entries; ++t, ++index) {
        writer.add(index, -1, QStringLiteral("Папка %1").arg(t).toUtf8(), 0, 1100000000,
                   ContentKind::Folder);
        topFolders.push_back(index);
    }
    for (int t = 0; t < top && index < entries; ++t, ++index)
        writer.add(index, -1, QStringLiteral("file %1.txt").arg(t).toUtf8(), t, 1100000000,
                   ContentKind::File);
    // The modulo needs topFolders to be non-empty. That holds whenever this loop runs, because
    // main keeps top at least 1 and the first loop has already added at least one folder.
    for (qint64 folder = 0; index < entries; ++folder) {
        const qint64 inner = index++;
        writer.add(inner, topFolders[std::size_t(folder) % topFolders.size()],
                   QStringLiteral("альбом %1").arg(folder).toUtf8(), 0, 1100000000,
                   ContentKind::Folder);
        for (int f = 0; f < 100 && index < entries; ++f, ++index)
            writer.add(index, inner, QStringLiteral("track %1.mp3").arg(f).toUtf8(), 4000000 + f,
                       1100000000, ContentKind::File);
    }
    // The record's file count is the whole number of entries, folders included.
    ScanRecord record;
    record.label = QStringLiteral("BENCH");
    record.files = entries;
    writer.finish(record);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qint64 entries = 1000000;
    int top = 50;
    int runs = 9;
    QString keep;
    const QStringList args = app.arguments();
    // Reads flags in flag–value pairs, stepping by two. A last flag with no value is ignored, and
    // an unknown flag skips its value along with itself.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--top"))
            top = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }
    // The temporary folder is removed on exit. With --keep the folder stays, and a catalogue
    // already there is reused, so the writing step and its report are skipped.
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);
    const QString catalogue = folder + QStringLiteral("/Albarium.mdb");
    if (!QFileInfo::exists(catalogue)) {
        // Only disc 1 gets contents written below; disc 2 is the one timed later as never scanned.
        CatalogueFile::create(catalogue, 2);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(catalogue));
        connection.setConnected(true);
        QElapsedTimer writing;
        writing.start();
        writeDisc(connection, 1, entries, top);
        // The divisor has a floor of 0.001 s, so a very fast write cannot divide by zero.
        const double seconds = writing.elapsed() / 1000.0;
        say(QStringLiteral("written: %1 entries in %2 s (%3 entries/s), file %4 MB")
                .arg(entries)
                .arg(seconds, 0, 'f', 1)
                .arg(qint64(entries / std::max(seconds, 0.001)))
                .arg(QFileInfo(catalogue).size() / 1e6, 0, 'f', 0));
    }

    // A fresh connection, since the writing one lived only inside the block above; timed runs also
    // use it when the catalogue was kept.
    Connection connection;
    connection.setConnectionString(Connection::buildConnectionString(catalogue));
    connection.setConnected(true);
    // The page is shown and events drained once before timing, so its first display is not counted
    // in any run.
    DiscContentsPage page;
    page.resize(800, 600);
    page.show();
    QApplication::processEvents();
    std::vector<double> large;
    std::vector<double> unscanned;
    // Each run shows disc 1 and then disc 2, so every showing of the large disc replaces a
    // different disc. repaint() paints at once, and processEvents() runs the layout and other
    // queued work before the clock is read.
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        page.showDisc(&connection, 1);
        page.repaint();
        QApplication::processEvents();
        large.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        page.showDisc(&connection, 2);
        page.repaint();
        QApplication::processEvents();
        unscanned.push_back(timer.nsecsElapsed() / 1e6);
    }
    // large has at least one value because runs is at least 1, so max_element never points past
    // the end here.
    say(QStringLiteral("first level of a disc of %1 entries: median %2 ms (worst %3 ms); a disc "
                       "never scanned: %4 ms")
            .arg(entries)
            .arg(median(large), 0, 'f', 1)
            .arg(*std::max_element(large.begin(), large.end()), 0, 'f', 1)
            .arg(median(unscanned), 0, 'f', 1));
    return 0;
}
