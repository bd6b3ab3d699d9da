#include "SqliteEngine.h"

#include <QFile>
#include <QFileInfo>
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
