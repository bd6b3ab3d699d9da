#include "CatalogueCheck.h"

#include "AppError.h"
#include "CatalogueFile.h"
#include "Connection.h"
#include "EngineError.h"
#include "InputFile.h"

#include <QAtomicInt>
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
const QString kLineBreak = QStringLiteral("\n\r");

bool writable(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    // The permission bits too: root may write anything, yet a file its owner made read-only
    // is meant to stay unchanged.
    const QFileInfo info(path);
    const bool writeBits =
        info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
    return writeBits && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// A connection of its own for the look at the tables, gone when the check ends.
class ProbeConnection
{
public:
    ProbeConnection(const QString& path, bool readOnly)
    {
        static QAtomicInt counter;
        m_name = QStringLiteral("albarium-check-%1").arg(counter.fetchAndAddOrdered(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_name);
        // mode=rw never creates a file. A writable file is opened for writing, kept from
        // writing by query_only, so that SQLite may roll back a write another program left
        // half done instead of calling the file read-only.
        QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        url.setQuery(readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
        db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(Connection::kBusyTimeoutMs));
        m_open = db.open();
        m_error = db.lastError();
        if (m_open && !readOnly)
            QSqlQuery(db).exec(QStringLiteral("PRAGMA query_only=ON"));
    }
    ~ProbeConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    ProbeConnection(const ProbeConnection&) = delete;
    ProbeConnection& operator=(const ProbeConnection&) = delete;

    bool isOpen() const { return m_open; }
    QSqlError error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
    QSqlError m_error;
};

CatalogueVerdict unusable(QString message)
{
    CatalogueVerdict verdict;
    verdict.kind = CatalogueVerdict::Kind::Unusable;
    verdict.message = std::move(message);
    return verdict;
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
    return QStringLiteral("Файл «%1» не является пригодным каталогом.").arg(path) + kLineBreak +
           error.text;
}

} // namespace

bool isReadOnlyFile(const QString& path)
{
    return QFileInfo::exists(path) && !writable(path);
}

bool isAccessCatalogue(const QString& path)
{
    InputFile file(path);
    if (!file.isOpen())
        return false;
    const QByteArray head = file.read(19);
    return head.size() == 19 &&
           (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

CatalogueVerdict checkCatalogue(const QString& path)
{
    if (path.isEmpty())
        return {};
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing || kind == PathKind::Folder || kind == PathKind::Pipe ||
        kind == PathKind::Device || kind == PathKind::Socket)
        return {};
    if (kind == PathKind::Regular && isAccessCatalogue(path))
        return {CatalogueVerdict::Kind::Access, {}, false};
    try {
        Connection::checkCatalogueFile(path, false);
    } catch (const AppError& error) {
        return unusable(error.message());
    }

    const bool readOnly = !writable(path);
    const ProbeConnection probe(path, readOnly);
    if (!probe.isOpen()) {
        const EngineError error = engineError(kDriver, probe.error(), path);
        if (!fileIsAtFault(error))
            return {CatalogueVerdict::Kind::Usable, {}, readOnly};
        return unusable(failureMessage(error, path));
    }
    {
        QSqlQuery schema(probe.db());
        if (!schema.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !schema.next()) {
            const EngineError error = engineError(kDriver, schema.lastError(), path);
            if (!fileIsAtFault(error))
                return {CatalogueVerdict::Kind::Usable, {}, readOnly};
            return unusable(failureMessage(error, path));
        }
    }
    const QStringList problems = CatalogueFile::structureProblems(probe.db());
    if (!problems.isEmpty())
        return unusable(QStringLiteral("Файл «%1» не является каталогом этой программы: в нём нет "
                                       "нужных таблиц или столбцов либо они устроены иначе.")
                            .arg(path) +
                        kLineBreak + problems.join(QLatin1Char('\n')));
    return {CatalogueVerdict::Kind::Usable, {}, readOnly};
}

} // namespace albarium
