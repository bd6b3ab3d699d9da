#pragma once

#include "EngineError.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace albarium {

class Engine;

// The catalogue file: SQLite through Qt's driver, lists read through SQLite's own interface.
const Engine& sqliteEngine();

} // namespace albarium

// What only SQLite has: its error codes and the handle of Qt's connection.
namespace albarium::sqlite {

// The kind of an SQLite result code, primary or extended. A failure to open a file whose
// path is longer than SQLite accepts is told apart from other failures to open.
EngineErrorKind errorKind(int resultCode, const QString& path);

// An error Qt's SQLite driver reported.
EngineError engineError(const QSqlError& error, const QString& path);

// The error a call on the handle returned.
EngineError engineError(sqlite3* db, int resultCode, const QString& path);

// Whether Qt's driver runs this connection on the very SQLite library this program links,
// so that the handle may be stepped with the program's own calls.
bool sharesLibrary(const QSqlDatabase& db);

// What a look at the file's first page and its size alone shows damaged (an impossible
// page size, a file cut within a page or shorter than its header says); empty when nothing
// is. The cost does not grow with the file. A file with a journal or a write-ahead log
// beside it is left to SQLite, which completes it on opening.
QString headerDamage(const QString& path);

// Binds one parameter as SQLite keeps it (texts as UTF-8, bytes as a blob); returns SQLite's
// result code.
int bind(sqlite3_stmt* statement, int index, const QVariant& value);

// The handle of Qt's SQLite connection; null for any other driver.
sqlite3* handleOf(const QSqlDatabase& db);

// Keys the engine cannot number new rows with: a key that is not SQLite's own row number.
QStringList keyShapeProblems(const QSqlDatabase& db);

} // namespace albarium::sqlite
