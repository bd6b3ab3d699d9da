#include "TestSupport.h"
#include "VelmoraRegistry.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using testsupport::PrivateConfig;
using testsupport::ServerDatabase;
using testsupport::TempCatalogue;

namespace {

using Run = testsupport::ToolRun;

// Every row of the three tables, in key order, as one text per row.
QStringList contents(const std::function<QList<QVariantList>(const QString&)>& rows)
{
    QStringList all;
    for (const char* sql : {"SELECT IDCategory, CategoryName FROM CDCategory ORDER BY IDCategory",
                            "SELECT IDType, TypeName FROM CDType ORDER BY IDType",
                            "SELECT IDDisc, Number, Name, Category, Type, Comment FROM Discana "
                            "ORDER BY IDDisc"}) {
        for (const QVariantList& row : rows(QString::fromLatin1(sql))) {
            QStringList fields;
            for (const QVariant& value : row)
                fields.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
            all.append(fields.join(QLatin1Char('|')));
        }
    }
    return all;
}

// Every row of a statement on a catalogue file, read through a connection of its own.
QList<QVariantList> rowsOfFile(const QString& path, const QString& sql)
{
    QList<QVariantList> rows;
    const QString name = QStringLiteral("rows-of-file");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        query.exec(sql);
        while (query.next()) {
            QVariantList row;
            for (int c = 0; c < query.record().count(); ++c)
                row.append(query.value(c));
            rows.append(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

// albarium-db with a catalogue on the server: copy both ways, create, check, the report,
// and addresses it must refuse.
class TestServerTool : public QObject
{
    Q_OBJECT

private:
    PrivateConfig m_config;
    QTemporaryDir m_dir;

    Run runTool(const QStringList& args) const
    {
        return testsupport::runTool(
            args, {QString(), testsupport::environmentWithConfig(m_config.path())});
    }

    QString registered() const
    {
        const albarium::RegValue value = albarium::ReadRegValue(
            albarium::RegRoot::HKEY_CURRENT_USER,
            QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo"),
            QStringLiteral("DBPath"), albarium::RegValue(QString()));
        return std::get<QString>(value);
    }

private slots:
    // A leading byte order mark is a character like any other, kept both ways. Counted in
    // characters and bytes on each side: Qt's own reading would drop it.
    void copyKeepsALeadingByteOrderMark()
    {
        TempCatalogue file(3);
        file.exec(QStringLiteral("UPDATE Discana SET Name = '\uFEFFМеченый' WHERE IDDisc = 2"));
        ServerDatabase server;
        const Run there = runTool({QStringLiteral("copy"), file.path(), server.uri()});
        QVERIFY2(there.exitCode == 0, qPrintable(there.err));
        QCOMPARE(server
                     .rows(QStringLiteral("SELECT length(Name) || '/' || octet_length(Name) FROM "
                                          "Discana WHERE IDDisc = 2"))
                     .value(0)
                     .value(0)
                     .toString(),
                 QStringLiteral("8/17"));
        const QString back = m_dir.filePath(QStringLiteral("marked/Albarium.mdb"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("marked")));
        const Run home = runTool({QStringLiteral("copy"), server.uri(), back});
        QVERIFY2(home.exitCode == 0, qPrintable(home.err));
        QCOMPARE(rowsOfFile(back, QStringLiteral("SELECT hex(Name) FROM Discana WHERE IDDisc = 2"))
                     .value(0)
                     .value(0)
                     .toString(),
                 QString::fromLatin1(QStringLiteral("\uFEFFМеченый").toUtf8().toHex().toUpper()));
    }

    void copiesToTheServerAndBackUnchanged()
    {
        TempCatalogue file(300);
        // Texts a copy must carry whole, and a gap in the ids past the last disc.
        file.exec(QStringLiteral("UPDATE Discana SET Name = 'Диск 💿 \"x\" ''y''', Comment = "
                                 "'line one\r\nline two' WHERE IDDisc = 5"));
        file.exec(QStringLiteral("UPDATE Discana SET Number = '', Name = NULL WHERE IDDisc = 6"));
        file.exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc >= 298"));
        ServerDatabase server;

        const Run there = runTool(
            {QStringLiteral("copy"), file.path(), server.uri(), QStringLiteral("--register")});
        QVERIFY2(there.exitCode == 0, qPrintable(there.err));
        QVERIFY2(there.out.contains(QStringLiteral("Discana: скопировано строк: 297; новые строки "
                                                   "получат номера с 301.")),
                 qPrintable(there.out));
        QCOMPARE(registered(), server.uri());
        const auto onFile = [&](const QString& sql) { return file.rows(sql); };
        const auto onServer = [&](const QString& sql) { return server.rows(sql); };
        QCOMPARE(contents(onServer), contents(onFile));

        const Run checked = runTool({QStringLiteral("check"), server.uri()});
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.err));

        const QString back = m_dir.filePath(QStringLiteral("back/Albarium.mdb"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("back")));
        const Run home = runTool({QStringLiteral("copy"), server.uri(), back});
        QVERIFY2(home.exitCode == 0, qPrintable(home.err));
        const auto onBack = [&](const QString& sql) { return rowsOfFile(back, sql); };
        QCOMPARE(contents(onBack), contents(onFile));
        QCOMPARE(onBack(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Discana'"))
                     .first()
                     .first()
                     .toInt(),
                 300);

        // A target that holds discs is replaced only when asked to.
        const Run refused = runTool({QStringLiteral("copy"), file.path(), server.uri()});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.err));
        file.exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc > 10"));
        const Run forced =
            runTool({QStringLiteral("copy"), file.path(), server.uri(), QStringLiteral("--force")});
        QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 10);
    }

    // The program keeps no safety copies of a server's catalogue (its administrator does);
    // backup copies it into a new file instead.
    void backupOfAServerCatalogueGoesIntoAFile()
    {
        TempCatalogue file(12);
        ServerDatabase server;
        QCOMPARE(runTool({QStringLiteral("copy"), file.path(), server.uri()}).exitCode, 0);
        const Run refused = runTool({QStringLiteral("backup"), server.uri()});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("администратор")), qPrintable(refused.err));
        const QString target = m_dir.filePath(QStringLiteral("backup/Albarium.mdb"));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        const Run made = runTool({QStringLiteral("backup"), server.uri(), target});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const Run checked = runTool({QStringLiteral("check"), target});
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.err + checked.out));
        QCOMPARE(runTool({QStringLiteral("copies"), server.uri()}).exitCode, 1);
    }

    void createChecksAndReportsOnTheServer()
    {
        ServerDatabase server;
        const Run created = runTool({QStringLiteral("create"), server.uri(),
                                     QStringLiteral("--sample"), QStringLiteral("40")});
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Discana")).toInt(), 40);
        QCOMPARE(server
                     .scalar(QStringLiteral("SELECT string_agg(IDCategory::text, ',' ORDER BY "
                                            "IDCategory) FROM CDCategory"))
                     .toString(),
                 QStringLiteral("1,2,3,4,5"));
        const Run again = runTool({QStringLiteral("create"), server.uri()});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("уже есть таблицы")), qPrintable(again.err));

        const QString out = m_dir.filePath(QStringLiteral("report.xlsx"));
        const Run report = runTool({QStringLiteral("export-xlsx"), server.uri(), out});
        QVERIFY2(report.exitCode == 0, qPrintable(report.err));
        QVERIFY2(report.out.contains(QStringLiteral("Записано 40 дисков")), qPrintable(report.out));

        server.exec(QStringLiteral("DROP VIEW sqlCDList"));
        const Run broken = runTool({QStringLiteral("check"), server.uri()});
        QCOMPARE(broken.exitCode, 1);
        QVERIFY2(broken.err.contains(QStringLiteral("sqlCDList")), qPrintable(broken.err));
    }

    // The Access catalogue arrives on the server as it arrives in a file.
    void importsAnAccessCatalogueIntoTheServer()
    {
        const QString source = testsupport::testData(QStringLiteral("Albarium-access2000.mdb"));
        const QString file = m_dir.filePath(QStringLiteral("imported.mdb"));
        const Run toFile = runTool({QStringLiteral("import-access"), source, file});
        QVERIFY2(toFile.exitCode == 0, qPrintable(toFile.err));
        ServerDatabase server;
        const Run toServer = runTool({QStringLiteral("import-access"), source, server.uri()});
        QVERIFY2(toServer.exitCode == 0, qPrintable(toServer.err));
        QVERIFY(!toServer.out.contains(QStringLiteral("Albarium.mdb")));

        const auto onFile = [&](const QString& sql) { return rowsOfFile(file, sql); };
        const auto onServer = [&](const QString& sql) { return server.rows(sql); };
        const QStringList imported = contents(onFile);
        QCOMPARE(imported.size(), 6 + 5 + 12);
        QCOMPARE(contents(onServer), imported);
    }

    void addressesWithAPasswordAreRefusedAndNeverShown_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString user = QStringLiteral("postgresql://me:Pa55word@localhost/catalogue");
        const QString parameter = QStringLiteral("postgresql:///catalogue?password=Pa55word");
        QTest::newRow("create") << QStringList{QStringLiteral("create"), user};
        QTest::newRow("check") << QStringList{QStringLiteral("check"), parameter};
        QTest::newRow("copy --register")
            << QStringList{QStringLiteral("copy"), testsupport::testData(QStringLiteral("none")),
                           user, QStringLiteral("--register")};
        QTest::newRow("export-xlsx") << QStringList{QStringLiteral("export-xlsx"), parameter,
                                                    m_dir.filePath(QStringLiteral("never.xlsx"))};
    }
    void addressesWithAPasswordAreRefusedAndNeverShown()
    {
        QFETCH(QStringList, args);
        const Run run = runTool(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("~/.pgpass")), qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("Pa55word")));
        QVERIFY(!run.out.contains(QStringLiteral("Pa55word")));
        QVERIFY(!registered().contains(QStringLiteral("Pa55word")));
    }
};

QTEST_GUILESS_MAIN(TestServerTool)
#include "TestServerTool.moc"
