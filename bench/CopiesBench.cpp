// albarium-copies-bench [--discs N] [--runs R] [--source FILE]: a safety copy of a catalogue of N
// discs (1,000,000 by default) through SQLite's online backup, against cp of the same file; the
// check after it and the fsync measured apart. The cache is warm for both.

#include "AppError.h"
#include "CatalogueFile.h"
#include "SafetyCopies.h"
#include "SqliteBackup.h"
#include "VelmoraRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace albarium;

namespace {

// Writes the text and a newline as UTF-8, then flushes so progress shows while long steps run.
void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Wall time of the callable in seconds, read in nanoseconds; an exception from the callable passes
// through and no time is returned.
double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Upper middle value for an even count, e.g. {3, 1, 2, 4} sorts to {1, 2, 3, 4} and gives 3. It
// does not check for empty input; every caller here passes one value per run, and runs is at least
// 1.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Discs as the main benchmark makes them: comments of 200 characters in several scripts.
void makeCatalogue(const QString& path, int discs)
{
    CatalogueFile::create(path, 0);
    static const char* const pieces[] = {"Установочный диск, серийный номер на коробке. ",
                                         "Latin text about the disc and its contents. ",
                                         "Ελληνικά: δίσκος με μουσική. ",
                                         "日本語のディスクの説明。",
                                         "עברית: תקליטור ישן. ",
                                         "Emoji 😀🎵 and ümlauts. ",
                                         "Сканы, письма; разное — часть 2. "};
    // Fills the table through the SQLite C API inside one transaction, so the whole fill is a
    // single commit rather than one per row.
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        throw AppError(QStringLiteral("cannot open %1").arg(path));
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Discana (Number, Name, Category, Type, Comment) "
                       "VALUES (?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    // The comment starts at piece i mod 7 and takes the following pieces in turn until it holds at
    // least 200 UTF-16 units, then it is cut to exactly 200. For example, disc 0 starts with the
    // first piece and disc 6 with the last.
    for (int i = 0; i < discs; ++i) {
        QString comment;
        for (int p = 0; comment.size() < 200; ++p)
            comment += QString::fromUtf8(pieces[(i + p) % 7]);
        comment.truncate(200);
        // Numbers come in three shapes by i mod 3: i = 0 gives "000000", i = 1 gives "1", i = 2
        // gives "CD-2" and i = 3 gives "000003".
        const QByteArray number = (i % 3 == 0 ? QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))
                                   : i % 3 == 1 ? QString::number(i)
                                                : QStringLiteral("CD-%1").arg(i))
                                      .toUtf8();
        // The second number counts down, e.g. with 1,000,000 discs, i = 5 gives "Диск 5 — Disc
        // 999995".
        const QByteArray name = QStringLiteral("Диск %1 — Disc %2").arg(i).arg(discs - i).toUtf8();
        const QByteArray text = comment.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the QByteArrays may go out
        // of scope before the step.
        sqlite3_bind_text(insert, 1, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // Category and Type both cycle through 1 to 5.
        sqlite3_bind_int(insert, 3, i % 5 + 1);
        sqlite3_bind_int(insert, 4, i % 5 + 1);
        sqlite3_bind_text(insert, 5, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw AppError(QString::fromUtf8(sqlite3_errmsg(db)));
        // The reset lets the same prepared statement serve the next row; all five values are bound
        // again each time.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Flushes the file to disk through a read-only descriptor; a file that cannot be opened is passed
// over without an error.
void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Seconds from starting the probe to its shown window.
double startupSeconds(const QString& probe, const QString& home)
{
    // The probe gets its own config and data folders under the given home and the offscreen
    // platform, so it needs no display and reads only this run's settings.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    // The start time is read from CLOCK_MONOTONIC before the process is started. The difference
    // below is only meaningful if the probe's printed time comes from the same clock.
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    process.start(probe, {});
    // Waits at most 120 s; a timeout or a nonzero exit code throws.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        throw AppError(QStringLiteral("the program did not start"));
    // The shown time is the second space-separated field of the probe's trimmed output, in
    // nanoseconds; a missing field gives 0.
    const long long shownNs =
        process.readAllStandardOutput().trimmed().split(' ').value(1).toLongLong();
    return double(shownNs - (started.tv_sec * 1000000000LL + started.tv_nsec)) / 1e9;
}

// One committed write: the file change counter moves on, so the next start makes a copy.
void touchCatalogue(const QString& path)
{
    // Setting Name to itself on the lowest IDDisc is one committed write that leaves the data
    // unchanged. Errors from opening or executing are not checked.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "UPDATE Discana SET Name = Name WHERE IDDisc = (SELECT min(IDDisc) FROM Discana)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

int measureStartup(const QString& catalogue, int runs)
{
    // The probe is looked for beside this benchmark's own executable.
    const QString probe =
        QCoreApplication::applicationDirPath() + QStringLiteral("/albarium-startup-probe");
    QTemporaryDir home;
    // Points this process at the same config folder that startupSeconds gives the probe, before
    // the catalogue path is written for it to read.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    WriteRegValue(RegRoot::HKEY_CURRENT_USER,
                  QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"),
                  QStringLiteral("DBPath"), catalogue);
    // The first start makes the copy the unchanged runs find current.
    startupSeconds(probe, home.path());
    // The order within a run matters. The unchanged start comes first, then a write, then a start
    // that must copy. That start leaves a current copy, so the next run's unchanged start needs
    // none.
    std::vector<double> copying, unchanged;
    for (int run = 0; run < runs; ++run) {
        unchanged.push_back(startupSeconds(probe, home.path()));
        touchCatalogue(catalogue);
        copying.push_back(startupSeconds(probe, home.path()));
    }
    const double ratio = median(copying) / median(unchanged);
    say(QStringLiteral("start to shown list, median of %1 runs:").arg(runs));
    say(QStringLiteral("no copy needed        %1 s").arg(median(unchanged), 0, 'f', 3));
    say(QStringLiteral("a copy made meanwhile %1 s  (%2 x)")
            .arg(median(copying), 0, 'f', 3)
            .arg(ratio, 0, 'f', 3));
    // Exits 0 when the copying start's median is within 5% of the plain one, e.g. 0.410 s against
    // 0.400 s gives 1.025 and passes.
    return ratio <= 1.05 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int discs = 1000000;
    int runs = 3;
    QString given;
    // Unlike the other benches, this loop looks at every position, one step at a time, so flags
    // may come in any order among the others.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--discs"))
            discs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--source"))
            given = args[i + 1];
    }
    // --startup takes no value and may stand anywhere among the arguments.
    const bool startup = args.contains(QStringLiteral("--startup"));
    QTemporaryDir dir;
    // A catalogue kept from an earlier run (made there when missing) saves making it again.
    const QString source = given.isEmpty() ? dir.filePath(QStringLiteral("Albarium.mdb")) : given;
    if (!QFileInfo::exists(source)) {
        say(QStringLiteral("making a catalogue of %1 discs...").arg(discs));
        makeCatalogue(source, discs);
    }
    // The size is read once, before the startup branch, and is only printed.
    const qint64 bytes = QFileInfo(source).size();
    if (startup)
        return measureStartup(source, runs);
    say(QStringLiteral("catalogue: %1 MiB").arg(double(bytes) / 1048576.0, 0, 'f', 1));

    std::vector<double> cp, backup, check, fsync, whole;
    // Once unmeasured, so the first run does not pay for the cold cache.
    QProcess::execute(QStringLiteral("cp"), {source, dir.filePath(QStringLiteral("warm"))});
    QFile::remove(dir.filePath(QStringLiteral("warm")));
    for (int run = 0; run < runs; ++run) {
        const QString plain = dir.filePath(QStringLiteral("cp-copy"));
        cp.push_back(seconds([&] {
            // --reflink=never makes GNU cp copy the data blocks rather than share them, so it does
            // the full work the backup is compared with.
            QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("--reflink=never"), source, plain});
        }));
        QFile::remove(plain);

        const QString copy = dir.filePath(QStringLiteral("backup-copy"));
        // Creates the target file, or empties an existing one, before the backup writes into it;
        // the temporary QFile closes it at once.
        QFile(copy).open(QIODevice::WriteOnly);
        backup.push_back(seconds([&] { SqliteBackup::copy(source, copy); }));
        // A copy whose check fails throws and ends the benchmark.
        check.push_back(seconds([&] {
            if (!SqliteBackup::inspect(copy, true).intact)
                throw AppError(QStringLiteral("the copy failed its check"));
        }));
        fsync.push_back(seconds([&] { syncFile(copy); }));
        QFile::remove(copy);

        // The whole safety copy is timed as one step. Every copy it lists is then removed, so each
        // run starts with none.
        const SafetyCopies copies(source, dir.filePath(QStringLiteral("copies")));
        whole.push_back(seconds([&] { copies.make(qint64(1) << 40, false); }));
        for (const SafetyCopy& made : copies.list())
            QFile::remove(made.path);
    }
    // Exits 1 when the backup's median takes more than twice cp's, e.g. cp 0.5 s and backup 1.1 s
    // give 2.2 and fail.
    const double ratio = median(backup) / median(cp);
    say(QStringLiteral("median of %1 runs, %2 discs, %3 MiB:")
            .arg(runs)
            .arg(discs)
            .arg(double(bytes) / 1048576.0, 0, 'f', 1));
    say(QStringLiteral("cp                    %1 s").arg(median(cp), 0, 'f', 3));
    say(QStringLiteral("backup (the copy)     %1 s  (%2 x cp)")
            .arg(median(backup), 0, 'f', 3)
            .arg(ratio, 0, 'f', 2));
    say(QStringLiteral("integrity check       %1 s").arg(median(check), 0, 'f', 3));
    say(QStringLiteral("fsync                 %1 s").arg(median(fsync), 0, 'f', 3));
    say(QStringLiteral("whole safety copy     %1 s  (copy, check, fsync, rename, rotation)")
            .arg(median(whole), 0, 'f', 3));
    return ratio <= 2.0 ? 0 : 1;
}
