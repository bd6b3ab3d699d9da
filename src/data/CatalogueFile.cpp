/*
 * Creates new catalogue files and checks existing ones. create builds the schema in a staged file,
 * optionally adds the lookup rows and sample discs, and commits the staged file only after its
 * database is closed. problems checks a file in a fixed order, stopping at the first stage that
 * finds something: the file itself, then SQLite's integrity check, then the tables, columns and
 * views the program needs, then declared column types and stored value kinds, then key numbering.
 * ScopedDatabase ties each named Qt connection to one C++ scope, so the connection is closed and
 * removed on every exit path, including exceptions.
 */
#include "CatalogueFile.h"

#include "AppError.h"
#include "Connection.h"
#include "KeyNumbering.h"
#include "StagedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

namespace albarium {

namespace {

// Owns a Qt connection name for as long as it lives; callers take fresh handles through db()
// rather than keeping one.
struct ScopedDatabase
{
    QString name;
    // The object's address makes the name unique among live ScopedDatabase objects, so two files
    // open at once never share a Qt connection. A failed open throws before the constructor
    // finishes, so the destructor never runs for it.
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
            // The handle lives only in this inner block, so it is gone before removeDatabase,
            // which expects no handle to the connection to remain.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

// The error carries the failing SQL under the driver's text, so the statement can be identified.
void exec(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        throw DatabaseError(QStringLiteral("%1\n%2").arg(query.lastError().text(), sql));
}

// What the program's statements need of a column.
enum class ColumnUse
{
    Key,     // INTEGER PRIMARY KEY: the row's own number
    Integer, // a whole number or nothing
    Text,    // a text or nothing
};

// A column the program relies on and the kind of value it needs there.
struct ColumnRule
{
    const char* column;
    ColumnUse use;
};

struct TableRules
{
    const char* table;
    std::vector<ColumnRule> columns;
};

// Built once on first use and shared by every later call.
const std::vector<TableRules>& columnRules()
{
    static const std::vector<TableRules> rules = {
        {"Discana",
         {{"IDDisc", ColumnUse::Key},
          {"Number", ColumnUse::Text},
          {"Name", ColumnUse::Text},
          {"Category", ColumnUse::Integer},
          {"Type", ColumnUse::Integer},
          {"Comment", ColumnUse::Text}}},
        {"CDCategory", {{"IDCategory", ColumnUse::Key}, {"CategoryName", ColumnUse::Text}}},
        {"CDType", {{"IDType", ColumnUse::Key}, {"TypeName", ColumnUse::Text}}},
    };
    return rules;
}

// At most this many rows with a wrongly stored value are counted, so that a catalogue
// full of them is still checked quickly.
constexpr int kWrongRowsCounted = 1000;

// Words for the message only; declaredFits decides what passes.
QString neededType(ColumnUse use)
{
    switch (use) {
    case ColumnUse::Key:
        return QStringLiteral("INTEGER PRIMARY KEY");
    case ColumnUse::Integer:
        return QStringLiteral("an INTEGER type");
    case ColumnUse::Text:
        break;
    }
    return QStringLiteral("a text type such as VARCHAR or TEXT");
}

// SQLite's own rules for the kind of value a declared type keeps.
bool declaredFits(ColumnUse use, const QString& declared, bool primaryKey)
{
    // The comparison ignores case, so "integer" and "Varchar(50)" are judged like their upper-case
    // forms.
    const QString type = declared.toUpper();
    switch (use) {
    case ColumnUse::Key:
        // Only the exact type INTEGER on the primary key column makes the column the row's own
        // number. "INT PRIMARY KEY" or "BIGINT PRIMARY KEY" fail here.
        return type == QLatin1String("INTEGER") && primaryKey;
    case ColumnUse::Integer:
        // Any declared type containing INT takes integer affinity, e.g. "BIGINT" or "SMALLINT".
        return type.contains(QLatin1String("INT"));
    case ColumnUse::Text:
        break;
    }
    // A text column passes only without INT and with CHAR, CLOB or TEXT: "NVARCHAR(50)" passes,
    // while "BLOB" and an empty declared type fail.
    return !type.contains(QLatin1String("INT")) &&
           (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
            type.contains(QLatin1String("TEXT")));
}

// Written as an SQL list for the NOT IN filter; typeProblems also searches this same string for a
// quoted kind name.
QString allowedStorage(ColumnUse use)
{
    switch (use) {
    case ColumnUse::Key:
        return QStringLiteral("('integer')");
    case ColumnUse::Integer:
        return QStringLiteral("('integer', 'null')");
    case ColumnUse::Text:
        break;
    }
    return QStringLiteral("('text', 'null')");
}

// The declared types, then the kinds of value actually stored, of one table's columns.
QStringList typeProblems(const QSqlDatabase& db, const TableRules& rules)
{
    const QString table = QString::fromLatin1(rules.table);
    QStringList found;
    QSqlQuery info(db);
    // For a table that does not exist, table_info returns no rows rather than failing, so nothing
    // is added here beyond what structureProblems reports.
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return {QStringLiteral("The columns of '%1' cannot be read: %2")
                    .arg(table, info.lastError().databaseText())};
    // Keyed by lower-case name so that lookups ignore case. Result columns 1, 2 and 5 of
    // table_info are the column name, its declared type and its position in the primary key, where
    // 1 means the first key column.
    QHash<QString, std::pair<QString, bool>> declared;
    while (info.next())
        declared.insert(info.value(1).toString().toLower(),
                        {info.value(2).toString(), info.value(5).toInt() == 1});

    // The three lists run in parallel: position c of the SELECT list, its filter term and the
    // checked entry all refer to the same column.
    QStringList selected;
    QStringList wrong;
    std::vector<const ColumnRule*> checked;
    for (const ColumnRule& rule : rules.columns) {
        const QString column = QString::fromLatin1(rule.column);
        const auto it = declared.constFind(column.toLower());
        if (it == declared.constEnd())
            continue; // reported as missing already
        // A wrongly declared column is still checked for stored values below, so one run reports
        // both kinds of problem.
        if (!declaredFits(rule.use, it->first, it->second))
            found.append(QStringLiteral("'%1' column '%2' is declared as '%3'%4; it must be %5")
                             .arg(table, column, it->first,
                                  rule.use == ColumnUse::Key && !it->second
                                      ? QStringLiteral(" without being the primary key")
                                      : QString(),
                                  neededType(rule.use)));
        selected.append(QStringLiteral("typeof(%1)").arg(column));
        wrong.append(QStringLiteral("typeof(%1) NOT IN %2").arg(column, allowedStorage(rule.use)));
        checked.push_back(&rule);
    }
    if (checked.empty())
        return found;

    QSqlQuery stored(db);
    stored.setForwardOnly(true);
    // One query finds only the rows with at least one wrong value, e.g. "SELECT typeof(IDDisc),
    // typeof(Number), … FROM Discana WHERE typeof(IDDisc) NOT IN ('integer') OR … LIMIT 1000". The
    // second arg fills %4 after the first has used %1 to %3.
    if (!stored.exec(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT %4")
                .arg(selected.join(QStringLiteral(", ")), table, wrong.join(QStringLiteral(" OR ")))
                .arg(kWrongRowsCounted))) {
        found.append(QStringLiteral("The values of '%1' cannot be read: %2")
                         .arg(table, stored.lastError().databaseText()));
        return found;
    }
    // Per column, how many rows hold each kind of value that does not belong there.
    std::vector<QMap<QString, int>> counts(checked.size());
    // Counts the selected rows of the table, not per column. When it reaches the limit, every
    // count below is reported as a lower bound.
    int rows = 0;
    while (stored.next()) {
        ++rows;
        for (std::size_t c = 0; c < checked.size(); ++c) {
            const QString kind = stored.value(int(c)).toString();
            // A matched row can also hold allowed kinds in its other columns, so each value is
            // tested again. For example, 'integer' is found in "('integer', 'null')", but 'text'
            // is not.
            if (!allowedStorage(checked[c]->use)
                     .contains(QLatin1Char('\'') + kind + QLatin1Char('\'')))
                ++counts[c][kind];
        }
    }
    for (std::size_t c = 0; c < checked.size(); ++c) {
        for (auto it = counts[c].cbegin(); it != counts[c].cend(); ++it) {
            // With 3 wrong values among 10 selected rows the text reads "3 rows". If 1000 rows
            // were selected, the same 3 reads "3 or more rows", since unread rows may hold more.
            const QString where = rows >= kWrongRowsCounted
                                      ? QStringLiteral("%1 or more rows").arg(it.value())
                                  : it.value() == 1 ? QStringLiteral("1 row")
                                                    : QStringLiteral("%1 rows").arg(it.value());
            found.append(QStringLiteral("'%1' column '%2' holds %3 values in %4; it may hold "
                                        "only %5")
                             .arg(table, QString::fromLatin1(checked[c]->column), it.key(), where,
                                  checked[c]->use == ColumnUse::Text
                                      ? QStringLiteral("texts")
                                      : QStringLiteral("whole numbers")));
        }
    }
    return found;
}

// The order matters: on a fresh file these rows take keys 1 to 5, which the categories and types
// of addSampleDiscs refer to.
const char* const kCategories[] = {"Программы", "Игры", "Музыка", "Видео / Графика", "Другое"};
const char* const kTypes[] = {"CD-R", "CD-RW", "DVD-R", "DVD+RW", "Blu-ray"};

} // namespace

// The statements of an empty catalogue, in an order where no statement refers to an object created
// after it.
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

// Refuses an existing target both before and while staging. All writing happens in a staged file
// that becomes the catalogue only at staged.commit().
void CatalogueFile::create(const QString& path, int sampleDiscs, bool withLookups)
{
    StagedFile::checkTarget(path, StagedFile::Existing::Refuse);
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw AppError(
            QStringLiteral("The folder '%1' does not exist.").arg(target.absolutePath()));

    // The temporary name is built from the prefix and suffix given here.
    StagedFile staged(path, QStringLiteral(".Albarium-"), QStringLiteral(".tmp"),
                      StagedFile::Existing::Refuse);
    {
        // This scope closes and removes the connection before staged.commit(), so the file is no
        // longer open when it takes its final place.
        ScopedDatabase file(staged.path(), false);
        QSqlDatabase db = file.db();
        QSqlQuery query(db);
        // In the rollback journal mode, the journal is deleted when each transaction ends, so the
        // staged file stands alone afterwards.
        exec(query, QStringLiteral("PRAGMA journal_mode = DELETE"));
        db.transaction();
        for (const QString& sql : schemaStatements())
            exec(query, sql);
        if (withLookups)
            addLookups(db);
        // The schema and lookups are committed together. Sample discs follow in a transaction of
        // their own, through the connection's name.
        if (!db.commit())
            throw DatabaseError(db.lastError().text());
        // A count of zero or less adds no discs. Without lookups, the sample discs refer to
        // categories and types that do not exist, and the view's outer joins still list them.
        if (sampleDiscs > 0)
            addSampleDiscs(file.name, sampleDiscs);
    }
    staged.commit();
}

// Runs inside the caller's transaction. A failed insert throws, and the caller never commits.
void CatalogueFile::addLookups(const QSqlDatabase& db)
{
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO CDCategory (CategoryName) VALUES (?)"));
    // Each exec consumes the value bound just before it, giving one row per name.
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

// Fills the catalogue with varied test data in one transaction on the named connection; on failure
// it rolls back and throws.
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
    // Sizes of the fixed arrays. The indexes below cycle through them, so any count works.
    constexpr int nameCount = int(sizeof names / sizeof names[0]);
    constexpr int commentCount = int(sizeof comments / sizeof comments[0]);
    for (int i = 0; i < count; ++i) {
        // Numbers as people write them: leading zeros, plain, with letters.
        QString number;
        // i=0 gives "001", i=1 gives "2", i=2 gives "A-3", i=3 gives "1-3", and i=15 gives "2-5".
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
        // Appending i+1 keeps names distinct after the names repeat, e.g. i=16 gives the first
        // name with "#17".
        const QString name =
            QStringLiteral("%1 #%2").arg(QString::fromUtf8(names[i % nameCount])).arg(i + 1);
        insert.addBindValue(number);
        insert.addBindValue(name);
        // Category cycles 1 to 5 with each disc. The type steps only every five discs, so i=0..4
        // get type 1, i=5..9 get type 2, and 25 discs cover each pair once.
        insert.addBindValue(i % 5 + 1);
        // Media types vary independently of the categories.
        insert.addBindValue((i / 5) % 5 + 1);
        const QString comment = QString::fromUtf8(comments[i % commentCount]);
        // An empty comment is stored as NULL rather than as an empty text.
        insert.addBindValue(comment.isEmpty() ? QVariant() : QVariant(comment));
        if (!insert.exec()) {
            // The error text is read before the rollback, so the message describes the insert that
            // failed.
            const QString reason = insert.lastError().text();
            db.rollback();
            throw DatabaseError(reason);
        }
    }
    if (!db.commit())
        throw DatabaseError(db.lastError().text());
}

// Returns an empty list for a sound catalogue. A file that cannot be a catalogue gives that single
// message, and only then is it opened, read-only.
QStringList CatalogueFile::problems(const QString& path)
{
    try {
        // Called with forWriting left at its default, so a read-only file is also reported here.
        Connection::checkCatalogueFile(path);
    } catch (const AppError& error) {
        return {error.message()};
    }
    QStringList found;
    ScopedDatabase file(path, true);
    QSqlDatabase db = file.db();
    QSqlQuery query(db);
    // integrity_check returns one row "ok" when the file is sound, and one row per problem
    // otherwise.
    if (!query.exec(QStringLiteral("PRAGMA integrity_check"))) {
        return {
            QStringLiteral("The integrity check could not run: %1").arg(query.lastError().text())};
    }
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            found.append(QStringLiteral("Integrity check: %1").arg(line));
    }
    // The checks below assume a readable file, so integrity problems are returned alone.
    if (!found.isEmpty())
        return found;
    found = structureProblems(db);
    // A column of the wrong kind passes the checks above but fails later in the program
    // with an error that does not point at the file. (A server's columns hold only
    // values of their declared types.)
    for (const TableRules& rules : columnRules())
        found.append(typeProblems(db, rules));
    // Key numbering is checked only when the tables, columns and types are all in order.
    if (found.isEmpty())
        found.append(keyNumberingProblems(db));
    return found;
}

// Each needed table or view is probed with a query that returns no rows. A missing object is
// reported with the engine's text, and its columns are then skipped.
QStringList CatalogueFile::structureProblems(const QSqlDatabase& db)
{
    QStringList found;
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
        // LIMIT 0 reads no rows but still yields the column names. A view whose tables are missing
        // also fails here.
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
