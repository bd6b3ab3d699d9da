#include "AppError.h"
#include "FolderScanner.h"
#include "ReadAhead.h"
#include "ScanCancelled.h"
#include "ScanTestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace albarium;
using namespace albarium::scan;
using scantest::RecordingSink;

namespace {

// A scan of `total` made-up entries (a folder every 100) that tells its progress only after
// the first (as a reading that is over at once does), raises after `failAfter` entries when
// it is not negative and sleeps for `pauseMs` after `pauseAfter` entries; it notes how far it
// got and that it has ended.
struct MadeUpScan
{
    qint64 total = 5000;
    qint64 failAfter = -1;
    qint64 pauseAfter = -1;
    int pauseMs = 0;
    std::atomic<qint64> handedOver{0};
    std::atomic<bool> ended{false};

    ScanSummary operator()(ScanSink& sink)
    {
        struct Ends
        {
            std::atomic<bool>& ended;
            ~Ends() { ended = true; }
        } ends{ended};
        ScanSummary summary;
        qint64 folder = -1;
        for (qint64 i = 0; i < total; ++i) {
            if (i == failAfter)
                throw AppError(QStringLiteral("the medium went away"));
            if (i == pauseAfter)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            if (sink.cancelled())
                throw ScanCancelled();
            ScannedEntry entry;
            entry.index = i;
            entry.parent = folder;
            entry.name = QByteArray::number(i);
            entry.kind = i % 100 == 0 ? EntryKind::Folder : EntryKind::File;
            entry.size = entry.kind == EntryKind::File ? i : 0;
            if (entry.kind == EntryKind::Folder)
                folder = i;
            sink.entry(entry);
            summary.count(entry);
            ++handedOver;
            if (i == 0)
                sink.progress(i + 1, QStringLiteral("folder %1").arg(folder));
        }
        sink.progress(total, QString());
        return summary;
    }
};

// A sink that raises at one entry.
class FailingSink final : public RecordingSink
{
public:
    explicit FailingSink(qint64 failAt) : m_failAt(failAt) {}
    void entry(const ScannedEntry& entry) override
    {
        if (entry.index == m_failAt)
            throw AppError(QStringLiteral("the catalogue is full"));
        RecordingSink::entry(entry);
    }

private:
    qint64 m_failAt;
};

// A sink slower than the reading (as a catalogue is), that checks each progress report
// counts the entries it has taken.
class ProgressCheckingSink final : public RecordingSink
{
public:
    void entry(const ScannedEntry& entry) override
    {
        RecordingSink::entry(entry);
        if (count() % 500 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    void progress(qint64 entriesSoFar, const QString& currentFolder) override
    {
        if (entriesSoFar != count())
            faults.append(QStringLiteral("progress of %1 after %2 entries taken")
                              .arg(entriesSoFar)
                              .arg(count()));
        RecordingSink::progress(entriesSoFar, currentFolder);
    }
};

// A sink the user stops from elsewhere, as the window's Отмена does.
class StoppableSink final : public RecordingSink
{
public:
    bool cancelled() const override { return stop; }
    std::atomic<bool> stop{false};
};

} // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    // Every entry arrives as a direct scan hands it over. The progress counts what the sink
    // has taken and keeps coming while the sink works on after the reading has ended.
    void sameAsScanningDirectly()
    {
        MadeUpScan direct;
        RecordingSink expected;
        const ScanSummary directSummary = direct(expected);

        MadeUpScan reading;
        ProgressCheckingSink sink;
        const ScanSummary summary = readAhead(std::ref(reading), sink);
        QVERIFY2(sink.faults.isEmpty(), qPrintable(sink.faults.join(QLatin1Char('\n'))));
        QCOMPARE(sink.count(), expected.count());
        for (std::size_t i = 0; i < sink.entries.size(); ++i) {
            QCOMPARE(sink.entries[i].index, expected.entries[i].index);
            QCOMPARE(sink.entries[i].parent, expected.entries[i].parent);
            QCOMPARE(sink.entries[i].name, expected.entries[i].name);
            QCOMPARE(sink.entries[i].size, expected.entries[i].size);
        }
        QCOMPARE(summary.entries, directSummary.entries);
        QCOMPARE(summary.totalBytes, directSummary.totalBytes);
        QCOMPARE(summary.folders, directSummary.folders);
        // Told while the sink worked, and the scan's own last word at the end.
        QVERIFY2(sink.progressCounts.size() >= 3,
                 qPrintable(QString::number(sink.progressCounts.size())));
        QCOMPARE(sink.progressCounts.last(), expected.progressCounts.last());
        QCOMPARE(sink.progressFolders.last(), expected.progressFolders.last());
        for (qsizetype i = 0; i + 1 < sink.progressFolders.size(); ++i)
            QVERIFY2(expected.progressFolders.contains(sink.progressFolders[i]),
                     qPrintable(sink.progressFolders[i]));
    }

    // A real folder: the same listing and summary either way.
    void folderAsScannedDirectly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("disc"));
        for (int f = 0; f < 30; ++f)
            for (int n = 0; n < 100; ++n) {
                const QString path = root + QStringLiteral("/f%1/n%2").arg(f).arg(n);
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(n, 'x'));
            }
        RecordingSink direct;
        const ScanSummary directSummary = scanFolder(root, direct);
        RecordingSink sink;
        const ScanSummary summary =
            readAhead([&](ScanSink& reading) { return scanFolder(root, reading); }, sink);
        QVERIFY2(sink.faults.isEmpty(), qPrintable(sink.faults.join(QLatin1Char('\n'))));
        QCOMPARE(sink.listing(), direct.listing());
        QCOMPARE(summary.entries, directSummary.entries);
        QCOMPARE(summary.totalBytes, directSummary.totalBytes);
        QCOMPARE(summary.sourceName, directSummary.sourceName);
    }

    // Whichever side fails or stops, the failure reaches the caller as it was raised, and
    // the reading has ended by then.
    void failuresAndStops_data()
    {
        QTest::addColumn<qint64>("scanFailsAt");
        QTest::addColumn<qint64>("sinkFailsAt");
        QTest::addColumn<qint64>("cancelAfter");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("delivered");
        QTest::newRow("the medium fails")
            << qint64(3000) << qint64(-1) << qint64(-1) << "the medium went away" << qint64(3000);
        QTest::newRow("the medium fails at once")
            << qint64(0) << qint64(-1) << qint64(-1) << "the medium went away" << qint64(0);
        QTest::newRow("the catalogue fails")
            << qint64(-1) << qint64(2500) << qint64(-1) << "the catalogue is full" << qint64(2500);
        QTest::newRow("stopped") << qint64(-1) << qint64(-1) << qint64(1500)
                                 << ScanCancelled().message() << qint64(-1);
    }
    void failuresAndStops()
    {
        QFETCH(qint64, scanFailsAt);
        QFETCH(qint64, sinkFailsAt);
        QFETCH(qint64, cancelAfter);
        QFETCH(QString, message);
        QFETCH(qint64, delivered);
        MadeUpScan reading;
        reading.total = 100000;
        reading.failAfter = scanFailsAt;
        FailingSink sink(sinkFailsAt);
        sink.cancelAfter = cancelAfter;
        try {
            readAhead(std::ref(reading), sink);
            QFAIL("no failure came through");
        } catch (const AppError& error) {
            QCOMPARE(error.message(), message);
        }
        QVERIFY(reading.ended);
        // Only a little was read ahead of what the sink took.
        QVERIFY2(reading.handedOver < 100000, qPrintable(QString::number(reading.handedOver)));
        if (delivered >= 0)
            QCOMPARE(sink.count(), delivered);
        else
            QVERIFY(sink.count() >= cancelAfter);
    }

    // A medium that keeps the reading in one long call does not keep a stop waiting: the
    // reading goes no further than where it was.
    void stopWhileTheMediumIsSlow()
    {
        MadeUpScan reading;
        reading.pauseAfter = 10;
        reading.pauseMs = 1500;
        StoppableSink sink;
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sink.stop = true;
        });
        const auto joined = qScopeGuard([&] { user.join(); });
        QVERIFY_THROWS_EXCEPTION(ScanCancelled, readAhead(std::ref(reading), sink));
        QVERIFY(reading.ended);
        QCOMPARE(qint64(reading.handedOver), qint64(10));
        QVERIFY(sink.count() <= 10);
    }
};

QTEST_GUILESS_MAIN(TestReadAhead)
#include "TestReadAhead.moc"
