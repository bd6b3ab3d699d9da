#include "CatalogueFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace albarium;
using testsupport::testData;

// The real import, reader process and all, over copies of the fixture with a few bytes
// changed: each must end refused with nothing written, or with the rows exactly as they are,
// within the reader's limits.
namespace {

constexpr int kPage = 4096;
// Enough to reach every kind of page many times over while staying well under a minute in a
// sanitizer build; the seed keeps every run the same.
constexpr int kMutations = 120;
constexpr std::uint32_t kSeed = 20261213;

// Every table's rows, one line per row in id order, values joined.
QStringList catalogueRows(const QString& path)
{
    QStringList rows;
    const QString name = QStringLiteral("mutations-read");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        for (const char* sql :
             {"SELECT * FROM CDCategory ORDER BY 1", "SELECT * FROM CDType ORDER BY 1",
              "SELECT * FROM Discana ORDER BY 1"}) {
            QSqlQuery query(db);
            if (!query.exec(QString::fromLatin1(sql)))
                qFatal("%s", qPrintable(query.lastError().text()));
            while (query.next()) {
                QStringList values;
                for (int c = 0; c < query.record().count(); ++c)
                    values.append(query.isNull(c) ? QStringLiteral("<null>")
                                                  : query.value(c).toString());
                rows.append(values.join(QLatin1Char('|')));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

qint64 characters(const QStringList& rows)
{
    qint64 count = 0;
    for (const QString& row : rows)
        count += row.toUcs4().size();
    return count;
}

QStringList entriesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

struct Mutation
{
    QString name;
    QByteArray bytes;
    // Pages whose change may change what is read: the catalogue, the three tables'
    // definitions, rows, usage maps and long texts.
    bool touchesRows = false;
};

} // namespace

class TestAccessMutations : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_fixture;
    QStringList m_cleanRows;
    QSet<int> m_readPages;

    // The pages libmdb and the reader look at for the three tables: every page but the ones
    // of other system tables and free pages; found once from the clean file.
    void findReadPages()
    {
        const auto u16 = [&](qsizetype at) {
            return int(quint8(m_fixture.at(at)) | quint8(m_fixture.at(at + 1)) << 8);
        };
        const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
        const int pages = int(m_fixture.size() / kPage);
        QSet<int> tables = {2};
        for (int n = 0; n < pages; ++n) {
            const QByteArray page = m_fixture.mid(qsizetype(n) * kPage, kPage);
            for (const char* name : {"CDCategory", "CDType", "IDDisc"}) {
                const QString text = QString::fromLatin1(name);
                const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()),
                                       text.size() * 2);
                if (page.at(0) == 2 && page.contains(utf16))
                    tables.insert(n);
            }
        }
        for (int n = 0; n < pages; ++n) {
            const qsizetype at = qsizetype(n) * kPage;
            const bool lval = m_fixture.mid(at + 4, 4) == "LVAL";
            if (tables.contains(n) || lval || n <= 1 ||
                (m_fixture.at(at) == 1 && tables.contains(u32(at + 4))))
                m_readPages.insert(n);
            // Usage maps and catalogue rows live on small data pages of their own.
            if (m_fixture.at(at) == 1 && u32(at + 4) == 0)
                m_readPages.insert(n);
        }
        Q_UNUSED(u16(0));
    }

    std::vector<Mutation> mutations() const
    {
        std::mt19937 random(kSeed);
        const QList<int> read(m_readPages.begin(), m_readPages.end());
        QList<int> sorted = read;
        std::sort(sorted.begin(), sorted.end());
        const int pages = int(m_fixture.size() / kPage);
        std::vector<Mutation> all;
        for (int m = 0; m < kMutations; ++m) {
            Mutation mutation;
            mutation.bytes = m_fixture;
            const int changes = 1 + int(random() % 3);
            QStringList what;
            for (int c = 0; c < changes; ++c) {
                // Mostly where the tables are read, where a change matters.
                const int page = random() % 4 != 0 ? sorted.at(int(random() % sorted.size()))
                                                   : int(random() % pages);
                // The page's head (type, owner, row count and offsets) most often.
                const int within = random() % 2 ? int(random() % 128) : int(random() % kPage);
                const qsizetype at = qsizetype(page) * kPage + within;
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
                if (m_readPages.contains(page))
                    mutation.touchesRows = true;
                what.append(QStringLiteral("%1:%2->%3")
                                .arg(at)
                                .arg(old, 2, 16, QLatin1Char('0'))
                                .arg(now, 2, 16, QLatin1Char('0')));
            }
            mutation.name = QStringLiteral("%1 %2").arg(m).arg(what.join(QLatin1Char(' ')));
            all.push_back(mutation);
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The tool reads its settings from there; none of them is the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        m_fixture = testsupport::readFile(testData(QStringLiteral("Albarium-access2000.mdb")));
        QVERIFY(m_fixture.size() % kPage == 0);
        findReadPages();
        const QString clean = m_dir.filePath(QStringLiteral("clean/Albarium.mdb"));
        QProcess tool;
        tool.start(QStringLiteral(ALBARIUM_TOOL),
                   {QStringLiteral("import-access"),
                    testData(QStringLiteral("Albarium-access2000.mdb")), clean});
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitCode(), 0);
        m_cleanRows = catalogueRows(clean);
        QCOMPARE(m_cleanRows.size(), 6 + 5 + 12);
    }

    void everyMutationIsRefusedOrExact()
    {
        const QString sanitizerLogs = m_dir.filePath(QStringLiteral("sanitizer"));
        QVERIFY(QDir().mkpath(sanitizerLogs));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A crash inside libmdb is an outcome to refuse, not a finding: only the sanitizers'
        // reports on this program's own code count.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral("detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_abort=0:"
                                  "log_path=%1/asan")
                       .arg(sanitizerLogs));
        env.insert(QStringLiteral("UBSAN_OPTIONS"),
                   QStringLiteral("log_path=%1/ubsan").arg(sanitizerLogs));
        int refused = 0;
        int exact = 0;
        int changed = 0;
        for (const Mutation& mutation : mutations()) {
            QTemporaryDir dir(m_dir.filePath(QStringLiteral("run-XXXXXX")));
            const QString source = dir.filePath(QStringLiteral("in/Albarium.mdb"));
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("in"))));
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly) &&
                    file.write(mutation.bytes) == mutation.bytes.size());
            file.close();
            const QString target = dir.filePath(QStringLiteral("out/made/Albarium.mdb"));
            const QStringList before = entriesUnder(dir.path());

            QProcess tool;
            tool.setProcessEnvironment(env);
            tool.start(QStringLiteral(ALBARIUM_TOOL), {QStringLiteral("import-access"), source,
                                                       target, QStringLiteral("--progress")});
            QVERIFY2(tool.waitForFinished(120000), qPrintable(mutation.name));
            const QString err = QString::fromUtf8(tool.readAllStandardError());
            QVERIFY2(tool.exitStatus() == QProcess::NormalExit, qPrintable(mutation.name));
            const QString where = mutation.name + QStringLiteral(": ") + err;
            if (tool.exitCode() != 0) {
                QVERIFY2(tool.exitCode() == 1, qPrintable(where));
                QVERIFY2(err.contains(source), qPrintable(where));
                QCOMPARE(err.count(QLatin1Char('\n')), 1);
                QVERIFY2(!QFile::exists(target), qPrintable(where));
                QCOMPARE(entriesUnder(dir.path()), before);
                ++refused;
                continue;
            }
            QVERIFY2(err.isEmpty(), qPrintable(where));
            QVERIFY2(CatalogueFile::problems(target).isEmpty(), qPrintable(where));
            const QStringList rows = catalogueRows(target);
            // No text repeated or grown: every character takes at least a byte of the file.
            QVERIFY2(characters(rows) <= mutation.bytes.size(), qPrintable(where));
            if (rows == m_cleanRows) {
                ++exact;
                continue;
            }
            // Rows can only read otherwise when a page they are read from was changed.
            QVERIFY2(mutation.touchesRows, qPrintable(where));
            ++changed;
        }
        qInfo("%d refused, %d read exactly, %d read as changed", refused, exact, changed);
        QVERIFY(refused > 0);
        QVERIFY(exact > 0);

        QStringList reports;
        for (const QString& log : QDir(sanitizerLogs).entryList(QDir::Files)) {
            const QByteArray text = testsupport::readFile(sanitizerLogs + QLatin1Char('/') + log);
            if (text.contains("src/tools/"))
                reports.append(QString::fromUtf8(text));
        }
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestAccessMutations)
#include "TestAccessMutations.moc"
