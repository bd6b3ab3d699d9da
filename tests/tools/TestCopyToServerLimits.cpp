#include "TestSupport.h"

#include <QProcess>
#include <QTest>

using testsupport::PrivateConfig;
using testsupport::ServerDatabase;
using testsupport::TempCatalogue;

// A file keeps texts wider than their column and ids past 32 bits; a server's columns do
// not. copy refuses such a source for a server before any row is written, naming the
// table, row and column.
class TestCopyToServerLimits : public QObject
{
    Q_OBJECT

private:
    PrivateConfig m_config;

private slots:
    void valuesTheServerCannotHoldAreRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a name of 151 characters")
            << QStringLiteral("UPDATE Discana SET Name = replace(hex(zeroblob(151)), '00', 'N') "
                              "WHERE IDDisc = 3")
            << QStringLiteral("Таблица «Discana», запись 3, столбец «Name»: текст из 151 знаков");
        QTest::newRow("a category id past 32 bits")
            << QStringLiteral("UPDATE Discana SET Category = 3000000000 WHERE IDDisc = 2")
            << QStringLiteral("Таблица «Discana», запись 2, столбец «Category»: число "
                              "3000000000 не умещается в 32 бита");
    }
    void valuesTheServerCannotHoldAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        // The file catalogue, also in the server run of the tests.
        qunsetenv("ALBARIUM_TEST_ENGINE");
        const TempCatalogue source(5);
        source.exec(change);
        const ServerDatabase server;
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(ALBARIUM_TOOL),
                   {QStringLiteral("copy"), source.path(), server.uri()});
        QVERIFY(tool.waitForFinished(120000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(err.contains(refusal), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("Ничего не записано")), qPrintable(err));
        // No disc arrived.
        const QVariant discs = server.scalar(QStringLiteral(
            "SELECT CASE WHEN to_regclass('discana') IS NULL THEN 0 ELSE "
            "(xpath('/row/c/text()', query_to_xml('SELECT count(*) AS c FROM discana', false, "
            "true, '')))[1]::text::int END"));
        QCOMPARE(discs.toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCopyToServerLimits)

#include "TestCopyToServerLimits.moc"
