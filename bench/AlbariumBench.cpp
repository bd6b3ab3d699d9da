// albarium-bench: the program's operations on catalogues of 1,000, 10,000 and 100,000 discs,
// each against the floor of doing the same work with the bare tools.
#include "ReportBench.h"

#include "Application.h"
#include "CDfmList.h"
#include "CatalogueCopy.h"
#include "CatalogueFile.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DBControls.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DiscanaFREdit.h"
#include "DisplayOrder.h"
#include "VelmoraRegistry.h"
#include "dmBase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QToolButton>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// The parent's environment list, copied into each child's environment by spawnAndWait with three
// entries replaced.
extern char** environ;

using namespace albarium;

namespace {

// One cell of the results: the median time of one operation at one catalogue size, plus the median
// of the bare-tool floor when the operation has one.
struct Figure
{
    double median = 0;
    double floor = -1; // negative: the operation has no floor
};

using Table = std::map<QString, std::map<int, Figure>>;

// The order in which printTable prints rows. An operation with no entry in m_table is skipped, so
// these names must match the keys measureSize writes.
const QStringList kOperations = {
    QStringLiteral("list_open"),      QStringLiteral("category_switch"),
    QStringLiteral("refresh_locate"), QStringLiteral("locate_number"),
    QStringLiteral("locate_name"),    QStringLiteral("comment_search"),
    QStringLiteral("sort_number"),    QStringLiteral("sort_name"),
    QStringLiteral("grid_sort"),      QStringLiteral("report"),
    QStringLiteral("startup")};

// Flushes after every line so progress shows during long measurements and keeps its place among
// the output that child processes forward to the same terminal.
void say(const QString& text)
{
    fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    fflush(stdout);
}

// Takes the values by copy, so sorting leaves the caller's vector alone. The vector must not be
// empty. With an even count it takes the upper middle: {0.4, 0.1, 0.3, 0.2} sorts to {0.1, 0.2,
// 0.3, 0.4}, and index 2 gives 0.3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time of one call of work, from QElapsedTimer's nanoseconds converted to seconds.
double timeOnce(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Runs work the given number of times back to back and keeps the median, so one slow run does not
// move the figure. runs must be at least 1.
double medianOf(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timeOnce(work));
    return median(times);
}

// Comments of about 200 characters in several scripts, names and numbers of every shape.
void makeCatalogue(const QString& path, int discs)
{
    CatalogueFile::create(path, 0);
    // The seven pieces are used in rotation starting at i mod 7, so neighbouring discs get
    // comments that begin differently.
    static const char* const pieces[] = {"Установочный диск, серийный номер на коробке. ",
                                         "Latin text about the disc and its contents. ",
                                         "Ελληνικά: δίσκος με μουσική. ",
                                         "日本語のディスクの説明。",
                                         "עברית: תקליטור ישן. ",
                                         "Emoji 😀🎵 and ümlauts. ",
                                         "Сканы, письма; разное — часть 2. "};
    // A named connection of its own, so the application's default connection is not touched. It is
    // removed once the block has ended.
    const QString name = QStringLiteral("bench-make");
    {
        // The database handle lives only inside this block, so no copy of it is alive when
        // removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        // All rows go into one transaction that is committed once at the end, rather than one
        // commit per insert.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO Discana (Number, Name, Category, Type, Comment) VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < discs; ++i) {
            QString comment;
            // Appends pieces until the comment has at least 200 UTF-16 units, then truncates it to
            // exactly 200.
            for (int p = 0; comment.size() < 200; ++p)
                comment += QString::fromUtf8(pieces[(i + p) % 7]);
            comment.truncate(200);
            // Three shapes by i mod 3: i=42 gives "000042" (zero-padded to six digits), i=43 gives
            // "43", and i=44 gives "CD-44". No two discs get the same number.
            const QString number = i % 3 == 0 ? QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))
                                   : i % 3 == 1 ? QString::number(i)
                                                : QStringLiteral("CD-%1").arg(i);
            insert.addBindValue(number);
            // Disc 2 of 1000 is named "Диск 2 — Disc 998". The two numbers run in opposite
            // directions, and every name is unique.
            insert.addBindValue(QStringLiteral("Диск %1 — Disc %2").arg(i).arg(discs - i));
            // Category and Type both cycle through 1 to 5.
            insert.addBindValue(i % 5 + 1);
            insert.addBindValue(i % 5 + 1);
            insert.addBindValue(comment);
            // A failing insert throws AppError with the driver's message before anything is
            // committed.
            if (!insert.exec())
                throw AppError(insert.lastError().text());
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The floor of opening the list: SQLite's own interface stepping the statement and
// reading every column.
double rawListOpen(const QString& path)
{
    sqlite3* db = nullptr;
    // Opening the database is outside the timed work. Only preparing the statement, stepping
    // through it and reading the values are counted.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const double seconds = timeOnce([&] {
        sqlite3_stmt* statement = nullptr;
        // The same statement the plain dataset runs in measureSize, so program and floor read the
        // same rows.
        sqlite3_prepare_v2(db, "SELECT * FROM sqlCDList", -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                // Every value is read and folded into bytes (the low bit of an integer, the first
                // byte of a text), so each column really is fetched and the reads have a result
                // that is used.
                if (sqlite3_column_type(statement, c) == SQLITE_INTEGER)
                    bytes += std::size_t(sqlite3_column_int64(statement, c) & 1);
                else if (const unsigned char* text = sqlite3_column_text(statement, c))
                    bytes += std::size_t(text[0]);
            }
        sqlite3_finalize(statement);
        // The sum is only compared with zero. A list with no rows prints a note.
        if (bytes == 0)
            say(QStringLiteral("(no data)"));
    });
    sqlite3_close(db);
    return seconds;
}

// The result of one child run: seconds from just before the spawn to the timestamp the child
// reports, the peak memory the child reports, and the exit code (-1 if the child did not exit
// normally).
struct ChildRun
{
    double seconds = 0;
    qint64 peakKb = 0;
    int status = -1;
};

// Starts a program and waits for it, reading its own wall time and peak memory.
ChildRun spawnAndWait(const QString& program, const QStringList& args, const QByteArray& configHome)
{
    // The bytes are kept in storage so the pointers in argv stay valid until posix_spawn has used
    // them. argv ends with a null pointer, as exec requires.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStorage;
    // Copies the parent's environment without the three variables that are set again below, so the
    // child never receives two values for one of them.
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("XDG_CONFIG_HOME=") && !entry.startsWith("XDG_DATA_HOME=") &&
            !entry.startsWith("QT_QPA_PLATFORM="))
            envStorage.push_back(entry);
    }
    // configHome is the folder configFor wrote the catalogue path into, so the child starts on
    // that catalogue.
    envStorage.push_back("XDG_CONFIG_HOME=" + configHome);
    // The program's safety copies go beside the catalogue, never into the user's own data.
    envStorage.push_back("XDG_DATA_HOME=" + configHome + "/data");
    // The offscreen platform lets the child run with no display.
    envStorage.push_back("QT_QPA_PLATFORM=offscreen");
    // The system temporary folder is given only when the parent has no runtime folder. An existing
    // value passes through unchanged.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        envStorage.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(QDir::tempPath()));
    std::vector<char*> envp;
    for (QByteArray& item : envStorage)
        envp.push_back(item.data());
    envp.push_back(nullptr);

    ChildRun run;
    timespec started{};
    // The start time is read on the monotonic clock before the spawn, so the spawn itself falls
    // inside the measured span.
    clock_gettime(CLOCK_MONOTONIC, &started);
    // The child reports its own peak on stdout.
    QTemporaryFile output;
    output.open();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to the temporary file, where it writes its peak and its
    // timestamp.
    posix_spawn_file_actions_adddup2(&actions, output.handle(), 1);
    pid_t pid = 0;
    // argv[0] is used as a path. posix_spawn does no PATH search, so program must name the file
    // itself.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw AppError(QStringLiteral("Could not start %1").arg(program));
    int status = 0;
    // Blocks until the child ends, with no time limit.
    waitpid(pid, &status, 0);
    output.seek(0);
    // The output is read as space-separated fields: first the peak in KiB, then a timestamp in
    // nanoseconds. A missing field reads as 0.
    const QList<QByteArray> fields = output.readAll().trimmed().split(' ');
    run.peakKb = fields.value(0).toLongLong();
    const long long shownNs = fields.value(1).toLongLong();
    // The child's timestamp minus this process's start: a start of 5.000000000 s and a reported
    // 5750000000 give 0.75 s. The difference only makes sense if the child reports on
    // CLOCK_MONOTONIC too.
    run.seconds = double(shownNs - (started.tv_sec * 1000000000LL + started.tv_nsec)) / 1e9;
    // Death by a signal gives -1, which startup treats like any other nonzero code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The catalogue sizes to measure and the number of runs for each measurement, 5 unless --runs says
// otherwise.
struct Sizes
{
    std::vector<int> discs;
    int runs = 5;
};

// Measures every size within this one process except start-up and the report, which run as child
// processes. Results are collected in maps keyed by disc count. run must come before printTable or
// json.
class Bench
{
public:
    // selfPath is this program, started again for the report children. probePath is the program
    // started for each start-up measurement.
    Bench(QString selfPath, QString probePath)
        : m_self(std::move(selfPath)), m_probe(std::move(probePath))
    {
    }

    void run(const Sizes& sizes)
    {
        // The temporary folder lives only while run does. All catalogues are deleted when run
        // returns, and m_work is only meaningful until then.
        QTemporaryDir work;
        m_work = work.path();
        // The empty start-up is measured first because its peak is the base of the memory limit
        // that printTable prints.
        measureEmptyStartup();
        for (const int discs : sizes.discs)
            measureSize(discs, discs >= 100000 ? std::max(3, sizes.runs - 2) : sizes.runs);
    }

    void printTable() const
    {
        say(QString());
        // A negative field width left-aligns the operation name. Positive widths right-align the
        // numbers.
        say(QStringLiteral("%1 %2 %3 %4 %5")
                .arg(QStringLiteral("operation"), -16)
                .arg(QStringLiteral("discs"), 8)
                .arg(QStringLiteral("median s"), 10)
                .arg(QStringLiteral("floor s"), 10)
                .arg(QStringLiteral("ratio"), 7));
        for (const QString& op : kOperations) {
            const auto it = m_table.find(op);
            if (it == m_table.end())
                continue;
            for (const auto& [discs, figure] : it->second) {
                say(QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(op, -16)
                        .arg(discs, 8)
                        .arg(figure.median, 10, 'f', 4)
                        .arg(figure.floor >= 0 ? QString::number(figure.floor, 'f', 4)
                                               : QStringLiteral("-"),
                             10)
                        .arg(figure.floor > 0
                                 ? QString::number(figure.median / figure.floor, 'f', 2)
                                 : QStringLiteral("-"),
                             7));
            }
        }
        say(QString());
        say(QStringLiteral("start-up on an empty catalogue: %1 s, peak %2 MiB")
                .arg(m_emptyStartup, 0, 'f', 3)
                .arg(double(m_emptyPeakKb) / 1024, 0, 'f', 1));
        // measureSize fills m_peakKb and m_catalogueBytes for the same sizes, so at() finds every
        // disc count this loop visits.
        for (const auto& [discs, peak] : m_peakKb)
            say(QStringLiteral("%1 discs: catalogue %2 MiB, peak with the list open %3 MiB "
                               "(limit 3 x file + empty program = %4 MiB)")
                    .arg(discs, 7)
                    .arg(double(m_catalogueBytes.at(discs)) / 1048576, 0, 'f', 1)
                    .arg(double(peak) / 1024, 0, 'f', 1)
                    .arg((3.0 * double(m_catalogueBytes.at(discs)) + double(m_emptyPeakKb) * 1024) /
                             1048576,
                         0, 'f', 1));
    }

    // Mirrors the table: each operation holds its sizes under string keys. floor_s and ratio
    // appear only when a floor exists, and ratio is 0 when the floor is 0. Memory figures are
    // converted from KiB to bytes.
    QJsonObject json() const
    {
        QJsonObject operations;
        for (const auto& [op, bySize] : m_table) {
            QJsonObject sizes;
            for (const auto& [discs, figure] : bySize) {
                QJsonObject entry{{QStringLiteral("median_s"), figure.median}};
                if (figure.floor >= 0) {
                    entry.insert(QStringLiteral("floor_s"), figure.floor);
                    entry.insert(QStringLiteral("ratio"),
                                 figure.floor > 0 ? figure.median / figure.floor : 0.0);
                }
                sizes.insert(QString::number(discs), entry);
            }
            operations.insert(op, sizes);
        }
        QJsonObject peaks;
        for (const auto& [discs, kb] : m_peakKb)
            peaks.insert(QString::number(discs), double(kb) * 1024);
        QJsonObject bytes;
        for (const auto& [discs, size] : m_catalogueBytes)
            bytes.insert(QString::number(discs), double(size));
        return {{QStringLiteral("operations"), operations},
                {QStringLiteral("peak_rss_bytes"), peaks},
                {QStringLiteral("catalogue_bytes"), bytes},
                {QStringLiteral("empty_startup_s"), m_emptyStartup},
                {QStringLiteral("empty_peak_rss_bytes"), double(m_emptyPeakKb) * 1024}};
    }

private:
    // Writes the catalogue as the DBPath setting into a config folder beside the catalogue, then
    // puts XDG_CONFIG_HOME back, so this process's own settings are left alone. The returned
    // folder is the one the children get.
    QByteArray configFor(const QString& catalogue)
    {
        const QString config = QFileInfo(catalogue).absolutePath() + QStringLiteral("/config");
        QDir().mkpath(config);
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        // The setting is written while XDG_CONFIG_HOME names the benchmark folder, the same value
        // spawnAndWait gives the child.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        WriteRegValue(RegRoot::HKEY_CURRENT_USER,
                      QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"),
                      QStringLiteral("DBPath"), catalogue);
        qputenv("XDG_CONFIG_HOME", previous);
        return QFile::encodeName(config);
    }

    // Starts the probe the given number of times. The time is the median of the runs and the peak
    // is the largest any run reported. The returned status is 0 because any failing run has
    // already thrown.
    ChildRun startup(const QString& catalogue, int runs)
    {
        const QByteArray config = configFor(catalogue);
        std::vector<double> times;
        qint64 peak = 0;
        for (int i = 0; i < runs; ++i) {
            const ChildRun run = spawnAndWait(m_probe, {}, config);
            if (run.status != 0)
                throw AppError(QStringLiteral("The program did not start on %1").arg(catalogue));
            times.push_back(run.seconds);
            peak = std::max(peak, run.peakKb);
        }
        return {median(times), peak, 0};
    }

    void measureEmptyStartup()
    {
        // The empty catalogue gets a folder of its own, so its config folder is separate from
        // those of the sized catalogues.
        const QString folder = m_work + QStringLiteral("/empty");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Albarium.mdb");
        CatalogueFile::create(path, 0);
        // Always five runs, whatever --runs says.
        const ChildRun run = startup(path, 5);
        m_emptyStartup = run.seconds;
        m_emptyPeakKb = run.peakKb;
    }

    void measureSize(int discs, int runs)
    {
        say(QStringLiteral("Measuring %1 discs...").arg(discs));
        // Each size has its own folder. Its config folder and the report files are placed in it.
        const QString folder = m_work + QStringLiteral("/%1").arg(discs);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Albarium.mdb");
        makeCatalogue(path, discs);
        // The file size after filling, used for the memory limit in printTable and for
        // catalogue_bytes in the JSON.
        m_catalogueBytes[discs] = QFileInfo(path).size();

        // The window and its datasets as the program builds them, offscreen.
        TdmMain module(Application());
        // The module's connection is opened before the window is created, in the same order
        // runSaveLoop and runLongComment use.
        module.cnGeneral->setConnectionString(Connection::buildConnectionString(path));
        module.cnGeneral->setConnected(true);
        TCDListFM* window = nullptr;
        Application()->CreateForm(window);
        // The window is shown offscreen, so the grid's painting is part of the timed clicks.
        window->show();
        // The window's own dataset. The variable is pointed at the plain dataset further down.
        DataSet* list = window->taCDList;

        // Opening alone: closing (freeing the previous list) is not part of it.
        auto& listOpen = m_table[QStringLiteral("list_open")][discs];
        std::vector<double> opens;
        for (int i = 0; i < runs; ++i) {
            // Closing happens outside the timed lambda, so only Open is counted.
            list->Close();
            opens.push_back(timeOnce([&] { list->Open(); }));
        }
        listOpen.median = median(opens);
        // The floor calls rawListOpen once per run. Each call opens its own SQLite connection
        // outside its timing, and the median of those times is kept.
        listOpen.floor = median([&] {
            std::vector<double> v;
            for (int i = 0; i < runs; ++i)
                v.push_back(rawListOpen(path));
            return v;
        }());

        // One run makes two switches (to music and back to all), so the time is halved to give one
        // switch. This operation has no floor.
        m_table[QStringLiteral("category_switch")][discs].median =
            medianOf(runs,
                     [&] {
                         window->acMusic->Execute();
                         window->acAll->Execute();
                     }) /
            2;
        // The cursor is placed on the middle record before refresh-and-locate is timed. -1 is
        // passed to RefreshAndLocate as it is.
        list->setRecNo(list->RecordCount() / 2);
        m_table[QStringLiteral("refresh_locate")][discs].median =
            medianOf(runs, [&] { window->RefreshAndLocate(-1); });

        // A click on the name's title as the user makes it, the grid's redraw included: the
        // first click of each round sorts ascending; the next two reverse it and return to the
        // statement's order.
        std::vector<double> clicks;
        // Only the first click of each round is timed. The two untimed clicks bring the grid back
        // to the statement's order, so every timed click starts from the same state.
        for (int i = 0; i < runs; ++i) {
            clicks.push_back(timeOnce([&] {
                window->grDiscanaTitleClick(1);
                // Pending events are handled inside the timing, so the queued redraw is counted.
                QCoreApplication::processEvents();
            }));
            window->grDiscanaTitleClick(1);
            window->grDiscanaTitleClick(1);
        }
        m_table[QStringLiteral("grid_sort")][discs].median = median(clicks);

        // Locating and searching are the dataset's own work: measured on a dataset of the same
        // statement that no window shows, so no repaint is counted.
        DataSet plain;
        // Shares the window's connection, so both datasets read the same catalogue.
        plain.setConnection(module.cnGeneral);
        plain.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        plain.declareField(QStringLiteral("Comment"), FieldKind::Memo);
        plain.Open();
        list = &plain;
        // Needs at least one disc, because locate searches for the value in the last row.
        const int last = list->RecordCount() - 1;
        const int numberColumn = list->fieldIndex(QStringLiteral("Number"));
        const int nameColumn = list->fieldIndex(QStringLiteral("Name"));
        const int commentColumn = list->fieldIndex(QStringLiteral("Comment"));
        std::vector<QString> numbers, names, comments;
        // Every value is read once, untimed, into plain vectors that the floors work on.
        for (int row = 0; row <= last; ++row) {
            numbers.push_back(list->value(row, numberColumn).toString());
            names.push_back(list->value(row, nameColumn).toString());
            comments.push_back(list->value(row, commentColumn).toString());
        }
        auto locate = [&](const QString& column, const std::vector<QString>& values,
                          const QString& key) {
            // The last row's value is the target. Numbers and names are unique by makeCatalogue,
            // so both the dataset and the floor must walk the whole list to reach it.
            const QString wanted = values.back();
            Figure& figure = m_table[key][discs];
            figure.median = medianOf(runs, [&] {
                // First() before each Locate, so every search starts at the top. A search that
                // finds nothing throws.
                list->First();
                if (!list->Locate(column, wanted))
                    throw AppError(QStringLiteral("locate failed"));
            });
            figure.floor = medianOf(runs, [&] {
                // volatile makes the found index count as used, so the scan is really carried out.
                volatile std::size_t found = 0;
                for (std::size_t i = 0; i < values.size(); ++i)
                    if (values[i] == wanted) {
                        found = i;
                        break;
                    }
                (void)found;
            });
        };
        locate(QStringLiteral("Number"), numbers, QStringLiteral("locate_number"));
        locate(QStringLiteral("Name"), names, QStringLiteral("locate_name"));

        // A text that appears in no comment, so both FindInMemo and the floor read every comment.
        // Finding it throws.
        const QString absent = QStringLiteral("Такого текста нет нигде");
        Figure& search = m_table[QStringLiteral("comment_search")][discs];
        search.median = medianOf(runs, [&] {
            list->First();
            if (FindInMemo(*list, list->FieldByName(QStringLiteral("Comment")), absent))
                throw AppError(QStringLiteral("found the absent text"));
        });
        search.floor = medianOf(runs, [&] {
            volatile bool found = false;
            for (const QString& comment : comments)
                if (comment.contains(absent)) {
                    found = true;
                    break;
                }
            (void)found;
        });
        // A header click's sort, keys built from the snapshot included, against the floor of
        // sorting keys built beforehand.
        auto sortBy = [&](const QString& column, const std::vector<QString>& values,
                          const QString& key) {
            Figure& figure = m_table[key][discs];
            std::vector<double> sorts;
            for (int i = 0; i < runs; ++i) {
                // The sort order is cleared before each timed run, so every setSortOrder sorts
                // from the statement's order.
                list->clearSortOrder();
                sorts.push_back(timeOnce([&] { list->setSortOrder(column, Qt::AscendingOrder); }));
            }
            // Cleared once more, so the next sortBy and all later steps see the statement's order.
            list->clearSortOrder();
            figure.median = median(sorts);
            // The collator keys are built outside the timing in each round. Only std::sort is
            // timed.
            const QCollator collator = listCollator();
            std::vector<double> floors;
            for (int i = 0; i < runs; ++i) {
                // The keys are rebuilt every round, because sorting leaves them in order and
                // sorting keys that are already sorted would be a different case.
                std::vector<QCollatorSortKey> keys;
                keys.reserve(values.size());
                for (const QString& value : values)
                    keys.push_back(collator.sortKey(value));
                floors.push_back(timeOnce([&] { std::sort(keys.begin(), keys.end()); }));
            }
            figure.floor = median(floors);
        };
        sortBy(QStringLiteral("Number"), numbers, QStringLiteral("sort_number"));
        sortBy(QStringLiteral("Name"), names, QStringLiteral("sort_name"));

        // The window is deleted before the children start, so the report is measured with no
        // window left in this process.
        delete window;
        detail::ResetSharedCommand();

        // The report and the bare writer each in a process of its own.
        std::vector<double> report, bare;
        // At most three runs: min(runs, 3), so the default 5 gives 3.
        for (int i = 0; i < std::min(runs, 3); ++i) {
            report.push_back(
                bench::measureInChild(m_self, {QStringLiteral("report"), path,
                                               folder + QStringLiteral("/report.xlsx")})
                    .seconds);
            bare.push_back(
                bench::measureInChild(m_self, {QStringLiteral("bare"), QString::number(discs),
                                               folder + QStringLiteral("/bare.xlsx"),
                                               QStringLiteral("streaming")})
                    .seconds);
        }
        // The report's median becomes the figure and the bare writer's median becomes its floor.
        m_table[QStringLiteral("report")][discs] = {median(report), median(bare)};

        // Start-up is measured last on this catalogue. The peak from these starts is the "peak
        // with the list open" that printTable prints.
        const ChildRun start = startup(path, runs);
        m_table[QStringLiteral("startup")][discs].median = start.seconds;
        m_peakKb[discs] = start.peakKb;
    }

    QString m_self;
    QString m_probe;
    QString m_work;
    // Operation name, then disc count, then its Figure. std::map keeps the sizes ascending in the
    // printout.
    Table m_table;
    // Peak resident memory in KiB for each size. m_catalogueBytes holds file sizes in bytes.
    std::map<int, qint64> m_peakKb;
    std::map<int, qint64> m_catalogueBytes;
    double m_emptyStartup = 0;
    qint64 m_emptyPeakKb = 0;
};

// The list on a PostgreSQL server: the program's open against its floor, libpq reading
// the same statement over the same socket into nothing, in the same run.
double rawServerListOpen(PGconn* connection)
{
    // PQexec fetches the whole result into memory before it returns. The caller times this
    // function, and the byte count it returns is not used as a time.
    PGresult* result = PQexec(connection, "SELECT * FROM sqlCDList");
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        throw AppError(QString::fromUtf8(PQresultErrorMessage(result)));
    std::size_t bytes = 0;
    const int rows = PQntuples(result);
    const int columns = PQnfields(result);
    // Summing every value's length makes the loop visit each field.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            bytes += std::size_t(PQgetlength(result, r, c));
    PQclear(result);
    return double(bytes);
}

// A private server in a temporary folder, on a Unix socket there, for one run.
class ThrowawayServer
{
public:
    // m_dir is declared before m_folder, so it already exists when m_folder is built from its
    // path.
    ThrowawayServer() : m_folder(m_dir.path() + QStringLiteral("/server"))
    {
        // The server runs as its own account when we are root; it must reach its folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ExeGroup | QFile::ExeOther);
        // The script is run with sh, the word start and the folder. A nonzero exit throws.
        if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral(ALBARIUM_PG_SERVER_SCRIPT),
                                                     QStringLiteral("start"), m_folder}) != 0)
            throw AppError(QStringLiteral("The throwaway PostgreSQL server did not start."));
        // A folder path as host makes libpq connect through the Unix socket in that folder.
        PGconn* admin = PQconnectdb(
            QStringLiteral("host=%1 user=postgres dbname=postgres").arg(m_folder).toUtf8());
        // A UTF-8 database built from template0, so any script in the catalogue's texts can be
        // stored.
        PGresult* made = PQexec(admin, "CREATE DATABASE albarium_bench TEMPLATE template0 "
                                       "ENCODING 'UTF8'");
        const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
        PQclear(made);
        // The admin connection is closed before the check, so it is closed whether creation
        // succeeded or not.
        PQfinish(admin);
        if (!ok)
            throw AppError(QStringLiteral("Could not make the benchmark's database."));
    }
    ~ThrowawayServer()
    {
        // Stops the server with the same script. After this body, m_dir removes the folder.
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral(ALBARIUM_PG_SERVER_SCRIPT),
                                                 QStringLiteral("stop"), m_folder});
    }
    QString uri() const
    {
        // The socket folder is passed as host, with the database the constructor made.
        return QStringLiteral("postgresql:///albarium_bench?host=%1&user=postgres").arg(m_folder);
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

// Measures opening the list on a server; the figures in the shape of the file's --json.
QJsonObject runServerBench(QString uri, const std::vector<int>& sizes, int runs)
{
    // A server is started only when no address is given. unique_ptr keeps it running until the
    // function returns or throws.
    std::unique_ptr<ThrowawayServer> server;
    if (uri.isEmpty()) {
        server = std::make_unique<ThrowawayServer>();
        uri = server->uri();
    }
    // Width 24 so that list_open_postgresql fits its column.
    say(QStringLiteral("%1 %2 %3 %4 %5")
            .arg(QStringLiteral("operation"), -24)
            .arg(QStringLiteral("discs"), 7)
            .arg(QStringLiteral("median s"), 10)
            .arg(QStringLiteral("floor s"), 10)
            .arg(QStringLiteral("ratio"), 7));
    QJsonObject bySize;
    for (const int discs : sizes) {
        // A temporary folder per size, deleted at the end of each pass.
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("Albarium.mdb"));
        makeCatalogue(file, discs);
        // The catalogue is copied to the server at uri. The third argument is passed as it is.
        copyCatalogue(file, uri, true);

        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(uri));
        connection.setConnected(true);
        DataSet list;
        list.setConnection(&connection);
        list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        // Close and Open are both inside the timing here, unlike list_open on SQLite.
        const double program = medianOf(runs, [&] {
            list.Close();
            list.Open();
        });
        // A second connection, through libpq, opened outside the timing. If it fails, the function
        // throws libpq's message.
        PGconn* raw = PQconnectdb(uri.toUtf8().constData());
        if (PQstatus(raw) != CONNECTION_OK) {
            const QString reason = QString::fromUtf8(PQerrorMessage(raw));
            PQfinish(raw);
            throw AppError(reason);
        }
        // The byte count rawServerListOpen returns is dropped; only the time is kept.
        const double floor = medianOf(runs, [&] { rawServerListOpen(raw); });
        PQfinish(raw);
        say(QStringLiteral("%1 %2 %3 %4 %5")
                .arg(QStringLiteral("list_open_postgresql"), -24)
                .arg(discs, 7)
                .arg(program, 10, 'f', 4)
                .arg(floor, 10, 'f', 4)
                .arg(program / floor, 7, 'f', 2));
        // The JSON ratio is 0 when the floor is 0.
        bySize.insert(QString::number(discs),
                      QJsonObject{{QStringLiteral("median_s"), program},
                                  {QStringLiteral("floor_s"), floor},
                                  {QStringLiteral("ratio"), floor > 0 ? program / floor : 0.0}});
    }
    // The same shape as the operations part of Bench::json, with a single operation.
    return {{QStringLiteral("operations"),
             QJsonObject{{QStringLiteral("list_open_postgresql"), bySize}}}};
}

void writeJson(const QString& path, const QJsonObject& figures)
{
    QFile out(path);
    // Throws when the file cannot be opened, the write returns a negative count, or the flush
    // fails.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(figures).toJson()) < 0 ||
        !out.flush())
        throw AppError(QStringLiteral("Could not write %1").arg(path));
}

// The process's resident memory now (VmRSS) or at its peak (VmHWM), in KiB.
qint64 memoryKb(const QByteArray& key)
{
    // Linux's status file for this process. Returns -1 when it cannot be read or the key is not in
    // it.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// KiB to MiB with one decimal: 1536 gives "1.5".
QString mib(qint64 kb)
{
    return QString::number(double(kb) / 1024, 'f', 1);
}

// Saves one disc after another as the user does: the editor opens on a disc, a name is
// typed, Save writes it and the list is read again. Prints the resident memory after the
// start, after the first save and after the last.
int runSaveLoop(const QString& path, int saves)
{
    TdmMain module(Application());
    module.cnGeneral->setConnectionString(Connection::buildConnectionString(path));
    module.cnGeneral->setConnected(true);
    TCDListFM* window = nullptr;
    Application()->CreateForm(window);
    window->show();
    // Events are handled first, so the figure after start includes the first display.
    QCoreApplication::processEvents();
    say(QStringLiteral("after start: %1 MiB").arg(mib(memoryKb("VmRSS:"))));
    const int discs = window->taCDList->RecordCount();
    for (int save = 1; save <= saves; ++save) {
        // Each save picks record save × 7919 mod discs, which spreads the saves over the list:
        // with 1000 discs, save 1 gives 919 and save 2 gives 838. The product is taken in qint64,
        // and max(discs, 1) avoids taking a remainder by zero.
        window->taCDList->setRecNo(int((qint64(save) * 7919) % std::max(discs, 1)));
        window->acEditCD->Execute();
        // The editor's dataset after acEditCD. Its Name is changed the way typing would change it.
        DataSet* disc = window->FEditFrame->dsData->DataSet();
        disc->setCurrentValue(disc->fieldIndex(QStringLiteral("Name")),
                              QStringLiteral("Saved %1").arg(save));
        timespec started{};
        clock_gettime(CLOCK_MONOTONIC, &started);
        // Only btnSaveClick lies between the two clock readings. The events it queued are handled
        // afterwards, untimed.
        window->FEditFrame->btnSaveClick();
        timespec done{};
        clock_gettime(CLOCK_MONOTONIC, &done);
        QCoreApplication::processEvents();
        // Prints after the first and the last save. With saves = 1 both conditions are the same
        // save, so the line prints once. The "s" suffix appears only after more than one save.
        if (save == 1 || save == saves)
            say(QStringLiteral("after %1 save%2: %3 MiB (the save took %4 s)")
                    .arg(save)
                    .arg(save == 1 ? QString() : QStringLiteral("s"))
                    .arg(mib(memoryKb("VmRSS:")))
                    .arg(double(done.tv_sec - started.tv_sec) +
                             double(done.tv_nsec - started.tv_nsec) / 1e9,
                         0, 'f', 2));
    }
    // VmHWM is the process's peak over the whole loop.
    say(QStringLiteral("peak: %1 MiB").arg(mib(memoryKb("VmHWM:"))));
    delete window;
    return 0;
}

// A comment of 4 MB on one line, on the first disc: how long the catalogue window takes to
// show it on its comment page and in the editor, and how long each step of scrolling it
// page by page takes (the repaint included). Runs in a process of its own.
int runLongComment(const QString& path, int runs)
{
    // The connection is opened once. The window is created anew in every run.
    TdmMain module(Application());
    module.cnGeneral->setConnectionString(Connection::buildConnectionString(path));
    module.cnGeneral->setConnected(true);
    std::vector<double> shows, opens, edits;
    std::vector<double> steps;
    for (int run = 0; run < runs; ++run) {
        TCDListFM* window = nullptr;
        // The show time counts creating the window, showing it, switching to the comment page, a
        // forced repaint and the events that follow.
        shows.push_back(timeOnce([&] {
            Application()->CreateForm(window);
            window->show();
            window->pgInfo->setCurrentWidget(window->tsComment);
            window->moComment->viewport()->repaint();
            QCoreApplication::processEvents();
        }));
        // The run is stopped if the comment shown has fewer than 4 Mi characters.
        if (window->moComment->text().size() < 4 * 1024 * 1024)
            throw AppError(QStringLiteral("the long comment is not shown"));
        QScrollBar* bar = window->moComment->verticalScrollBar();
        // Fifty page steps per run, each timed with a forced repaint, then a jump to the end. All
        // 51 go into steps, and the worst is taken over every run.
        for (int page = 0; page < 50; ++page)
            steps.push_back(timeOnce([&] {
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                window->moComment->viewport()->repaint();
            }));
        steps.push_back(timeOnce([&] {
            bar->setValue(bar->maximum());
            window->moComment->viewport()->repaint();
        }));
        opens.push_back(timeOnce([&] {
            window->acEditCD->Execute();
            // Switching the editor to page index 1 and repainting its comment memo are part of the
            // timed opening.
            window->FEditFrame->pgDiscana->setCurrentIndex(1);
            window->FEditFrame->moCommentEdit->viewport()->repaint();
            QCoreApplication::processEvents();
        }));
        DBMemo* memo = window->FEditFrame->moCommentEdit;
        // One character typed at the end of the long comment, timing the insert and the repaint.
        edits.push_back(timeOnce([&] {
            QTextCursor cursor = memo->textCursor();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("!"));
            memo->setTextCursor(cursor);
            memo->viewport()->repaint();
        }));
        // Cancelled, so nothing is saved and the next run sees the same comment.
        window->FEditFrame->btnCancel->click();
        delete window;
    }
    // steps holds 51 times for each run, so it is empty only when runs is 0.
    const auto worst = *std::max_element(steps.begin(), steps.end());
    say(QStringLiteral("long_comment_show      %1 s (window shown on the comment page)")
            .arg(median(shows), 0, 'f', 3));
    say(QStringLiteral("long_comment_scroll    %1 s a page, worst %2 s")
            .arg(median(steps), 0, 'f', 4)
            .arg(worst, 0, 'f', 4));
    say(QStringLiteral("long_comment_editor    %1 s (editor shown on the comment page)")
            .arg(median(opens), 0, 'f', 3));
    say(QStringLiteral("long_comment_keystroke %1 s (a letter typed at the end)")
            .arg(median(edits), 0, 'f', 4));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Set before TApplication is constructed, because Qt chooses its platform when the application
    // object is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    QStringList args = app.arguments().mid(1);
    // The child modes are checked before any option is parsed. --child hands the remaining
    // arguments to bench::runChild.
    if (!args.isEmpty() && args.first() == QLatin1String("--child"))
        return bench::runChild(args.mid(1));
    // The other two child modes require exactly three arguments.
    if (args.size() == 3 && args.first() == QLatin1String("--save-loop-child"))
        return runSaveLoop(args.at(1), args.at(2).toInt());
    if (args.size() == 3 && args.first() == QLatin1String("--long-comment-child"))
        return runLongComment(args.at(1), args.at(2).toInt());
    // --help is recognised anywhere on the line.
    if (args.contains(QStringLiteral("--help"))) {
        say(QStringLiteral(
            "Usage: albarium-bench [--quick | --sizes N,N...] [--runs N] [--json FILE]\n"
            "       albarium-bench --save-loop DISCS [--saves N]\n"
            "       albarium-bench --long-comment [--runs N]\n"
            "       albarium-bench --engine postgresql [--uri ADDRESS] [--sizes N,N...]\n"
            "Measures the catalogue's operations on 1,000, 10,000 and 100,000 discs "
            "(--quick: 10,000 only) against their floors. --save-loop saves N discs (12) one\n"
            "after another in a catalogue of DISCS discs and prints the resident memory.\n"
            "--long-comment shows and scrolls a comment of 4 MB on one line.\n"
            "--engine postgresql measures opening the list on a server (ADDRESS names an empty "
            "database it may fill; without it, a throwaway server of its own)."));
        return 0;
    }
    Sizes sizes;
    // The sizes used when neither --quick nor --sizes is given.
    sizes.discs = {1000, 10000, 100000};
    QString jsonPath;
    QString engine;
    QString uri;
    int saveLoopDiscs = 0;
    int saves = 12;
    bool longComment = false;
    // An option that takes a value consumes the next argument. If that argument is missing, the
    // option falls through to "unknown argument" and the program exits with 2: a trailing --runs
    // is refused.
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--engine") && i + 1 < args.size())
            engine = args.at(++i);
        else if (args.at(i) == QLatin1String("--uri") && i + 1 < args.size())
            uri = args.at(++i);
        else if (args.at(i) == QLatin1String("--quick"))
            sizes.discs = {10000};
        else if (args.at(i) == QLatin1String("--sizes") && i + 1 < args.size()) {
            // --sizes replaces the defaults. A part that is not a number becomes 0.
            sizes.discs.clear();
            for (const QString& size : args.at(++i).split(QLatin1Char(',')))
                sizes.discs.push_back(size.toInt());
        } else if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            sizes.runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--json") && i + 1 < args.size())
            jsonPath = args.at(++i);
        else if (args.at(i) == QLatin1String("--save-loop") && i + 1 < args.size())
            saveLoopDiscs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--saves") && i + 1 < args.size())
            saves = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--long-comment"))
            longComment = true;
        else {
            fprintf(stderr, "albarium-bench: unknown argument %s\n", qPrintable(args.at(i)));
            return 2;
        }
    }
    // sqlite is accepted and runs the same measurements as no --engine at all.
    if (!engine.isEmpty() && engine != QLatin1String("postgresql") &&
        engine != QLatin1String("sqlite")) {
        fprintf(stderr, "albarium-bench: --engine takes sqlite or postgresql\n");
        return 2;
    }
    // --long-comment takes precedence over --save-loop and --engine.
    if (longComment) {
        QTemporaryDir work;
        const QString path = work.path() + QStringLiteral("/Albarium.mdb");
        // A small catalogue of 100 discs. Only the disc with IDDisc 1 gets the long comment.
        makeCatalogue(path, 100);
        QString comment;
        comment.reserve(4 * 1024 * 1024 + 16);
        // Words are appended until the comment has at least 4 Mi characters, the first being
        // "слово0 word ". reserve makes room in advance.
        for (int word = 0; comment.size() < 4 * 1024 * 1024; ++word)
            comment += QStringLiteral("слово%1 word ").arg(word);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("bench-comment"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery update(db);
            update.prepare(QStringLiteral("UPDATE Discana SET Comment = ? WHERE IDDisc = 1"));
            update.addBindValue(comment);
            if (!update.exec())
                throw AppError(update.lastError().text());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-comment"));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The child gets the catalogue and min(runs, 5) as its run count.
        child.start(app.applicationFilePath(), {QStringLiteral("--long-comment-child"), path,
                                                QString::number(std::min(sizes.runs, 5))});
        child.waitForFinished(-1);
        // The child's exit code becomes this program's. Its output was forwarded as it came.
        return child.exitCode();
    }
    if (saveLoopDiscs > 0) {
        // The loop runs in a process of its own, so making the catalogue is not counted.
        QTemporaryDir work;
        const QString path = work.path() + QStringLiteral("/Albarium.mdb");
        say(QStringLiteral("Making a catalogue of %1 discs...").arg(saveLoopDiscs));
        makeCatalogue(path, saveLoopDiscs);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--save-loop-child"), path, QString::number(saves)});
        child.waitForFinished(-1);
        return child.exitCode();
    }
    // The server bench and the regular bench run inside this block. An error derived from
    // std::exception is printed and exits with 1.
    try {
        if (engine == QLatin1String("postgresql")) {
            const QJsonObject figures = runServerBench(uri, sizes.discs, sizes.runs);
            if (!jsonPath.isEmpty())
                writeJson(jsonPath, figures);
            return 0;
        }
        const QString dir = QCoreApplication::applicationDirPath();
        // The start-up probe is expected in the same folder as this program.
        Bench bench(app.applicationFilePath(), dir + QStringLiteral("/albarium-startup-probe"));
        bench.run(sizes);
        bench.printTable();
        if (!jsonPath.isEmpty())
            writeJson(jsonPath, bench.json());
    } catch (const std::exception& error) {
        fprintf(stderr, "albarium-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
