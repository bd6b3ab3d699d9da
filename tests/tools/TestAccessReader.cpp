/*
 * Checks what AccessReader reads from the Access 2000 fixture and from copies derived from it, and
 * what it refuses. readRows and textsById turn the per-row callback of AccessTable::read into
 * strings. failureOf runs a body and returns the message of any AppError it throws, or an empty
 * string. The cases cover whole rows in id order, texts with characters outside the BMP, memo
 * chains that are cut, loop or point past the file, bytes overwritten in a memo's field or LVAL
 * page, a column asked for as another kind in each message locale, and a truncated file.
 */
#include "AppError.h"
#include "DerivedAccessFixtures.h"
#include "TestSupport.h"
#include "access/AccessReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace albarium;
using namespace albarium::tools;
using testsupport::testData;

namespace {

using Kind = ImportColumn::Kind;

// The columns asked of Discana, in the order their cells come back in each row.
const std::vector<ImportColumn> kDiscColumns = {
    {QStringLiteral("IDDisc"), Kind::Integer}, {QStringLiteral("Number"), Kind::Text},
    {QStringLiteral("Name"), Kind::Text},      {QStringLiteral("Category"), Kind::Integer},
    {QStringLiteral("Type"), Kind::Integer},   {QStringLiteral("Comment"), Kind::Text},
};

// Each row as its cells joined, a Null shown as "<null>".
QStringList readRows(AccessTable& table)
{
    QStringList rows;
    // Cells arrive as UTF-8 bytes, and a cell that tests false is a Null.
    table.read([&](const std::vector<AccessTable::Cell>& cells) {
        QStringList row;
        for (const AccessTable::Cell& cell : cells)
            row.append(cell ? QString::fromUtf8(cell->data(), qsizetype(cell->size()))
                            : QStringLiteral("<null>"));
        rows.append(row.join(QLatin1Char('|')));
    });
    return rows;
}

// The texts of one column by the id in the first.
QMap<qint64, QString> textsById(AccessReader& reader, const QString& table, const QString& id,
                                const QString& column)
{
    QMap<qint64, QString> texts;
    reader.openTable(table, {{id, Kind::Integer}, {column, Kind::Text}})
        ->read([&](const std::vector<AccessTable::Cell>& cells) {
            // The id cell is read as decimal text and turned into a number. A Null text becomes an
            // empty string, so here it can't be told apart from an empty text.
            const qint64 key =
                QByteArray(cells[0]->data(), qsizetype(cells[0]->size())).toLongLong();
            texts.insert(key, cells[1]
                                  ? QString::fromUtf8(cells[1]->data(), qsizetype(cells[1]->size()))
                                  : QString());
        });
    return texts;
}

// Only AppError is caught, so any other exception leaves the test. A body that throws nothing
// yields an empty string, which the callers' startsWith and contains checks reject.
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
        // Twelve rows are ids 1 to 14 less the deleted 3 and 8, so index 4 is id 6 and index 5 is
        // id 7.
        const QStringList rows = readRows(*discs);
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.at(4), QStringLiteral("6|A-15|Photoshop 7.0 и шрифты|4|<null>|<null>"));
        // MEMO-7 spans two LVAL pages.
        QCOMPARE(rows.at(5),
                 QStringLiteral("7|11|Кино — Группа крови (MP3)|3|1|") + derivedfixtures::memo7());
    }

    void readsEveryCharacterOutsideTheBmp_data() { derivedfixtures::addChangedTextRows(); }
    void readsEveryCharacterOutsideTheBmp()
    {
        QFETCH(QString, table);
        QFETCH(qint64, id);
        QFETCH(QString, column);
        QFETCH(QString, text);
        AccessReader reader(testData(derivedfixtures::kOutsideTheBmp));
        // Only CDCategory has its own id column; every other changed text comes from Discana.
        const QString idColumn = table == QLatin1String("CDCategory") ? QStringLiteral("IDCategory")
                                                                      : QStringLiteral("IDDisc");
        const QMap<qint64, QString> texts = textsById(reader, table, idColumn, column);
        QVERIFY(texts.contains(id));
        // The comparison is exact, so each surrogate pair must come back whole, including the one
        // split across two LVAL rows.
        QCOMPARE(texts.value(id), text);
    }

    void refusesATextItCannotCarryOverWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // rowsBefore counts the rows handed over before the failing one: a failure in row 6 leaves
        // 5 and a failure in row 1 leaves none.
        QTest::addColumn<int>("rowsBefore");
        QTest::newRow("memo chain cut after its first page")
            << QStringLiteral("Albarium-access2000-memo-cut.mdb")
            << QStringLiteral("Файл «%1» повреждён или не является каталогом Microsoft Access: "
                              "таблица Discana, строка 6 (IDDisc 7), поле Comment. Текст "
                              "обрывается: в файле 4072 из его 5996 байт.")
            << 5;
        QTest::newRow("memo chain coming back to its first page")
            << QStringLiteral("Albarium-access2000-memo-loop.mdb")
            << QStringLiteral("Файл «%1» повреждён или не является каталогом Microsoft Access: "
                              "таблица Discana, строка 6 (IDDisc 7), поле Comment. Цепочка "
                              "страниц текста возвращается к уже прочитанной строке 0 страницы "
                              "40.")
            << 5;
        QTest::newRow("memo stating more text than the file holds")
            << QStringLiteral("Albarium-access2000-memo-grows.mdb")
            << QStringLiteral("Файл «%1» повреждён или не является каталогом Microsoft Access: "
                              "таблица Discana, строка 6 (IDDisc 7), поле Comment. Длина текста "
                              "(62914560 байт) больше всего файла.")
            << 5;
        QTest::newRow("memo pointing past the end of the file")
            << QStringLiteral("Albarium-access2000-memo-lost.mdb")
            << QStringLiteral("Файл «%1» повреждён или не является каталогом Microsoft Access: "
                              "таблица Discana, строка 1 (IDDisc 1), поле Comment. Текст "
                              "ссылается на страницу 127 за концом файла.")
            << 0;
        QTest::newRow("null character in a name")
            << QStringLiteral("Albarium-access2000-nul.mdb")
            << QStringLiteral("Файл «%1»: таблица Discana, строка 2 (IDDisc 2), поле Name: текст "
                              "содержит нулевой символ (U+0000).")
            << 1;
    }
    void refusesATextItCannotCarryOverWhole()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(int, rowsBefore);
        const QString path = testData(file);
        AccessReader reader(path);
        const std::unique_ptr<AccessTable> discs =
            reader.openTable(QStringLiteral("Discana"), kDiscColumns);
        int rows = 0;
        const QString failure =
            failureOf([&] { discs->read([&](const std::vector<AccessTable::Cell>&) { ++rows; }); });
        // Each reason holds %1 for the file's path and must match the start of the message.
        QVERIFY2(failure.startsWith(reason.arg(path)), qPrintable(failure));
        QCOMPARE(rows, rowsBefore);
    }

    // The fixture with a few bytes of a memo's field or of its LVAL page overwritten.
    void refusesAMemoWhosePagesAreDamaged_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("reason");
        // MEMO-1's field: its length (196) and flag (one LVAL row), then the pointer to
        // row 0 of page 37.
        constexpr qint64 memo1 = 159721;
        // The pointer's first byte is the row and its second the page's low byte. 00 25 is row 0
        // of page 37; 00 26 turns it to page 38 and 05 25 to row 5.
        QTest::newRow("pointer to a page of the table's rows")
            << memo1 + 4 << QByteArray("\0\x25", 2) << QByteArray("\0\x26", 2)
            << QStringLiteral("Текст ссылается на страницу 38, на которой нет длинных текстов.");
        QTest::newRow("pointer to a row the page lacks")
            << memo1 + 4 << QByteArray("\0\x25", 2) << QByteArray("\5\x25", 2)
            << QStringLiteral("Текст ссылается на строку 5 страницы 37, а такой строки нет.");
        // Row 0's entry sits in page 37's offset table at byte 14; setting 0x40 in its second byte
        // is expected to read as the row being deleted.
        QTest::newRow("pointer to a deleted row")
            << qint64(37 * 4096 + 14) << QByteArray("\x3c\x0f", 2) << QByteArray("\x3c\x4f", 2)
            << QStringLiteral("Текст ссылается на удалённую строку 0 страницы 37.");
        // The length byte goes from 196 to 198, two more than the LVAL row holds.
        QTest::newRow("longer than its LVAL row")
            << memo1 << QByteArray("\xc4", 1) << QByteArray("\xc6", 1)
            << QStringLiteral("Текст обрывается: в файле 196 из его 198 байт.");
        // Row 9's comment is kept in its row: 42 bytes.
        QTest::newRow("longer than its row")
            << qint64(158964) << QByteArray("\x2a", 1) << QByteArray("\x2c", 1)
            << QStringLiteral("Текст обрывается: в файле 42 из его 44 байт.");
    }
    void refusesAMemoWhosePagesAreDamaged()
    {
        QFETCH(qint64, offset);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, reason);
        QByteArray bytes =
            testsupport::readFile(testData(QStringLiteral("Albarium-access2000.mdb")));
        // The bytes are checked against before first, so a changed fixture fails here instead of
        // damaging some other field.
        QCOMPARE(bytes.mid(offset, before.size()), before);
        // Only the copy in the temporary folder is damaged; the shared fixture stays as it is.
        bytes.replace(offset, after.size(), after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Albarium.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        AccessReader reader(path);
        // openTable runs outside failureOf, so the damage must show only once rows are read.
        const std::unique_ptr<AccessTable> discs =
            reader.openTable(QStringLiteral("Discana"), kDiscColumns);
        const QString failure =
            failureOf([&] { discs->read([](const std::vector<AccessTable::Cell>&) {}); });
        QVERIFY2(failure.contains(QStringLiteral("повреждён или не является каталогом Microsoft "
                                                 "Access: таблица Discana, строка")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("поле Comment")), qPrintable(failure));
        QVERIFY2(failure.contains(reason), qPrintable(failure));
    }

    // Access's type in the words of its own interface in that language.
    void refusesColumnsOfAnotherKind_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("said");
        // One row per message locale, each with the phrase expected in that locale's message.
        for (const QString& locale : testsupport::messageLocales())
            QTest::newRow(qPrintable(locale))
                << locale
                << testsupport::textFor(locale, "имеет тип Текстовый, а нужно целое число",
                                        "is of type Text, but integer is needed");
    }
    void refusesColumnsOfAnotherKind()
    {
        QFETCH(QString, locale);
        QFETCH(QString, said);
        const testsupport::LocaleTranslations language(locale);
        AccessReader reader(testData(QStringLiteral("Albarium-access2000.mdb")));
        const QString reason = failureOf([&] {
            // Name holds text, so asking for it as an integer makes openTable itself refuse before
            // any row is read.
            reader.openTable(QStringLiteral("Discana"), {{QStringLiteral("Name"), Kind::Integer}});
        });
        QVERIFY2(reason.contains(said), qPrintable(reason));
    }

    void refusesADamagedFile()
    {
        const QString reason = failureOf([] {
            // The failure is expected from the constructor itself, while the truncated file is
            // opened.
            AccessReader reader(testData(QStringLiteral("Albarium-access2000-truncated.mdb")));
        });
        QVERIFY2(reason.contains(QStringLiteral("повреждён или не является каталогом Microsoft "
                                                "Access")),
                 qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestAccessReader)
#include "TestAccessReader.moc"
