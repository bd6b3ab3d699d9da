#include "Commands.h"

#include "Connection.h"
#include "DiscContents.h"
#include <QCoreApplication>

namespace albarium::tools {

namespace {
constexpr int kDefaultLimit = 1000;
} // namespace

CommandLine findFileCommandLine()
{
    return CommandLine(QStringLiteral("find-file"),
                       QCoreApplication::translate(
                           "FindFileCommand",
                           "List the files on the catalogue's discs whose path holds "
                           "TEXT, letter case and ё/е aside."))
        .argument(QStringLiteral("CATALOGUE"), QStringLiteral("the catalogue (only read)"))
        .textArgument(QStringLiteral("TEXT"),
                      QStringLiteral("a piece of a file's or folder's path"))
        .option(QStringLiteral("limit"),
                QStringLiteral("list at most N matches (1000 unless given)"), QStringLiteral("N"));
}

int runFindFile(const QStringList& args)
{
    CommandLine line = findFileCommandLine();
    if (!line.parse(args))
        return line.status();
    int limit = kDefaultLimit;
    if (line.isSet(QStringLiteral("limit")) &&
        (!line.intValue(QStringLiteral("limit"), limit) || limit < 1))
        return line.usageError(QStringLiteral("--limit needs a whole number of 1 or more"));
    const QString text = line.value(QStringLiteral("TEXT"));
    if (text.trimmed().isEmpty())
        return line.usageError(QStringLiteral("TEXT must not be empty"));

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
    if (qint64(found.rows.size()) < found.total)
        printError(QCoreApplication::translate("FindFileCommand", "Показаны первые %1 из %2.")
                       .arg(found.rows.size())
                       .arg(found.total));
    return Ok;
}

} // namespace albarium::tools
