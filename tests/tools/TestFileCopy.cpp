/*
 * Tests albarium-db copy between SQLite catalogue files by running the tool as a child process
 * with a private configuration folder. runTool waits for one run to end. startTool and
 * startSlowCopy start a copy without waiting; startSlowCopy returns only once the copy's hidden
 * journal file appears. That lets a test kill the copy or race another run against it, then
 * collect the result with finish. storedBytes and entries read results straight from disk: the raw
 * bytes a column holds, and the exact list of names in a folder.
 */
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <unistd.h>

using testsupport::PrivateConfig;
using testsupport::TempCatalogue;

namespace {

using Run = testsupport::ToolRun;

QStringList hiddenFiles(const QString& folder)
{
    // Any name that starts with a dot; a killed copy leaves such files next to its target.
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

QStringList entries(const QString& folder)
{
    // Every name in the folder, hidden ones too, but not . and ..; tests compare it with an exact
    // list, so any stray file fails them.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The bytes a statement reads from the file, as stored.
QByteArray storedBytes(const QString& path, const QString& sql)
{
    QByteArray bytes;
    {
        // The callers' statements use CAST(... AS BLOB), so the bytes come back as stored and no
        // text conversion can hide a difference. The connection ends with this scope, before
        // removeDatabase, as Qt needs. A failed open or query yields an empty array.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stored"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                bytes = query.value(0).toByteArray();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stored"));
    return bytes;
}

} // namespace

// albarium-db copy between files: a new target appears whole or not at all, the source is
// checked before anything is written, and no other name of the source passes as a target.
class TestFileCopy : public QObject
{
    Q_OBJECT

private:
    PrivateConfig m_config;

    QProcess* startTool(const QStringList& args) const
    {
        // The caller owns the process; startSlowCopy hands it to a unique_ptr, whose deletion of a
        // still running QProcess ends it.
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(ALBARIUM_TOOL), args);
        return process;
    }

    Run finish(QProcess& process) const
    {
        Run run;
        // Two minutes at most; a hung tool is killed and reported with finished left false.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            run.err = QStringLiteral("albarium-db hung");
            return run;
        }
        run.finished = true;
        // A crash has no meaningful exit code, so it is reported as -1.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    Run runTool(const QStringList& args, const testsupport::ToolOptions& options = {}) const
    {
        return testsupport::runTool(args, options);
    }

    // Starts a copy of a large source into target and returns once its hidden file is
    // being written.
    std::unique_ptr<QProcess> startSlowCopy(const QString& source, const QString& target) const
    {
        std::unique_ptr<QProcess> copy(startTool({QStringLiteral("copy"), source, target}));
        if (!copy->waitForStarted())
            return {};
        // The hidden file is made next to the target, so the target's folder is the one watched.
        const QString folder = QFileInfo(target).absolutePath();
        for (QDeadlineTimer deadline(120000); !deadline.hasExpired();) {
            // A journal beside the hidden file means the copy is writing into it; checked every 20
            // ms for up to two minutes.
            if (!QDir(folder)
                     .entryList({QStringLiteral(".Albarium-copy-*.tmp-journal")},
                                QDir::Files | QDir::Hidden)
                     .isEmpty())
                return copy;
            // A copy that ended before its journal was seen cannot be caught midway, so the caller
            // gets null.
            if (copy->state() == QProcess::NotRunning)
                return {};
            QThread::msleep(20);
        }
        return {};
    }

private slots:
    // Every character is carried, a leading byte order mark too, as the bytes it is stored as.
    void copyKeepsEveryCharacter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a leading byte order mark") << QStringLiteral("\uFEFFМеченый");
        QTest::newRow("two marks and one inside") << QStringLiteral("\uFEFF\uFEFFa\uFEFFb");
    }
    void copyKeepsEveryCharacter()
    {
        QFETCH(QString, name);
        const TempCatalogue source(3);
        QString literal = name;
        // Single quotes are doubled so the text stays one SQL string literal.
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        source.exec(
            QStringLiteral("UPDATE Discana SET Name = '%1', Comment = '%1' WHERE IDDisc = 2")
                .arg(literal));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("copy.mdb"));
        const Run run = runTool({QStringLiteral("copy"), source.path(), target});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString sql =
            QStringLiteral("SELECT CAST(Name AS BLOB) || CAST(Comment AS BLOB) FROM Discana "
                           "WHERE IDDisc = 2");
        // Name and Comment are joined, so the target must hold the name's UTF-8 twice; each U+FEFF
        // is the three bytes EF BB BF and must survive even at the very start.
        QCOMPARE(storedBytes(target, sql), name.toUtf8() + name.toUtf8());
        // The same statement on the source gives the bytes it stores, and the copy must match them
        // exactly.
        QCOMPARE(storedBytes(target, sql), storedBytes(source.path(), sql));
    }

    // A copy killed while it writes leaves no catalogue under the target's name, and the
    // next run in that folder removes what it left.
    void killedCopyIntoANewFileLeavesNothingUsable()
    {
        // 200000 discs keep the copy running long enough for startSlowCopy to catch it.
        const TempCatalogue source(200000);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("copy.mdb"));
        const std::unique_ptr<QProcess> copy = startSlowCopy(source.path(), target);
        QVERIFY2(copy, "the copy made no hidden file");
        copy->kill();
        QVERIFY(copy->waitForFinished());
        QVERIFY(!QFileInfo::exists(target));
        // The hidden files stay until a later run, but nothing ever appears under the target's
        // name, so check fails with exit code 1.
        QVERIFY(!hiddenFiles(dir.path()).isEmpty());
        QCOMPARE(runTool({QStringLiteral("check"), target}).exitCode, 1);

        const TempCatalogue small(3);
        const Run next = runTool(
            {QStringLiteral("copy"), small.path(), dir.filePath(QStringLiteral("other.mdb"))});
        QVERIFY2(next.exitCode == 0, qPrintable(next.err));
        // The next copy into that folder removed the leftovers, so only its own target remains.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("other.mdb")});
    }

    // Another run makes the target while a copy into it is under way: the copy fails and
    // the other run's catalogue stays as that run made it.
    void failingCopyKeepsTheCatalogueAnotherRunMade()
    {
        const TempCatalogue source(200000);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("copy.mdb"));
        const std::unique_ptr<QProcess> copy = startSlowCopy(source.path(), target);
        QVERIFY2(copy, "the copy made no hidden file");
        // While the copy is still writing, create makes the target with three sample discs.
        const Run other = runTool(
            {QStringLiteral("create"), target, QStringLiteral("--sample"), QStringLiteral("3")});
        QVERIFY2(other.exitCode == 0, qPrintable(other.err));
        const Run failed = finish(*copy);
        QCOMPARE(failed.exitCode, 1);
        // The copy fails naming the target the user gave, not its hidden file, and leaves the
        // other run's catalogue sound and alone in the folder.
        QVERIFY2(failed.err.contains(target), qPrintable(failed.err));
        QVERIFY2(!failed.err.contains(QStringLiteral(".Albarium-copy-")), qPrintable(failed.err));
        const Run check = runTool({QStringLiteral("check"), target});
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("copy.mdb")});
        // The three discs of the other run, not the copy's.
        const Run report = runTool(
            {QStringLiteral("export-xlsx"), target, dir.filePath(QStringLiteral("r.xlsx"))});
        QVERIFY2(report.out.contains(QStringLiteral("Записано 3 диска")), qPrintable(report.out));
    }

    // A target that holds discs is replaced only when asked; the refusal counts them in the
    // desktop's language.
    void targetWithDiscsNeedsForce_data()
    {
        QTest::addColumn<int>("discs");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("said");
        // Russian plural forms differ: 1 and 21 take one form, 3 another. The English texts are
        // only prefixes, which the contains check in the test allows.
        const struct
        {
            int discs;
            const char* russian;
            const char* english;
        } rows[] = {{1, "уже 1 диск; он оставлен как был", "already holds 1 disc; it is left"},
                    {3, "уже 3 диска; он оставлен как был", "already holds 3 discs; it is left"},
                    {21, "уже 21 диск; он оставлен как был", "already holds 21 discs; it is"}};
        // One row per message locale and disc count, so each plural form is tried in each
        // language.
        for (const QString& locale : testsupport::messageLocales())
            for (const auto& row : rows)
                QTest::addRow("%d discs, %s", row.discs, qPrintable(locale))
                    << row.discs << locale
                    << testsupport::textFor(locale, QString::fromUtf8(row.russian),
                                            QString::fromUtf8(row.english));
    }
    void targetWithDiscsNeedsForce()
    {
        QFETCH(int, discs);
        QFETCH(QString, locale);
        QFETCH(QString, said);
        const TempCatalogue source(2);
        // The target starts with its own discs; after the refusal it must still hold exactly that
        // many.
        const TempCatalogue target(discs);
        testsupport::ToolOptions options;
        options.environment = testsupport::environmentForLocale(locale);
        const Run run = runTool({QStringLiteral("copy"), source.path(), target.path()}, options);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), discs);
    }

    // The source under another name is still the source: never copied onto itself.
    void copyOntoItsSourceUnderAnotherNameIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("said");
        for (const QString& locale : testsupport::messageLocales()) {
            const QString said =
                testsupport::textFor(locale, "Исходный каталог и новый — один и тот же каталог.",
                                     "The source and the target are the same catalogue.");
            QTest::addRow("symbolic link, %s", qPrintable(locale))
                << QStringLiteral("symbolic") << locale << said;
            QTest::addRow("hard link, %s", qPrintable(locale))
                << QStringLiteral("hard") << locale << said;
            QTest::addRow("another spelling, %s", qPrintable(locale))
                << QStringLiteral("spelling") << locale << said;
        }
    }
    void copyOntoItsSourceUnderAnotherNameIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, locale);
        QFETCH(QString, said);
        // The source lies in a folder named sub, which the spelling case reaches again through ..
        // and . in its path.
        const TempCatalogue source(12, QStringLiteral("sub"));
        const QString folder = QFileInfo(source.path()).absolutePath();
        QString other = folder + QStringLiteral("/other.mdb");
        // QFile::link makes a symbolic link; a hard link needs the POSIX link call, which gives
        // the same file a second name.
        if (kind == QLatin1String("symbolic"))
            QVERIFY(QFile::link(source.path(), other));
        else if (kind == QLatin1String("hard"))
            QVERIFY(::link(QFile::encodeName(source.path()).constData(),
                           QFile::encodeName(other).constData()) == 0);
        else
            other = folder + QStringLiteral("/../sub/./Albarium.mdb");
        testsupport::ToolOptions options;
        options.environment = testsupport::environmentForLocale(locale);
        // --force is passed so the target's discs cannot be the reason for the refusal; only the
        // same-catalogue check can stop it, and the source must keep its 12 discs.
        const Run run = runTool(
            {QStringLiteral("copy"), source.path(), other, QStringLiteral("--force")}, options);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(source.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 12);
    }

    // A source the check finds unsound is refused before anything is written, naming
    // the table, row and column; a real U+FFFD is copied byte for byte.
    void sourceIsCheckedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("NUL in a name")
            << QStringLiteral("UPDATE Discana SET Name = 'a' || char(0) || 'b' WHERE IDDisc = 7")
            << QStringLiteral("Таблица «Discana», запись 7, столбец «Name»: текст содержит "
                              "нулевой байт");
        // The third stored byte, 0xff, never occurs in UTF-8, and the refusal gives its position
        // as byte 3.
        QTest::newRow("a byte that is no UTF-8")
            << QStringLiteral("UPDATE Discana SET Comment = CAST(X'6F6BFF' AS TEXT) WHERE "
                              "IDDisc = 9")
            << QStringLiteral("Таблица «Discana», запись 9, столбец «Comment»: текст не в "
                              "кодировке UTF-8 (байт 3: 0xff)");
        QTest::newRow("damaged index") << QStringLiteral("damage")
                                       << QStringLiteral("нельзя скопировать, ничего не записано:\n"
                                                         "Проверка целостности: ");
        // U+FFFD written on purpose is valid text, so no refusal is expected and the bytes EF BF
        // BD must reach the target.
        QTest::newRow("a real U+FFFD")
            << QStringLiteral("UPDATE Discana SET Name = 'x' || char(65533) WHERE IDDisc = 7")
            << QString();
    }
    void sourceIsCheckedBeforeAnythingIsWritten()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        const TempCatalogue source(30);
        if (change == QLatin1String("damage")) {
            // Pages are numbered from 1, so page root ends at byte root * page_size and the 300
            // bytes of 0xff fill the end of the index's root page. With root 5 and pages of 4096
            // bytes that is bytes 20180 to 20479.
            const qint64 root = source
                                    .scalar(QStringLiteral("SELECT rootpage FROM sqlite_master "
                                                           "WHERE name = 'DiscanaCategoryNumber'"))
                                    .toLongLong();
            const qint64 pageSize = source.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            QFile file(source.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(root * pageSize - 300));
            QCOMPARE(file.write(QByteArray(300, '\xff')), qint64(300));
        } else {
            source.exec(change);
        }
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("copy.mdb"));
        const Run run = runTool({QStringLiteral("copy"), source.path(), target});
        // An empty refusal marks the row that has to copy.
        if (refusal.isEmpty()) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(storedBytes(target, QStringLiteral("SELECT CAST(Name AS BLOB) FROM "
                                                        "Discana WHERE IDDisc = 7")),
                     QByteArray("x\xef\xbf\xbd"));
            return;
        }
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(refusal), qPrintable(run.err));
        // A refused copy leaves the target's folder entirely empty.
        QCOMPARE(entries(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileCopy)

#include "TestFileCopy.moc"
