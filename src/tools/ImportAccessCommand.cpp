/*
 * Implements import-access, which converts an .mdb catalogue into a new catalogue file, or through
 * a temporary file into a catalogue on a server. importAccess validates the target. import then
 * reads each planned table through AccessReaderProcess and writes it with CatalogueWriter into a
 * StagedFile. It checks integrity and row counts, and only then commits the staged file and keeps
 * any parent folders that MadeFolders created. runImportAccess installs ImportCancel for the whole
 * run, so a signal trips the writer's stop check. With --progress, only count lines reach standard
 * output, and an error becomes a single line on standard error.
 */
#include "AppError.h"
#include "CatalogueCopy.h"
#include "Commands.h"
#include "Engine.h"
#include "StagedFile.h"
#include "VelmoraRegistry.h"
#include "access/AccessReaderProcess.h"
#include "access/AccessRefusal.h"
#include "access/CatalogueWriter.h"
#include "access/ImportCancel.h"
#include "access/ImportPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace albarium::tools {

namespace {

// DBPath under this key is written only with --register, after the import has succeeded.
const QString kStartUpInfoKey = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\StartUpInfo");

// By device and inode, so that no other name of the same file (a link, a symbolic link,
// "./") slips through.
bool sameFile(const QString& a, const QString& b)
{
    // Zero-initialised. If either stat fails the result is false, so a target that does not exist
    // never counts as the source.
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
    // Walks up from folder while it does not exist, stopping at the root, and prepends each path
    // so the outermost comes first. For example, with /a present and folder /a/b/c, the list is
    // [/a/b, /a/b/c], and the folders are created in that order.
    explicit MadeFolders(const QString& folder)
    {
        QStringList missing;
        for (QDir up(folder); !up.exists() && !up.isRoot();
             up.setPath(QFileInfo(up.absolutePath()).absolutePath()))
            missing.prepend(up.absolutePath());
        for (const QString& path : std::as_const(missing)) {
            // On failure, the folders already made are removed before throwing, because a
            // constructor that throws never runs its destructor.
            if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
                // The reason, read before the clean-up can change errno.
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                removeAll();
                throw AppError(QCoreApplication::translate("ImportAccessCommand",
                                                           "Не удалось создать папку «%1»: %2.")
                                   .arg(path, reason));
            }
            // Prepended, so m_made lists the innermost folder first, which is the order in which
            // they can be removed.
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
        // QDir().rmdir removes only empty folders and its result is ignored, so a folder that
        // something was put into is left in place.
        for (const QString& folder : std::as_const(m_made))
            QDir().rmdir(folder);
    }

    QStringList m_made;
    bool m_kept = false;
};

// Per-table result: rows read from the source, rows counted in the written catalogue, the next
// record number, and the source columns that are not carried over.
struct Imported
{
    QString table;
    qint64 rowsRead = 0;
    qint64 rowsWritten = 0;
    qint64 nextId = 1;
    QStringList otherColumns;
};

// With --progress, the only lines on standard output, each sent at once: "total N" once the
// number of discs is known, then "discs N" as they are written.
class Progress
{
public:
    explicit Progress(bool on) : m_on(on) {}
    void total(qint64 discs) { line("total", discs); }
    void written(qint64 discs)
    {
        // Reports only every 500th disc, for example 500, 1000 and 1500. done() adds the final
        // count unless that count was just printed.
        if (discs % 500 == 0)
            line("discs", discs);
    }
    void done(qint64 discs)
    {
        // m_lastDiscs starts at -1, so done(0) still prints "discs 0" for an empty table. A final
        // count of 1000 is not printed twice.
        if (discs != m_lastDiscs)
            line("discs", discs);
    }

private:
    // Returns before printing when progress is off. In that case m_lastDiscs is never updated,
    // which has no effect because nothing is printed either way.
    void line(const char* what, qint64 count)
    {
        if (!m_on)
            return;
        std::fprintf(stdout, "%s %lld\n", what, static_cast<long long>(count));
        std::fflush(stdout);
        if (std::strcmp(what, "discs") == 0)
            m_lastDiscs = count;
    }
    bool m_on;
    qint64 m_lastDiscs = -1;
};

// Fills target through a staged file and returns one Imported per plan, in importPlans order.
// facts()[t] is read as belonging to plans[t], so the reader's facts are taken to be in plan
// order.
std::vector<Imported> import(const QString& source, const QString& target, bool force,
                             Progress& progress)
{
    // Every table and column is looked up before anything is written.
    AccessReaderProcess reader(
        QCoreApplication::applicationFilePath(), source,
        AccessReaderProcess::Limits::forFileOfSize(QFileInfo(source).size()));
    const std::vector<TablePlan>& plans = importPlans();
    for (std::size_t t = 0; t < plans.size(); ++t) {
        // The announced total is the Discana row count stated by the source, known before any row
        // is read.
        if (plans[t].table == QLatin1String("Discana"))
            progress.total(reader.facts()[t].statedRows);
    }

    // Constructed before staged, so it is destroyed after it. Folders made here outlive the staged
    // object and are removed on any throw unless keep() has run.
    MadeFolders folders(QFileInfo(target).absolutePath());
    // Existing::Refuse is passed without --force, and the ReplaceRegular mode with it.
    StagedFile staged(target, QStringLiteral(".Albarium-import-"), QStringLiteral(".tmp"),
                      force ? StagedFile::Existing::ReplaceRegular : StagedFile::Existing::Refuse);
    std::vector<Imported> imported;
    {
        // The writer lives in this block, so it is gone before the cancel check and before
        // staged.commit().
        CatalogueWriter writer(staged.path(), QFileInfo(target).absoluteFilePath());
        writer.setStopCheck(&ImportCancel::requested);
        for (std::size_t t = 0; t < plans.size(); ++t) {
            Imported done;
            done.table = plans[t].table;
            done.otherColumns = reader.facts()[t].otherColumns;
            const bool discs = done.table == QLatin1String("Discana");
            writer.beginTable(done.table, plans[t].columns);
            qint64 row = 0;
            // row counts from 1 within each table. A RowRefused from insert becomes a damaged-file
            // error naming the table and that row number.
            done.rowsRead = reader.readTable([&](const AccessReaderProcess::Cells& cells) {
                try {
                    writer.insert(cells, ++row);
                } catch (const RowRefused& refused) {
                    throw AppError(
                        damagedAccessFile(source, accessPlace(done.table, row), refused.message()));
                }
                if (discs)
                    progress.written(row);
            });
            // Given the source's last autonumber, endTable returns the number that new rows will
            // start from. The summary prints this value.
            done.nextId = writer.endTable(reader.facts()[t].lastAutoNumber);
            if (discs)
                progress.done(row);
            imported.push_back(done);
        }
        // finish is called only after every table has been read, and before the writer commits.
        reader.finish();
        writer.commit();

        // These checks run after the writer's commit but before staged.commit(), so a failing
        // check still leaves the target path untouched.
        const QStringList problems = writer.integrityProblems();
        if (!problems.isEmpty())
            throw AppError(
                QCoreApplication::translate("ImportAccessCommand",
                                            "Новый каталог не прошёл проверку целостности: %1")
                    .arg(problems.join(QStringLiteral("; "))));
        for (Imported& done : imported) {
            done.rowsWritten = writer.rowCount(done.table);
            // rowsWritten is counted in the written catalogue, so a lost row shows up as a
            // mismatch, for example 1200 read against 1199 written.
            if (done.rowsWritten != done.rowsRead)
                throw AppError(
                    QCoreApplication::translate("ImportAccessCommand",
                                                "Таблица «%1»: прочитано строк %2, а записано %3.")
                        .arg(done.table)
                        .arg(done.rowsRead)
                        .arg(done.rowsWritten));
        }
        writer.close();
    }
    // Checked again after the writer is closed, so a signal that arrived after its last stop check
    // still prevents the target from being replaced.
    if (ImportCancel::requested())
        throw ImportCancelled();
    staged.commit();
    // Only at this point are new folders kept. Any earlier throw removes them while unwinding.
    folders.keep();
    return imported;
}

} // namespace

CommandLine importAccessCommandLine()
{
    return CommandLine(QStringLiteral("import-access"),
                       QCoreApplication::translate(
                           "ImportAccessCommand",
                           "Переносит каталог Access (.mdb) SOURCE в новый каталог TARGET."))
        .argument(QStringLiteral("SOURCE"),
                  QCoreApplication::translate("ImportAccessCommand",
                                              "файл Access (в него ничего не пишется)"))
        .argument(QStringLiteral("TARGET"),
                  QCoreApplication::translate("ImportAccessCommand", "файл нового каталога"))
        .option(QStringLiteral("force"),
                QCoreApplication::translate("ImportAccessCommand", "заменить TARGET, если он есть"))
        .option(
            QStringLiteral("register"),
            QCoreApplication::translate(
                "ImportAccessCommand", "запомнить TARGET как каталог, который открывает программа"))
        .option(QStringLiteral("progress"),
                QCoreApplication::translate(
                    "ImportAccessCommand",
                    "выводить только строки «total N» и «discs N» по мере записи дисков"));
}

namespace {

// Validates the target and runs import into it directly, or for a server into a temporary file
// that is copied afterwards. It writes DBPath with --register, then prints the summary unless
// progress lines were requested.
int importAccess(const CommandLine& line, bool showProgress)
{
    const bool force = line.isSet(QStringLiteral("force"));
    const bool registerPath = line.isSet(QStringLiteral("register"));
    const QString source = line.value(QStringLiteral("SOURCE"));
    const QString target = line.value(QStringLiteral("TARGET"));
    const QFileInfo targetInfo(target);
    const Engine& engine = Engine::forDataSource(target);
    // Refused before anything is read when it could not be stored.
    const QString storedTarget = engine.storedLocation(target);
    // A server's catalogue is filled from a file made first, so that it is checked whole
    // before the server sees any of it.
    const bool toServer = Engine::isServerAddress(target);

    // A directory is refused, and the message suggests a file path inside it.
    if (!toServer && targetInfo.isDir())
        throw AppError(
            QCoreApplication::translate(
                "ImportAccessCommand",
                "«%1» — папка; укажите путь к файлу нового каталога, например «%2».")
                .arg(target, QDir(storedTarget).filePath(QStringLiteral("Albarium.mdb"))));
    // Not even --force replaces a device, a FIFO, a socket or a link to one.
    if (!toServer)
        StagedFile::checkTarget(target, StagedFile::Existing::ReplaceRegular);
    // isSymLink also catches a dangling link, which exists() reports as absent.
    if (!toServer && (targetInfo.exists() || targetInfo.isSymLink())) {
        // Checked before --force is considered, so even a forced run cannot overwrite the source.
        if (sameFile(source, target))
            throw AppError(QCoreApplication::translate(
                "ImportAccessCommand", "Новый каталог не может заменить файл Access, из которого "
                                       "он сделан; выберите другой TARGET."));
        if (!force)
            throw AppError(
                QCoreApplication::translate(
                    "ImportAccessCommand",
                    "«%1» уже есть; он оставлен как есть. Чтобы заменить его, добавьте --force.")
                    .arg(target));
    }

    // Created on every run but used and checked only for a server target. It is removed with its
    // contents when it goes out of scope.
    QTemporaryDir staging;
    if (toServer && !staging.isValid())
        throw AppError(QCoreApplication::translate("ImportAccessCommand",
                                                   "Не удалось создать временную папку: %1")
                           .arg(staging.errorString()));
    const QString staged = staging.filePath(QStringLiteral("Albarium.mdb"));
    Progress progress(showProgress);
    const std::vector<Imported> imported =
        import(source, toServer ? staged : target, force, progress);
    // The staged file has already passed the integrity and row-count checks when copyCatalogue
    // fills the server from it.
    if (toServer)
        copyCatalogue(staged, target, force);
    if (registerPath)
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, kStartUpInfoKey, QStringLiteral("DBPath"),
                      RegValue(storedTarget));
    // With --progress, nothing but count lines may appear on standard output, so the summary is
    // skipped.
    if (showProgress)
        return Ok;
    for (const Imported& done : imported)
        printOut(QCoreApplication::translate("ImportAccessCommand",
                                             "%1: строк прочитано %2, записано %3.")
                     .arg(done.table)
                     .arg(done.rowsRead)
                     .arg(done.rowsWritten));
    for (const Imported& done : imported) {
        if (done.table != QLatin1String("Discana"))
            continue;
        printOut(
            QCoreApplication::translate("ImportAccessCommand",
                                        "Discana: переносятся только IDDisc, Number, Name, "
                                        "Category, Type и Comment; прочие столбцы пропущены (%1).")
                .arg(done.otherColumns.isEmpty()
                         ? QCoreApplication::translate("ImportAccessCommand", "в этом файле их нет")
                         : done.otherColumns.join(QStringLiteral(", "))));
        printOut(QCoreApplication::translate("ImportAccessCommand",
                                             "Новые диски получат номера записей начиная с %1.")
                     .arg(done.nextId));
    }
    printOut(QCoreApplication::translate(
        "ImportAccessCommand", "Примечание: при чтении файла Access пустой текст не отличить от "
                               "отсутствующего (Null); оба сохранены как Null."));
    printOut(QCoreApplication::translate("ImportAccessCommand", "Записан %1.")
                 .arg(engine.displayName(storedTarget)));
    // Printed only for a file target whose name differs from the one the program's picker accepts.
    if (!toServer && targetInfo.fileName() != QLatin1String("Albarium.mdb"))
        printOut(QCoreApplication::translate(
            "ImportAccessCommand",
            "Примечание: окно выбора каталога в программе принимает только файл с именем "
            "Albarium.mdb; добавьте --register или переименуйте файл."));
    if (registerPath)
        printOut(QCoreApplication::translate("ImportAccessCommand", "Он записан в настройки %1.")
                     .arg(RegistryFilePath()));
    return Ok;
}

} // namespace

// Parses the arguments, holds ImportCancel for the whole run, and turns any exception into either
// an error line with exit code Failure or a rethrow.
int runImportAccess(const QStringList& args)
{
    CommandLine line = importAccessCommandLine();
    if (!line.parse(args))
        return line.status();
    const bool showProgress = line.isSet(QStringLiteral("progress"));
    // SIGTERM and SIGINT now stop the import, which removes what it made.
    ImportCancel cancel;
    try {
        return importAccess(line, showProgress);
    } catch (const std::exception& error) {
        // If a signal was received, the cancellation message is used whatever exception ended the
        // import.
        const QString message = ImportCancel::requested() ? ImportCancelled().message()
                                                          : QString::fromUtf8(error.what());
        // The window shows the message as it comes.
        if (showProgress) {
            printError(message);
            return Failure;
        }
        // Without --progress, the error goes to the caller. A cancellation is rethrown as
        // ImportCancelled so that its message is the one reported.
        if (ImportCancel::requested())
            throw ImportCancelled();
        throw;
    }
}

} // namespace albarium::tools
