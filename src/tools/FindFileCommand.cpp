/*
 * Implements find-file, which lists files and folders on a catalogue's discs whose path contains
 * TEXT. At most --limit matches are shown, 1000 by default. runFindFile rejects a limit below 1
 * and a blank TEXT, then opens the catalogue read-only. DiscContents::find returns both the rows
 * to show and the total number of matches. Rows go to standard output, and a note on standard
 * error says when they were cut short.
 */
#include "Commands.h"

#include "Connection.h"
#include "DiscContents.h"
#include <QCoreApplication>

namespace albarium::tools {

namespace {
// Used when --limit is absent. It caps the rows returned, while found.total can be larger.
constexpr int kDefaultLimit = 1000;
} // namespace

CommandLine findFileCommandLine()
{
    return CommandLine(QStringLiteral("find-file"),
                       QCoreApplication::translate(
                           "FindFileCommand",
                           "Перечисляет файлы на дисках каталога, в пути которых есть TEXT, "
                           "без различия регистра букв и ё/е."))
        .argument(QStringLiteral("CATALOGUE"),
                  QCoreApplication::translate("FindFileCommand", "каталог (только читается)"))
        .textArgument(QStringLiteral("TEXT"),
                      QCoreApplication::translate("FindFileCommand", "часть пути файла или папки"))
        .option(QStringLiteral("limit"),
                QCoreApplication::translate(
                    "FindFileCommand", "показать не больше N совпадений (без этого ключа — 1000)"),
                QStringLiteral("N"));
}

int runFindFile(const QStringList& args)
{
    CommandLine line = findFileCommandLine();
    if (!line.parse(args))
        return line.status();
    int limit = kDefaultLimit;
    if (line.isSet(QStringLiteral("limit")) &&
        (!line.intValue(QStringLiteral("limit"), limit) || limit < 1))
        return line.usageError(QCoreApplication::translate(
            "FindFileCommand", "для --limit нужно целое число не меньше 1"));
    const QString text = line.value(QStringLiteral("TEXT"));
    // Trimming is used only for the emptiness test. The untrimmed TEXT is what gets searched for,
    // so "  " is refused but " a" is kept as typed.
    if (text.trimmed().isEmpty())
        return line.usageError(
            QCoreApplication::translate("FindFileCommand", "TEXT не может быть пустым"));

    Connection connection;
    connection.setConnectionString(
        Connection::buildConnectionString(line.value(QStringLiteral("CATALOGUE"))));
    connection.setReadOnly(true);
    connection.setConnected(true);
    const FileSearchResult found = DiscContents::find(connection, text, limit);
    // One match a line, tab-separated: disc number, disc name, path, size in bytes.
    for (const FoundFile& file : found.rows)
        printOut(QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(file.discNumber, file.discName, file.entry.path,
                          file.entry.kind == ContentKind::Folder
                              ? QStringLiteral("-")
                              : QString::number(file.entry.size)));
    // The note goes to standard error so that the tab-separated lines on standard output stay
    // parseable. For example, a limit of 1000 with 2500 matches prints "first 1000 of 2500".
    if (qint64(found.rows.size()) < found.total)
        printError(QCoreApplication::translate("FindFileCommand", "Показаны первые %1 из %2.")
                       .arg(found.rows.size())
                       .arg(found.total));
    return Ok;
}

} // namespace albarium::tools
