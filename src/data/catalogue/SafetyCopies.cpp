/*
 * Keeps dated safety copies of one SQLite catalogue file in a folder of their own and trims them
 * by a rotation. The constructor derives that folder from the catalogue's canonical path. list
 * reads the folder, keeping only names that fit the copy pattern, newest first, and can inspect
 * each copy. make takes the folder's lock file, decides from the newest copy and the catalogue's
 * change counter whether to copy, writes through a staged file, checks it fully, gives it its name
 * and then calls rotate. Failures reach the caller as AppError carrying the user's message.
 */
#include "SafetyCopies.h"

#include "AppError.h"
#include "CopyRotation.h"
#include "Engine.h"
#include "StagedFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>

namespace albarium {

namespace {

// Staged names begin with a dot, while copyName demands leading digits, so list never takes a copy
// still being written, nor one left by a killed program.
const QString kStagedPrefix = QStringLiteral(".staged-");
const QString kSuffix = QStringLiteral(".sqlite");
const QString kLockName = QStringLiteral(".lock");
// Fixed width and zero padding give every stamp the same length; milliseconds let two copies made
// within one second still get different names.
const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");

// Group 1 is the stamp in kTimeFormat and group 2 the catalogue's change counter (one to ten
// digits). The lock file and staged files never match.
const QRegularExpression& copyName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}-\\d{6}-\\d{3})-c(\\d{1,10})\\.sqlite$"));
    return pattern;
}

// Letters, digits and a few signs of the file's folder and name, enough for a person to
// tell the folders apart; the hash does the rest.
QString readablePart(const QFileInfo& file)
{
    // Example: a catalogue at /home/x/My Discs.sqlite gives "x-My Discs.sqlite", and the loop
    // turns the space into '_'.
    QString text = file.dir().dirName() + QLatin1Char('-') + file.fileName();
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    // The last 48 characters are kept, so a long folder name is cut at its front and the file name
    // survives.
    return text.right(48);
}

// Resolves links and dot segments, so two paths to one file give one hash. canonicalFilePath is
// empty for a file that does not exist, and then the plain absolute path stands in.
QString canonical(const QString& catalogue)
{
    const QFileInfo info(catalogue);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

QString cannotKeep(const QString& folder, const QString& reason)
{
    return QCoreApplication::translate(
               "SafetyCopies", "Страховую копию каталога сделать не удалось: в папку копий «%1» "
                               "нельзя записать (%2).\n\rКаталог открыт и работает, но копии нет.")
        .arg(folder, reason);
}

// The folder, made when missing; raises when a file stands in its place or it cannot be
// written.
void prepareFolder(const QString& folder)
{
    // The checks run in order: a file in the folder's place, then creation, then rights.
    // Writability is read from a fresh QFileInfo, because info was taken before mkpath and may
    // still hold the folder as absent.
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        throw AppError(
            cannotKeep(folder, QCoreApplication::translate("SafetyCopies", "на её месте файл")));
    if (!info.exists() && !QDir().mkpath(folder))
        throw AppError(cannotKeep(
            folder, QCoreApplication::translate("SafetyCopies", "папку не удалось создать")));
    if (!QFileInfo(folder).isWritable())
        throw AppError(
            cannotKeep(folder, QCoreApplication::translate("SafetyCopies", "нет прав на запись")));
}

} // namespace

QString SafetyCopies::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmora/Velmora-Albarium/copies");
}

bool SafetyCopies::keptFor(const QString& catalogue)
{
    // An empty name is never kept. Otherwise the engine chosen for the data source decides, and
    // that is how a server catalogue is excluded.
    return !catalogue.isEmpty() && Engine::forDataSource(catalogue).keepsSafetyCopies();
}

// m_catalogue keeps the absolute path as given, links unresolved. The folder name comes from the
// canonical path: its readable part, then the first 16 hex digits of the SHA-256 of that path in
// the file system's encoding.
SafetyCopies::SafetyCopies(const QString& catalogue, const QString& root)
    : m_catalogue(QFileInfo(catalogue).absoluteFilePath())
{
    const QString path = canonical(catalogue);
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex();
    m_folder = root + QLatin1Char('/') + readablePart(QFileInfo(path)) + QLatin1Char('-') +
               QString::fromLatin1(hash.left(16));
}

// The stamp is read as UTC because make writes it from currentDateTimeUtc. Eight digits can also
// spell a day that does not exist; then the result is invalid, and list drops the file.
QDateTime SafetyCopies::madeOf(const QString& fileName)
{
    const QRegularExpressionMatch match = copyName().match(fileName);
    if (!match.hasMatch())
        return {};
    QDateTime made = QDateTime::fromString(match.captured(1), kTimeFormat);
    made.setTimeZone(QTimeZone::utc());
    return made;
}

// Only plain files pass, not symbolic links, and only those whose names match and whose stamps
// parse. With Quick or Full, each copy is opened and inspected, so a checked listing costs one
// inspection per copy.
std::vector<SafetyCopy> SafetyCopies::list(Check check) const
{
    std::vector<SafetyCopy> copies;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = copyName().match(entry.fileName());
        const QDateTime made = madeOf(entry.fileName());
        if (!match.hasMatch() || !made.isValid() || entry.isSymLink())
            continue;
        SafetyCopy copy;
        copy.path = entry.absoluteFilePath();
        copy.made = made;
        copy.bytes = entry.size();
        copy.changeCounter = match.captured(2).toUInt();
        copies.push_back(copy);
    }
    // Newest first; copies with equal stamps fall back to descending path, so the order never
    // depends on the directory's own order.
    std::sort(copies.begin(), copies.end(), [](const SafetyCopy& a, const SafetyCopy& b) {
        return a.made != b.made ? a.made > b.made : a.path > b.path;
    });
    if (check != Check::None) {
        for (SafetyCopy& copy : copies) {
            const SqliteBackup::Inspection seen =
                SqliteBackup::inspect(copy.path, check == Check::Full);
            copy.checked = true;
            copy.damaged = !seen.intact;
            copy.problem = seen.problem;
            copy.discs = seen.discs;
        }
    }
    return copies;
}

SafetyCopies::Result SafetyCopies::make(qint64 capBytes, bool onlyWhenChanged,
                                        const SqliteBackup::StepHook& hook,
                                        const SqliteBackup::StopCheck& stop) const
{
    // A server catalogue raises instead of returning an outcome, and the message points the user
    // to the server's own tools.
    if (!keptFor(m_catalogue))
        throw AppError(QCoreApplication::translate(
            "SafetyCopies", "Копии каталога на сервере программа не делает: их "
                            "делает администратор сервера (pg_dump). Каталог на "
                            "сервере можно скопировать в файл: albarium-db backup "
                            "АДРЕС ФАЙЛ."));
    // The counter both names the copy and decides Unchanged. Without one, the file is not a
    // catalogue, and nothing is created, not even the folder.
    const std::optional<quint32> counter = SqliteBackup::changeCounter(m_catalogue);
    if (!counter)
        throw AppError(QCoreApplication::translate("SafetyCopies",
                                                   "«%1» — не файл каталога; копия не сделана.")
                           .arg(m_catalogue));
    // The folder must exist before the lock, because the lock file lives inside it.
    prepareFolder(m_folder);

    QLockFile lock(m_folder + QLatin1Char('/') + kLockName);
    // A copy of a large catalogue takes longer than Qt's usual age of a stale lock; only a
    // dead holder's lock is stale.
    lock.setStaleLockTime(0);
    // tryLock(0) never waits. A live holder means Busy, with no copy and nothing removed. Any
    // other lock error means the folder cannot be used, and that raises. The lock is released when
    // make returns, after the rotation.
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError)
            return {Outcome::Busy, {}, {}};
        throw AppError(cannotKeep(
            m_folder, QCoreApplication::translate("SafetyCopies", "файл блокировки не создаётся")));
    }

    // Read under the lock: another program may have just made the copy.
    const std::vector<SafetyCopy> existing = list();
    // existing.front() is the newest copy, so its counter is the one compared.
    if (onlyWhenChanged && !existing.empty() && existing.front().changeCounter == *counter)
        return {Outcome::Unchanged, existing.front(), {}};

    QDateTime now = QDateTime::currentDateTimeUtc();
    // If the clock has not passed the newest stamp, the new stamp is moved 1 ms past it, so the
    // new copy still sorts first and gets a name of its own. Example: newest at …-500 and now at
    // …-498 gives …-501.
    if (!existing.empty() && now <= existing.front().made)
        now = existing.front().made.addMSecs(1);
    const QString name =
        now.toString(kTimeFormat) + QStringLiteral("-c") + QString::number(*counter) + kSuffix;
    const QString target = m_folder + QLatin1Char('/') + name;
    {
        // The optional lets the staged file's own AppError be rewrapped with the folder's message,
        // while the object still lives for the whole block.
        std::optional<StagedFile> staged;
        try {
            staged.emplace(target, kStagedPrefix, kSuffix, StagedFile::Existing::Refuse);
        } catch (const AppError& error) {
            throw AppError(cannotKeep(m_folder, error.message()));
        }
        // A failure below leaves the staged file to its destructor: nothing half made stays.
        SqliteBackup::copy(m_catalogue, staged->path(), hook, stop);
        // The full inspection also honours stop, so a long check can be given up like the copy
        // itself.
        const SqliteBackup::Inspection seen = SqliteBackup::inspect(staged->path(), true, stop);
        if (!seen.intact)
            throw AppError(
                QCoreApplication::translate("SafetyCopies",
                                            "Страховая копия каталога «%1» не прошла проверку (%2) "
                                            "и удалена. Копия повторяет каталог страница в "
                                            "страницу, так что повреждён, вероятно, он сам: "
                                            "проверьте его (albarium-db check).")
                    .arg(m_catalogue, seen.problem));
        try {
            // Only commit gives the copy its final name, so list sees it only once it has been
            // checked.
            staged->commit();
        } catch (const AppError& error) {
            throw AppError(cannotKeep(m_folder, error.message()));
        }
    }
    Result result;
    result.outcome = Outcome::Made;
    // The new copy is found by listing again, so result.copy holds size and stamp as list reads
    // them. If it is not found, the copy stays default.
    const std::vector<SafetyCopy> copies = list();
    for (const SafetyCopy& copy : copies)
        if (copy.path == target)
            result.copy = copy;
    // The rotation gets the same now as the name, so the new copy is judged as just made.
    result.removed = rotate(capBytes, now);
    return result;
}

QStringList SafetyCopies::rotate(qint64 capBytes, const QDateTime& now) const
{
    // items follow the newest-first order of copies, so the indexes CopyRotation returns point
    // straight into copies.
    const std::vector<SafetyCopy> copies = list();
    std::vector<CopyRotation::Item> items;
    for (const SafetyCopy& copy : copies)
        items.push_back({copy.made, copy.bytes});
    QStringList removed;
    for (const std::size_t index : CopyRotation::toRemove(items, now, capBytes))
        if (QFile::remove(copies[index].path))
            removed.append(copies[index].path);
    return removed;
}

} // namespace albarium
