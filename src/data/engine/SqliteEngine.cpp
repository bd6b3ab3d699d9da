#include "SqliteEngine.h"

#include "AppError.h"
#include "CatalogueFile.h"
#include "Connection.h"
#include "Engine.h"
#include "InputFile.h"
#include "SqliteFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace albarium::sqlite {

namespace {

// SQLite's unix file layer refuses a path that does not fit its buffer with the same code
// as a missing file.
bool longerThanSqliteAccepts(const QString& path)
{
    if (path.isEmpty())
        return false;
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const qsizetype bytes = QFile::encodeName(QFileInfo(path).absoluteFilePath()).size();
    return vfs && bytes + 2 >= vfs->mxPathname;
}

// A change writes its journal beside the file: a file that may be written in a folder that
// may not fails as a read-only file does.
bool readOnlyFolder(const QString& path)
{
    if (path.isEmpty() || !mayBeWritten(path))
        return false;
    return !mayBeWritten(QFileInfo(path).absolutePath());
}

// Qt reports a failed BEGIN or COMMIT without SQLite's code, with its text only.
int codeOfText(const QString& text)
{
    static const int known[] = {SQLITE_BUSY,     SQLITE_LOCKED,  SQLITE_FULL,   SQLITE_READONLY,
                                SQLITE_CANTOPEN, SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_IOERR};
    for (const int code : known)
        if (text == QLatin1String(sqlite3_errstr(code)))
            return code;
    return SQLITE_ERROR;
}

} // namespace

// A key the program can use is SQLite's own row number: a single INTEGER PRIMARY KEY
// column, not DESC, in a table with row ids. Any other key gets an index of its own
// (origin 'pk'), and a new row's key is then never filled in by the engine.
QStringList keyShapeProblems(const QSqlDatabase& db)
{
    QStringList found;
    for (const schema::Table& described : schema::CatalogueSchema::tables()) {
        const QString& table = described.name;
        const QString& key = described.key().name;
        // The names are this program's own constants.
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT (SELECT count(*) FROM pragma_table_info('%1') WHERE "
                                       "pk > 0), (SELECT count(*) FROM pragma_table_info('%1') "
                                       "WHERE pk = 1 AND lower(name) = lower('%2') AND "
                                       "upper(type) = 'INTEGER'), (SELECT count(*) FROM "
                                       "pragma_index_list('%1') WHERE origin = 'pk'), (SELECT "
                                       "coalesce(max(wr), 0) FROM pragma_table_list('%1'))")
                            .arg(table, key)) ||
            !query.next())
            continue; // a missing table is reported already
        const int keyColumns = query.value(0).toInt();
        const bool keyIsOurs = query.value(1).toInt() == 1;
        const bool ownIndex = query.value(2).toInt() > 0;
        const bool withoutRowid = query.value(3).toInt() != 0;
        if (withoutRowid)
            found.append(
                QCoreApplication::translate("SqliteEngine",
                                            "Таблица «%1» создана как WITHOUT ROWID: программа не "
                                            "сможет добавлять в неё записи. Нужна обычная таблица, "
                                            "в которой «%2» — INTEGER PRIMARY KEY.")
                    .arg(table, key));
        else if (keyColumns > 1)
            found.append(QCoreApplication::translate(
                             "SqliteEngine", "Ключ таблицы «%1» состоит из нескольких столбцов: "
                                             "программа не сможет добавлять в неё записи. Ключом "
                                             "должен быть один столбец «%2» INTEGER PRIMARY KEY.")
                             .arg(table, key));
        else if (keyIsOurs && ownIndex)
            found.append(QCoreApplication::translate(
                             "SqliteEngine", "Столбец «%1» таблицы «%2» объявлен ключом, но не "
                                             "является номером строки (например, INTEGER PRIMARY "
                                             "KEY DESC): программа не сможет добавлять в таблицу "
                                             "записи. Нужен «%1» INTEGER PRIMARY KEY.")
                             .arg(key, table));
    }
    return found;
}

EngineErrorKind errorKind(int resultCode, const QString& path)
{
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineErrorKind::Busy;
    case SQLITE_FULL:
        return EngineErrorKind::Full;
    case SQLITE_READONLY:
        return readOnlyFolder(path) ? EngineErrorKind::ReadOnlyFolder : EngineErrorKind::ReadOnly;
    case SQLITE_CANTOPEN:
        return longerThanSqliteAccepts(path) ? EngineErrorKind::PathTooLong
                                             : EngineErrorKind::CantOpen;
    case SQLITE_CORRUPT:
        return EngineErrorKind::Corrupt;
    case SQLITE_NOTADB:
        return EngineErrorKind::NotADatabase;
    case SQLITE_IOERR:
        return EngineErrorKind::Io;
    default:
        return EngineErrorKind::Other;
    }
}

EngineError engineError(const QSqlError& error, const QString& path)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    bool numeric = false;
    int code = error.nativeErrorCode().toInt(&numeric);
    if (!numeric)
        code = codeOfText(text);
    return {errorKind(code, path), text};
}

EngineError engineError(sqlite3* db, int resultCode, const QString& path)
{
    return {errorKind(resultCode, path), QString::fromUtf8(sqlite3_errmsg(db))};
}

QString headerDamage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return {};
    // A journal left beside it is rolled back on opening; a write-ahead log holds pages the
    // file does not yet.
    if (QFileInfo(path + QStringLiteral("-journal")).size() > 0 ||
        QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        return {};
    const auto byteAt = [&header](int at) { return quint32(quint8(header.at(at))); };
    const auto word = [&byteAt](int at) {
        return byteAt(at) << 24 | byteAt(at + 1) << 16 | byteAt(at + 2) << 8 | byteAt(at + 3);
    };
    const quint32 raw = byteAt(16) << 8 | byteAt(17);
    const qint64 pageSize = raw == 1 ? 65536 : raw;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QCoreApplication::translate("SqliteEngine",
                                           "размер страницы в заголовке файла (%1) невозможен")
            .arg(raw);
    if (size % pageSize != 0)
        return QCoreApplication::translate(
                   "SqliteEngine", "файл обрывается посреди страницы: %1 байт при страницах по %2")
            .arg(size)
            .arg(pageSize);
    // The header's page count is valid only while it was written with the change counter.
    const quint32 pages = word(28);
    if (pages != 0 && word(24) == word(92) && qint64(pages) * pageSize > size)
        return QCoreApplication::translate("SqliteEngine",
                                           "по заголовку в файле %1 страниц, а в нём только %2")
            .arg(pages)
            .arg(size / pageSize);
    return {};
}

int bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // A zero-length blob, not a null: an empty name is still a name.
        return bytes.isEmpty() ? sqlite3_bind_zeroblob(statement, index, 0)
                               : sqlite3_bind_blob(statement, index, bytes.constData(),
                                                   int(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        // As UTF-8: SQLite would take a leading U+FEFF in UTF-16 for a byte order mark.
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                 SQLITE_TRANSIENT);
    }
    }
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool sharesLibrary(const QSqlDatabase& db)
{
    sqlite3* handle = handleOf(db);
    if (!handle)
        return false;
    // A Qt built with its own copy of SQLite may carry another version: then the handle's
    // layout is not ours to read.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT sqlite_source_id()")) || !query.next() ||
        query.value(0).toString() != QLatin1String(sqlite3_sourceid()))
        return false;
    // Even the same version may be a second copy, whose file layer is not the one this
    // program's library opened: the connection's file layer tells them apart.
    if (sqlite3_initialize() != SQLITE_OK)
        return false;
    sqlite3_vfs* used = nullptr;
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_VFS_POINTER, &used) == SQLITE_OK &&
           used && used == sqlite3_vfs_find(nullptr);
}

} // namespace albarium::sqlite

namespace albarium {

namespace {

// This engine's own statement of the description that starts so.
QString ownStatement(const QString& start)
{
    for (const schema::EngineStatement& own : schema::CatalogueSchema::engineStatements())
        if (own.engine == schema::EngineName::Sqlite && own.sql.startsWith(start))
            return own.sql;
    throw AppError(QStringLiteral("No statement starts with «%1».").arg(start));
}

void executeAll(Connection& connection, const QStringList& statements)
{
    for (const QString& sql : statements) {
        QSqlQuery query(connection.database());
        if (!query.exec(sql))
            connection.fail(query.lastError());
    }
}

// Whether the contents' search index keeps positions (an earlier version made it without):
// only then does it match a piece as a whole.
bool fileIndexServesPhrases(Connection& connection)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'DiscFileSearch'")))
        connection.fail(query.lastError());
    return query.next() && !query.value(0).toString().contains(QLatin1String("detail=none"));
}

// The catalogue file: SQLite through Qt's driver, read through SQLite's own interface.
class SqliteEngine final : public Engine
{
public:
    void checkLocation(const QString& location, bool forWriting) const override
    {
        SqliteFile::check(location, forWriting);
    }
    QString displayName(const QString& location) const override { return location; }
    QString storedLocation(const QString& location) const override
    {
        // A mistyped server address ("postgresq://anna:secret@...", "host=... password=...")
        // would be taken for a file's name and its password kept in the settings file. A
        // path merely holding such words (a folder "x;Password=2") is no address.
        static const QRegularExpression addressLike(
            QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.-]*:/|\\w+\\s*=)"));
        if (addressLike.match(location).hasMatch() && withoutSecrets(location) != location)
            throw DatabaseError(
                QCoreApplication::translate("SqliteEngine",
                                            "«%1» похоже на адрес сервера с паролем, а не на "
                                            "путь к файлу каталога; такой адрес не "
                                            "сохраняется. Проверьте, как он написан "
                                            "(postgresql://...), и уберите из него пароль.")
                    .arg(location));
        return QFileInfo(location).absoluteFilePath();
    }
    bool isVacant(const QString& location) const override
    {
        const QFileInfo info(location);
        return !info.exists() && !info.isSymLink();
    }
    void open(const QString& name, const QString& location, bool readOnly,
              int busyTimeoutMs) const override
    {
        SqliteFile::open(name, location, readOnly, busyTimeoutMs);
    }
    bool connectionLost(const QSqlDatabase&) const override { return false; }
    bool keepsSafetyCopies() const override { return true; }
    std::function<void()> interrupter(const QSqlDatabase& db) const override
    {
        // Only a handle of the library this program calls may be given its calls.
        sqlite3* handle = sqlite::sharesLibrary(db) ? sqlite::handleOf(db) : nullptr;
        if (!handle)
            return {};
        return [handle] { sqlite3_interrupt(handle); };
    }
    bool readsDirectly(const QSqlDatabase& db) const override { return sqlite::sharesLibrary(db); }
    QVariant bound(const QVariant& value) const override
    {
        // Qt's driver hands SQLite texts as UTF-16, and SQLite takes a leading U+FEFF there
        // for a byte order mark and drops it; a second one in front is the one dropped.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            if (text.startsWith(QChar(0xFEFF)))
                return QVariant(QChar(0xFEFF) + text);
        }
        return value;
    }
    void stopWriting(const QSqlDatabase& db) const override
    {
        // Best effort: the program's own refusal does not depend on it.
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA query_only = ON"));
    }

    QString quoted(const QString& identifier) const override
    {
        QString text = identifier;
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    QString nullSafeEquals(const QString& quotedColumn) const override
    {
        return quotedColumn + QStringLiteral(" IS ?");
    }
    QString keepIdsClause() const override { return {}; }
    QString returningKey(const QString&) const override { return {}; }
    QVariant insertedKey(QSqlQuery& query) const override { return query.lastInsertId(); }

    std::vector<TableColumn> tableColumns(Connection& connection,
                                          const QString& table) const override
    {
        QSqlQuery info(connection.database());
        if (!info.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')')))
            connection.fail(info.lastError());
        std::vector<TableColumn> columns;
        while (info.next()) {
            TableColumn column;
            column.name = info.value(1).toString();
            const QString type = info.value(2).toString();
            column.key = info.value(5).toInt() == 1;
            column.autoInc =
                column.key && type.compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
            column.width = widthOfDeclaredType(type);
            column.memo =
                column.width == 0 && type.compare(QStringLiteral("TEXT"), Qt::CaseInsensitive) == 0;
            columns.push_back(column);
        }
        return columns;
    }

    ResultColumns readResult(Connection& connection, const QString& sql,
                             const QStringList& paramNames,
                             const std::vector<QVariant>& paramValues,
                             std::size_t expectedRows) const override
    {
        return albarium::readResult(connection, sql, paramNames, paramValues, expectedRows);
    }

    QSqlError beginTransaction(QSqlDatabase& db, bool forWriting) const override
    {
        if (!forWriting)
            return Engine::beginTransaction(db, false);
        // Qt's own BEGIN is deferred: the write lock would be asked for only at the first
        // write, and a wait for another writer could then no longer be had.
        QSqlQuery begin(db);
        return begin.exec(QStringLiteral("BEGIN IMMEDIATE")) ? QSqlError() : begin.lastError();
    }

    QStringList structureProblems(const QSqlDatabase& db) const override
    {
        return Engine::structureProblems(db) + sqlite::keyShapeProblems(db);
    }

    qint64 nextId(Connection& connection, const QString& table, const QString& key) const override
    {
        QSqlQuery query(connection.database());
        query.prepare(QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE "
                                     "name = ?), 0), coalesce((SELECT max(%1) FROM %2), 0)) + 1")
                          .arg(quoted(key), quoted(table)));
        query.addBindValue(table);
        if (!query.exec() || !query.next())
            connection.fail(query.lastError());
        return query.value(0).toLongLong();
    }
    qint64 reserveKeys(Connection& connection, const QString& table, const QString& key,
                       qint64 count) const override
    {
        // The write transaction holds the file's only write lock.
        const qint64 first = nextId(connection, table, key);
        setNextId(connection, table, key, first + count);
        return first;
    }

    std::optional<qint64> numberingNext(const QSqlDatabase& db, const QString& table,
                                        const QString&) const override
    {
        // Only a table with AUTOINCREMENT has a row here, once it has held a row.
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT seq + 1 FROM sqlite_sequence WHERE name = ?"));
        query.addBindValue(table);
        if (!query.exec() || !query.next() || query.value(0).isNull())
            return std::nullopt;
        return query.value(0).toLongLong();
    }

    void setNextId(Connection& connection, const QString& table, const QString&,
                   qint64 next) const override
    {
        QSqlQuery query(connection.database());
        query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
        query.addBindValue(table);
        if (!query.exec())
            connection.fail(query.lastError());
        query.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
        query.addBindValue(table);
        query.addBindValue(next - 1);
        if (!query.exec())
            connection.fail(query.lastError());
    }

    FileMatch filesContaining(Connection& connection, const QString& foldedPiece) const override
    {
        // A trigram index finds a piece of three characters or more by itself, positions
        // included, so the rows need not be read to be counted.
        if (foldedPiece.toUcs4().size() >= 3 && fileIndexServesPhrases(connection)) {
            QString phrase = foldedPiece;
            phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            const QString quoted = QLatin1Char('"') + phrase + QLatin1Char('"');
            return {QStringLiteral("JOIN DiscFileSearch s ON s.rowid = f.IDFile"),
                    QStringLiteral("s.DiscFileSearch MATCH ?"),
                    quoted,
                    QStringLiteral("DiscFileSearch WHERE DiscFileSearch MATCH ?"),
                    QStringLiteral("instr(f.Folded, ?) > 0"),
                    foldedPiece};
        }
        // GLOB, not LIKE: the trigram index serves both, but only GLOB's wildcards can be
        // escaped there; the piece is taken as written.
        QString pattern;
        for (const QChar c : foldedPiece) {
            if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
                pattern += QLatin1Char('[') + c + QLatin1Char(']');
            else
                pattern += c;
        }
        return {QStringLiteral("JOIN DiscFileSearch s ON s.rowid = f.IDFile"),
                QStringLiteral("s.Folded GLOB ?"),
                QLatin1Char('*') + pattern + QLatin1Char('*'),
                {},
                {},
                {}};
    }

    void refreshFileIndex(Connection& connection) const override
    {
        const QString hashSize = ownStatement(
            QStringLiteral("INSERT INTO DiscFileSearch (DiscFileSearch, rank) VALUES ('hashsize'"));
        if (fileIndexServesPhrases(connection)) {
            // An index made by an earlier version writes a large disc out in many small
            // pieces; the setting is all it lacks.
            QSqlQuery set(connection.database());
            if (!set.exec(
                    QStringLiteral("SELECT 1 FROM DiscFileSearch_config WHERE k = 'hashsize'")))
                connection.fail(set.lastError());
            if (!set.next())
                executeAll(connection, {hashSize});
            return;
        }
        // Made by an earlier version without positions: built again from the rows, once.
        executeAll(connection,
                   {QStringLiteral("DROP TABLE DiscFileSearch"),
                    ownStatement(QStringLiteral("CREATE VIRTUAL TABLE DiscFileSearch ")), hashSize,
                    QStringLiteral("INSERT INTO DiscFileSearch (DiscFileSearch) VALUES "
                                   "('rebuild')")});
    }

    // The index takes a disc's rows in one statement: row by row, each statement would make
    // it write out what it holds, a segment a row. In key order, since it writes out what it
    // holds whenever a key comes lower than the one before. Dropping the trigger is part of the
    // transaction, so no other connection ever sees it missing, and a scan given up on puts
    // it back with everything else.
    void holdFileIndex(Connection& connection) const override
    {
        executeAll(connection, {QStringLiteral("DROP TRIGGER DiscFileSearchAdd")});
    }

    void releaseFileIndex(Connection& connection, qint64 disc, qint64 firstKey,
                          qint64 lastKey) const override
    {
        // Read by the key's range (not the disc's index: "+"), the rows come in key order
        // without being sorted.
        QSqlQuery query(connection.database());
        if (!query.prepare(QStringLiteral(
                "INSERT INTO DiscFileSearch (rowid, Folded) SELECT IDFile, Folded FROM "
                "DiscFile WHERE IDFile BETWEEN ? AND ? AND +IDDisc = ? ORDER BY IDFile")))
            connection.fail(query.lastError());
        query.addBindValue(firstKey);
        query.addBindValue(lastKey);
        query.addBindValue(disc);
        if (!query.exec())
            connection.fail(query.lastError());
        executeAll(connection, {ownStatement(QStringLiteral("CREATE TRIGGER DiscFileSearchAdd "))});
    }

    EngineError classify(const QSqlDatabase&, const QSqlError& error,
                         const QString& location) const override
    {
        return sqlite::engineError(error, location);
    }

    void create(const QString& location, int sampleDiscs) const override
    {
        CatalogueFile::create(location, sampleDiscs);
    }
    QStringList problems(const QString& location) const override
    {
        return CatalogueFile::problems(location);
    }
    QStringList warnings(const QString& location) const override
    {
        return CatalogueFile::warnings(location);
    }

protected:
    schema::EngineName name() const override { return schema::EngineName::Sqlite; }
    QString columnType(const schema::Column& column) const override
    {
        switch (column.kind) {
        case schema::ColumnKind::Key:
        case schema::ColumnKind::BigKey:
            // AUTOINCREMENT: a deleted disc's key is never handed to a new one, so a
            // delete taken back gets its own key again.
            return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        case schema::ColumnKind::Integer:
        case schema::ColumnKind::BigInteger:
            return QStringLiteral("INTEGER");
        case schema::ColumnKind::Text:
            return QStringLiteral("VARCHAR(%1)").arg(column.width);
        case schema::ColumnKind::Memo:
            return QStringLiteral("TEXT");
        case schema::ColumnKind::Bytes:
            break;
        }
        return QStringLiteral("BLOB");
    }
};

} // namespace

const Engine& sqliteEngine()
{
    static const SqliteEngine engine;
    return engine;
}

} // namespace albarium
