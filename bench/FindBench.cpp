// albarium-find-bench: finding a file on any disc, against plocate over the same paths.
//
//   albarium-find-bench [--discs N] [--files M] [--runs R] [--keep DIR] [--count-up-to C]
//                       [--server ADDRESS]
//
// Makes a catalogue file of N discs holding M entries each (written as a scan writes them),
// then times DiscContents::find for a fixed set of pieces (frequent and rare, Latin and
// Cyrillic, in any letter case) against `plocate -i -c` over a plocate database built from
// the same paths. Matches are counted up to C (100,000, as the window counts; 0 counts them
// all). The time to the first files, which the window shows before their count, is timed too.
// Prints the writing speed, the catalogue's size per 1,000,000 paths, the median per piece and the
// medians over the set. With --server, the same catalogue is copied into the (empty) database at
// ADDRESS once and searched there too, against the file's times.
#include "CatalogueCopy.h"
#include "CatalogueFile.h"
#include "Connection.h"
#include "DiscContents.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace albarium;

namespace {

void say(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// A true median that averages the two middle values for an even count, e.g. {1, 2, 3, 4} gives
// 2.5; an empty vector gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Names as people's discs hold them; some words are everywhere, some rare.
const QStringList kTop = {QStringLiteral("Музыка"),    QStringLiteral("Фото"),
                          QStringLiteral("Документы"), QStringLiteral("Video"),
                          QStringLiteral("Backup"),    QStringLiteral("Projects"),
                          QStringLiteral("Дача"),      QStringLiteral("Лето 2004")};
// File names are a word, a number from 0 to 999, a dot and an extension, e.g. "track123.mp3".
const QStringList kWords = {
    QStringLiteral("track"),   QStringLiteral("IMG_"),    QStringLiteral("Отчёт"),
    QStringLiteral("setup"),   QStringLiteral("readme"),  QStringLiteral("Ёлка"),
    QStringLiteral("проект"),  QStringLiteral("архив"),   QStringLiteral("Report"),
    QStringLiteral("концерт"), QStringLiteral("draft"),   QStringLiteral("Beatles"),
    QStringLiteral("Битлз"),   QStringLiteral("invoice"), QStringLiteral("письмо"),
    QStringLiteral("scan"),    QStringLiteral("дом"),     QStringLiteral("holiday")};
const QStringList kExtensions = {
    QStringLiteral("mp3"), QStringLiteral("jpg"),  QStringLiteral("doc"), QStringLiteral("avi"),
    QStringLiteral("txt"), QStringLiteral("flac"), QStringLiteral("pdf"), QStringLiteral("exe")};
// The pieces searched: frequent, rare, Latin, Cyrillic, any case.
const QStringList kPieces = {
    QStringLiteral("mp3"),      QStringLiteral("JPG"),         QStringLiteral("track1"),
    QStringLiteral("музык"),    QStringLiteral("ФОТО"),        QStringLiteral("отчет"),
    QStringLiteral("backup"),   QStringLiteral("2004"),        QStringLiteral("лето"),
    QStringLiteral("Setup"),    QStringLiteral("readme7"),     QStringLiteral("ёлк"),
    QStringLiteral("дача/"),    QStringLiteral("img_12"),      QStringLiteral("битлз"),
    QStringLiteral("BEATLES"),  QStringLiteral("архив3"),      QStringLiteral("invoice99"),
    QStringLiteral("письмо5"),  QStringLiteral("holiday.exe"), QStringLiteral("zzzq"),
    QStringLiteral("концерт 1")};

struct Args
{
    int discs = 20000;
    int files = 50;
    int runs = 5;
    // As the window counts; 0 counts every match, as albarium-db find-file does.
    qint64 countUpTo = 100000;
    QString keep;
    QString server;
};

Args parse(const QStringList& args)
{
    Args parsed;
    // Reads flag–value pairs two at a time; a last flag without a value is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--discs"))
            parsed.discs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--files"))
            parsed.files = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            parsed.runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--keep"))
            parsed.keep = args[i + 1];
        else if (args[i] == QLatin1String("--count-up-to"))
            parsed.countUpTo = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--server"))
            parsed.server = args[i + 1];
    }
    return parsed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Args args = parse(app.arguments());
    QTemporaryDir temporary;
    const QString folder = args.keep.isEmpty() ? temporary.path() : args.keep;
    QDir().mkpath(folder);
    const QString catalogue = folder + QStringLiteral("/Albarium.mdb");
    const QString list = folder + QStringLiteral("/paths.txt");
    const QString plocateDb = folder + QStringLiteral("/paths.plocate");
    // The product is taken in qint64 so large counts do not overflow int, e.g. 20,000 discs of 50
    // give 1,000,000 paths, folders included.
    const qint64 paths = qint64(args.discs) * args.files;

    // The catalogue, path list and plocate database are made only when the catalogue is missing;
    // with --keep a later run reuses all three.
    if (!QFileInfo::exists(catalogue)) {
        CatalogueFile::create(catalogue, 0);
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(catalogue));
        connection.setConnected(true);
        {
            QSqlQuery query(connection.database());
            // Generating is not what is measured: one sync per disc would make a run of
            // 5,000,000 paths take an hour.
            query.exec(QStringLiteral("PRAGMA synchronous = OFF"));
            query.exec(QStringLiteral("BEGIN"));
            query.prepare(QStringLiteral("INSERT INTO Discana (Number, Name, Category, Type) "
                                         "VALUES (?, ?, 1, 1)"));
            // Disc rows are numbered 1 to N; the writer below is given d + 1 for the d-th disc
            // inserted here.
            for (int d = 0; d < args.discs; ++d) {
                query.addBindValue(QString::number(d + 1));
                query.addBindValue(QStringLiteral("Диск %1").arg(d + 1));
                query.exec();
            }
            QSqlQuery(connection.database()).exec(QStringLiteral("COMMIT"));
        }
        QFile out(list);
        out.open(QIODevice::WriteOnly);
        // A fixed seed, so the same arguments always give the same names and the same path list.
        std::mt19937 random(12345);
        QElapsedTimer writing;
        writing.start();
        for (int d = 0; d < args.discs; ++d) {
            DiscContentsWriter writer(connection, d + 1);
            qint64 index = 0;
            QList<QPair<qint64, QString>> folders;
            // A few folders at the top, one level below, then files spread among them.
            for (int f = 0; f < 3 && index < args.files; ++f) {
                const QString name = kTop[random() % kTop.size()] + QString::number(f);
                writer.add(index, -1, name.toUtf8(), 0, 1100000000, ContentKind::Folder);
                folders.append({index, name});
                ++index;
            }
            // This loop runs only when files is at least 1, so at least one folder exists for the
            // modulo.
            while (index < args.files) {
                const auto& [parent, parentPath] = folders[random() % folders.size()];
                const QString name = kWords[random() % kWords.size()] +
                                     QString::number(random() % 1000) + QLatin1Char('.') +
                                     kExtensions[random() % kExtensions.size()];
                writer.add(index, parent, name.toUtf8(), random() % 10000000, 1100000000,
                           ContentKind::File);
                // The same file's path for plocate: disc number, folder and name, e.g.
                // "/7/Фото1/track42.jpg".
                out.write(QStringLiteral("/%1/%2/%3\n").arg(d + 1).arg(parentPath, name).toUtf8());
                ++index;
            }
            // Folders are listed after their files; this index shadows the outer one.
            for (const auto& [index, path] : folders)
                out.write(QStringLiteral("/%1/%2\n").arg(d + 1).arg(path).toUtf8());
            ScanRecord record;
            // Folders are counted apart from files, e.g. 50 entries with 3 folders give 47 files.
            record.files = args.files - folders.size();
            record.folders = folders.size();
            writer.finish(record);
        }
        const double seconds = writing.elapsed() / 1000.0;
        say(QStringLiteral("written (without a sync per disc): %1 paths in %2 s (%3 paths/s)")
                .arg(paths)
                .arg(seconds, 0, 'f', 1)
                .arg(qint64(paths / std::max(seconds, 0.001))));
        out.close();
        QProcess build;
        build.start(QStringLiteral("plocate-build"), {QStringLiteral("-p"), QStringLiteral("-l"),
                                                      QStringLiteral("no"), list, plocateDb});
        // Waits with no time limit and does not check the result; the plocate timings later also
        // require the database file to exist.
        build.waitForFinished(-1);
    }
    // Size per million paths is megabytes divided by millions of paths, e.g. 300 MB for 1,000,000
    // paths gives 300.
    say(QStringLiteral("catalogue: %1 MB for %2 paths (%3 MB per 1,000,000 paths)")
            .arg(QFileInfo(catalogue).size() / 1e6, 0, 'f', 0)
            .arg(paths)
            .arg(QFileInfo(catalogue).size() / 1e6 / (paths / 1e6), 0, 'f', 0));

    Connection connection;
    connection.setConnectionString(Connection::buildConnectionString(catalogue));
    // The file is only searched from here on, so it is opened read-only.
    connection.setReadOnly(true);
    connection.setConnected(true);
    std::unique_ptr<Connection> server;
    if (!args.server.isEmpty()) {
        server = std::make_unique<Connection>();
        server->setConnectionString(Connection::buildConnectionString(args.server));
        server->setServerWait(Connection::kToolServerWaitMs);
        bool filled = false;
        // Any exception while connecting or searching, or a search that finds nothing, counts as
        // an empty server, and the catalogue is then copied there.
        try {
            server->setConnected(true);
            filled = DiscContents::find(*server, QStringLiteral("mp3"), 1, 1).total > 0;
        } catch (const std::exception&) {
        }
        if (!filled) {
            // The probing connection is dropped before copying, and a fresh one is made after the
            // copy.
            server.reset();
            QElapsedTimer copying;
            copying.start();
            copyCatalogue(catalogue, args.server, true);
            say(QStringLiteral("copied to the server in %1 s").arg(copying.elapsed() / 1000.0));
            server = std::make_unique<Connection>();
            server->setConnectionString(Connection::buildConnectionString(args.server));
            server->setConnected(true);
        }
    }
    const bool withPlocate = !QStandardPaths::findExecutable(QStringLiteral("plocate")).isEmpty() &&
                             QFileInfo::exists(plocateDb);
    // Turns the count limit of 0 into no limit at all.
    const qint64 countUpTo =
        args.countUpTo > 0 ? args.countUpTo : std::numeric_limits<qint64>::max();
    // Times one full search capped at countUpTo, and returns its match count and its over-the-cap
    // flag through the references.
    const auto timed = [&](Connection& on, const QString& piece, qint64& total, bool& more) {
        QElapsedTimer timer;
        timer.start();
        const FileSearchResult found = DiscContents::find(on, piece, 1000, countUpTo);
        total = found.total;
        more = found.moreThanTotal;
        return timer.nsecsElapsed() / 1e6;
    };
    // What the window shows first: the files, before they are counted.
    const auto timedFirst = [&](Connection& on, const QString& piece) {
        QElapsedTimer timer;
        timer.start();
        DiscContents::findFirst(on, piece, 1000, countUpTo);
        return timer.nsecsElapsed() / 1e6;
    };
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> served;
    std::vector<double> oursFirst;
    std::vector<double> servedFirst;
    say(QStringLiteral("piece\tfound\tours ms\tplocate ms\tserver ms\tours first ms\t"
                       "server first ms"));
    for (const QString& piece : kPieces) {
        std::vector<double> own;
        std::vector<double> other;
        std::vector<double> onServer;
        std::vector<double> ownFirst;
        std::vector<double> onServerFirst;
        qint64 total = 0;
        bool more = false;
        // The order within a run is file search, file first files, server first files, server
        // search, then plocate. A server count that differs from the file's is printed, and the
        // benchmark goes on.
        for (int r = 0; r < args.runs; ++r) {
            own.push_back(timed(connection, piece, total, more));
            ownFirst.push_back(timedFirst(connection, piece));
            if (server)
                onServerFirst.push_back(timedFirst(*server, piece));
            if (server) {
                qint64 serverTotal = 0;
                bool serverMore = false;
                onServer.push_back(timed(*server, piece, serverTotal, serverMore));
                if (serverTotal != total || serverMore != more)
                    say(QStringLiteral("%1: the server found %2, the file %3")
                            .arg(piece)
                            .arg(serverTotal)
                            .arg(total));
            }
            if (withPlocate) {
                QElapsedTimer timer;
                QProcess locate;
                timer.start();
                // Case-insensitive and counting only; the time includes starting the plocate
                // process.
                locate.start(QStringLiteral("plocate"),
                             {QStringLiteral("-d"), plocateDb, QStringLiteral("-i"),
                              QStringLiteral("-c"), piece});
                locate.waitForFinished(-1);
                other.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        ours.push_back(median(own));
        oursFirst.push_back(median(ownFirst));
        if (withPlocate)
            theirs.push_back(median(other));
        if (server) {
            served.push_back(median(onServer));
            servedFirst.push_back(median(onServerFirst));
        }
        // A count that reached the cap is printed with ">", e.g. ">100000".
        say(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
                .arg(piece)
                .arg(more ? QStringLiteral(">") + QString::number(total) : QString::number(total))
                .arg(median(own), 0, 'f', 1)
                .arg(withPlocate ? QString::number(median(other), 'f', 1) : QStringLiteral("-"))
                .arg(server ? QString::number(median(onServer), 'f', 1) : QStringLiteral("-"))
                .arg(median(ownFirst), 0, 'f', 1)
                .arg(server ? QString::number(median(onServerFirst), 'f', 1)
                            : QStringLiteral("-")));
    }
    // With no plocate timings, median(theirs) is 0 and the ratio prints as 0.
    say(QStringLiteral("median over the pieces: ours %1 ms, plocate %2 ms, ratio %3")
            .arg(median(ours), 0, 'f', 1)
            .arg(median(theirs), 0, 'f', 1)
            .arg(median(theirs) > 0 ? median(ours) / median(theirs) : 0, 0, 'f', 2));
    if (server)
        say(QStringLiteral("median over the pieces on the server: %1 ms, %2x the file's")
                .arg(median(served), 0, 'f', 1)
                .arg(median(ours) > 0 ? median(served) / median(ours) : 0, 0, 'f', 2));
    // oursFirst holds one median per piece, so max_element has a value to return. servedFirst is
    // only read when a server is in use.
    say(QStringLiteral("first files shown (before the count): median file %1 ms, slowest %2 "
                       "ms%3")
            .arg(median(oursFirst), 0, 'f', 1)
            .arg(*std::max_element(oursFirst.begin(), oursFirst.end()), 0, 'f', 1)
            .arg(
                server
                    ? QStringLiteral("; median server %1 ms (%2x the file's), slowest %3 ms")
                          .arg(median(servedFirst), 0, 'f', 1)
                          .arg(median(servedFirst) / std::max(median(oursFirst), 0.001), 0, 'f', 2)
                          .arg(*std::max_element(servedFirst.begin(), servedFirst.end()), 0, 'f', 1)
                    : QString()));
    return 0;
}
