#include "SqliteBackup.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <memory>

namespace albarium {

namespace {

// Large enough that a copy runs near the disk's speed, small enough that the source's read
// lock is let go often and the window's own saves do not wait for the whole copy.
constexpr int kPagesPerStep = 1024;
constexpr int kBusyTimeoutMs = 5000;
// How often a running check asks whether to give up, in SQLite's virtual instructions.
constexpr int kStopCheckInstructions = 100000;

int askStop(void* stop)
{
    return (*static_cast<const SqliteBackup::StopCheck*>(stop))() ? 1 : 0;
}

struct HandleCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, HandleCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The first column of the statement's first row as text; empty when there is no row.
std::optional<QString> firstValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return std::nullopt;
    const Statement statement(raw);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
}

QString messageOf(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db))
              : QCoreApplication::translate("SqliteBackup", "нет памяти");
}

Handle openFile(const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK)
        throw AppError(QCoreApplication::translate("SqliteBackup", "Не удалось открыть «%1»: %2")
                           .arg(path, messageOf(raw)));
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return db;
}

// Runs a statement that returns nothing the caller needs.
int run(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The backup object, finished exactly once; its result is what tells a failed copy.
class Backup
{
public:
    Backup(sqlite3* target, sqlite3* source)
        : m_backup(sqlite3_backup_init(target, "main", source, "main"))
    {
    }
    ~Backup()
    {
        if (m_backup)
            sqlite3_backup_finish(m_backup);
    }
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    sqlite3_backup* get() const { return m_backup; }
    int finish()
    {
        const int rc = sqlite3_backup_finish(m_backup);
        m_backup = nullptr;
        return rc;
    }

private:
    sqlite3_backup* m_backup;
};

bool diskFull(int rc)
{
    return (rc & 0xff) == SQLITE_FULL;
}

} // namespace

void SqliteBackup::copy(const QString& source, const QString& target, const StepHook& hook,
                        const StopCheck& stop)
{
    const Handle from = openFile(source, SQLITE_OPEN_READONLY);
    // Pages read through a mapping, not one read call each: near cp's speed.
    run(from.get(), "PRAGMA mmap_size = 2147418112");
    const Handle to = openFile(target, SQLITE_OPEN_READWRITE);
    // The target is a staged file thrown away unless complete: it needs no journal of its
    // own, and it is synced once, as a whole, when it is moved into place.
    run(to.get(), "PRAGMA journal_mode = OFF");
    run(to.get(), "PRAGMA synchronous = OFF");
    run(to.get(), "PRAGMA locking_mode = EXCLUSIVE");

    Backup backup(to.get(), from.get());
    if (!backup.get())
        throw AppError(
            QCoreApplication::translate("SqliteBackup", "Не удалось начать копию «%1»: %2")
                .arg(source, messageOf(to.get())));
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(backup.get(), kPagesPerStep);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another program holds the file for writing; its busy wait was not enough.
            if (stop && stop())
                throw CopyStopped();
            sqlite3_sleep(50);
            continue;
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            break;
        if (hook && rc == SQLITE_OK)
            hook(sqlite3_backup_remaining(backup.get()), sqlite3_backup_pagecount(backup.get()));
        if (stop && stop())
            throw CopyStopped();
    } while (rc != SQLITE_DONE);
    const int finished = backup.finish();
    if (rc == SQLITE_DONE && finished == SQLITE_OK)
        return;
    const int failure = rc != SQLITE_DONE ? rc : finished;
    if (diskFull(failure))
        throw AppError(
            QCoreApplication::translate("SqliteBackup",
                                        "Копия каталога «%1» не поместилась: на диске с «%2» нет "
                                        "места.")
                .arg(source, target));
    throw AppError(QCoreApplication::translate("SqliteBackup",
                                               "Не удалось записать копию каталога «%1» в «%2»: %3")
                       .arg(source, target, QString::fromUtf8(sqlite3_errstr(failure))));
}

std::optional<quint32> SqliteBackup::changeCounter(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(28);
    if (header.size() < 28 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return std::nullopt;
    const auto byteAt = [&header](int at) { return quint32(quint8(header.at(at))); };
    return byteAt(24) << 24 | byteAt(25) << 16 | byteAt(26) << 8 | byteAt(27);
}

SqliteBackup::Inspection SqliteBackup::inspect(const QString& path, bool full,
                                               const StopCheck& stop)
{
    Inspection result;
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const Handle db(raw);
    if (opened != SQLITE_OK) {
        result.problem = messageOf(raw);
        return result;
    }
    // Damage in a page is found as it is read, not passed over as blank rows.
    run(db.get(), "PRAGMA cell_size_check = ON");
    if (stop)
        sqlite3_progress_handler(db.get(), kStopCheckInstructions, askStop,
                                 const_cast<StopCheck*>(&stop));
    const std::optional<QString> verdict =
        firstValue(db.get(), full ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)");
    if (stop && stop())
        throw CopyStopped();
    if (verdict != QStringLiteral("ok")) {
        result.problem = verdict ? *verdict : messageOf(db.get());
        return result;
    }
    const std::optional<QString> discs = firstValue(db.get(), "SELECT count(*) FROM Discana");
    if (!discs) {
        result.problem = messageOf(db.get());
        return result;
    }
    result.discs = discs->toLongLong();
    result.intact = true;
    return result;
}

} // namespace albarium
