#include "EntryChecker.h"
#include "ImageFrames.h"

#include <QTest>

using namespace albarium::scan;

namespace {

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
    try {
        checker.check(entry);
    } catch (const frames::FrameFault& fault) {
        return fault.what;
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(ScannedEntry)

class TestEntryChecker : public QObject
{
    Q_OBJECT

private slots:
    // After a folder 0 ("a"), a file 1 in it and a folder 2 ("b") in it.
    void check_data()
    {
        QTest::addColumn<ScannedEntry>("entry");
        QTest::addColumn<QString>("fault");
        const auto F = EntryKind::File;
        QTest::newRow("a file in a folder") << make(3, 2, "x", F, 10, 1700000000) << QString();
        QTest::newRow("at the root") << make(3, -1, "x", F) << QString();
        QTest::newRow("a name that is not UTF-8") << make(3, 0, "\xff\xfe", F) << QString();
        QTest::newRow("an index skipped") << make(4, 0, "x", F) << "entries out of order";
        QTest::newRow("an index again") << make(2, 0, "x", F) << "entries out of order";
        QTest::newRow("a file as parent") << make(3, 1, "x", F) << "an entry outside any folder";
        QTest::newRow("itself as parent")
            << make(3, 3, "x", EntryKind::Folder) << "an entry outside any folder";
        QTest::newRow("a later parent") << make(3, 9, "x", F) << "an entry outside any folder";
        QTest::newRow("parent below -1") << make(3, -2, "x", F) << "an entry outside any folder";
        QTest::newRow("no name") << make(3, 0, "", F) << "a malformed name";
        QTest::newRow("a slash") << make(3, 0, "a/b", F) << "a malformed name";
        QTest::newRow("a zero byte") << make(3, 0, QByteArray("a\0b", 3), F) << "a malformed name";
        QTest::newRow("dot") << make(3, 0, ".", F) << "a malformed name";
        QTest::newRow("dot dot") << make(3, 0, "..", EntryKind::Folder) << "a malformed name";
        QTest::newRow("a name too long")
            << make(3, 0, QByteArray(4097, 'n'), F) << "a malformed name";
        QTest::newRow("the longest name") << make(3, 0, QByteArray(4096, 'n'), F) << QString();
        QTest::newRow("a negative size") << make(3, 0, "x", F, -1) << "a size out of range";
        QTest::newRow("a size beyond any medium")
            << make(3, 0, "x", F, qint64(1) << 51) << "a size out of range";
        QTest::newRow("a folder with a size")
            << make(3, 0, "x", EntryKind::Folder, 2048) << "a size out of range";
        QTest::newRow("a time far off")
            << make(3, 0, "x", F, 0, qint64(1) << 41) << "a time out of range";
        QTest::newRow("a time before 1900") << make(3, 0, "x", F, 0, -2208988800) << QString();
    }

    void check()
    {
        QFETCH(ScannedEntry, entry);
        QFETCH(QString, fault);
        EntryChecker checker(100);
        checker.check(make(0, -1, "a", EntryKind::Folder));
        checker.check(make(1, 0, "f", EntryKind::File, 5));
        checker.check(make(2, 0, "b", EntryKind::Folder));
        QCOMPARE(::fault(checker, entry), fault);
        QCOMPARE(checker.count(), fault.isEmpty() ? 4 : 3);
    }

    void mostEntries()
    {
        EntryChecker checker(2);
        checker.check(make(0, -1, "a", EntryKind::File));
        checker.check(make(1, -1, "b", EntryKind::File));
        QCOMPARE(fault(checker, make(2, -1, "c", EntryKind::File)),
                 QStringLiteral("more entries than the image can hold"));
    }

    void folderPath()
    {
        EntryChecker checker(10);
        checker.check(make(0, -1, "a", EntryKind::Folder));
        checker.check(make(1, 0, "\xd0\x91", EntryKind::Folder));
        checker.check(make(2, 1, "c", EntryKind::Folder));
        QCOMPARE(checker.folderPath(2), QByteArray("a/\xd0\x91/c"));
        QCOMPARE(checker.folderPath(-1), QByteArray());
    }

    // What the reader sends comes back as it was.
    void framesRoundTrip()
    {
        frames::Encoder out;
        const ScannedEntry sent = make(7, 3, "na\xffme", EntryKind::Link, 12, -5);
        out.entry(sent);
        out.done(8);
        std::string_view bytes = out.buffer();
        frames::Frame frame;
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
        bytes.remove_prefix(frame.size);
        QVERIFY(frames::cutFrame(bytes, frame));
        QCOMPARE(frame.type, frames::Done);
        QCOMPARE(frames::decodeDone(frame.payload), 8);
        QCOMPARE(frame.size, bytes.size());
    }

    void malformedFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
        QTest::newRow("unknown type") << QByteArray("Q\0\0\0\0", 5) << "a frame of an unknown kind";
        QTest::newRow("too long") << QByteArray("F\xff\xff\0\0", 5)
                                  << "a frame longer than any entry";
        QTest::newRow("entry short") << QByteArray("F\x03\0\0\0abc", 8) << "an entry ends early";
        QByteArray kind(5 + 37, '\0');
        kind[0] = 'F';
        kind[1] = 37;
        kind[5 + 32] = 4;
        QTest::newRow("kind beyond Other") << kind << "an entry of an unknown kind";
        QByteArray name = kind;
        name[5 + 32] = 0;
        name[5 + 33] = 1;
        QTest::newRow("name longer than the frame") << name << "an entry's name has another length";
        QTest::newRow("done short") << QByteArray("D\x04\0\0\0abcd", 9) << "the end is malformed";
    }

    void malformedFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        QString got;
        try {
            frames::Frame frame;
            QVERIFY(frames::cutFrame(std::string_view(bytes.constData(), bytes.size()), frame));
            if (frame.type == frames::Entry)
                frames::decodeEntry(frame.payload);
            else
                frames::decodeDone(frame.payload);
        } catch (const frames::FrameFault& f) {
            got = f.what;
        }
        QCOMPARE(got, fault);
    }
};

QTEST_GUILESS_MAIN(TestEntryChecker)
#include "TestEntryChecker.moc"
