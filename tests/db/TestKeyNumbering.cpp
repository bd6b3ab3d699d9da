#include "Connection.h"
#include "Engine.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <QTest>

using albarium::Connection;
using albarium::Engine;

// check tells when a table's key numbering has fallen behind its rows: on a server every
// new row would then be refused for a key already taken.
class TestKeyNumbering : public QObject
{
    Q_OBJECT

private slots:
    void numberingBehindTheHighestKeyIsReported_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::newRow("discs") << "Discana"
                               << "IDDisc";
        QTest::newRow("categories") << "CDCategory"
                                    << "IDCategory";
        QTest::newRow("media types") << "CDType"
                                     << "IDType";
    }
    void numberingBehindTheHighestKeyIsReported()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        testsupport::TempCatalogue catalogue(6);
        const QString location = catalogue.path();
        const Engine& engine = Engine::forDataSource(location);
        QVERIFY2(engine.problems(location).isEmpty(),
                 qPrintable(engine.problems(location).join('\n')));

        if (testsupport::onServer()) {
            // Straight through a connection of its own: the helper's exec would move the
            // discs' numbering past them again.
            Connection connection;
            connection.setConnectionString(Connection::buildConnectionString(location));
            connection.setConnected(true);
            QSqlQuery query(connection.database());
            QVERIFY(query.exec(
                QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 RESTART WITH 2").arg(table, key)));
        } else {
            catalogue.exec(
                QStringLiteral("UPDATE sqlite_sequence SET seq = 1 WHERE name = '%1'").arg(table));
        }
        const QString found = engine.problems(location).join('\n');
        QVERIFY2(found.contains(QStringLiteral("Нумерация ключей таблицы %1 отстаёт").arg(table)),
                 qPrintable(found));
        QVERIFY2(found.contains(QStringLiteral("следующий выдаваемый ключ 2")), qPrintable(found));
    }

    // A numbering ahead of the rows (discs deleted at the end) is how it should be.
    void numberingAheadOfTheRowsIsFine()
    {
        testsupport::TempCatalogue catalogue(6);
        catalogue.exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc > 3"));
        const QString location = catalogue.path();
        QVERIFY(Engine::forDataSource(location).problems(location).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeyNumbering)
#include "TestKeyNumbering.moc"
