/*
 * Creates catalogue files and checks existing ones. create builds a new file under a staged
 * temporary name; writeSchema fills it in one transaction and adds sample rows in a second, and
 * the staged file is then committed. problems runs its checks in a fixed order and stops early
 * when the file cannot be reached, opened or passed by the integrity check. It then compares each
 * table's declared column types, stored value kinds and text bytes with rules taken from the
 * schema description. warnings reports values a file can hold but a server catalogue cannot; every
 * check opens its own short-lived Qt connection through ScopedDatabase.
 */
#include "CatalogueFile.h"

#include "AppError.h"
#include "Connection.h"
#include "Engine.h"
#include "EngineError.h"
#include "KeyNumbering.h"
#include "SqliteEngine.h"
#include "SqliteFile.h"
#include "StagedFile.h"
#include "Utf8Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>
#include <vector>

namespace albarium {

namespace {

// A failure of the engine in the user's words, naming the file.
DatabaseError engineFailure(const QSqlDatabase& db, const QSqlError& error)
{
    return DatabaseError(
        userMessage(sqlite::engineError(error, db.databaseName()), db.databaseName()));
}

// A Qt connection to one file for the length of one job, removed again on every path.
class ScopedDatabase
{
public:
    // Made from the object's address, so two live objects never share a connection name.
    const QString name;

    explicit ScopedDatabase(const QString& path, bool readOnly)
        : name(QStringLiteral("albarium-file-%1").arg(reinterpret_cast<quintptr>(this)))
    {
        // Read as every reader of a catalogue reads it, recovering a killed writer's
        // half-done write first.
        if (readOnly) {
            SqliteFile::open(name, path, true, Connection::kBusyTimeoutMs);
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // On failure the handle is released before the connection is removed; the constructor then
        // throws, so the destructor never runs and this cleanup has to happen here.
        if (!db.open()) {
            const DatabaseError failure = engineFailure(db, db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw failure;
        }
    }
    ~ScopedDatabase()
    {
        {
            // The handle lives only inside this block, so no copy of the connection is still alive
            // when removeDatabase is called.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    ScopedDatabase(const ScopedDatabase&) = delete;
    ScopedDatabase& operator=(const ScopedDatabase&) = delete;

    // Each call hands out a fresh handle to the named connection; false keeps it from being opened
    // again.
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

// Runs sql on query and turns any failure into a DatabaseError that names the file.
void exec(const QSqlDatabase& db, QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        throw engineFailure(db, query.lastError());
}

// What the program's statements need of a column.
enum class ColumnUse
{
    Key,     // INTEGER PRIMARY KEY: the row's own number
    Integer, // a whole number or nothing
    Text,    // a text or nothing
    Bytes,   // raw bytes or nothing
};

struct ColumnRule
{
    QString column;
    ColumnUse use;
    // Set for BigKey and BigInteger columns, which idRangeWarnings leaves out of its 32-bit check.
    bool wide = false; // a whole number of 64 bits
};

struct TableRules
{
    QString table;
    std::vector<ColumnRule> columns;
};

ColumnUse useOf(const schema::Column& column)
{
    // The key is tested first, so a key column of an integer kind is Key, not Integer; every kind
    // other than bytes and integers counts as Text.
    if (column.isKey())
        return ColumnUse::Key;
    if (column.kind == schema::ColumnKind::Bytes)
        return ColumnUse::Bytes;
    return column.isInteger() ? ColumnUse::Integer : ColumnUse::Text;
}

// What the description says each column must hold, for the tables the file has: a table
// the description calls optional may be missing.
std::vector<TableRules> columnRules(const QSqlDatabase& db)
{
    // A table not marked optional is listed even when the file lacks it; the checks below then
    // find none of its columns, or fail their query, and add nothing for it.
    std::vector<TableRules> rules;
    const QStringList present = db.tables();
    for (const schema::Table& table : schema::CatalogueSchema::tables()) {
        // Table names are compared without regard to case, as SQLite treats them.
        if (table.optional && !present.contains(table.name, Qt::CaseInsensitive))
            continue;
        TableRules described{table.name, {}};
        for (const schema::Column& column : table.columns)
            described.columns.push_back({column.name, useOf(column),
                                         column.kind == schema::ColumnKind::BigKey ||
                                             column.kind == schema::ColumnKind::BigInteger});
        rules.push_back(std::move(described));
    }
    return rules;
}

// At most this many rows with a wrongly stored value are counted, so that a catalogue
// full of them is still checked quickly.
constexpr int kWrongRowsCounted = 1000;
// Texts with bad bytes are named one by one up to this many per table.
constexpr qsizetype kBadTextsListed = 20;

QString neededType(ColumnUse use)
{
    // Key and Bytes give the SQL as it must be written, the other two a translated description.
    switch (use) {
    case ColumnUse::Key:
        return QStringLiteral("INTEGER PRIMARY KEY");
    case ColumnUse::Integer:
        return QCoreApplication::translate("CatalogueFile", "тип INTEGER");
    case ColumnUse::Bytes:
        return QStringLiteral("BLOB");
    case ColumnUse::Text:
        break;
    }
    return QCoreApplication::translate("CatalogueFile", "текстовый тип, например VARCHAR или TEXT");
}

// SQLite's own rules for the kind of value a declared type keeps.
bool declaredFits(ColumnUse use, const QString& declared, bool primaryKey)
{
    // Example: "varchar(40)" becomes "VARCHAR(40)", holds CHAR and no INT, and fits Text; "BIGINT"
    // fits Integer; "INT" declared as primary key fails Key, since only a type of exactly INTEGER
    // makes the key the row's own number. An empty declared type fits no use.
    const QString type = declared.toUpper();
    switch (use) {
    case ColumnUse::Key:
        return type == QLatin1String("INTEGER") && primaryKey;
    case ColumnUse::Integer:
        return type.contains(QLatin1String("INT"));
    case ColumnUse::Bytes:
        return type == QLatin1String("BLOB");
    case ColumnUse::Text:
        break;
    }
    // INT is ruled out first because SQLite's integer rule wins over its text rules, so a type
    // such as CHARINT is not a text type.
    return !type.contains(QLatin1String("INT")) &&
           (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
            type.contains(QLatin1String("TEXT")));
}

QString allowedStorage(ColumnUse use)
{
    // The result is pasted as SQL after NOT IN, and typeProblems also searches it for the quoted
    // kind name, so each entry must stay a quoted typeof() result; a key allows no null.
    switch (use) {
    case ColumnUse::Key:
        return QStringLiteral("('integer')");
    case ColumnUse::Integer:
        return QStringLiteral("('integer', 'null')");
    case ColumnUse::Bytes:
        return QStringLiteral("('blob', 'null')");
    case ColumnUse::Text:
        break;
    }
    return QStringLiteral("('text', 'null')");
}

// The declared types, then the kinds of value actually stored, of one table's columns.
QStringList typeProblems(const QSqlDatabase& db, const TableRules& rules)
{
    const QString table = rules.table;
    QStringList found;
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return {QCoreApplication::translate("CatalogueFile", "Столбцы «%1» не читаются: %2")
                    .arg(table, info.lastError().databaseText())};
    // Keyed by the lower-cased name, because the description's names and the file's may differ in
    // case; the pair holds the declared type and whether the column is the first primary-key
    // column.
    QHash<QString, std::pair<QString, bool>> declared;
    while (info.next())
        declared.insert(info.value(1).toString().toLower(),
                        {info.value(2).toString(), info.value(5).toInt() == 1});

    QStringList selected;
    QStringList wrong;
    std::vector<const ColumnRule*> checked;
    for (const ColumnRule& rule : rules.columns) {
        const QString column = rule.column;
        const auto it = declared.constFind(column.toLower());
        if (it == declared.constEnd())
            continue; // reported as missing already
        // A wrongly declared column is still checked for its stored values below.
        if (!declaredFits(rule.use, it->first, it->second))
            found.append(QCoreApplication::translate(
                             "CatalogueFile", "Столбец «%2» в «%1» объявлен как «%3»%4; нужен %5")
                             .arg(table, column, it->first,
                                  rule.use == ColumnUse::Key && !it->second
                                      ? QCoreApplication::translate("CatalogueFile",
                                                                    ", но не первичный ключ")
                                      : QString(),
                                  neededType(rule.use)));
        // Each checked column adds one typeof() to the select list and one condition. The
        // conditions are joined by OR, so a fetched row may be wrong in only some of its columns,
        // which is why each value is tested again when counting.
        selected.append(QStringLiteral("typeof(%1)").arg(column));
        wrong.append(QStringLiteral("typeof(%1) NOT IN %2").arg(column, allowedStorage(rule.use)));
        checked.push_back(&rule);
    }
    if (checked.empty())
        return found;

    QSqlQuery stored(db);
    stored.setForwardOnly(true);
    // Example: for a key Id and a text Name this reads SELECT typeof(Id), typeof(Name) FROM the
    // table WHERE typeof(Id) NOT IN ('integer') OR typeof(Name) NOT IN ('text', 'null') LIMIT
    // 1000.
    if (!stored.exec(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT %4")
                .arg(selected.join(QStringLiteral(", ")), table, wrong.join(QStringLiteral(" OR ")))
                .arg(kWrongRowsCounted))) {
        found.append(QCoreApplication::translate("CatalogueFile", "Значения «%1» не читаются: %2")
                         .arg(table, stored.lastError().databaseText()));
        return found;
    }
    // Per column, how many rows hold each kind of value that does not belong there.
    std::vector<QMap<QString, int>> counts(checked.size());
    // When the fetched rows reach the limit, more may be left unread, so every count is then only
    // a lower bound.
    int rows = 0;
    while (stored.next()) {
        ++rows;
        for (std::size_t c = 0; c < checked.size(); ++c) {
            const QString kind = stored.value(int(c)).toString();
            // Example: a Name stored as an integer gives kind "integer"; "'integer'" is not found
            // in "('text', 'null')", so that column's count for "integer" goes up by one.
            if (!allowedStorage(checked[c]->use)
                     .contains(QLatin1Char('\'') + kind + QLatin1Char('\'')))
                ++counts[c][kind];
        }
    }
    for (std::size_t c = 0; c < checked.size(); ++c) {
        // QMap keeps its kinds sorted, so one column's messages come out in alphabetical order of
        // kind.
        for (auto it = counts[c].cbegin(); it != counts[c].cend(); ++it) {
            // Example: with 1000 rows fetched, 7 wrong values in a column are reported as 7 or
            // more rows; with 3 rows fetched, as exactly 3.
            const QString where =
                rows >= kWrongRowsCounted
                    ? QCoreApplication::translate("CatalogueFile", "%1 или больше строках")
                          .arg(it.value())
                : it.value() == 1
                    ? QCoreApplication::translate("CatalogueFile", "1 строке")
                    : QCoreApplication::translate("CatalogueFile", "%1 строках").arg(it.value());
            found.append(
                QCoreApplication::translate(
                    "CatalogueFile",
                    "Столбец «%2» в «%1» хранит значения вида %3 в %4; в нём могут быть только %5")
                    .arg(table, checked[c]->column, it.key(), where,
                         checked[c]->use == ColumnUse::Text
                             ? QCoreApplication::translate("CatalogueFile", "тексты")
                         : checked[c]->use == ColumnUse::Bytes
                             ? QCoreApplication::translate("CatalogueFile", "байты")
                             : QCoreApplication::translate("CatalogueFile", "целые числа")));
        }
    }
    return found;
}

// The texts' stored bytes: once read as a text, an invalid byte is already U+FFFD, which
// a text may also hold on purpose. A NUL ends a text early in some of the program's
// paths and is refused by the server.
QStringList byteProblems(const QSqlDatabase& db, const TableRules& rules)
{
    const QString table = rules.table;
    // The first described column serves as the key. It names each bad record and orders the scan,
    // so the records listed first are those with the lowest keys.
    const QString key = rules.columns.front().column;
    QStringList columns;
    QStringList selected{key};
    for (const ColumnRule& rule : rules.columns) {
        if (rule.use != ColumnUse::Text)
            continue;
        const QString column = rule.column;
        columns.append(column);
        // The CASE yields NULL for a value that is not text, which reads as an empty byte array
        // and so passes; CAST AS BLOB hands over the stored bytes before any decoding.
        selected.append(
            QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN CAST(%1 AS BLOB) END").arg(column));
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                        .arg(selected.join(QStringLiteral(", ")), table, key)))
        return {}; // a missing table or column is reported already
    QStringList found;
    qint64 more = 0;
    while (query.next()) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            // Value 0 is the key, so the c-th text column sits at c + 1.
            const QByteArray bytes = query.value(int(c) + 1).toByteArray();
            const qsizetype nul = bytes.indexOf('\0');
            const qsizetype invalid = firstInvalidUtf8(bytes);
            if (nul < 0 && invalid < 0)
                continue;
            // found holds only this table's messages, so at most kBadTextsListed are named per
            // table; later bad texts, in any column, are only counted.
            if (found.size() >= kBadTextsListed) {
                ++more;
                continue;
            }
            const QString where = QCoreApplication::translate(
                                      "CatalogueFile", "Таблица «%1», запись %2, столбец «%3»")
                                      .arg(table, query.value(0).toString(), columns.at(c));
            // When a text has both faults, the one nearer its start is named. Positions count from
            // 1, so a NUL at index 4 is shown as byte 5, and an invalid byte is printed as two
            // hexadecimal digits.
            if (nul >= 0 && (invalid < 0 || nul < invalid))
                found.append(QCoreApplication::translate(
                                 "CatalogueFile", "%1: текст содержит нулевой байт (NUL, байт %2).")
                                 .arg(where)
                                 .arg(nul + 1));
            else
                found.append(QCoreApplication::translate(
                                 "CatalogueFile", "%1: текст не в кодировке UTF-8 (байт %2: 0x%3).")
                                 .arg(where)
                                 .arg(invalid + 1)
                                 .arg(static_cast<unsigned char>(bytes.at(invalid)), 2, 16,
                                      QLatin1Char('0')));
        }
    }
    // All the bad texts beyond the named ones are reported together in one line.
    if (more > 0)
        found.append(
            QCoreApplication::translate("CatalogueFile", "Таблица «%1»: ещё %2 таких текстов.")
                .arg(table)
                .arg(more));
    return found;
}

// Texts longer than their column's declared width: the file keeps them and the window
// shows them whole, but a server's column of that width cannot hold them.
QStringList widthWarnings(const QSqlDatabase& db, const TableRules& rules)
{
    const QString table = rules.table;
    const QString key = rules.columns.front().column;
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return {};
    QHash<QString, int> widths;
    while (info.next())
        widths.insert(info.value(1).toString().toLower(),
                      widthOfDeclaredType(info.value(2).toString()));
    QStringList found;
    for (const ColumnRule& rule : rules.columns) {
        const QString column = rule.column;
        const int width = widths.value(column.toLower());
        if (rule.use != ColumnUse::Text || width <= 0)
            continue;
        QSqlQuery query(db);
        // One query per text column gets the number of texts that are too long, the smallest key
        // among them as the first record, and the greatest length. SQLite's length() counts a
        // text's characters, not its bytes, and a failed query or a count of 0 gives no warning.
        if (!query.exec(QStringLiteral("SELECT count(*), min(%1), max(length(%2)) FROM %3 WHERE "
                                       "typeof(%2) = 'text' AND length(%2) > %4")
                            .arg(key, column, table)
                            .arg(width)) ||
            !query.next() || query.value(0).toLongLong() == 0)
            continue;
        found.append(
            QCoreApplication::translate("CatalogueFile",
                                        "Таблица «%1», столбец «%2» (ширина %3): текстов длиннее "
                                        "ширины — %4, первый в записи %5, длина самого длинного — "
                                        "%6. Каталог на сервере их не примет.")
                .arg(table, column)
                .arg(width)
                .arg(query.value(0).toLongLong())
                .arg(query.value(1).toString())
                .arg(query.value(2).toLongLong()));
    }
    return found;
}

// Ids past 32 bits: the window's category choice and the server's integer columns
// cannot take them.
QStringList idRangeWarnings(const QSqlDatabase& db, const TableRules& rules)
{
    const QString table = rules.table;
    QStringList found;
    for (const ColumnRule& rule : rules.columns) {
        // Only key and integer columns narrower than 64 bits are checked.
        if (rule.use == ColumnUse::Text || rule.use == ColumnUse::Bytes || rule.wide)
            continue;
        const QString column = rule.column;
        QSqlQuery query(db);
        // Only values stored as integers are compared, leaving other kinds to typeProblems.
        // Example: 2147483648 lies outside and is counted, while -2147483648 lies inside.
        if (!query.exec(QStringLiteral("SELECT count(*), min(%1), max(%1) FROM %2 WHERE "
                                       "typeof(%1) = 'integer' AND %1 NOT BETWEEN -2147483648 AND "
                                       "2147483647")
                            .arg(column, table)) ||
            !query.next() || query.value(0).toLongLong() == 0)
            continue;
        found.append(QCoreApplication::translate(
                         "CatalogueFile",
                         "Таблица «%1», столбец «%2»: номеров вне 32 бит — %3 (от %4 "
                         "до %5). Окно программы и каталог на сервере не могут "
                         "работать с такими номерами.")
                         .arg(table, column)
                         .arg(query.value(0).toLongLong())
                         .arg(query.value(1).toString(), query.value(2).toString()));
    }
    return found;
}

// Five entries each, as UTF-8 literals read with fromUtf8; addSampleDiscs refers to categories and
// types by the numbers 1 to 5.
const char* const kCategories[] = {"Программы", "Игры", "Музыка", "Видео / Графика", "Другое"};
const char* const kTypes[] = {"CD-R", "CD-RW", "DVD-R", "DVD+RW", "Blu-ray"};

} // namespace

QStringList CatalogueFile::schemaStatements()
{
    return sqliteEngine().schemaStatements();
}

void CatalogueFile::create(const QString& path, int sampleDiscs, bool withLookups)
{
    // The target is checked before anything is written, and its folder must exist.
    StagedFile::checkTarget(path, StagedFile::Existing::Refuse);
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw AppError(QCoreApplication::translate("CatalogueFile", "Папки «%1» нет.")
                           .arg(target.absolutePath()));

    StagedFile staged(path, QStringLiteral(".Albarium-"), QStringLiteral(".tmp"),
                      StagedFile::Existing::Refuse);
    writeSchema(staged.path(), staged.target(), withLookups, sampleDiscs);
    // Reached only when writeSchema returned without throwing.
    staged.commit();
}

void CatalogueFile::writeSchema(const QString& emptyFile, const QString& shownAs, bool withLookups,
                                int sampleDiscs)
{
    try {
        ScopedDatabase file(emptyFile, false);
        QSqlDatabase db = file.db();
        QSqlQuery query(db);
        // The journal mode is set before the transaction begins, because SQLite does not change it
        // inside one.
        exec(db, query, QStringLiteral("PRAGMA journal_mode = DELETE"));
        // The schema and the lookups go into one transaction, so a failure commits neither.
        if (!db.transaction())
            throw engineFailure(db, db.lastError());
        for (const QString& sql : schemaStatements())
            exec(db, query, sql);
        if (withLookups)
            addLookups(db);
        if (!db.commit())
            throw engineFailure(db, db.lastError());
        // Sample discs are added after the commit, in a transaction of their own, through the same
        // named connection.
        if (sampleDiscs > 0)
            addSampleDiscs(file.name, sampleDiscs);
    } catch (const DatabaseError& error) {
        // The user named the catalogue, not the hidden file it is written as.
        QString message = error.message();
        // Every occurrence of the temporary path in the message is replaced; only DatabaseError is
        // caught here, so other exceptions pass on unchanged.
        throw DatabaseError(message.replace(emptyFile, shownAs));
    }
}

void CatalogueFile::addLookups(const QSqlDatabase& db)
{
    QSqlQuery insert(db);
    // One prepared statement per table is reused for every name.
    insert.prepare(QStringLiteral("INSERT INTO CDCategory (CategoryName) VALUES (?)"));
    for (const char* name : kCategories) {
        insert.addBindValue(QString::fromUtf8(name));
        if (!insert.exec())
            throw engineFailure(db, insert.lastError());
    }
    insert.prepare(QStringLiteral("INSERT INTO CDType (TypeName) VALUES (?)"));
    for (const char* name : kTypes) {
        insert.addBindValue(QString::fromUtf8(name));
        if (!insert.exec())
            throw engineFailure(db, insert.lastError());
    }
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
        throw engineFailure(db, db.lastError());
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO Discana (Number, Name, Category, Type, Comment) VALUES (?, ?, ?, ?, ?)"));
    constexpr int nameCount = int(sizeof names / sizeof names[0]);
    constexpr int commentCount = int(sizeof comments / sizeof comments[0]);
    for (int i = 0; i < count; ++i) {
        // Numbers as people write them: leading zeros, plain, with letters.
        QString number;
        // Example: i = 0 gives "001", i = 1 gives "2", i = 2 gives "A-3", i = 3 gives "1-3", and i
        // = 15 gives "2-5".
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
        // Names repeat every sixteen discs, but the appended number keeps each one distinct.
        const QString name =
            QStringLiteral("%1 #%2").arg(QString::fromUtf8(names[i % nameCount])).arg(i + 1);
        insert.addBindValue(number);
        insert.addBindValue(name);
        // The category steps with every disc while the type steps every five, so 25 discs hold
        // each category and type pair exactly once.
        insert.addBindValue(i % 5 + 1);
        // Media types vary independently of the categories.
        insert.addBindValue((i / 5) % 5 + 1);
        const QString comment = QString::fromUtf8(comments[i % commentCount]);
        // An empty comment is stored as NULL, not as an empty text.
        insert.addBindValue(comment.isEmpty() ? QVariant() : QVariant(comment));
        if (!insert.exec()) {
            // The error is taken before the rollback, so it is the insert's own.
            const DatabaseError failure = engineFailure(db, insert.lastError());
            db.rollback();
            throw failure;
        }
    }
    if (!db.commit())
        throw engineFailure(db, db.lastError());
}

QStringList CatalogueFile::problems(const QString& path, bool forWriting)
{
    try {
        // The file-level checks come first; if they fail, their message is the only problem
        // reported.
        SqliteFile::check(path, forWriting);
    } catch (const AppError& error) {
        return {error.message()};
    }
    QStringList found;
    // A file that cannot even be opened is one more problem, said in the same words.
    std::optional<ScopedDatabase> file;
    try {
        file.emplace(path, true);
    } catch (const AppError& error) {
        return {error.message()};
    }
    QSqlDatabase db = file->db();
    QSqlQuery query(db);
    // A lock or a damaged file is said in the same words as everywhere else.
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        return {userMessage(sqlite::engineError(query.lastError(), path), path)};
    // integrity_check returns the single row "ok" for a sound file and one row per fault
    // otherwise; with any fault, none of the later checks run.
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            found.append(
                QCoreApplication::translate("CatalogueFile", "Проверка целостности: %1").arg(line));
    }
    if (!found.isEmpty())
        return found;
    found = structureProblems(db);
    // A column of the wrong kind passes the checks above but fails later in the program
    // with an error that does not point at the file. (A server's columns hold only
    // values of their declared types.)
    for (const TableRules& rules : columnRules(db))
        found.append(typeProblems(db, rules));
    // Bytes are checked for every table after the types of every table.
    for (const TableRules& rules : columnRules(db))
        found.append(byteProblems(db, rules));
    // Key numbering is checked only when every earlier check found nothing.
    if (found.isEmpty())
        found.append(keyNumberingProblems(sqliteEngine(), db));
    return found;
}

QStringList CatalogueFile::warnings(const QString& path)
{
    // Unlike in problems, a failure to open is not caught here and reaches the caller.
    ScopedDatabase file(path, true);
    const QSqlDatabase db = file.db();
    QStringList found;
    // The id-range warnings of all tables come before any width warning.
    for (const TableRules& rules : columnRules(db))
        found.append(idRangeWarnings(db, rules));
    for (const TableRules& rules : columnRules(db))
        found.append(widthWarnings(db, rules));
    return found;
}

QStringList CatalogueFile::structureProblems(const QSqlDatabase& db)
{
    // Left to the SQLite engine's own description of the schema.
    return sqliteEngine().structureProblems(db);
}

} // namespace albarium
