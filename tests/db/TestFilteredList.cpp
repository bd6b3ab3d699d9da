/*
 * Tests the filtered list: FilterWords folds typed text into distinct words, FoldedRows folds
 * stored text, and DataSet shows only the rows whose filter columns hold every word, with
 * positions, Locate, findText and the current row all counted among the shown rows. Before each
 * test, init fills a fresh temporary catalogue with seven discs and connects to it; cleanup drops
 * the connection before the catalogue. openList reads sqlCDList and searches four of its columns.
 * The ListFilter tests pass typed text to the filter and use QTRY_VERIFY to wait until it is no
 * longer busy before reading the list.
 */
#include "Connection.h"
#include "DataSet.h"
#include "FilterWords.h"
#include "FoldedRows.h"
#include "ListFilter.h"
#include "TestSupport.h"
#include "TextFold.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace albarium;
using testsupport::TempCatalogue;

class TestFilteredList : public QObject
{
    Q_OBJECT

private:
    // The catalogue must outlive the connection to it, so cleanup resets the connection first.
    std::unique_ptr<TempCatalogue> m_catalogue;
    std::unique_ptr<Connection> m_connection;

    // Only Number, Name, TypeName and Comment are searched, so a word that appears only in IDDisc
    // or Category matches nothing.
    std::unique_ptr<DataSet> openList()
    {
        auto list = std::make_unique<DataSet>();
        list->setConnection(m_connection.get());
        list->setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
        list->setFilterColumns({QStringLiteral("Number"), QStringLiteral("Name"),
                                QStringLiteral("TypeName"), QStringLiteral("Comment")});
        list->Open();
        return list;
    }

    // Walking from First to Eof moves the current row and leaves the list at Eof; the ids come
    // back in shown order.
    static QList<int> shownIds(DataSet& list)
    {
        QList<int> ids;
        for (list.First(); !list.Eof(); list.Next())
            ids << list.FieldByName(QStringLiteral("IDDisc")).AsInteger();
        return ids;
    }

private slots:
    void init()
    {
        m_catalogue = std::make_unique<TempCatalogue>();
        // The rows mix Latin, Cyrillic, Greek and German spellings, capitals and ё, and leave
        // Name, Type or Comment Null in some rows, which the filter must skip without failing.
        m_catalogue->exec(QStringLiteral(
            "INSERT INTO Discana (IDDisc, Number, Name, Category, Type, Comment) VALUES "
            "(1, 'CD-1', 'The Битлз Collection', 3, 1, 'Альбомы 1962-1970'),"
            "(2, '2', 'Елка и ёжик', 5, 2, NULL),"
            "(3, 'Диск 10', 'ДИСК ОДИН', 1, 1, 'первый'),"
            "(4, '44', NULL, 1, NULL, 'Ёлочные игрушки'),"
            "(5, 'x-5', 'Straße', 2, 3, 'STRASSE und mehr'),"
            "(6, 'ΣΟΦΙΑ', 'Disc 1 of 2', 4, 2, 'Ελληνικά'),"
            "(7, '007', 'Дискотека', 3, 1, 'Диск 1')"));
        m_connection = std::make_unique<Connection>();
        m_connection->setConnectionString(Connection::buildConnectionString(m_catalogue->path()));
        m_connection->setConnected(true);
    }
    void cleanup()
    {
        m_connection.reset();
        m_catalogue.reset();
    }

    void typedWordsAreFolded_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("words");
        // The longest first (in UTF-8): it lets the fewest rows through.
        QTest::newRow("capitals of any alphabet")
            << "ДИСК Disc ΣΟΦΙΑ" << QStringList{"ΣΟΦΙΑ", "ДИСК", "Disc"};
        QTest::newRow("ё is е") << "Ёлка" << QStringList{"елка"};
        // A tab and a no-break space part words just as plain spaces do, and the spaces at either
        // end give no empty words.
        QTest::newRow("blanks of every kind part words")
            << QStringLiteral("  a\tb\u00a0c  ") << QStringList{"a", "b", "c"};
        // "ab" and "AB" fold to the same word, so only one of them is kept.
        QTest::newRow("a word typed twice counts once") << "ab AB" << QStringList{"ab"};
        QTest::newRow("nothing") << "   " << QStringList{};
    }
    void typedWordsAreFolded()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, words);
        QStringList got;
        const FilterWords filter(typed);
        // The words come back as std::string in UTF-8, so they are turned back into QString for
        // the comparison.
        for (const std::string& word : filter.words())
            got << QString::fromStdString(word);
        QStringList expected;
        // The expected words are written as typed and folded here, so each row states its case in
        // readable form.
        for (const QString& word : words)
            expected << foldedWordForTest(word);
        QCOMPARE(got, expected);
    }

    // The folded rows fold most texts without foldedForMatching's round trip; the answer
    // must be the same for every character, alone and after a letter it might join.
    void foldedRowsFoldAsMatchingFolds()
    {
        // The empty base tests each character at the start of the text, and the letters from four
        // scripts test it after a letter it might combine with; the trailing "Ё" checks the fold
        // that comes after it.
        const QString bases[] = {QString(), QStringLiteral("e"), QStringLiteral("и"),
                                 QStringLiteral("α"), QStringLiteral("か")};
        int differences = 0;
        // Covers every code point below 0x20000 and skips the surrogate range, whose values are
        // not characters on their own.
        for (char32_t c = 1; c < 0x20000; ++c) {
            if (c >= 0xd800 && c < 0xe000)
                continue;
            for (const QString& base : bases) {
                const QString text = base + QString::fromUcs4(&c, 1) + QStringLiteral("Ё");
                const std::string quick = FoldedRows::folded(text.toUtf8());
                const QByteArray slow = foldedForMatching(text).toUtf8();
                // Every difference is counted, but only the first four are reported.
                if (quick != slow.toStdString() && ++differences < 5)
                    qWarning("U+%04X after '%s' folds differently", unsigned(c), qPrintable(base));
            }
        }
        QCOMPARE(differences, 0);
    }

    // In these rows a newer text narrows when each older word lies inside one of its words, or
    // when there was no older text; a shorter word or a different word does not narrow.
    void narrowing_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("typing on") << "дис"
                                   << "диск" << true;
        QTest::newRow("another word") << "диск"
                                      << "диск 1" << true;
        QTest::newRow("a letter before") << "иск"
                                         << "диск" << true;
        QTest::newRow("backspace") << "диск"
                                   << "дис" << false;
        QTest::newRow("another word altogether") << "диск"
                                                 << "ёлка" << false;
        QTest::newRow("from nothing") << ""
                                      << "a" << true;
    }
    void narrowing()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(bool, narrows);
        // The newer filter is asked whether it narrows the older one, not the reverse.
        QCOMPARE(FilterWords(newer).narrows(FilterWords(older)), narrows);
    }

    void filterShowsTheRowsHoldingEveryWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("nothing typed shows all") << "" << QList<int>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("Cyrillic in a Latin name, small letters") << "битлз" << QList<int>{1};
        QTest::newRow("ё typed finds е, е typed finds ё") << "ёл" << QList<int>{2, 4};
        QTest::newRow("е typed finds ё") << "елоч" << QList<int>{4};
        // Disc 3 holds "Диск 10" and disc 7 holds "Дискотека" and "Диск 1", so both hold each
        // word; disc 6's "Disc 1" is Latin and does not match.
        QTest::newRow("mixed case, two words in any order") << "дИсК 1" << QList<int>{3, 7};
        QTest::newRow("words in different columns") << "cd-1 альбомы" << QList<int>{1};
        QTest::newRow("words in reverse order") << "1970 битлз" << QList<int>{1};
        QTest::newRow("media type counts") << "dvd" << QList<int>{5};
        QTest::newRow("a word inside a media type") << "cd-r" << QList<int>{1, 2, 3, 6, 7};
        QTest::newRow("Greek capitals") << "σοφια" << QList<int>{6};
        QTest::newRow("capitals in a comment") << "strasse" << QList<int>{5};
        QTest::newRow("number with leading zeros") << "007" << QList<int>{7};
        QTest::newRow("nothing matches") << "zzz" << QList<int>{};
        QTest::newRow("every word must be there") << "битлз ёлка" << QList<int>{};
    }
    void filterShowsTheRowsHoldingEveryWord()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, ids);
        auto list = openList();
        list->setFilter(typed);
        QCOMPARE(shownIds(*list), ids);
        // RecordCount counts only the shown rows, while snapshotRowCount still counts all seven
        // that were read.
        QCOMPARE(list->RecordCount(), ids.size());
        QCOMPARE(list->snapshotRowCount(), 7);
    }

    void positionsWalkTheFilteredOrder()
    {
        auto list = openList();
        list->setSortOrder(QStringLiteral("Number"), Qt::DescendingOrder);
        // "1" matches disc 1 ("CD-1"), disc 3 ("Диск 10"), disc 6 ("Disc 1 of 2") and disc 7
        // (comment "Диск 1"), which are then ordered by Number, descending.
        list->setFilter(QStringLiteral("1"));
        // Numbers descending in the desktop's alphabet: the root one puts Cyrillic after Greek
        // after Latin after digits; a Russian desktop puts Cyrillic right after the digits.
        const QList<int> expected = QLocale().language() == QLocale::Russian
                                        ? QList<int>{6, 1, 3, 7}
                                        : QList<int>{3, 6, 1, 7};
        QCOMPARE(shownIds(*list), expected);
        const int idColumn = list->fieldIndex(QStringLiteral("IDDisc"));
        QList<int> byValue;
        // value() takes a position among the shown rows, so reading every position must give the
        // same ids as walking the list.
        for (int position = 0; position < list->RecordCount(); ++position)
            byValue << list->value(position, idColumn).toInt();
        QCOMPARE(byValue, shownIds(*list));
        QVERIFY(!byValue.contains(2));
        // Locate finds only what is shown, and answers a position among the shown.
        QVERIFY(!list->Locate(QStringLiteral("IDDisc"), 2));
        QVERIFY(list->Locate(QStringLiteral("IDDisc"), 7));
        QCOMPARE(list->RecNo(), int(byValue.indexOf(7)));
        const int comment = list->fieldIndex(QStringLiteral("Comment"));
        // findText searches only the shown rows: "Ёлочные" is in disc 4, which does not hold "1",
        // so the search gives -1.
        QCOMPARE(list->findText(comment, 0, QStringLiteral("Диск 1")), int(byValue.indexOf(7)));
        QCOMPARE(list->findText(comment, 0, QStringLiteral("Ёлочные")), -1);
        list->Last();
        QCOMPARE(list->RecNo(), list->RecordCount() - 1);
        // The position just past the last shown row has no storage row and gives -1.
        QCOMPARE(list->storageRowAt(list->RecordCount()), -1);
    }

    void currentRowStaysWhileItMatches()
    {
        auto list = openList();
        QVERIFY(list->Locate(QStringLiteral("IDDisc"), 7));
        QSignalSpy scrolled(list.get(), &DataSet::afterScroll);
        // Disc 7 holds "диск" in its name, so it stays current, and afterScroll is still emitted
        // at least once.
        list->setFilter(QStringLiteral("диск"));
        QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), 7);
        QVERIFY(scrolled.count() >= 1);
        // Of the discs holding "диск", only disc 3 also holds "10"; disc 7's "1" does not contain
        // "10".
        list->setFilter(QStringLiteral("диск 10"));
        // The current disc no longer matches: the first match is current.
        QCOMPARE(list->RecNo(), 0);
        QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), 3);
        // Clearing the filter shows all seven rows again and keeps disc 3 current.
        list->clearFilter();
        QCOMPARE(list->RecordCount(), 7);
        QCOMPARE(list->FieldByName(QStringLiteral("IDDisc")).AsInteger(), 3);
    }

    void emptyAnswerHasNoCurrentRow()
    {
        auto list = openList();
        list->setFilter(QStringLiteral("zzz"));
        QCOMPARE(list->RecordCount(), 0);
        QCOMPARE(list->RecNo(), -1);
        QVERIFY(list->Eof());
        // With no rows shown there is no current position: RecNo is -1, the list is at Eof and the
        // current value is Null.
        QVERIFY(list->currentValue(0).isNull());
    }

    void filterOutlivesRequeryAndReopen()
    {
        auto list = openList();
        list->setFilter(QStringLiteral("ёл"));
        QCOMPARE(shownIds(*list), (QList<int>{2, 4}));
        m_catalogue->exec(
            QStringLiteral("UPDATE Discana SET Name = 'Новая ёлка' WHERE IDDisc = 5"));
        // After Requery the same filter runs on the new data, so disc 5, now named "Новая ёлка",
        // joins the answer.
        list->Requery();
        QCOMPARE(shownIds(*list), (QList<int>{2, 4, 5}));
        list->Close();
        list->setCommandText(QStringLiteral("SELECT * FROM sqlCDList WHERE CategoryID = 1"));
        // The words survive Close, a new command text and Open; among the new query's rows, only
        // disc 4 holds "ёл".
        list->Open();
        QCOMPARE(list->filterWords(), FilterWords(QStringLiteral("ёл")));
        QCOMPARE(shownIds(*list), (QList<int>{4}));
    }

    void keptRowStaysUntilTheFilterChanges()
    {
        auto list = openList();
        list->setFilter(QStringLiteral("битлз"));
        m_catalogue->exec(QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, "
                                         "Type) VALUES (20, '20', 'Новый', 1, 1)"));
        // keepShown lets disc 20 through the filter after Requery even though it does not hold
        // "битлз"; any change of filter drops it.
        list->keepShown(QStringLiteral("IDDisc"), 20);
        list->Requery();
        QCOMPARE(shownIds(*list), (QList<int>{1, 20}));
        QVERIFY(list->Locate(QStringLiteral("IDDisc"), 20));
        list->setFilter(QStringLiteral("битл"));
        QCOMPARE(shownIds(*list), (QList<int>{1}));
    }

    void foldedRowsAreMadeOncePerReading()
    {
        auto list = openList();
        // The folded rows are shared: asking again gives the same object until Requery makes new
        // ones.
        const std::shared_ptr<const FoldedRows> folded = list->foldedRows();
        QCOMPARE(folded->rowCount(), std::size_t(7));
        QCOMPARE(list->foldedRows(), folded);
        list->Requery();
        QVERIFY(list->foldedRows() != folded);
    }

    void listFilterShowsOnlyTheNewestText()
    {
        auto list = openList();
        ListFilter filter(list.get());
        QSignalSpy shown(&filter, &ListFilter::shown);
        filter.setText(QStringLiteral("д"));
        filter.setText(QStringLiteral("ди"));
        filter.setText(QStringLiteral("дис"));
        // Only the newest text decides the result, and "shown" may be emitted fewer times than
        // there are texts.
        filter.setText(QStringLiteral("диск 1"));
        QTRY_VERIFY(!filter.busy());
        QCOMPARE(shownIds(*list), (QList<int>{3, 7}));
        QCOMPARE(list->filterWords(), FilterWords(QStringLiteral("диск 1")));
        // Backspace, and a text that reads the same.
        filter.setText(QStringLiteral("диск "));
        QTRY_VERIFY(!filter.busy());
        QCOMPARE(shownIds(*list), (QList<int>{3, 7}));
        filter.setText(QStringLiteral("дис"));
        QTRY_VERIFY(!filter.busy());
        QCOMPARE(shownIds(*list), (QList<int>{3, 7}));
        // An empty text applies at once: the filter is not busy even without waiting.
        filter.setText(QString());
        QVERIFY(!filter.busy());
        QCOMPARE(list->RecordCount(), 7);
        QVERIFY(shown.count() >= 3);
    }

    void listFilterLooksAgainWhenTheListIsReadMeanwhile()
    {
        auto list = openList();
        ListFilter filter(list.get());
        filter.setText(QStringLiteral("ёл"));
        m_catalogue->exec(QStringLiteral("UPDATE Discana SET Name = 'ёлка' WHERE IDDisc = 5"));
        // The list is read again while the filter is still working, and the result must reflect
        // the new data, including disc 5.
        list->Requery();
        QTRY_VERIFY(!filter.busy());
        QCOMPARE(shownIds(*list), (QList<int>{2, 4, 5}));
    }

private:
    // Folds a word the way the filter does: case folding, then ё (U+0451) replaced by е (U+0435).
    static QString foldedWordForTest(const QString& word)
    {
        QString folded = word.toCaseFolded();
        folded.replace(QChar(0x0451), QChar(0x0435));
        return folded;
    }
};

QTEST_GUILESS_MAIN(TestFilteredList)
#include "TestFilteredList.moc"
