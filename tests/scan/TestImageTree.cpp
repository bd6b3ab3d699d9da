/*
 * Tests that ImageTree turns slash-separated byte paths into a flat list of numbered entries, each
 * handed to a callback with the index of its parent folder, or -1 at the top. The rows cover
 * folders that appear only inside a file's path, a folder added twice being reported once while a
 * repeated file is reported twice, empty and "." parts being dropped, and ".." being passed on.
 * The add test writes each callback as index:parent:name:kind, checks that folders arrive with
 * size 0, and checks that count() equals the number of entries reported.
 */
#include "ImageTree.h"

#include <QTest>

using namespace albarium::scan;

namespace {

struct Path
{
    QByteArray path;
    EntryKind kind;
};

} // namespace

// QList<Path> must be registered as a metatype before it can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Path>)

class TestImageTree : public QObject
{
    Q_OBJECT

private slots:
    void add_data()
    {
        QTest::addColumn<QList<Path>>("paths");
        // index:parent:name:kind per entry handed over.
        QTest::addColumn<QByteArrayList>("expected");
        // In the expected strings File is written as 0, Folder as 1 and Link as 2, because add()
        // records int(e.kind).
        const auto F = EntryKind::File;
        const auto D = EntryKind::Folder;
        QTest::newRow("folders before their files")
            << QList<Path>{{"a", D}, {"a/b", F}, {"c", F}}
            << QByteArrayList{"0:-1:a:1", "1:0:b:0", "2:-1:c:0"};
        QTest::newRow("folders named only through their contents")
            << QList<Path>{{"x/y/z.txt", F}}
            << QByteArrayList{"0:-1:x:1", "1:0:y:1", "2:1:z.txt:0"};
        QTest::newRow("a folder named after its contents is not handed over twice")
            << QList<Path>{{"x/y.txt", F}, {"x", D}, {"x/", D}}
            << QByteArrayList{"0:-1:x:1", "1:0:y.txt:0"};
        QTest::newRow("slashes and dots left out")
            << QList<Path>{{"./a//b/./c", F}, {"/", D}, {".", D}}
            << QByteArrayList{"0:-1:a:1", "1:0:b:1", "2:1:c:0"};
        QTest::newRow("the same file twice is two entries")
            << QList<Path>{{"f", F}, {"f", F}} << QByteArrayList{"0:-1:f:0", "1:-1:f:0"};
        // Only the last part of the path takes the kind passed in; the part before it becomes a
        // folder.
        QTest::newRow("names as bytes") << QList<Path>{{"\xff/\xfe", EntryKind::Link}}
                                        << QByteArrayList{"0:-1:\xff:1", "1:0:\xfe:2"};
        QTest::newRow("a dot-dot is passed on for the checker to refuse")
            << QList<Path>{{"a/../b", F}} << QByteArrayList{"0:-1:a:1", "1:0:..:1", "2:1:b:0"};
    }

    void add()
    {
        QFETCH(QList<Path>, paths);
        QFETCH(QByteArrayList, expected);
        QByteArrayList got;
        // Folders must report size 0 even though every add() call passes the same nonzero numbers.
        ImageTree tree([&](const ScannedEntry& e) {
            got.append(QByteArray::number(e.index) + ':' + QByteArray::number(e.parent) + ':' +
                       e.name + ':' + QByteArray::number(int(e.kind)));
            if (e.kind == EntryKind::Folder)
                QCOMPARE(e.size, 0);
        });
        for (const Path& p : paths)
            tree.add(std::string_view(p.path.constData(), p.path.size()), p.kind, 7, 99);
        QCOMPARE(got, expected);
        QCOMPARE(tree.count(), expected.size());
    }
};

QTEST_GUILESS_MAIN(TestImageTree)
#include "TestImageTree.moc"
