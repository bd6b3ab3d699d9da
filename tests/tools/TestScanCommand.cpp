#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::runTool;
using testsupport::TempCatalogue;
using testsupport::ToolRun;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// A medium as people have them: nested folders, a link that loops, a named pipe and a
// name that is not UTF-8.
void makeMedium(const QString& root)
{
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Музыка/The Битлз")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Фото")));
    writeFile(root + QStringLiteral("/Музыка/The Битлз/Yesterday.flac"), QByteArray(1011, 'x'));
    writeFile(root + QStringLiteral("/Фото/Ёлка 2004.jpg"), QByteArray(10, 'y'));
    writeFile(QFile::decodeName(QFile::encodeName(root) + "/caf\xe9.txt"), "z");
    QVERIFY(::symlink("..", QFile::encodeName(root + QStringLiteral("/Фото/loop")).constData()) ==
            0);
    QVERIFY(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), 0600) == 0);
}

QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestScanCommand : public QObject
{
    Q_OBJECT

private slots:
    void scansAFolderAndFindsItsFiles();
    void progressLinesOnly();
    void refusesWhatIsNotADisc_data();
    void refusesWhatIsNotADisc();
    void scansADiscImage();
};

void TestScanCommand::scansAFolderAndFindsItsFiles()
{
    TempCatalogue catalogue(3);
    QTemporaryDir media;
    makeMedium(media.filePath(QStringLiteral("cd")));
    const QString number =
        catalogue.scalar(QStringLiteral("SELECT Number FROM Discana WHERE IDDisc = 2")).toString();

    const ToolRun scan =
        runTool({QStringLiteral("scan"), catalogue.path(), QStringLiteral("--number"), number,
                 media.filePath(QStringLiteral("cd"))});
    QVERIFY2(scan.finished && scan.exitCode == 0, qPrintable(scan.err));
    // 3 folders (Музыка, The Битлз, Фото), 3 files, a link and a pipe.
    QVERIFY2(scan.out.contains(QStringLiteral("записей 8 (файлов 5, папок 3)")),
             qPrintable(scan.out));
    // The files' bytes, the word in the form their number asks for.
    QVERIFY2(scan.out.contains(QStringLiteral("), 1022 байта; метка")), qPrintable(scan.out));

    const ToolRun found =
        runTool({QStringLiteral("find-file"), catalogue.path(), QStringLiteral("битлз/YEST")});
    QVERIFY2(found.exitCode == 0, qPrintable(found.err));
    const QStringList hits = lines(found.out);
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.first().split(QLatin1Char('\t')).at(2),
             QStringLiteral("Музыка/The Битлз/Yesterday.flac"));
    QCOMPARE(hits.first().split(QLatin1Char('\t')).at(3), QStringLiteral("1011"));

    const ToolRun yo =
        runTool({QStringLiteral("find-file"), catalogue.path(), QStringLiteral("елка")});
    QCOMPARE(lines(yo.out).size(), 1);
    // The link is recorded, never followed: the loop adds nothing.
    QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM DiscFile WHERE Kind = 2"))
                 .toLongLong(),
             1LL);
    QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM DiscFile WHERE Kind = 3"))
                 .toLongLong(),
             1LL);

    const ToolRun check = runTool({QStringLiteral("check"), catalogue.path()});
    QVERIFY2(check.exitCode == 0, qPrintable(check.err));

    // A second scan replaces the first whole.
    QVERIFY(QDir(media.filePath(QStringLiteral("cd/Музыка"))).removeRecursively());
    const ToolRun again = runTool({QStringLiteral("scan"), catalogue.path(), QStringLiteral("--id"),
                                   QStringLiteral("2"), media.filePath(QStringLiteral("cd"))});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(
        lines(runTool({QStringLiteral("find-file"), catalogue.path(), QStringLiteral("битлз")}).out)
            .size(),
        0);
    QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM DiscFile WHERE IDDisc = 2"))
                 .toLongLong(),
             5LL);
}

void TestScanCommand::progressLinesOnly()
{
    TempCatalogue catalogue(1);
    QTemporaryDir media;
    makeMedium(media.path());
    const ToolRun scan = runTool({QStringLiteral("scan"), catalogue.path(), QStringLiteral("--id"),
                                  QStringLiteral("1"), media.path(), QStringLiteral("--progress")});
    QVERIFY2(scan.exitCode == 0, qPrintable(scan.err));
    const QStringList out = lines(scan.out);
    QVERIFY(!out.isEmpty());
    for (const QString& line : out)
        QVERIFY2(line.startsWith(QLatin1String("entries ")) ||
                     line.startsWith(QLatin1String("folder")),
                 qPrintable(line));
    QCOMPARE(out.last(), QStringLiteral("entries 8"));
}

void TestScanCommand::refusesWhatIsNotADisc_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such number") << QStringList{"--number", "nope", "MEDIUM"} << 1
                                    << "Диска с номером «nope» нет в каталоге";
    QTest::newRow("no such id") << QStringList{"--id", "999", "MEDIUM"} << 1
                                << "Диска с номером записи 999 нет";
    QTest::newRow("both ways of naming") << QStringList{"--id", "1", "--number", "1", "MEDIUM"} << 2
                                         << "укажите диск ключом --number или --id";
    QTest::newRow("neither") << QStringList{"MEDIUM"} << 2
                             << "укажите диск ключом --number или --id";
    QTest::newRow("a pipe") << QStringList{"--id", "1", "PIPE"} << 1
                            << "а не папка и не образ диска";
    QTest::newRow("missing source") << QStringList{"--id", "1", "GONE"} << 1 << "не найден";
}

void TestScanCommand::refusesWhatIsNotADisc()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    TempCatalogue catalogue(1);
    QTemporaryDir media;
    QVERIFY(::mkfifo(QFile::encodeName(media.filePath(QStringLiteral("pipe"))).constData(), 0600) ==
            0);
    args.replaceInStrings(QStringLiteral("MEDIUM"), media.path());
    args.replaceInStrings(QStringLiteral("PIPE"), media.filePath(QStringLiteral("pipe")));
    args.replaceInStrings(QStringLiteral("GONE"), media.filePath(QStringLiteral("gone")));
    const ToolRun run = runTool(QStringList{QStringLiteral("scan"), catalogue.path()} + args);
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(catalogue.scalar(QStringLiteral("SELECT count(*) FROM DiscFile")).toLongLong(), 0LL);
}

void TestScanCommand::scansADiscImage()
{
    const QString maker = QStandardPaths::findExecutable(QStringLiteral("genisoimage"));
    if (maker.isEmpty())
        QFAIL("genisoimage is missing: scripts/setup-debian installs it");
    TempCatalogue catalogue(1);
    QTemporaryDir work;
    const QString tree = work.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/Документы")));
    writeFile(tree + QStringLiteral("/Документы/Отчёт за 2004 год.doc"), QByteArray(2048, 'd'));
    const QString image = work.filePath(QStringLiteral("disc.iso"));
    QProcess make;
    make.start(maker, {QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-R"),
                       QStringLiteral("-V"), QStringLiteral("ARCHIVE_2004"), QStringLiteral("-o"),
                       image, tree});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);

    const ToolRun scan = runTool({QStringLiteral("scan"), catalogue.path(), QStringLiteral("--id"),
                                  QStringLiteral("1"), image});
    QVERIFY2(scan.exitCode == 0, qPrintable(scan.err));
    QVERIFY2(scan.out.contains(QStringLiteral("ARCHIVE_2004")), qPrintable(scan.out));
    const ToolRun found =
        runTool({QStringLiteral("find-file"), catalogue.path(), QStringLiteral("ОТЧЕТ")});
    QCOMPARE(lines(found.out).size(), 1);
    QVERIFY(found.out.contains(QStringLiteral("Документы/Отчёт за 2004 год.doc\t2048")));
}

QTEST_GUILESS_MAIN(TestScanCommand)
#include "TestScanCommand.moc"
