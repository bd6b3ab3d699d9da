/*
 * Checks that albarium::sortedRows orders a ColumnData the same way a stable sort on QCollator
 * sort keys does, with blank texts first when ascending and last when descending. Each data row
 * fills a column from sampleText with a generator seeded by the row count, so every run of a row
 * sees the same texts, and the same values feed both sortedRows and expectedOrder. A second test
 * checks, under the C locale, that digits inside texts compare by their value and that letter case
 * does not decide the order.
 */
#include "ColumnData.h"
#include "DisplayOrder.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

using albarium::ColumnData;

namespace {

// Texts of every shape a catalogue holds: numbers inside names, letter case, Cyrillic,
// characters outside the BMP, blanks, and many equal values.
QVariant sampleText(QRandomGenerator& random, int row)
{
    static const QStringList words = {
        QStringLiteral("Диск"),    QStringLiteral("диск"),   QStringLiteral("CD"),
        QStringLiteral("cd"),      QStringLiteral("Ёлка"),   QStringLiteral("елка"),
        QStringLiteral("Windows"), QStringLiteral("𝄞 Bach"), QStringLiteral("1-3"),
        QStringLiteral("-"),       QStringLiteral("Über"),   QStringLiteral("zeta")};
    // One outcome in twenty each gives a Null, an empty text or the fixed name; the other
    // seventeen build "word number #suffix", where the suffix repeats every 97 rows, so row 100
    // ends in "#3".
    switch (random.bounded(20)) {
    case 0:
        return QVariant(); // Null
    case 1:
        return QString(); // empty
    case 2:
        return QStringLiteral("Same name");
    default:
        return words.at(random.bounded(int(words.size()))) + QLatin1Char(' ') +
               QString::number(random.bounded(1000)) + QStringLiteral(" #") +
               QString::number(row % 97);
    }
}

// The order QCollator itself gives, rows of equal keys in their own order, blanks together
// around them: what the list must show, however its keys are built.
std::vector<int> expectedOrder(const QVariantList& values, bool descending)
{
    const QCollator collator = albarium::listCollator();
    std::vector<int> blank;
    std::vector<std::pair<QCollatorSortKey, int>> keyed;
    for (int row = 0; row < values.size(); ++row) {
        // A Null QVariant and an empty QString both give empty text here, so both join the blanks,
        // kept in row order.
        const QString text = values.at(row).toString();
        if (text.isEmpty())
            blank.push_back(row);
        else
            keyed.emplace_back(collator.sortKey(text), row);
    }
    // Descending uses a strict "greater" test rather than reversing the ascending result, so rows
    // with equal keys keep their row order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        return descending ? order > 0 : order < 0;
    });
    std::vector<int> sorted;
    // Blanks lead an ascending list and close a descending one.
    if (!descending)
        sorted = blank;
    for (const auto& item : keyed)
        sorted.push_back(item.second);
    if (descending)
        sorted.insert(sorted.end(), blank.begin(), blank.end());
    return sorted;
}

} // namespace

// The list's sort, small and large enough to be shared among the cores, against the order
// Qt's own collator gives.
class TestDisplayOrder : public QObject
{
    Q_OBJECT

private slots:
    // Three locales times three sizes times two directions make eighteen rows; a single row is the
    // smallest case.
    void sameOrderAsTheCollator_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("descending");
        for (const char* locale : {"C", "ru_RU", "en_US"}) {
            for (int rows : {1, 500, 45001}) {
                QTest::addRow("%s, %d rows, ascending", locale, rows)
                    << QString::fromLatin1(locale) << rows << false;
                QTest::addRow("%s, %d rows, descending", locale, rows)
                    << QString::fromLatin1(locale) << rows << true;
            }
        }
    }
    void sameOrderAsTheCollator()
    {
        QFETCH(QString, locale);
        QFETCH(int, rows);
        QFETCH(bool, descending);
        // A default-constructed QLocale copies the current default, so it can be put back after
        // the sort.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        // Seeding with the row count gives each size its own texts, the same on every run.
        QRandomGenerator random{quint32(rows)};
        QVariantList values;
        ColumnData column;
        for (int row = 0; row < rows; ++row) {
            values.append(sampleText(random, row));
            // The values are kept beside the column so that expectedOrder and the failure message
            // can read the texts.
            column.append(values.last());
        }
        const std::vector<int> got =
            albarium::sortedRows(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder,
                                 albarium::listCollator());
        const std::vector<int> want = expectedOrder(values, descending);
        // The locale is restored before any check, because a failing QCOMPARE returns from the
        // slot and would otherwise leave the locale changed for later tests.
        QLocale::setDefault(previous);
        QCOMPARE(got.size(), want.size());
        // Comparing position by position lets a failure name the first wrong place, with both rows
        // and their texts.
        for (std::size_t i = 0; i < got.size(); ++i)
            QVERIFY2(got[i] == want[i],
                     qPrintable(QStringLiteral("position %1: row %2 «%3», expected row %4 «%5»")
                                    .arg(i)
                                    .arg(got[i])
                                    .arg(values.at(got[i]).toString())
                                    .arg(want[i])
                                    .arg(values.at(want[i]).toString())));
    }

    // With numbers read by value, "1-3" precedes "1-7", which precedes "10", and "cd2" falls
    // between "CD1" and "CD10" despite its small letters.
    void numbersInTextsCompareAsNumbers()
    {
        QLocale::setDefault(QLocale::c());
        const QStringList texts = {QStringLiteral("CD10"), QStringLiteral("cd2"),
                                   QStringLiteral("10"),   QStringLiteral("1-7"),
                                   QStringLiteral("CD1"),  QStringLiteral("1-3")};
        ColumnData column;
        for (const QString& text : texts)
            column.append(text);
        QStringList shown;
        for (int row : albarium::sortedRows(column, Qt::AscendingOrder, albarium::listCollator()))
            shown.append(texts.at(row));
        // The default is set back before the check, so a failure does not leave the C locale in
        // place.
        QLocale::setDefault(QLocale::system());
        QCOMPARE(shown, (QStringList{QStringLiteral("1-3"), QStringLiteral("1-7"),
                                     QStringLiteral("10"), QStringLiteral("CD1"),
                                     QStringLiteral("cd2"), QStringLiteral("CD10")}));
    }
};

QTEST_GUILESS_MAIN(TestDisplayOrder)
#include "TestDisplayOrder.moc"
