#include "SqliteFile.h"

#include "AppError.h"
#include "InputFile.h"
#include "ShellWords.h"
#include "SqliteEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <unistd.h>

namespace albarium {

namespace {

const QString kDriver = QStringLiteral("QSQLITE");

// The file and its folder may be written: SQLite writes the file back from its journal
// and then deletes the journal. A file without write bits is meant to stay as it is.
bool mayRecover(const QString& path)
{
    const QFileInfo info(path);
    return mayBeWritten(info.absoluteFilePath()) &&
           ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) == 0;
}

} // namespace

void SqliteFile::check(const QString& path, bool forWriting)
{
    if (path.isEmpty())
        throw DatabaseError(
            QCoreApplication::translate("SqliteFile", "Путь к файлу каталога не задан."));
    // Only a regular file is opened: a named pipe or a device would keep open() waiting.
    InputFile file(path);
    if (file.kind() == PathKind::Missing)
        throw DatabaseError(
            QCoreApplication::translate("SqliteFile", "Файл каталога «%1» не найден.").arg(path));
    if (file.kind() == PathKind::Unreadable)
        throw DatabaseError(QCoreApplication::translate(
                                "SqliteFile",
                                "Файл каталога «%1» нельзя прочитать: нет прав на чтение или файл "
                                "недоступен.\n\r%2")
                                .arg(path, file.errorString()));
    if (!file.isOpen())
        throw DatabaseError(
            QCoreApplication::translate("SqliteFile", "«%1» — %2, а не файл каталога.")
                .arg(path, fileKindName(file.kind())));
    const QByteArray head = file.read(100);
    if (!file.errorString().isEmpty())
        throw DatabaseError(QCoreApplication::translate(
                                "SqliteFile", "Не удалось прочитать файл каталога «%1».\n\r%2")
                                .arg(path, file.errorString()));
    if (head.isEmpty())
        throw DatabaseError(
            QCoreApplication::translate("SqliteFile", "Файл «%1» пуст: это не каталог.").arg(path));
    if (isAccessHeader(head))
        throw DatabaseError(QCoreApplication::translate(
                                "SqliteFile",
                                "Файл «%1» — каталог Microsoft Access. Программа не открывает его "
                                "сама: перенесите его в новый каталог командой\n%2")
                                .arg(path, importAccessCommand(path)));
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3\0")) || head.size() < 100)
        throw DatabaseError(
            QCoreApplication::translate("SqliteFile", "Файл «%1» не является каталогом.")
                .arg(path));
    // Writes must not fail half-way through a session, so a file that cannot be written
    // is refused now.
    if (forWriting && !mayBeWritten(path))
        throw DatabaseError(QCoreApplication::translate(
                                "SqliteFile",
                                "Файл каталога «%1» доступен только для чтения: изменения нельзя "
                                "сохранить.")
                                .arg(path));
}

std::optional<SqliteFile::OpenFailure> SqliteFile::tryOpen(const QString& name, const QString& path,
                                                           bool readOnly, int busyTimeoutMs)
{
    // A reader opens the file read-write where it could write it, with writes turned off:
    // only then can SQLite roll back what a killed writer left half done (a hot journal),
    // which it must do before anyone reads the file.
    const bool recovers = readOnly && mayRecover(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
    // mode=rw: SQLite must open the existing file and never create one.
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(readOnly && !recovers ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        const EngineError error = sqlite::engineError(db.lastError(), path);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return OpenFailure{error, false};
    }
    // Reading the schema proves the file is a database SQLite can use. The check of each
    // page's cells as it is read costs little and tells damage from data.
    QSqlQuery probe(db);
    if ((recovers && !probe.exec(QStringLiteral("PRAGMA query_only = ON"))) ||
        !probe.exec(QStringLiteral("PRAGMA cell_size_check = ON")) ||
        !probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !probe.next()) {
        const EngineError error = sqlite::engineError(probe.lastError(), path);
        probe = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return OpenFailure{error, true};
    }
    return std::nullopt;
}

void SqliteFile::open(const QString& name, const QString& path, bool readOnly, int busyTimeoutMs)
{
    const std::optional<OpenFailure> failure = tryOpen(name, path, readOnly, busyTimeoutMs);
    if (!failure)
        return;
    const EngineError& error = failure->error;
    if (failure->opened && readOnly && !mayRecover(path) &&
        error.kind == EngineErrorKind::ReadOnly &&
        QFileInfo(path + QStringLiteral("-journal")).size() > 0)
        throw DatabaseError(QCoreApplication::translate(
                                "SqliteFile",
                                "Запись в каталог «%1» была прервана, и он ждёт восстановления из "
                                "файла «%1-journal». Для этого нужно право записи в файл "
                                "каталога и в его папку, а его нет. Дайте это право (или "
                                "скопируйте оба файла туда, где можно писать) и повторите: "
                                "первое же открытие восстановит каталог.")
                                .arg(path));
    if (error.kind != EngineErrorKind::Other)
        throw DatabaseError(userMessage(error, path));
    if (!failure->opened)
        throw DatabaseError(
            QCoreApplication::translate("SqliteFile", "Не удалось открыть каталог «%1».\n\r%2")
                .arg(path, error.text));
    throw DatabaseError(QCoreApplication::translate(
                            "SqliteFile", "Файл «%1» не является пригодным каталогом.\n\r%2")
                            .arg(path, error.text));
}

} // namespace albarium
