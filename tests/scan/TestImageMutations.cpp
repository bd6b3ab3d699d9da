#include "AppError.h"
#include "ImageScanner.h"
#include "ScanTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <random>

using namespace albarium;
using namespace albarium::scan;
using scantest::RecordingSink;

// The real image scan, reader process and all, over copies of a small image with a few bytes
// changed or its end cut off: each must end refused in the user's words, or scanned with every
// entry in order, within the reader's limits.
namespace {

constexpr qsizetype kSector = 2048;
// Enough to reach every descriptor and directory record many times over while staying well
// under a minute in a sanitizer build; the seed keeps every run the same.
constexpr int kMutations = 300;
constexpr int kCuts = 24;
constexpr std::uint32_t kSeed = 20261213;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

struct Mutation
{
    QString name;
    QByteArray bytes;
};

} // namespace

class TestImageMutations : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_fixture;
    QByteArrayList m_cleanListing;
    // Where the folders' records begin (the root's, as the primary descriptor says) and
    // where the first file's data begins.
    qsizetype m_foldersStart = 0;
    qsizetype m_metadataEnd = 0;
    QList<qsizetype> m_recordBytes;

    std::vector<Mutation> mutations() const
    {
        std::mt19937 random(kSeed);
        std::vector<Mutation> all;
        for (int m = 0; m < kMutations; ++m) {
            Mutation mutation;
            mutation.bytes = m_fixture;
            const int changes = 1 + int(random() % 4);
            QStringList what;
            for (int c = 0; c < changes; ++c) {
                // Mostly in what the folders' records hold (not the zeros that pad their
                // sectors), where a change matters, else in the
                // descriptors and path tables, now and then anywhere.
                const quint32 where = random() % 5;
                const qsizetype at =
                    where < 3
                        ? m_recordBytes.at(qsizetype(random() % quint32(m_recordBytes.size())))
                    : where == 3 ? 16 * kSector +
                                       qsizetype(random() % quint32(m_foldersStart - 16 * kSector))
                                 : qsizetype(random() % quint32(m_fixture.size()));
                const quint8 old = quint8(mutation.bytes.at(at));
                quint8 now = old;
                switch (random() % 4) {
                case 0:
                    now = quint8(old ^ (1u << (random() % 8)));
                    break;
                case 1:
                    now = 0xff;
                    break;
                case 2:
                    now = 0;
                    break;
                default:
                    now = quint8(random());
                    break;
                }
                mutation.bytes[at] = char(now);
                what.append(QStringLiteral("%1:%2->%3")
                                .arg(at)
                                .arg(old, 2, 16, QLatin1Char('0'))
                                .arg(now, 2, 16, QLatin1Char('0')));
            }
            mutation.name = QStringLiteral("%1 %2").arg(m).arg(what.join(QLatin1Char(' ')));
            all.push_back(mutation);
        }
        for (int c = 0; c < kCuts; ++c) {
            const qsizetype size = qsizetype(random() % quint32(m_metadataEnd + 4 * kSector));
            all.push_back({QStringLiteral("cut at %1").arg(size), m_fixture.left(size)});
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString source = m_dir.filePath(QStringLiteral("source"));
        writeFile(source + QStringLiteral("/readme.txt"), "hello");
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < 6; ++i)
                writeFile(source + QStringLiteral("/Папка %1/deep/файл %2.txt").arg(f).arg(i),
                          QByteArray(100 * i, 'z'));
        QVERIFY(QFile::link(QStringLiteral("readme.txt"), source + QStringLiteral("/link")));
        const QString image = m_dir.filePath(QStringLiteral("clean.iso"));
        QCOMPARE(scantest::makeImage(source, image,
                                     {QStringLiteral("-R"), QStringLiteral("-J"),
                                      QStringLiteral("-V"), QStringLiteral("MUTANT")}),
                 QString());
        m_fixture = testsupport::readFile(image);
        QVERIFY(m_fixture.size() % kSector == 0);
        // The file data begins where the first "z" is.
        m_metadataEnd = m_fixture.indexOf(QByteArray(100, 'z')) / kSector * kSector;
        // The root's record is at 156 in the primary descriptor; its extent at 2 in that.
        m_foldersStart =
            qFromLittleEndian<quint32>(m_fixture.constData() + 16 * kSector + 158) * kSector;
        QVERIFY(m_foldersStart > 18 * kSector && m_foldersStart < m_metadataEnd);
        for (qsizetype at = m_foldersStart; at < m_metadataEnd; ++at) {
            if (m_fixture.at(at) != 0)
                m_recordBytes.append(at);
        }

        RecordingSink sink;
        const ScanSummary summary = scanImage(QStringLiteral(ALBARIUM_TOOL), image, sink);
        QVERIFY(sink.faults.isEmpty());
        m_cleanListing = sink.listing();
        QCOMPARE(summary.entries, 1 + 1 + 4 * (2 + 6));
        QCOMPARE(summary.volumeLabel, QStringLiteral("MUTANT"));
    }

    void everyMutationIsRefusedOrWhole()
    {
        const QString sanitizerLogs = m_dir.filePath(QStringLiteral("sanitizer"));
        QVERIFY(QDir().mkpath(sanitizerLogs));
        // For the reader processes only: a crash inside libarchive is an outcome to refuse,
        // not a finding; only the sanitizers' reports on this program's own code count.
        qputenv("ASAN_OPTIONS",
                QFile::encodeName(QStringLiteral("detect_leaks=0:handle_segv=0:handle_sigbus=0:"
                                                 "handle_abort=0:log_path=%1/asan")
                                      .arg(sanitizerLogs)));
        qputenv("UBSAN_OPTIONS",
                QFile::encodeName(QStringLiteral("log_path=%1/ubsan").arg(sanitizerLogs)));
        int refused = 0;
        int whole = 0;
        int changed = 0;
        const QString path = m_dir.filePath(QStringLiteral("mutant.iso"));
        for (const Mutation& mutation : mutations()) {
            writeFile(path, mutation.bytes);
            RecordingSink sink;
            QString message;
            try {
                const ScanSummary summary = scanImage(QStringLiteral(ALBARIUM_TOOL), path, sink);
                QCOMPARE(summary.entries, sink.count());
            } catch (const AppError& error) {
                message = error.message();
            }
            const QString where = mutation.name + QStringLiteral(": ") + message;
            if (!message.isEmpty()) {
                QVERIFY2(message.startsWith(QStringLiteral("Образ диска «%1» ").arg(path)),
                         qPrintable(where));
                QVERIFY2(!message.contains(QLatin1Char('\n')), qPrintable(where));
                ++refused;
                continue;
            }
            // Whatever was read came in order, each folder before what it holds.
            QVERIFY2(sink.faults.isEmpty(), qPrintable(where + sink.faults.join(QLatin1Char(';'))));
            // No more entries than the image has room to describe.
            QVERIFY2(sink.count() <= mutation.bytes.size() / 16 + 1024, qPrintable(where));
            if (sink.listing() == m_cleanListing)
                ++whole;
            else
                ++changed;
        }
        qInfo("%d refused, %d read whole, %d read as changed", refused, whole, changed);
        QVERIFY(refused > 0);
        QVERIFY(whole > 0);

        QStringList reports;
        for (const QString& log : QDir(sanitizerLogs).entryList(QDir::Files)) {
            const QByteArray text = testsupport::readFile(sanitizerLogs + QLatin1Char('/') + log);
            if (text.contains("src/scan/"))
                reports.append(QString::fromUtf8(text));
        }
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestImageMutations)
#include "TestImageMutations.moc"
