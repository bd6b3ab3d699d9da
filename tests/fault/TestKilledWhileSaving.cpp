#include "CatalogueFile.h"
#include "FaultSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QMap>
#include <QTest>
#include <QThread>
#include <random>

using faultsupport::Agent;
using testsupport::TempCatalogue;

// A disc the editor reported saved is on the disk, whenever the program is killed.
class TestKilledWhileSaving : public QObject
{
    Q_OBJECT

private slots:
    void reportedSavesSurviveSigkill()
    {
        TempCatalogue catalogue(5);
        std::mt19937 rng(20260611);
        QMap<qint64, QString> saved;   // id -> number
        QMap<qint64, qint64> editedAt; // id -> the step of its last reported change
        int kills = 0;
        int journalsLeft = 0;
        for (int run = 0; run < 32; ++run) {
            Agent agent({QStringLiteral("save-loop"), catalogue.path(),
                         QString::number(qint64(run + 1) * 1000000)});
            // Every fourth run dies while it is still opening the catalogue.
            // The others are killed once they have saved a little, so that the kills fall
            // among saves however slow a loaded machine makes each one.
            if (run % 4 != 3) {
                QVERIFY2(agent.waitForLine(QStringLiteral("ready"), 30000), agent.errors());
                QVERIFY2(agent.waitForLinesStartingWith(QStringLiteral("saved "), 2, 60000),
                         agent.errors());
            }
            QThread::msleep(std::uniform_int_distribution<int>(0, 150)(rng));
            QVERIFY2(agent.isRunning() || run % 4 == 3, agent.errors());
            agent.kill();
            ++kills;
            // A journal left behind means the kill came inside a write.
            if (QFile::exists(catalogue.path() + QStringLiteral("-journal")))
                ++journalsLeft;
            QVERIFY2(!faultsupport::hasSanitizerReport(agent.errors()), agent.errors());
            QVERIFY2(!agent.errors().contains("error:"), agent.errors());
            for (const QString& line : agent.lines()) {
                const QStringList parts = line.split(QLatin1Char(' '));
                if (parts.value(0) == QLatin1String("saved"))
                    saved.insert(parts.value(2).toLongLong(), parts.value(1));
                else if (parts.value(0) == QLatin1String("edited"))
                    editedAt.insert(parts.value(1).toLongLong(), parts.value(2).toLongLong());
            }
        }
        qInfo("%d kills, %d inside a write; %lld saves and %lld changes reported", kills,
              journalsLeft, qint64(saved.size()), qint64(editedAt.size()));
        QVERIFY(kills >= 30);
        // The kills must have come while saving, not only before the first save.
        QVERIFY2(saved.size() >= 40, qPrintable(QString::number(saved.size())));

        QCOMPARE(faultsupport::integrityCheck(catalogue.path()), QStringLiteral("ok"));
        QCOMPARE(albarium::CatalogueFile::problems(catalogue.path()), QStringList());
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            const QString sql = QStringLiteral("SELECT Number FROM Discana WHERE IDDisc = %1");
            QCOMPARE(catalogue.scalar(sql.arg(it.key())).toString(), it.value());
        }
        for (auto it = editedAt.cbegin(); it != editedAt.cend(); ++it) {
            // A later change may have been saved without being reported; an older one never.
            const QString comment =
                catalogue
                    .scalar(QStringLiteral("SELECT Comment FROM Discana WHERE IDDisc = %1")
                                .arg(it.key()))
                    .toString();
            QVERIFY2(comment.startsWith(QLatin1String("edit ")), qPrintable(comment.left(40)));
            QVERIFY2(comment.section(QLatin1Char(' '), 1, 1).toLongLong() >= it.value(),
                     qPrintable(comment.left(40)));
        }
        const QString others = QStringLiteral("SELECT count(*) FROM Discana WHERE IDDisc <= 5");
        QCOMPARE(catalogue.scalar(others).toInt(), 5);
    }
};

QTEST_GUILESS_MAIN(TestKilledWhileSaving)
#include "TestKilledWhileSaving.moc"
