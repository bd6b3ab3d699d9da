/*
 * Tests EntryChecker's rules for each scanned entry, and the frames in which the reader sends
 * entries. check feeds three valid entries and then the row's entry, which is either taken or
 * refused with the row's fault text in each message locale. mostEntries and folderPath cover the
 * entry limit and folder paths. framesRoundTrip encodes an entry and an end frame and cuts them
 * back. malformedFrames hands cutFrame and the decoders broken bytes and expects each FrameFault
 * text.
 */
#include "EntryChecker.h"
#include "ImageFrames.h"
#include "TestSupport.h"

#include <QTest>

using namespace albarium::scan;

namespace {

// size and mtime default to 0, so the rows spell out only what they test.
ScannedEntry make(qint64 index, qint64 parent, const QByteArray& name, EntryKind kind,
                  qint64 size = 0, qint64 mtime = 0)
{
    ScannedEntry entry;
    entry.index = index;
    entry.parent = parent;
    entry.name = name;
    entry.kind = kind;
    entry.size = size;
    entry.mtime = mtime;
    return entry;
}

// The fault's text, or nothing when the entry is taken.
QString fault(EntryChecker& checker, const ScannedEntry& entry)
{
    // check throws FrameFault for a refused entry. Any other exception goes on to QtTest.
    try {
        checker.check(entry);
    } catch (const frames::FrameFault& fault) {
        return fault.what;
    }
    return QString();
}

} // namespace

// Lets ScannedEntry be used as a QTest data column.
Q_DECLARE_METATYPE(ScannedEntry)

class TestEntryChecker : public QObject
{
    Q_OBJECT

private slots:
    // After a folder 0 ("a"), a file 1 in it and a folder 2 ("b") in it; each fault in the
    // language of each locale.
    void check_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<ScannedEntry>("entry");
        QTest::addColumn<QString>("fault");
        const auto F = EntryKind::File;
        const auto D = EntryKind::Folder;
        // Each pair holds the Russian text first and the English second. textFor picks the one the
        // row's locale should show.
        const QString order[] = {"записи идут не по порядку", "entries out of order"};
        const QString outside[] = {"запись вне всякой папки", "an entry outside any folder"};
        const QString name[] = {"искажённое имя", "a malformed name"};
        const QString size[] = {"размер вне допустимых пределов", "a size out of range"};
        const QString time[] = {"время вне допустимых пределов", "a time out of range"};
        const QString none[] = {QString(), QString()};
        // Every row is checked after entries 0, 1 and 2, so 3 is the index due. A name that is not
        // UTF-8 and a time before 1900 are taken. 4096 name bytes pass and 4097 are one too many.
        const struct
        {
            const char* name;
            ScannedEntry entry;
            const QString* fault;
        } rows[] = {
            {"a file in a folder", make(3, 2, "x", F, 10, 1700000000), none},
            {"at the root", make(3, -1, "x", F), none},
            {"a name that is not UTF-8", make(3, 0, "\xff\xfe", F), none},
            {"an index skipped", make(4, 0, "x", F), order},
            {"an index again", make(2, 0, "x", F), order},
            {"a file as parent", make(3, 1, "x", F), outside},
            {"itself as parent", make(3, 3, "x", D), outside},
            {"a later parent", make(3, 9, "x", F), outside},
            {"parent below -1", make(3, -2, "x", F), outside},
            {"no name", make(3, 0, "", F), name},
            {"a slash", make(3, 0, "a/b", F), name},
            {"a zero byte", make(3, 0, QByteArray("a\0b", 3), F), name},
            {"dot", make(3, 0, ".", F), name},
            {"dot dot", make(3, 0, "..", D), name},
            {"a name too long", make(3, 0, QByteArray(4097, 'n'), F), name},
            {"the longest name", make(3, 0, QByteArray(4096, 'n'), F), none},
            {"a negative size", make(3, 0, "x", F, -1), size},
            {"a size beyond any medium", make(3, 0, "x", F, qint64(1) << 51), size},
            {"a folder with a size", make(3, 0, "x", D, 2048), size},
            {"a time far off", make(3, 0, "x", F, 0, qint64(1) << 41), time},
            {"a time before 1900", make(3, 0, "x", F, 0, -2208988800), none},
        };
        // One row for each locale and case, named "case, locale".
        for (const QString& locale : testsupport::messageLocales())
            for (const auto& row : rows)
                QTest::addRow("%s, %s", row.name, qPrintable(locale))
                    << locale << row.entry
                    << testsupport::textFor(locale, row.fault[0], row.fault[1]);
    }

    void check()
    {
        QFETCH(QString, locale);
        QFETCH(ScannedEntry, entry);
        QFETCH(QString, fault);
        // Switches the message language for this test function's lifetime.
        const testsupport::LocaleTranslations language(locale);
        // The argument caps how many entries are taken, as mostEntries shows with 2. At 100 there
        // is room for all four here.
        EntryChecker checker(100);
        checker.check(make(0, -1, "a", EntryKind::Folder));
        checker.check(make(1, 0, "f", EntryKind::File, 5));
        checker.check(make(2, 0, "b", EntryKind::Folder));
        QCOMPARE(::fault(checker, entry), fault);
        // A refused entry is not counted, so after a fault the checker still holds three entries.
        QCOMPARE(checker.count(), fault.isEmpty() ? 4 : 3);
    }

    void mostEntries_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("fault");
        for (const QString& locale : testsupport::messageLocales())
            QTest::newRow(qPrintable(locale))
                << locale
                << testsupport::textFor(locale, "записей больше, чем может вместить образ",
                                        "more entries than the image can hold");
    }
    void mostEntries()
    {
        QFETCH(QString, locale);
        QFETCH(QString, fault);
        const testsupport::LocaleTranslations language(locale);
        // With room for two entries, the third is refused although it is well formed.
        EntryChecker checker(2);
        checker.check(make(0, -1, "a", EntryKind::File));
        checker.check(make(1, -1, "b", EntryKind::File));
        QCOMPARE(::fault(checker, make(2, -1, "c", EntryKind::File)), fault);
    }

    void folderPath()
    {
        EntryChecker checker(10);
        checker.check(make(0, -1, "a", EntryKind::Folder));
        checker.check(make(1, 0, "\xd0\x91", EntryKind::Folder));
        checker.check(make(2, 1, "c", EntryKind::Folder));
        // Folder names are joined from the root with '/', and the bytes are kept as given. -1, the
        // root, gives an empty path.
        QCOMPARE(checker.folderPath(2), QByteArray("a/\xd0\x91/c"));
        QCOMPARE(checker.folderPath(-1), QByteArray());
    }

    // What the reader sends comes back as it was.
    void framesRoundTrip()
    {
        frames::Encoder out;
        // A name that is not UTF-8, the Link kind and a negative time must all survive encoding.
        const ScannedEntry sent = make(7, 3, "na\xffme", EntryKind::Link, 12, -5);
        out.entry(sent);
        out.done(8);
        std::string_view bytes = out.buffer();
        frames::Frame frame;
        // With too few bytes for a whole frame, cutFrame returns false instead of throwing.
        QVERIFY(!frames::cutFrame(bytes.substr(0, 4), frame));
        QVERIFY(!frames::cutFrame(bytes.substr(0, 20), frame));
        QVERIFY(frames::cutFrame(bytes, frame));
        QCOMPARE(frame.type, frames::Entry);
        const ScannedEntry got = frames::decodeEntry(frame.payload);
        QCOMPARE(got.index, sent.index);
        QCOMPARE(got.parent, sent.parent);
        QCOMPARE(got.name, sent.name);
        QCOMPARE(got.kind, sent.kind);
        QCOMPARE(got.size, sent.size);
        QCOMPARE(got.mtime, sent.mtime);
        // frame.size is the number of bytes the first frame took, so dropping them leaves the Done
        // frame at the front.
        bytes.remove_prefix(frame.size);
        QVERIFY(frames::cutFrame(bytes, frame));
        QCOMPARE(frame.type, frames::Done);
        QCOMPARE(frames::decodeDone(frame.payload), 8);
        // The Done frame ends exactly at the buffer's end, so nothing else was written.
        QCOMPARE(frame.size, bytes.size());
    }

    void malformedFrames_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
        // Both rows are 42 bytes starting with 'F', all zero but for the bytes set here. The name
        // row copies the kind row, clears the byte the kind row set and sets the one after it.
        QByteArray kind(5 + 37, '\0');
        kind[0] = 'F';
        kind[1] = 37;
        kind[5 + 32] = 4;
        QByteArray name = kind;
        name[5 + 32] = 0;
        name[5 + 33] = 1;
        const struct
        {
            const char* name;
            QByteArray bytes;
            const char* russian;
            const char* english;
        } rows[] = {
            {"unknown type", QByteArray("Q\0\0\0\0", 5), "кадр неизвестного вида",
             "a frame of an unknown kind"},
            {"too long", QByteArray("F\xff\xff\0\0", 5), "кадр длиннее любой записи",
             "a frame longer than any entry"},
            {"entry short", QByteArray("F\x03\0\0\0abc", 8), "запись оборвана",
             "an entry ends early"},
            {"kind beyond Other", kind, "запись неизвестного вида", "an entry of an unknown kind"},
            {"name longer than the frame", name, "длина имени в записи не совпадает",
             "an entry's name has another length"},
            {"done short", QByteArray("D\x04\0\0\0abcd", 9), "конец искажён",
             "the end is malformed"},
        };
        for (const QString& locale : testsupport::messageLocales())
            for (const auto& row : rows)
                QTest::addRow("%s, %s", row.name, qPrintable(locale))
                    << locale << row.bytes
                    << testsupport::textFor(locale, QString::fromUtf8(row.russian),
                                            QString::fromUtf8(row.english));
    }

    void malformedFrames()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        const testsupport::LocaleTranslations language(locale);
        QString got;
        try {
            frames::Frame frame;
            // Kept inside the try because the fault may come from cutting the frame or from
            // decoding its payload, and either lands in the catch. If cutFrame returns false, the
            // test fails here.
            QVERIFY(frames::cutFrame(std::string_view(bytes.constData(), bytes.size()), frame));
            if (frame.type == frames::Entry)
                frames::decodeEntry(frame.payload);
            else
                frames::decodeDone(frame.payload);
        } catch (const frames::FrameFault& f) {
            got = f.what;
        }
        // got stays empty when nothing was thrown, which matches no row's fault text.
        QCOMPARE(got, fault);
    }
};

QTEST_GUILESS_MAIN(TestEntryChecker)
#include "TestEntryChecker.moc"
