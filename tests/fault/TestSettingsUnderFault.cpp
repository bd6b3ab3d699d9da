/*
 * Stress test for the settings file at RegistryFilePath under writers that are killed part-way.
 * Over 16 rounds two agents write values tagged first and second, are killed at random moments in
 * alternating order, and afterwards the file must be non-empty, each tag's value must be its last
 * reported write or the one after it, and sampled ballast keys must be intact. initTestCase first
 * fills the file with 300 ballast keys so each rewrite is long enough to be caught mid-way. A
 * final run lets two agents finish 40 writes each and checks their last values, the shared Last
 * value and that only the file and its lock stay in its folder.
 */
#include "FaultSupport.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <random>

using namespace albarium;
using faultsupport::Agent;

namespace {

// All tested values live under this key in HKEY_CURRENT_USER; the ballast keys are its subkeys.
const QString kKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\FaultTest");
constexpr int kBallastKeys = 300;

QString readText(const QString& name)
{
    // std::get<QString> throws std::bad_variant_access if the value read is not text, which fails
    // the test.
    return std::get<QString>(ReadRegValue(RegRoot::HKEY_CURRENT_USER, kKey, name, QString()));
}

// "TAG-ROUND-k" -> k, for the given tag and round; -1 for anything else.
int stepOf(const QString& value, const QString& tag, int round)
{
    // For tag first and round 3 the head is "first-3-": "first-3-17" gives 17, while "first-2-17"
    // and "first-3-x" give -1.
    const QString head = QStringLiteral("%1-%2-").arg(tag).arg(round);
    if (!value.startsWith(head))
        return -1;
    bool ok = false;
    const int step = value.mid(head.size()).toInt(&ok);
    return ok ? step : -1;
}

int lastReported(Agent& agent)
{
    // Keeps the number from the last line starting with "wrote "; 0 when there is none, as for a
    // writer killed before its first write was reported.
    int last = 0;
    for (const QString& line : agent.lines())
        if (line.startsWith(QLatin1String("wrote ")))
            last = line.mid(6).toInt();
    return last;
}

} // namespace

// Settings written by two programs at once, and by programs killed part-way, are never
// left damaged, empty or older than the last write that was finished.
class TestSettingsUnderFault : public QObject
{
    Q_OBJECT

    testsupport::PrivateConfig m_config;

    // Samples keys 0, 150 and 299; each must still hold its 200 x characters, so no interrupted
    // rewrite cut off or lost part of the file.
    void checkBallast()
    {
        for (int i : {0, kBallastKeys / 2, kBallastKeys - 1}) {
            const RegValue value = ReadRegValue(RegRoot::HKEY_CURRENT_USER,
                                                kKey + QStringLiteral("\\Ballast%1").arg(i),
                                                QStringLiteral("Text"), QString());
            QCOMPARE(std::get<QString>(value), QString(200, QLatin1Char('x')));
        }
    }

private slots:
    void initTestCase()
    {
        // Many other keys make every rewrite of the file take a while.
        QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n";
        // Each ballast key is its own section with one Text value of 200 x characters, with CRLF
        // line ends and the header line of a registry export.
        for (int i = 0; i < kBallastKeys; ++i)
            text += "[HKEY_CURRENT_USER\\" + kKey.toUtf8() + "\\Ballast" + QByteArray::number(i) +
                    "]\r\n\"Text\"=\"" + QByteArray(200, 'x') + "\"\r\n\r\n";
        const QString path = RegistryFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }

    void killedWritersLeaveTheLastFinishedWrite()
    {
        const QStringList tags = {QStringLiteral("first"), QStringLiteral("second")};
        QMap<QString, QString> stored; // the value each writer must at least have left
        // A fixed seed makes the pauses the same on every run, so a failing round can be repeated.
        std::mt19937 rng(6021);
        int killedHoldingTheLock = 0;
        int writes = 0;
        for (int round = 1; round <= 16; ++round) {
            std::vector<std::unique_ptr<Agent>> agents;
            for (const QString& tag : tags) {
                // The last argument is 0 in these rounds and 40 in the final run, where the agents
                // must exit on their own.
                agents.push_back(std::make_unique<Agent>(QStringList{
                    QStringLiteral("settings"), tag, QString::number(round), QStringLiteral("0")}));
            }
            for (auto& agent : agents)
                QVERIFY2(agent->waitForLine(QStringLiteral("ready"), 30000), agent->errors());
            // A random pause of 0 to 150 ms before the first kill, so kills land at different
            // points of a write.
            QThread::msleep(std::uniform_int_distribution<int>(0, 150)(rng));
            // Sometimes one dies well before the other, in either order.
            const int firstToDie = round % 2;
            agents[firstToDie]->kill();
            QThread::msleep(std::uniform_int_distribution<int>(0, 60)(rng));
            agents[1 - firstToDie]->kill();
            // A lock file left after both kills is only counted and reported, not failed on; the
            // next round's writers start with it in place.
            if (QFile::exists(RegistryFilePath() + QStringLiteral(".lock")))
                ++killedHoldingTheLock;

            QVERIFY(QFileInfo(RegistryFilePath()).size() > 0);
            for (int i = 0; i < tags.size(); ++i) {
                Agent& agent = *agents[std::size_t(i)];
                QVERIFY2(!faultsupport::hasSanitizerReport(agent.errors()), agent.errors());
                QVERIFY2(!agent.errors().contains("error:"), agent.errors());
                const int reported = lastReported(agent);
                writes += reported;
                const QString value = readText(tags[i]);
                const int step = stepOf(value, tags[i], round);
                // With reported 5 the value may be step 5 or 6, since write 6 may have finished
                // before the kill without being reported.
                if (reported > 0) {
                    // The write after the last reported one may have finished unreported.
                    QVERIFY2(step == reported || step == reported + 1, qPrintable(value));
                } else {
                    // With no write reported, either the first write finished unreported or the
                    // value is still what the last round left.
                    QVERIFY2(step == 1 || value == stored.value(tags[i]), qPrintable(value));
                }
                // Stored whatever it is, as the fallback for the next round when nothing gets
                // reported.
                stored[tags[i]] = value;
            }
            checkBallast();
        }
        qInfo("%d writes reported; %d of 16 rounds left the lock file of a killed writer behind",
              writes, killedHoldingTheLock);

        // Two writers that finish: each one's last write is there, and the shared value is
        // the last write of one of them.
        constexpr int count = 40;
        std::vector<std::unique_ptr<Agent>> agents;
        // Round 99 with 40 writes each, so each agent's last value must be tag-99-40.
        for (const QString& tag : tags)
            agents.push_back(std::make_unique<Agent>(QStringList{
                QStringLiteral("settings"), tag, QStringLiteral("99"), QString::number(count)}));
        for (auto& agent : agents) {
            QVERIFY(agent->waitForExit(60000));
            QVERIFY2(agent->exitStatus() == QProcess::NormalExit && agent->exitCode() == 0,
                     agent->errors());
            QVERIFY2(agent->errors().isEmpty(), agent->errors());
        }
        QCOMPARE(readText(tags[0]), QStringLiteral("first-99-%1").arg(count));
        QCOMPARE(readText(tags[1]), QStringLiteral("second-99-%1").arg(count));
        const QString last = readText(QStringLiteral("Last"));
        QVERIFY2(last == QStringLiteral("first-99-%1").arg(count) ||
                     last == QStringLiteral("second-99-%1").arg(count),
                 qPrintable(last));
        checkBallast();
        // Nothing but the file and its lock stays in the folder.
        QStringList left = QFileInfo(RegistryFilePath())
                               .absoluteDir()
                               .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        // The lock file may stay and is removed from the list; anything else besides the settings
        // file fails the comparison.
        left.removeAll(QFileInfo(RegistryFilePath()).fileName() + QStringLiteral(".lock"));
        QCOMPARE(left, QStringList{QFileInfo(RegistryFilePath()).fileName()});
    }
};

QTEST_GUILESS_MAIN(TestSettingsUnderFault)
#include "TestSettingsUnderFault.moc"
