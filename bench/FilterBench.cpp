// albarium-filter-bench [--discs N] [--distinct-comments]: the list's filter as a person types
// into it, each key's new list timed from the key to the list shown, and the program's
// memory with the filter in use against the same list without one.
#include "CatalogueFile.h"
#include "Connection.h"
#include "DataSet.h"
#include "FoldedRows.h"
#include "ListFilter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace albarium;

namespace {

// Encodes with the local 8-bit codec rather than UTF-8, then flushes so each line shows at once.
void say(const QString& text)
{
    fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    fflush(stdout);
}

// Resident memory in mebibytes, after the C library gave back what it could.
double residentMiB()
{
#ifdef __GLIBC__
    // On glibc, hands freed heap memory back to the system first, so the figure follows live
    // allocations rather than what the allocator keeps.
    malloc_trim(0);
#endif
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field of /proc/self/statm is resident pages. It is counted at 4,096 bytes each,
    // e.g. 25,600 pages give 100 MiB. A file that cannot be opened gives -1.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

// The main bench's discs: numbers of every shape, a name in two scripts, comments of about
// 200 characters in several scripts; with distinct comments each disc's comment is its own.
void makeCatalogue(const QString& path, int discs, bool distinctComments)
{
    CatalogueFile::create(path, 0);
    static const char* const pieces[] = {"Установочный диск, серийный номер на коробке. ",
                                         "Latin text about the disc and its contents. ",
                                         "Ελληνικά: δίσκος με μουσική. ",
                                         "日本語のディスクの説明。",
                                         "עברית: תקליטור ישן. ",
                                         "Emoji 😀🎵 and ümlauts. ",
                                         "Сканы, письма; разное — часть 2. "};
    // The database handle and the query live in the inner block, so both are destroyed before
    // removeDatabase drops the named connection, as Qt requires.
    const QString name = QStringLiteral("filter-bench-make");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        // One transaction for all rows, committed once after the loop.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO Discana (Number, Name, Category, Type, Comment) VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < discs; ++i) {
            // With distinct comments each disc's comment starts with its own number, i * 7919 mod
            // 1000003, e.g. i = 1 gives 7919 and i = 2 gives 15838. The shared pieces then fill it
            // up to 200 characters.
            QString comment = distinctComments
                                  ? QStringLiteral("Коробка %1. ").arg(i * 7919 % 1000003)
                                  : QString();
            for (int p = 0; comment.size() < 200; ++p)
                comment += QString::fromUtf8(pieces[(i + p) % 7]);
            comment.truncate(200);
            // Numbers take three shapes by i mod 3: "000000", "1", "CD-2".
            const QString number = i % 3 == 0 ? QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))
                                   : i % 3 == 1 ? QString::number(i)
                                                : QStringLiteral("CD-%1").arg(i);
            // Positional values, bound in column order: Number, Name, Category, Type, Comment.
            insert.addBindValue(number);
            insert.addBindValue(QStringLiteral("Диск %1 — Disc %2").arg(i).arg(discs - i));
            insert.addBindValue(i % 5 + 1);
            insert.addBindValue(i % 5 + 1);
            insert.addBindValue(comment);
            // A failed insert aborts the program with the driver's message.
            if (!insert.exec())
                qFatal("%s", qPrintable(insert.lastError().text()));
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

struct Key
{
    // Only the time setText itself took.
    double blockedMs = 0; // how long the key held the window
    // Measured from the same start as blockedMs, so it always includes it.
    double shownMs = 0;   // from the key to its list shown
    // The list's record count once the filter is no longer busy.
    int rows = 0;
};

Key typeKey(ListFilter& filter, DataSet& list, const QString& text)
{
    Key key;
    QElapsedTimer timer;
    timer.start();
    filter.setText(text);
    key.blockedMs = double(timer.nsecsElapsed()) / 1e6;
    // Sleeps until events arrive rather than spinning, and returns only once the filter reports it
    // has finished.
    while (filter.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    key.shownMs = double(timer.nsecsElapsed()) / 1e6;
    key.rows = list.RecordCount();
    return key;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int discs = 100000;
    // Only --discs takes a value; the number after it is read wherever the flag stands.
    const qsizetype at = args.indexOf(QStringLiteral("--discs"));
    if (at >= 0 && at + 1 < args.size())
        discs = args.at(at + 1).toInt();
    const bool distinct = args.contains(QStringLiteral("--distinct-comments"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Albarium.mdb"));
    say(QStringLiteral("Making %1 discs%2...")
            .arg(discs)
            .arg(distinct ? QStringLiteral(" with distinct comments") : QString()));
    makeCatalogue(path, discs, distinct);

    // Taken before any connection exists, as the base figure.
    const double empty = residentMiB();
    Connection connection;
    connection.setConnectionString(Connection::buildConnectionString(path));
    connection.setConnected(true);
    DataSet list;
    list.setConnection(&connection);
    list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
    // The columns the filter looks in.
    list.setFilterColumns({QStringLiteral("Number"), QStringLiteral("Name"),
                           QStringLiteral("TypeName"), QStringLiteral("Comment")});
    list.Open();
    // Taken after the list is open and before the filter exists, so the filter's memory is left
    // out of this figure.
    const double withoutFilter = residentMiB();
    ListFilter filter(&list);

    // A word typed on, another word, Backspace back to the start, then a word in Latin.
    const QStringList keys = {QStringLiteral("д"),
                              QStringLiteral("ди"),
                              QStringLiteral("дис"),
                              QStringLiteral("диск"),
                              QStringLiteral("диск "),
                              QStringLiteral("диск 1"),
                              QStringLiteral("диск 12"),
                              QStringLiteral("диск 123"),
                              QStringLiteral("диск 12"),
                              QStringLiteral("диск 1"),
                              QStringLiteral("диск"),
                              QStringLiteral("дис"),
                              QStringLiteral("ди"),
                              QStringLiteral("д"),
                              QString(),
                              QStringLiteral("c"),
                              QStringLiteral("cd"),
                              QStringLiteral("cd-"),
                              QStringLiteral("cd-9"),
                              QStringLiteral("cd-99"),
                              QStringLiteral("cd-9"),
                              QStringLiteral("ümlauts 😀"),
                              QStringLiteral("δίσκος ДИСК 5")};
    double worstShown = 0;
    double worstBlocked = 0;
    double firstShown = 0;
    double withFilter = 0;
    // The key column is padded to 14 characters (negative width pads on the right), and the times
    // to 8 characters with one decimal.
    say(QStringLiteral("key | held the window ms | list shown ms | rows"));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Key key = typeKey(filter, list, keys.at(i));
        say(QStringLiteral("%1 | %2 | %3 | %4")
                .arg(keys.at(i).isEmpty() ? QStringLiteral("(empty)") : keys.at(i), -14)
                .arg(key.blockedMs, 8, 'f', 1)
                .arg(key.shownMs, 8, 'f', 1)
                .arg(key.rows));
        // The first key is kept apart from the worst figures, since it folds the list once.
        if (i == 0)
            firstShown = key.shownMs;
        else
            worstShown = std::max(worstShown, key.shownMs);
        if (i > 0)
            worstBlocked = std::max(worstBlocked, key.blockedMs);
        // Memory with the filter is read after the eighth key, "диск 123", the longest text of the
        // first word.
        if (i == 7)
            withFilter = residentMiB();
    }

    // A key that comes while an older one is still being looked for drops the older work.
    QElapsedTimer burst;
    burst.start();
    // Three keys with no wait between them; only the time to the last one's list is measured.
    filter.setText(QStringLiteral("a"));
    filter.setText(QStringLiteral("zq"));
    filter.setText(QStringLiteral("e"));
    while (filter.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double burstMs = double(burst.nsecsElapsed()) / 1e6;

    // Heap bytes held by the folded rows after every key above, shown apart from the resident
    // figure.
    const std::size_t folded = list.foldedRows()->heapBytes();
    say(QString());
    say(QStringLiteral("discs: %1").arg(discs));
    say(QStringLiteral("first key (folds the list once): %1 ms").arg(firstShown, 0, 'f', 1));
    say(QStringLiteral("every later key, worst, key to list shown: %1 ms")
            .arg(worstShown, 0, 'f', 1));
    say(QStringLiteral("every later key, worst, window held: %1 ms").arg(worstBlocked, 0, 'f', 1));
    say(QStringLiteral("three keys at once, to the last one's list: %1 ms")
            .arg(burstMs, 0, 'f', 1));
    // The ratio divides memory with the filter by memory without it, e.g. 120 MiB against 100 MiB
    // gives 1.200.
    say(QStringLiteral("memory: empty program %1 MiB, list without filter %2 MiB, with filter "
                       "%3 MiB (folded texts %4 MiB): ratio %5")
            .arg(empty, 0, 'f', 1)
            .arg(withoutFilter, 0, 'f', 1)
            .arg(withFilter, 0, 'f', 1)
            .arg(double(folded) / (1024.0 * 1024.0), 0, 'f', 1)
            .arg(withFilter / withoutFilter, 0, 'f', 3));
    return 0;
}
