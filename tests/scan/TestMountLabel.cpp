/*
 * Tests how MountLabel names a mounted folder. It checks the unescaping of octal escapes in
 * mountinfo fields and of \xHH escapes in label link names. It checks that mountAt finds a mount
 * point in mountinfo text, and that labelOf matches a mount to a label link either by device
 * number or by source path. forFolder joins these steps and falls back to the folder's own name.
 * initTestCase builds one temporary labels folder of symlinks to block device nodes; labelOf and
 * forFolder both read it.
 */
#include "MountLabel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using albarium::scan::MountLabel;

namespace {

// Builds one mountinfo line holding the mount and parent IDs, major:minor, root, mount point,
// options, an optional field, the "-" separator, the filesystem type, the source and the
// superblock options; an empty optional value leaves two spaces before the "-".
QByteArray line(const QByteArray& mountPoint, const QByteArray& numbers, const QByteArray& source,
                const QByteArray& optional = "shared:1")
{
    return "36 25 " + numbers + " / " + mountPoint + " ro,relatime " + optional + " - iso9660 " +
           source + " ro\n";
}

} // namespace

class TestMountLabel : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole test case, so every slot sees the same device nodes and links.
    QTemporaryDir m_dir;
    QString m_labels;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A labels folder as udev makes it: links to device nodes, names with \xHH escapes.
        m_labels = m_dir.filePath(QStringLiteral("by-label"));
        QVERIFY(QDir().mkpath(m_labels));
        const QByteArray dev = QFile::encodeName(m_dir.filePath(QStringLiteral("dev")));
        QVERIFY(QDir().mkpath(QFile::decodeName(dev)));
        // The numbers 11:0 and 7:3 are the device numbers the labelOf and forFolder rows look up.
        QCOMPARE(::mknod((dev + "/sr0").constData(), S_IFBLK | 0600, makedev(11, 0)), 0);
        QCOMPARE(::mknod((dev + "/loop3").constData(), S_IFBLK | 0600, makedev(7, 3)), 0);
        // The image is a plain file, so no device number can reach its link; only the source-path
        // lookup can.
        QFile image(QFile::decodeName(dev + "/image.iso"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.close();
        const QByteArray labels = QFile::encodeName(m_labels);
        // Link names are escaped as udev writes them; this one must read back as "My Disc".
        QCOMPARE(::symlink("../dev/sr0", (labels + "/My\\x20Disc").constData()), 0);
        QCOMPARE(
            ::symlink("../dev/loop3", (labels + "/\xd0\x9c\xd1\x83\xd0\xb7\\x2f1").constData()), 0);
        QCOMPARE(::symlink("../dev/image.iso", (labels + "/BY_PATH").constData()), 0);
        // This link points at nothing and stays in the folder for every lookup; the "no label" row
        // still expects an empty result.
        QCOMPARE(::symlink("../dev/missing", (labels + "/DANGLING").constData()), 0);
    }

    void unescapeMountField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("space") << QByteArray("/media/my\\040disc") << QByteArray("/media/my disc");
        QTest::newRow("tab newline backslash")
            << QByteArray("a\\011b\\012c\\134d") << QByteArray("a\tb\nc\\d");
        // An escape needs three octal digits; with fewer, the text is kept as it is.
        QTest::newRow("not an escape") << QByteArray("a\\04") << QByteArray("a\\04");
        // The digits 8 and 9 are not octal, so the backslash and the digits stay.
        QTest::newRow("not octal") << QByteArray("a\\089") << QByteArray("a\\089");
        QTest::newRow("bytes as they are") << QByteArray("/m/\xff") << QByteArray("/m/\xff");
    }

    void unescapeMountField()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, plain);
        QCOMPARE(MountLabel::unescapeMountField(field), plain);
    }

    void unescapeLabelName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("space") << QByteArray("My\\x20Disc") << QByteArray("My Disc");
        // Hex digits count in either case; \x2F gives a slash, which a link name cannot hold
        // directly.
        QTest::newRow("slash, upper case") << QByteArray("a\\x2Fb") << QByteArray("a/b");
        QTest::newRow("cut short") << QByteArray("a\\x2") << QByteArray("a\\x2");
        QTest::newRow("not hex") << QByteArray("a\\xzz") << QByteArray("a\\xzz");
    }

    void unescapeLabelName()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, plain);
        QCOMPARE(MountLabel::unescapeLabelName(name), plain);
    }

    void mountAt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("major");
        const QByteArray two = line("/media/cd", "11:0", "/dev/sr0") +
                               line("/media/cd\\040rom", "7:3", "/dev/loop3", "");
        QTest::newRow("plain") << two << QByteArray("/media/cd") << true << QByteArray("/dev/sr0")
                               << 11;
        QTest::newRow("escaped, no optional fields")
            << two << QByteArray("/media/cd rom") << true << QByteArray("/dev/loop3") << 7;
        // A parent of mount points is not itself a match.
        QTest::newRow("not a mount point")
            << two << QByteArray("/media") << false << QByteArray() << 0;
        // When two lines name the same mount point, the later one wins.
        QTest::newRow("the last of two at one place")
            << two + line("/media/cd", "8:1", "/dev/sdb1") << QByteArray("/media/cd") << true
            << QByteArray("/dev/sdb1") << 8;
        // A line with too few fields gives no result rather than a partial one.
        QTest::newRow("a line cut short") << QByteArray("36 25 11:0 / /media/cd ro\n")
                                          << QByteArray("/media/cd") << false << QByteArray() << 0;
        QTest::newRow("bad numbers") << line("/media/cd", "x:0", "/dev/sr0")
                                     << QByteArray("/media/cd") << false << QByteArray() << 0;
    }

    void mountAt()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, path);
        QFETCH(bool, found);
        QFETCH(QByteArray, source);
        QFETCH(int, major);
        const auto mount = MountLabel::mountAt(text, path);
        QCOMPARE(mount.has_value(), found);
        if (found) {
            QCOMPARE(mount->source, source);
            // ::major takes the major number out of the dev_t that mountAt returns.
            QCOMPARE(int(::major(mount->device)), major);
        }
    }

    void labelOf_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("label");
        // The source is empty, so only the device number 11:0 can find the sr0 link.
        QTest::newRow("by device number") << 11 << 0 << QString() << "My Disc";
        QTest::newRow("an escaped slash") << 7 << 3 << QStringLiteral("/dev/loop3") << "Муз/1";
        // Device 0:44 matches no node, so the label can only come from the source resolving to the
        // same file as the link's target.
        QTest::newRow("by the device's path")
            << 0 << 44 << QStringLiteral("dev/image.iso") << "BY_PATH";
        QTest::newRow("no label") << 8 << 1 << QStringLiteral("/dev/sdb1") << QString();
    }

    void labelOf()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, source);
        QFETCH(QString, label);
        MountLabel::Mount mount;
        mount.device = makedev(uint(major), uint(minor));
        // Sources beginning with "dev/" are placed under the temporary folder; the others are used
        // as given.
        mount.source = source.startsWith(QLatin1String("dev/"))
                           ? QFile::encodeName(m_dir.filePath(source))
                           : QFile::encodeName(source);
        QCOMPARE(MountLabel::labelOf(mount, m_labels), label);
    }

    void forFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("mountedAs");
        QTest::addColumn<QString>("label");
        // The mount line's source names no link, so the label comes from the device number 11:0
        // alone.
        QTest::newRow("a mount with a label") << "cd"
                                              << "11:0"
                                              << "My Disc";
        // Device 8:1 has no link, so the folder's own name is the answer.
        QTest::newRow("a mount without one") << "stick"
                                             << "8:1"
                                             << "stick";
        QTest::newRow("no mount") << "plain folder" << QString() << "plain folder";
    }

    void forFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, mountedAs);
        QFETCH(QString, label);
        const QString path = m_dir.filePath(QStringLiteral("media/") + folder);
        QVERIFY(QDir().mkpath(path));
        MountLabel::Places places;
        places.labels = m_labels;
        places.mountInfo = m_dir.filePath(QStringLiteral("mountinfo"));
        QFile info(places.mountInfo);
        // Truncating the file means each row sees only its own mount line.
        QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The line carries the canonical path, as mountinfo lists resolved mount points, while
        // forFolder is given the path as created.
        QByteArray real = QFile::encodeName(QFileInfo(path).canonicalFilePath());
        if (!mountedAs.isEmpty())
            info.write(line(real.replace(" ", "\\040"), mountedAs.toLatin1(), "/dev/whatever"));
        info.close();
        QCOMPARE(MountLabel::forFolder(path, places), label);
        // A trailing slash names the same folder.
        QCOMPARE(MountLabel::forFolder(path + QLatin1Char('/'), places), label);
    }
};

QTEST_GUILESS_MAIN(TestMountLabel)
#include "TestMountLabel.moc"
