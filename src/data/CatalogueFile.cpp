#include "CatalogueFile.h"

#include "AppError.h"
#include "Connection.h"
#include "StagedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace albarium {

namespace {

struct ScopedDatabase
{
    QString name;
    explicit ScopedDatabase(const QString& path, bool readOnly)
        : name(QStringLiteral("albarium-file-%1").arg(reinterpret_cast<quintptr>(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw DatabaseError(
                QStringLiteral("Could not open '%1': %2").arg(path, db.lastError().text()));
    }
    ~ScopedDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

void exec(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        throw DatabaseError(QStringLiteral("%1\n%2").arg(query.lastError().text(), sql));
}

const char* const kCategories[] = {"Программы", "Игры", "Музыка", "Видео / Графика", "Другое"};
const char* const kTypes[] = {"CD-R", "CD-RW", "DVD-R", "DVD+RW", "Blu-ray"};

} // namespace

QStringList CatalogueFile::schemaStatements()
{
    return {
        QStringLiteral("CREATE TABLE CDCategory (IDCategory INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "CategoryName VARCHAR(50))"),
        QStringLiteral("CREATE TABLE CDType (IDType INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "TypeName VARCHAR(100))"),
        QStringLiteral("CREATE TABLE Discana (IDDisc INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "Number VARCHAR(50), Name VARCHAR(150), Category INTEGER, Type INTEGER, "
                       "Comment TEXT)"),
        // Covers the report's reading order, so the report reads no table rows.
        QStringLiteral("CREATE INDEX DiscanaCategoryNumber ON Discana (Category, Number, Name)"),
        // Outer joins: a disc whose category or type is missing is still listed.
        QStringLiteral("CREATE VIEW sqlCDList AS SELECT d.IDDisc AS IDDisc, d.Number AS Number, "
                       "d.Name AS Name, c.CategoryName AS Category, t.TypeName AS TypeName, "
                       "d.Category AS CategoryID, d.Comment AS Comment FROM Discana d "
                       "LEFT JOIN CDCategory c ON d.Category = c.IDCategory "
                       "LEFT JOIN CDType t ON d.Type = t.IDType"),
    };
}

void CatalogueFile::create(const QString& path, int sampleDiscs, bool withLookups)
{
    StagedFile::checkTarget(path, StagedFile::Existing::Refuse);
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw AppError(
            QStringLiteral("The folder '%1' does not exist.").arg(target.absolutePath()));

    StagedFile staged(path, QStringLiteral(".Albarium-"), QStringLiteral(".tmp"),
                      StagedFile::Existing::Refuse);
    {
        ScopedDatabase file(staged.path(), false);
        QSqlDatabase db = file.db();
        QSqlQuery query(db);
        exec(query, QStringLiteral("PRAGMA journal_mode = DELETE"));
        db.transaction();
        for (const QString& sql : schemaStatements())
            exec(query, sql);
        if (withLookups) {
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO CDCategory (CategoryName) VALUES (?)"));
            for (const char* name : kCategories) {
                insert.addBindValue(QString::fromUtf8(name));
                if (!insert.exec())
                    throw DatabaseError(insert.lastError().text());
            }
            insert.prepare(QStringLiteral("INSERT INTO CDType (TypeName) VALUES (?)"));
            for (const char* name : kTypes) {
                insert.addBindValue(QString::fromUtf8(name));
                if (!insert.exec())
                    throw DatabaseError(insert.lastError().text());
            }
        }
        if (!db.commit())
            throw DatabaseError(db.lastError().text());
        if (sampleDiscs > 0)
            addSampleDiscs(file.name, sampleDiscs);
    }
    staged.commit();
}

void CatalogueFile::addSampleDiscs(const QString& connectionName, int count)
{
    static const char* const names[] = {"Microsoft Office 2000",
                                        "Герои Меча и Магии III",
                                        "Фильм: Брат 2",
                                        "Quake III Arena",
                                        "Кино — Группа крови",
                                        "Photoshop 7.0 и шрифты",
                                        "Drivers, utilities",
                                        "Старые документы",
                                        "Сборник \"Лучшее\"",
                                        "Linux Debian 12 DVD",
                                        "Ария — Герой асфальта",
                                        "Backup 2004-01",
                                        "Энциклопедия Кирилла и Мефодия",
                                        "The Matrix",
                                        "Half-Life 2",
                                        "Аквариум — Радио Африка"};
    static const char* const comments[] = {"Установочный диск.\nСерийный номер — на коробке.",
                                           "Полная версия, 2 диска",
                                           "Latin-only comment",
                                           "Игра; English + русский\nВторая строка\nТретья строка",
                                           "",
                                           "Сканы, письма; разное",
                                           "Archive of My Documents, part 1"};
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.transaction())
        throw DatabaseError(db.lastError().text());
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO Discana (Number, Name, Category, Type, Comment) VALUES (?, ?, ?, ?, ?)"));
    constexpr int nameCount = int(sizeof names / sizeof names[0]);
    constexpr int commentCount = int(sizeof comments / sizeof comments[0]);
    for (int i = 0; i < count; ++i) {
        // Numbers as people write them: leading zeros, plain, with letters.
        QString number;
        switch (i % 4) {
        case 0:
            number = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            break;
        case 1:
            number = QString::number(i + 1);
            break;
        case 2:
            number = QStringLiteral("A-%1").arg(i + 1);
            break;
        default:
            number = QStringLiteral("%1-%2").arg(i / 10 + 1).arg(i % 10);
            break;
        }
        const QString name =
            QStringLiteral("%1 #%2").arg(QString::fromUtf8(names[i % nameCount])).arg(i + 1);
        insert.addBindValue(number);
        insert.addBindValue(name);
        insert.addBindValue(i % 5 + 1);
        // Media types vary independently of the categories.
        insert.addBindValue((i / 5) % 5 + 1);
        const QString comment = QString::fromUtf8(comments[i % commentCount]);
        insert.addBindValue(comment.isEmpty() ? QVariant() : QVariant(comment));
        if (!insert.exec()) {
            const QString reason = insert.lastError().text();
            db.rollback();
            throw DatabaseError(reason);
        }
    }
    if (!db.commit())
        throw DatabaseError(db.lastError().text());
}

QStringList CatalogueFile::problems(const QString& path)
{
    try {
        Connection::checkCatalogueFile(path);
    } catch (const AppError& error) {
        return {error.message()};
    }
    QStringList found;
    ScopedDatabase file(path, true);
    QSqlDatabase db = file.db();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA integrity_check"))) {
        return {
            QStringLiteral("The integrity check could not run: %1").arg(query.lastError().text())};
    }
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            found.append(QStringLiteral("Integrity check: %1").arg(line));
    }
    if (!found.isEmpty())
        return found;

    const struct
    {
        const char* object;
        QStringList columns;
    } needed[] = {
        {"Discana",
         {QStringLiteral("IDDisc"), QStringLiteral("Number"), QStringLiteral("Name"),
          QStringLiteral("Category"), QStringLiteral("Type"), QStringLiteral("Comment")}},
        {"CDCategory", {QStringLiteral("IDCategory"), QStringLiteral("CategoryName")}},
        {"CDType", {QStringLiteral("IDType"), QStringLiteral("TypeName")}},
        {"sqlCDList",
         {QStringLiteral("IDDisc"), QStringLiteral("Number"), QStringLiteral("Name"),
          QStringLiteral("Category"), QStringLiteral("TypeName"), QStringLiteral("CategoryID"),
          QStringLiteral("Comment")}},
    };
    for (const auto& object : needed) {
        const QString name = QString::fromLatin1(object.object);
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" LIMIT 0"))) {
            found.append(
                QStringLiteral("'%1' is missing: %2").arg(name, probe.lastError().databaseText()));
            continue;
        }
        const QSqlRecord record = probe.record();
        for (const QString& column : object.columns)
            if (record.indexOf(column) < 0)
                found.append(QStringLiteral("'%1' has no column '%2'").arg(name, column));
    }
    return found;
}

} // namespace albarium
