#include "AppError.h"
#include "Commands.h"
#include "VelmoraRegistry.h"
#include "access/AccessReader.h"
#include "access/CatalogueWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albarium::tools {

namespace {

const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");
const QString kUsageLine =
    QStringLiteral("Usage: albarium-db import-access SOURCE TARGET [--force] [--register]");

using Kind = ImportColumn::Kind;

// What is carried over: the three tables, their id first, and the columns the program
// uses. Anything else in the Access file stays behind.
struct TablePlan
{
    QString table;
    std::vector<ImportColumn> columns;
};

const std::vector<TablePlan>& plans()
{
    static const std::vector<TablePlan> all = {
        {QStringLiteral("CDCategory"),
         {{QStringLiteral("IDCategory"), Kind::Integer},
          {QStringLiteral("CategoryName"), Kind::Text}}},
        {QStringLiteral("CDType"),
         {{QStringLiteral("IDType"), Kind::Integer}, {QStringLiteral("TypeName"), Kind::Text}}},
        {QStringLiteral("Discana"),
         {{QStringLiteral("IDDisc"), Kind::Integer},
          {QStringLiteral("Number"), Kind::Text},
          {QStringLiteral("Name"), Kind::Text},
          {QStringLiteral("Category"), Kind::Integer},
          {QStringLiteral("Type"), Kind::Integer},
          {QStringLiteral("Comment"), Kind::Text}}},
    };
    return all;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(strerror(code));
}

// By device and inode, so that no other name of the same file (a link, a symbolic link,
// "./") slips through.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The new catalogue while it is being written: a temporary file beside the target, and
// the folders made for it. Unless it was moved into place, all of it goes again.
class PendingFile
{
public:
    explicit PendingFile(const QString& target)
    {
        try {
            create(QFileInfo(target).absolutePath());
        } catch (...) {
            discard();
            throw;
        }
    }
    ~PendingFile()
    {
        if (!m_placed)
            discard();
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    QString path() const { return m_path; }
    void placed() { m_placed = true; }

private:
    void create(const QString& folder)
    {
        QStringList missing;
        for (QDir up(folder); !up.exists() && !up.isRoot();
             up.setPath(QFileInfo(up.absolutePath()).absolutePath()))
            missing.prepend(up.absolutePath());
        for (const QString& path : std::as_const(missing)) {
            if (!QDir().mkdir(path))
                throw AppError(QStringLiteral("Could not make the folder '%1'.").arg(path));
            m_madeFolders.prepend(path);
        }
        QTemporaryFile temp(folder + QStringLiteral("/.Albarium-import-XXXXXX.tmp"));
        temp.setAutoRemove(false);
        if (!temp.open())
            throw AppError(
                QStringLiteral("Could not write in '%1': %2").arg(folder, temp.errorString()));
        m_path = temp.fileName();
    }
    void discard()
    {
        if (!m_path.isEmpty()) {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(m_path + QLatin1String(suffix));
        }
        for (const QString& folder : std::as_const(m_madeFolders))
            QDir().rmdir(folder);
    }

    QString m_path;
    QStringList m_madeFolders;
    bool m_placed = false;
};

struct Imported
{
    QString table;
    qint64 rowsRead = 0;
    qint64 rowsWritten = 0;
    qint64 nextId = 1;
    QStringList otherColumns;
};

void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        throw AppError(QStringLiteral("Could not write '%1': %2").arg(path, systemError(code)));
    }
    ::close(fd);
}

// Makes the new name durable. The catalogue is in place already, so a failure here is no
// reason to report the import as failed.
void syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The only step that touches the target. Without force it never replaces a file, even one
// that appeared while we were writing.
void moveIntoPlace(const QString& temp, const QString& target, bool force)
{
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target);
    if (force) {
        if (::rename(from.constData(), to.constData()) != 0)
            throw AppError(
                QStringLiteral("Could not replace '%1': %2").arg(target, systemError(errno)));
        return;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    int code = errno;
    // Some file systems know no RENAME_NOREPLACE; a hard link refuses an existing name too.
    if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return;
        }
        code = errno;
    }
    if (code == EEXIST)
        throw AppError(QStringLiteral("'%1' already exists; it is left untouched. Use --force to "
                                      "replace it.")
                           .arg(target));
    throw AppError(QStringLiteral("Could not create '%1': %2").arg(target, systemError(code)));
}

std::vector<Imported> import(const QString& source, const QString& target, bool force)
{
    // Every table and column is looked up before anything is written.
    AccessReader reader(source);
    std::vector<std::unique_ptr<AccessTable>> tables;
    for (const TablePlan& plan : plans())
        tables.push_back(reader.openTable(plan.table, plan.columns));

    PendingFile pending(target);
    std::vector<Imported> imported;
    {
        CatalogueWriter writer(pending.path());
        for (std::size_t t = 0; t < tables.size(); ++t) {
            AccessTable& table = *tables[t];
            Imported done;
            done.table = plans()[t].table;
            done.otherColumns = table.otherColumns();
            writer.beginTable(done.table, plans()[t].columns);
            qint64 row = 0;
            done.rowsRead = table.read(
                [&](const std::vector<AccessTable::Cell>& cells) { writer.insert(cells, ++row); });
            done.nextId = writer.endTable(table.lastAutoNumber());
            imported.push_back(done);
        }
        writer.commit();

        const QStringList problems = writer.integrityProblems();
        if (!problems.isEmpty())
            throw AppError(QStringLiteral("The new catalogue failed its integrity check: %1")
                               .arg(problems.join(QStringLiteral("; "))));
        for (Imported& done : imported) {
            done.rowsWritten = writer.rowCount(done.table);
            if (done.rowsWritten != done.rowsRead)
                throw AppError(QStringLiteral("Table '%1': %2 rows were read but %3 written.")
                                   .arg(done.table)
                                   .arg(done.rowsRead)
                                   .arg(done.rowsWritten));
        }
        writer.close();
    }
    QFile::setPermissions(pending.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther);
    syncFile(pending.path());
    moveIntoPlace(pending.path(), target, force);
    pending.placed();
    syncFolder(QFileInfo(target).absolutePath());
    return imported;
}

} // namespace

int runImportAccess(const QStringList& args)
{
    QStringList paths;
    bool force = false;
    bool registerPath = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--force")) {
            force = true;
        } else if (arg == QLatin1String("--register")) {
            registerPath = true;
        } else if (arg.startsWith(QLatin1String("--")) || paths.size() == 2 || arg.isEmpty()) {
            printError(
                QStringLiteral("albarium-db import-access: unexpected argument '%1'").arg(arg));
            printError(kUsageLine);
            return Usage;
        } else {
            paths.append(arg);
        }
    }
    if (paths.size() != 2) {
        printError(kUsageLine);
        return Usage;
    }
    const QString source = paths.at(0);
    const QString target = paths.at(1);
    const QFileInfo targetInfo(target);
    const QString absoluteTarget = targetInfo.absoluteFilePath();

    if (targetInfo.isDir())
        throw AppError(
            QStringLiteral("'%1' is a folder; give the path of the new catalogue "
                           "file, for example '%2'.")
                .arg(target, QDir(absoluteTarget).filePath(QStringLiteral("Albarium.mdb"))));
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        if (sameFile(source, target))
            throw AppError(QStringLiteral("The new catalogue cannot replace the Access file it is "
                                          "made from; choose another TARGET."));
        if (!force)
            throw AppError(QStringLiteral("'%1' already exists; it is left untouched. Use --force "
                                          "to replace it.")
                               .arg(target));
    }

    const std::vector<Imported> imported = import(source, target, force);
    for (const Imported& done : imported)
        printOut(QStringLiteral("%1: %2 rows read, %3 rows written.")
                     .arg(done.table)
                     .arg(done.rowsRead)
                     .arg(done.rowsWritten));
    for (const Imported& done : imported) {
        if (done.table != QLatin1String("Discana"))
            continue;
        printOut(QStringLiteral("Discana: only IDDisc, Number, Name, Category, Type and Comment "
                                "are imported; other columns are left out (%1).")
                     .arg(done.otherColumns.isEmpty()
                              ? QStringLiteral("this file has none")
                              : done.otherColumns.join(QStringLiteral(", "))));
        printOut(QStringLiteral("New discs will be numbered from %1.").arg(done.nextId));
    }
    printOut(QStringLiteral("Note: the Access reader shows an empty text and a missing one (Null) "
                            "alike; both are stored as Null."));
    printOut(QStringLiteral("Wrote %1.").arg(absoluteTarget));
    if (targetInfo.fileName() != QLatin1String("Albarium.mdb"))
        printOut(QStringLiteral("Note: the program's database chooser accepts only a file named "
                                "Albarium.mdb; use --register or rename the file."));
    if (registerPath) {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(absoluteTarget));
        printOut(QStringLiteral("Registered it in %1.").arg(RegistryFilePath()));
    }
    return Ok;
}

} // namespace albarium::tools
