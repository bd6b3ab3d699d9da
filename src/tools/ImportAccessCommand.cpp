#include "AppError.h"
#include "Commands.h"
#include "StagedFile.h"
#include "VelmoraRegistry.h"
#include "access/AccessReader.h"
#include "access/CatalogueWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace albarium::tools {

namespace {

const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");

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

// The folders made for the new catalogue; unless it was moved into place they go again.
class MadeFolders
{
public:
    explicit MadeFolders(const QString& folder)
    {
        QStringList missing;
        for (QDir up(folder); !up.exists() && !up.isRoot();
             up.setPath(QFileInfo(up.absolutePath()).absolutePath()))
            missing.prepend(up.absolutePath());
        for (const QString& path : std::as_const(missing)) {
            if (!QDir().mkdir(path)) {
                removeAll();
                throw AppError(QStringLiteral("Could not make the folder '%1'.").arg(path));
            }
            m_made.prepend(path);
        }
    }
    ~MadeFolders()
    {
        if (!m_kept)
            removeAll();
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    void keep() { m_kept = true; }

private:
    void removeAll()
    {
        for (const QString& folder : std::as_const(m_made))
            QDir().rmdir(folder);
    }

    QStringList m_made;
    bool m_kept = false;
};

struct Imported
{
    QString table;
    qint64 rowsRead = 0;
    qint64 rowsWritten = 0;
    qint64 nextId = 1;
    QStringList otherColumns;
};

std::vector<Imported> import(const QString& source, const QString& target, bool force)
{
    // Every table and column is looked up before anything is written.
    AccessReader reader(source);
    std::vector<std::unique_ptr<AccessTable>> tables;
    for (const TablePlan& plan : plans())
        tables.push_back(reader.openTable(plan.table, plan.columns));

    MadeFolders folders(QFileInfo(target).absolutePath());
    StagedFile staged(target, QStringLiteral(".Albarium-import-"), QStringLiteral(".tmp"),
                      force ? StagedFile::Existing::ReplaceRegular : StagedFile::Existing::Refuse);
    std::vector<Imported> imported;
    {
        CatalogueWriter writer(staged.path());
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
    staged.commit();
    folders.keep();
    return imported;
}

} // namespace

CommandLine importAccessCommandLine()
{
    return CommandLine(QStringLiteral("import-access"),
                       QStringLiteral("Bring the Access (.mdb) catalogue SOURCE over into a new "
                                      "catalogue TARGET."))
        .argument(QStringLiteral("SOURCE"), QStringLiteral("the Access file (never written to)"))
        .argument(QStringLiteral("TARGET"), QStringLiteral("the new catalogue file"))
        .option(QStringLiteral("force"), QStringLiteral("replace TARGET if it exists"))
        .option(QStringLiteral("register"),
                QStringLiteral("store TARGET as the catalogue the program opens"));
}

int runImportAccess(const QStringList& args)
{
    CommandLine line = importAccessCommandLine();
    if (!line.parse(args))
        return line.status();
    const bool force = line.isSet(QStringLiteral("force"));
    const bool registerPath = line.isSet(QStringLiteral("register"));
    const QString source = line.value(QStringLiteral("SOURCE"));
    const QString target = line.value(QStringLiteral("TARGET"));
    const QFileInfo targetInfo(target);
    const QString absoluteTarget = targetInfo.absoluteFilePath();

    if (targetInfo.isDir())
        throw AppError(
            QStringLiteral("'%1' is a folder; give the path of the new catalogue "
                           "file, for example '%2'.")
                .arg(target, QDir(absoluteTarget).filePath(QStringLiteral("Albarium.mdb"))));
    // Not even --force replaces a device, a FIFO, a socket or a link to one.
    StagedFile::checkTarget(target, StagedFile::Existing::ReplaceRegular);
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
