#include "AppError.h"
#include "TestSupport.h"
#include "access/AccessReader.h"

#include <QTest>

using namespace albarium;
using namespace albarium::tools;
using testsupport::testData;

namespace {

using Kind = ImportColumn::Kind;

const std::vector<ImportColumn> kDiscColumns = {
    {QStringLiteral("IDDisc"), Kind::Integer}, {QStringLiteral("Number"), Kind::Text},
    {QStringLiteral("Name"), Kind::Text},      {QStringLiteral("Category"), Kind::Integer},
    {QStringLiteral("Type"), Kind::Integer},   {QStringLiteral("Comment"), Kind::Text},
};

// Each row as its cells joined, a Null shown as "<null>".
QStringList readRows(AccessTable& table, std::size_t bufferSize, int* restarts)
{
    QStringList rows;
    table.read(
        [&] {
            rows.clear();
            ++*restarts;
        },
        [&](const std::vector<AccessTable::Cell>& cells) {
            QStringList row;
            for (const AccessTable::Cell& cell : cells)
                row.append(cell ? QString::fromUtf8(cell->data(), qsizetype(cell->size()))
                                : QStringLiteral("<null>"));
            rows.append(row.join(QLatin1Char('|')));
        },
        bufferSize);
    return rows;
}

QString failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const AppError& error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestAccessReader : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFixtureTableByTable()
    {
        AccessReader reader(testData(QStringLiteral("Albarium-access2000.mdb")));
        QCOMPARE(reader.versionName(), QStringLiteral("Access 2000 (Jet 4)"));
        const std::unique_ptr<AccessTable> discs =
            reader.openTable(QStringLiteral("discana"), kDiscColumns);
        QCOMPARE(discs->otherColumns(), QStringList());
        // Ids 1 to 14 were handed out; 3 and 8 were deleted again.
        QCOMPARE(discs->lastAutoNumber(), 14);
        int restarts = 0;
        const QStringList rows = readRows(*discs, AccessTable::kDefaultBufferSize, &restarts);
        QCOMPARE(restarts, 0);
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.at(4), QStringLiteral("6|A-15|Photoshop 7.0 и шрифты|4|<null>|<null>"));
    }

    void readsAgainWhenATextOutgrowsTheBuffers()
    {
        AccessReader reader(testData(QStringLiteral("Albarium-access2000.mdb")));
        int restarts = 0;
        const QStringList expected =
            readRows(*reader.openTable(QStringLiteral("Discana"), kDiscColumns),
                     AccessTable::kDefaultBufferSize, &restarts);
        // MEMO-7 is 5278 bytes of UTF-8: 64 -> 256 -> 1024 -> 4096 -> 16384.
        const QStringList grown =
            readRows(*reader.openTable(QStringLiteral("Discana"), kDiscColumns), 64, &restarts);
        QCOMPARE(restarts, 4);
        QCOMPARE(grown, expected);
    }

    void refusesColumnsOfAnotherKind()
    {
        AccessReader reader(testData(QStringLiteral("Albarium-access2000.mdb")));
        const QString reason = failureOf([&] {
            reader.openTable(QStringLiteral("Discana"), {{QStringLiteral("Name"), Kind::Integer}});
        });
        QVERIFY2(reason.contains(QLatin1String("type Text")), qPrintable(reason));
        QVERIFY(reason.contains(QLatin1String("a whole number was expected")));
    }

    void refusesADamagedFile()
    {
        const QString reason = failureOf([] {
            AccessReader reader(testData(QStringLiteral("Albarium-access2000-truncated.mdb")));
        });
        QVERIFY2(reason.contains(QLatin1String("is damaged")), qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestAccessReader)
#include "TestAccessReader.moc"
