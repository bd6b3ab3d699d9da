// The other process of the fault tests: it saves discs, shares a catalogue, writes
// settings or a report the way the program does, and says on stdout what it finished,
// one line per completed step, so that a test can kill it at any moment and still know
// what must have reached the disk.
//
//   albarium-fault-agent save-loop CATALOGUE FIRST
//   albarium-fault-agent share CATALOGUE TAG SECONDS SEED
//   albarium-fault-agent settings TAG ROUND COUNT
//   albarium-fault-agent report PATH ROWS FILE_SIZE_LIMIT
//   albarium-fault-agent stage TARGET PREFIX SUFFIX
//
// After a failed report it lists, one "held LINK" line each, the deleted files it still
// holds open. "stage" makes a staged file (and a journal beside it) for TARGET, says
// "staged PATH" and holds it until stdin closes or it is killed.
//
// With ALBARIUM_FAULT_RECORD set it only writes its arguments to that file and ends: it
// then stands in for the spreadsheet program a report is shown with.

#include "AppError.h"
#include "CommonADO.h"
#include "Connection.h"
#include "DataSet.h"
#include "ExcelReport.h"
#include "ReportArray.h"
#include "StagedFile.h"
#include "VelmoraRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace albarium;

namespace {

// Straight to the pipe, unbuffered: a line that was printed is a step that was finished.
void say(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            std::_Exit(4);
        done += n;
    }
}

QString mixedText(std::mt19937& rng, int length)
{
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGH 0123456789 абвгдеёжзийклмнопрстуфхцчшщ"
                       "ъыьэюя ÄÖÜß — αβγδε 漢字かな \"';$`\\");
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += alphabet.at(pick(rng));
    return text;
}

void openCatalogue(Connection& connection, const QString& path)
{
    connection.setConnectionString(Connection::buildConnectionString(path));
    connection.setConnected(true);
}

// The disc editor's dataset, as the editor panel sets it up.
void prepareEditor(DataSet& editor, Connection& connection)
{
    editor.setConnection(&connection);
    editor.setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));
}

void setField(DataSet& dataSet, const char* name, const QVariant& value)
{
    dataSet.setCurrentValue(dataSet.FieldByName(QLatin1String(name)).index(), value);
}

// The editor's add: open on id -1, insert, fill the boxes, save, close.
qint64 addDisc(DataSet& editor, const QString& number, const QString& name, const QString& comment)
{
    editor.Close();
    editor.setParameterValue(0, -1);
    editor.Open();
    if (editor.RecordCount() == 0)
        editor.Insert();
    setField(editor, "Number", number);
    setField(editor, "Name", name);
    setField(editor, "Category", 1 + int(qHash(number) % 5));
    setField(editor, "Comment", comment);
    editor.Post();
    const qint64 id = editor.FieldByName(QStringLiteral("IDDisc")).Value().toLongLong();
    editor.Close();
    return id;
}

// The editor's change of an existing disc.
void editDisc(DataSet& editor, qint64 id, const char* field, const QString& value)
{
    editor.Close();
    editor.setParameterValue(0, id);
    editor.Open();
    if (editor.RecordCount() != 1)
        throw AppError(QStringLiteral("Disc %1 is missing before its change.").arg(id));
    setField(editor, field, value);
    editor.Post();
    editor.Close();
}

int saveLoop(const QStringList& args)
{
    const QString path = args.value(0);
    const qint64 first = args.value(1).toLongLong();
    Connection connection;
    openCatalogue(connection, path);
    DataSet editor;
    prepareEditor(editor, connection);
    std::mt19937 rng{quint32(first)};
    std::vector<qint64> mine;
    say(QStringLiteral("ready"));
    for (qint64 n = first;; ++n) {
        // Comments from a few bytes to several pages, so that commits span many pages.
        const int length = std::uniform_int_distribution<int>(0, 9000)(rng);
        const qint64 id =
            addDisc(editor, QString::number(n), QStringLiteral("Killed while saving %1").arg(n),
                    mixedText(rng, length));
        mine.push_back(id);
        say(QStringLiteral("saved %1 %2").arg(n).arg(id));
        if (n % 2 == 0) {
            const qint64 target =
                mine[std::uniform_int_distribution<std::size_t>(0, mine.size() - 1)(rng)];
            editDisc(editor, target, "Comment",
                     QStringLiteral("edit %1 ").arg(n) + mixedText(rng, length / 2));
            say(QStringLiteral("edited %1 %2").arg(target).arg(n));
        }
    }
}

// Adds, changes and deletes its own discs (numbers start with TAG-) while the list of all
// discs is read and refreshed as the catalogue window does.
int share(const QStringList& args)
{
    const QString path = args.value(0);
    const QString tag = args.value(1);
    const int seconds = args.value(2).toInt();
    std::mt19937 rng(args.value(3).toUInt());
    // However slow a loaded machine is, each side does this much, so the two meet at the locks.
    const int leastSteps = args.value(4, QStringLiteral("0")).toInt();

    Connection connection;
    openCatalogue(connection, path);
    DataSet editor;
    prepareEditor(editor, connection);
    DataSet list;
    list.setConnection(&connection);
    list.setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
    list.Open();

    say(QStringLiteral("ready"));
    // Both programs start their work together, when the test says so.
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1)
        return 3;

    std::vector<qint64> mine;
    const QDeadlineTimer deadline(seconds * 1000);
    for (int step = 0; !deadline.hasExpired() || step < leastSteps; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        if (op < 4 || mine.empty()) {
            const QString number = QStringLiteral("%1-%2").arg(tag).arg(step);
            const QString name = QStringLiteral("%1 added %2").arg(tag).arg(step);
            const qint64 id = addDisc(editor, number, name, mixedText(rng, 300));
            mine.push_back(id);
            say(QStringLiteral("add %1 %2 %3").arg(id).arg(number, name));
        } else if (op < 7) {
            const qint64 id =
                mine[std::uniform_int_distribution<std::size_t>(0, mine.size() - 1)(rng)];
            const QString name = QStringLiteral("%1 changed %2").arg(tag).arg(step);
            editDisc(editor, id, "Name", name);
            say(QStringLiteral("edit %1 %2").arg(id).arg(name));
        } else if (op < 9) {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, mine.size() - 1)(rng);
            const qint64 id = mine[at];
            // The window deletes the list's current row and then refreshes the list.
            list.Requery();
            if (!list.Locate(QStringLiteral("IDDisc"), id))
                throw AppError(QStringLiteral("Disc %1 is missing from the list.").arg(id));
            DeleteRecord(QStringLiteral("Discana"), list.FieldByName(QStringLiteral("IDDisc")));
            list.Requery();
            mine.erase(mine.begin() + std::ptrdiff_t(at));
            say(QStringLiteral("delete %1").arg(id));
        } else {
            list.Close();
            list.Open();
        }
    }
    say(QStringLiteral("done"));
    return 0;
}

// Writes TAG's own value and then the shared value "Last", COUNT times (0: until killed);
// the values read TAG-ROUND-k.
int settings(const QStringList& args)
{
    const QString tag = args.value(0);
    const QString round = args.value(1);
    const int count = args.value(2).toInt();
    const QString key = QStringLiteral("Software\\Velmora\\Velmora-Albarium\\FaultTest");
    say(QStringLiteral("ready"));
    for (int k = 1; count == 0 || k <= count; ++k) {
        const QString value = QStringLiteral("%1-%2-%3").arg(tag, round).arg(k);
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, key, tag, value);
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, key, QStringLiteral("Last"), value);
        say(QStringLiteral("wrote %1").arg(k));
    }
    return 0;
}

// Writes a report while the file size limit stands in for a full disk.
int report(const QStringList& args)
{
    const QString path = args.value(0);
    const int rows = args.value(1).toInt();
    const rlim_t limit = args.value(2).toULongLong();
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 3;
    std::mt19937 rng(7);
    ReportArray array(rows);
    for (int r = 1; r <= rows; ++r) {
        array.set(r, ReportArray::Number, QString::number(r));
        array.set(r, ReportArray::Name, mixedText(rng, 60));
        array.set(r, ReportArray::Category, QStringLiteral("Музыка"));
    }
    try {
        WriteReportWorkbook(array, path, true);
    } catch (const AppError&) {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = QFile::symLinkTarget(fds.filePath(fd));
            if (link.endsWith(QLatin1String(" (deleted)")))
                say(QStringLiteral("held ") + link);
        }
        throw;
    }
    say(QStringLiteral("written"));
    return 0;
}

int stage(const QStringList& args)
{
    StagedFile staged(args.value(0), args.value(1), args.value(2), StagedFile::Existing::Refuse);
    QFile journal(staged.path() + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::WriteOnly) || journal.write("journal") != 7)
        return 3;
    journal.close();
    say(QStringLiteral("staged ") + staged.path());
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

int record(const QString& logPath, const QStringList& args)
{
    QSaveFile log(logPath);
    if (!log.open(QIODevice::WriteOnly))
        return 3;
    for (const QString& arg : args)
        log.write(arg.toUtf8() + '\0');
    return log.commit() ? 0 : 3;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (qEnvironmentVariableIsSet("ALBARIUM_FAULT_RECORD"))
        return record(qEnvironmentVariable("ALBARIUM_FAULT_RECORD"), args);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    try {
        if (command == QLatin1String("save-loop"))
            return saveLoop(args);
        if (command == QLatin1String("share"))
            return share(args);
        if (command == QLatin1String("settings"))
            return settings(args);
        if (command == QLatin1String("report"))
            return report(args);
        if (command == QLatin1String("stage"))
            return stage(args);
    } catch (const AppError& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "albarium-fault-agent: unknown command\n");
    return 2;
}
