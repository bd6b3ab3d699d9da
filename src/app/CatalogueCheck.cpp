/*
 * Decides whether a path can be opened as the program's catalogue, going from cheap tests to
 * costlier ones and returning at the first one that settles it. The tests run in this order: the
 * path's kind, an Access header, SqliteFile::check, the file header, an open through a connection
 * of its own, the structure of tables and columns, and lastly the first row of each required
 * table. unusable and damaged build the verdicts that carry a message. A Busy failure is not held
 * against the file.
 */
#include "CatalogueCheck.h"

#include "AppError.h"
#include "CatalogueFile.h"
#include "CatalogueSchema.h"
#include "Connection.h"
#include "EngineError.h"
#include "InputFile.h"
#include "SqliteEngine.h"
#include "SqliteFile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

namespace albarium {

namespace {

const QString kLineBreak = QStringLiteral("\n\r");

// The look at the tables goes through a connection of its own, gone when the check ends.
class ProbeConnection
{
public:
    explicit ProbeConnection(const QString& path)
    {
        // The shared atomic counter gives every probe its own connection name. Without it, probes
        // running at the same time would reuse one named Qt connection.
        static QAtomicInt counter;
        m_name = QStringLiteral("albarium-check-%1").arg(counter.fetchAndAddOrdered(1));
        m_failure = SqliteFile::tryOpen(m_name, path, true, Connection::kBusyTimeoutMs);
    }
    ~ProbeConnection()
    {
        // When the open reported a failure, the destructor does no cleanup.
        if (m_failure)
            return;
        {
            // This handle lives in an inner scope so it is gone before removeDatabase runs. Qt
            // warns when a connection is removed while a QSqlDatabase still refers to it.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    ProbeConnection(const ProbeConnection&) = delete;
    ProbeConnection& operator=(const ProbeConnection&) = delete;

    const std::optional<SqliteFile::OpenFailure>& failure() const { return m_failure; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    std::optional<SqliteFile::OpenFailure> m_failure;
};

CatalogueVerdict unusable(QString message)
{
    CatalogueVerdict verdict;
    verdict.kind = CatalogueVerdict::Kind::Unusable;
    verdict.message = std::move(message);
    return verdict;
}

CatalogueVerdict damaged(const QString& path, const QString& reason, const QString& detail = {})
{
    CatalogueVerdict verdict;
    verdict.kind = CatalogueVerdict::Kind::Damaged;
    verdict.message = userMessage({EngineErrorKind::Corrupt, QString()}, path);
    // The generic Corrupt text loses as many characters from its end as kLineBreak holds. The
    // reason and the detail then each follow after a kLineBreak.
    verdict.message.chop(kLineBreak.size());
    if (!reason.isEmpty())
        verdict.message += kLineBreak + reason;
    if (!detail.isEmpty())
        verdict.message += kLineBreak + detail;
    return verdict;
}

// The first rows of the tables, which the list reads first: their pages are read, the
// rest of the file is not, so the look costs the same for any size of catalogue.
std::optional<EngineError> firstRowsDamage(const QSqlDatabase& db, const QString& path)
{
    for (const schema::Table& table : schema::CatalogueSchema::tables()) {
        if (table.optional)
            continue;
        QSqlQuery query(db);
        // A table with no rows makes next() false with no error, so an empty table passes.
        // Failures of any kind other than Corrupt are ignored here.
        if (!query.exec(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table.name)) ||
            (!query.next() && query.lastError().isValid())) {
            const EngineError error = sqlite::engineError(query.lastError(), path);
            if (error.kind == EngineErrorKind::Corrupt)
                return error;
        }
    }
    return std::nullopt;
}

// An engine failure while looking: a lock another program holds is no fault of the file,
// so connecting goes on and waits for it as it always does.
bool fileIsAtFault(const EngineError& error)
{
    return error.kind != EngineErrorKind::Busy;
}

// The engine's words for a failure of no known kind stay on the second line only.
QString failureMessage(const EngineError& error, const QString& path)
{
    if (error.kind != EngineErrorKind::Other)
        return userMessage(error, path);
    return QCoreApplication::translate("CatalogueCheck",
                                       "Файл «%1» не является пригодным каталогом.")
               .arg(path) +
           kLineBreak + error.text;
}

} // namespace

bool isReadOnlyFile(const QString& path)
{
    return QFileInfo::exists(path) && !mayBeWritten(path);
}

bool isAccessCatalogue(const QString& path)
{
    InputFile file(path);
    if (!file.isOpen())
        return false;
    return isAccessHeader(file.read(19));
}

CatalogueVerdict checkCatalogue(const QString& path)
{
    // An empty path gives the default verdict, Missing.
    if (path.isEmpty())
        return {};
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing || kind == PathKind::Folder || kind == PathKind::Pipe ||
        kind == PathKind::Device || kind == PathKind::Socket)
        return {};
    // Only a regular file is read for an Access header. Any other kind of path that reaches this
    // point goes straight on to the SQLite check.
    if (kind == PathKind::Regular && isAccessCatalogue(path))
        return {CatalogueVerdict::Kind::Access, {}, false};
    try {
        SqliteFile::check(path, false);
    } catch (const AppError& error) {
        return unusable(error.message());
    }

    if (const QString damage = sqlite::headerDamage(path); !damage.isEmpty())
        return damaged(path, damage);

    // The permission is read before the probe opens the file, and the result travels with every
    // Usable verdict.
    const bool readOnly = !mayBeWritten(path);
    const ProbeConnection probe(path);
    if (const auto& failure = probe.failure()) {
        // A lock held by another program still gives Usable, so that connecting later waits for
        // the lock as it normally would.
        if (!fileIsAtFault(failure->error))
            return {CatalogueVerdict::Kind::Usable, {}, readOnly};
        if (failure->error.kind == EngineErrorKind::Corrupt)
            return damaged(path, {}, failure->error.text);
        return unusable(failureMessage(failure->error, path));
    }
    const QStringList problems = CatalogueFile::structureProblems(probe.db());
    // A structure problem that mentions "malformed" means the engine could not read the schema, so
    // the file is reported as damaged rather than as a foreign file.
    for (const QString& problem : problems)
        if (problem.contains(QLatin1String("malformed")))
            return damaged(path, {}, problem);
    if (!problems.isEmpty())
        return unusable(
            QCoreApplication::translate("CatalogueCheck",
                                        "Файл «%1» не является каталогом этой программы: в нём нет "
                                        "нужных таблиц или столбцов либо они устроены иначе.")
                .arg(path) +
            kLineBreak + problems.join(QLatin1Char('\n')));
    // The first rows are read last, only once the tables and columns are known to be right.
    if (const auto damage = firstRowsDamage(probe.db(), path))
        return damaged(path, {}, damage->text);
    return {CatalogueVerdict::Kind::Usable, {}, readOnly};
}

} // namespace albarium
