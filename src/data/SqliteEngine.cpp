#include "SqliteEngine.h"

#include "CatalogueFile.h"
#include "Connection.h"
#include "Engine.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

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

EngineErrorKind errorKind(int resultCode, const QString& path)
{
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineErrorKind::Busy;
    case SQLITE_FULL:
        return EngineErrorKind::Full;
    case SQLITE_READONLY:
        return EngineErrorKind::ReadOnly;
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
        return QStringLiteral("размер страницы в заголовке файла (%1) невозможен").arg(raw);
    if (size % pageSize != 0)
        return QStringLiteral("файл обрывается посреди страницы: %1 байт при страницах по %2")
            .arg(size)
            .arg(pageSize);
    // The header's page count is valid only while it was written with the change counter.
    const quint32 pages = word(28);
    if (pages != 0 && word(24) == word(92) && qint64(pages) * pageSize > size)
        return QStringLiteral("по заголовку в файле %1 страниц, а в нём только %2")
            .arg(pages)
            .arg(size / pageSize);
    return {};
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

// The catalogue file: SQLite through Qt's driver, read through SQLite's own interface.
class SqliteEngine final : public Engine
{
public:
    void checkLocation(const QString& location, bool forWriting) const override
    {
        Connection::checkCatalogueFile(location, forWriting);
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
            throw DatabaseError(QStringLiteral("«%1» похоже на адрес сервера с паролем, а не на "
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
        Connection::openCatalogueFile(name, location, readOnly, busyTimeoutMs);
    }
    bool connectionLost(const QSqlDatabase&) const override { return false; }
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

    QStringList schemaStatements() const override { return CatalogueFile::schemaStatements(); }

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
};

} // namespace

const Engine& sqliteEngine()
{
    static const SqliteEngine engine;
    return engine;
}

} // namespace albarium
