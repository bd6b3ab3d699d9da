/*
 * Runs two agents at once on one SQLite catalogue, each tagged first or second, and checks that
 * neither loses the other's work. Each agent logs its add, edit and delete steps; replay turns a
 * log into the discs that agent must have left, and discsOnDisk reads the discs whose Number
 * starts with that tag. Both must have made at least 20 steps, the database must pass its
 * integrity check, and the 20 discs the catalogue started with must still count 20.
 */
#include "FaultSupport.h"
#include "TestSupport.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using faultsupport::Agent;
using testsupport::TempCatalogue;

namespace {

using Discs = QMap<qint64, QPair<QString, QString>>; // id -> number, name

// What a program's log says its own discs must be.
Discs replay(const QStringList& lines, int& steps)
{
    // Log lines are "add ID NUMBER NAME", "edit ID NAME" and "delete ID", the name being the rest
    // of the line, spaces included. Other lines are skipped uncounted. Example: "add 31 first-1 A
    // B" then "edit 31 C" gives {31: (first-1, C)} and steps = 2.
    Discs discs;
    steps = 0;
    for (const QString& line : lines) {
        const QString op = line.section(QLatin1Char(' '), 0, 0);
        const qint64 id = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        if (op == QLatin1String("add")) {
            discs.insert(id,
                         {line.section(QLatin1Char(' '), 2, 2), line.section(QLatin1Char(' '), 3)});
        } else if (op == QLatin1String("edit")) {
            // An edit of an id this log never added means the log cannot be trusted; qFatal ends
            // the whole test run.
            if (!discs.contains(id))
                qFatal("edit of an unknown disc: %s", qPrintable(line));
            discs[id].second = line.section(QLatin1Char(' '), 2);
        } else if (op == QLatin1String("delete")) {
            // Removing an absent id changes nothing but still counts as a step.
            discs.remove(id);
        } else {
            continue;
        }
        ++steps;
    }
    return discs;
}

Discs discsOnDisk(const TempCatalogue& catalogue, const QString& tag)
{
    // A named connection of its own; the inner block ends db and query before removeDatabase,
    // which Qt asks for so no handle to the connection is left in use.
    Discs discs;
    const QString name = QStringLiteral("two-programs-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogue.path());
        db.open();
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("SELECT IDDisc, Number, Name FROM Discana WHERE Number LIKE ?"));
        // For tag first the pattern is "first-%", so only that agent's discs are read.
        query.addBindValue(tag + QStringLiteral("-%"));
        query.exec();
        while (query.next())
            discs.insert(query.value(0).toLongLong(),
                         {query.value(1).toString(), query.value(2).toString()});
    }
    QSqlDatabase::removeDatabase(name);
    return discs;
}

} // namespace

// Two copies of the program on one catalogue wait for each other's locks and lose nothing.
class TestTwoPrograms : public QObject
{
    Q_OBJECT

private slots:
    void sharedCatalogueLosesNothing()
    {
        // Starts with 20 discs, checked at the end by counting IDDisc up to 20.
        TempCatalogue catalogue(20);
        const QString seconds = QStringLiteral("4");
        const QString leastSteps = QStringLiteral("30");
        // Both agents get the same path, run time in seconds and least step count, and differ only
        // in tag and one numeric argument.
        Agent first({QStringLiteral("share"), catalogue.path(), QStringLiteral("first"), seconds,
                     QStringLiteral("11"), leastSteps});
        Agent second({QStringLiteral("share"), catalogue.path(), QStringLiteral("second"), seconds,
                      QStringLiteral("22"), leastSteps});
        QVERIFY2(first.waitForLine(QStringLiteral("ready"), 30000), first.errors());
        QVERIFY2(second.waitForLine(QStringLiteral("ready"), 30000), second.errors());
        // Both have printed ready before either gets its g, so their work starts close together
        // and overlaps.
        first.write("g");
        second.write("g");
        QVERIFY(first.waitForExit(60000));
        QVERIFY(second.waitForExit(60000));

        for (Agent* agent : {&first, &second}) {
            // A lock error would end the program with its message on stderr.
            QVERIFY2(agent->exitStatus() == QProcess::NormalExit && agent->exitCode() == 0,
                     agent->errors());
            QVERIFY2(agent->errors().isEmpty(), agent->errors());
            QVERIFY(agent->lines().contains(QStringLiteral("done")));
        }

        int stepsA = 0;
        int stepsB = 0;
        const Discs expectedA = replay(first.lines(), stepsA);
        const Discs expectedB = replay(second.lines(), stepsB);
        // Enough work on each side that the two had to meet at the locks.
        QVERIFY2(stepsA >= 20 && stepsB >= 20,
                 qPrintable(QStringLiteral("%1 and %2 steps").arg(stepsA).arg(stepsB)));
        qInfo("%d and %d steps", stepsA, stepsB);
        QCOMPARE(faultsupport::integrityCheck(catalogue.path()), QStringLiteral("ok"));
        // QMap compares ids, numbers and names, so a lost, extra or stale disc of either agent
        // fails here.
        QCOMPARE(discsOnDisk(catalogue, QStringLiteral("first")), expectedA);
        QCOMPARE(discsOnDisk(catalogue, QStringLiteral("second")), expectedB);
        const QString sampleCount =
            QStringLiteral("SELECT count(*) FROM Discana WHERE IDDisc <= 20");
        // Neither agent's deletes touched the discs the catalogue started with.
        QCOMPARE(catalogue.scalar(sampleCount).toInt(), 20);
    }
};

QTEST_GUILESS_MAIN(TestTwoPrograms)
#include "TestTwoPrograms.moc"
