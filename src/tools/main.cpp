#include "Commands.h"
#include "Connection.h"
#include "ImageReaderChild.h"
#include "MachineNumbers.h"
#include "ProgramLanguage.h"
#include "Utf8Text.h"
#include "access/AccessReaderProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace albarium::tools;

namespace {

struct Entry
{
    std::function<CommandLine()> describe;
    std::function<int(const QStringList&)> run;
};

// A new command is one more row here and one more file.
const std::vector<Entry>& commands()
{
    static const std::vector<Entry> table = {
        {createCommandLine, runCreate},
        {checkCommandLine, runCheck},
        {importAccessCommandLine, runImportAccess},
        {exportXlsxCommandLine, runExportXlsx},
        {copyCommandLine, runCopy},
        {scanCommandLine, runScan},
        {findFileCommandLine, runFindFile},
        {copiesCommandLine, runCopies},
        {backupCommandLine, runBackup},
        {restoreCommandLine, runRestore},
    };
    return table;
}

const Entry* findCommand(const QString& name)
{
    for (const Entry& entry : commands()) {
        if (entry.describe().command() == name)
            return &entry;
    }
    return nullptr;
}

QString usageText()
{
    const QString first = usageLine(QStringLiteral("COMMAND [ARGS]"));
    // The other forms line up under the first one's program name.
    const QString indent(first.indexOf(QLatin1String("albarium-db")), QLatin1Char(' '));
    QString text =
        first + QLatin1Char('\n') + indent + QStringLiteral("albarium-db COMMAND --help\n") +
        indent + QStringLiteral("albarium-db --help | --version\n") +
        QCoreApplication::translate(
            "main", "Создаёт и проверяет каталоги Velmora-Albarium: файлы или базы данных\n"
                    "на сервере PostgreSQL, заданные адресом") +
        QStringLiteral("\npostgresql://[user@]host[:port]/database[?param=value].\n\n") +
        QCoreApplication::translate("main", "Команды:") + QLatin1Char('\n');
    for (const Entry& entry : commands()) {
        const CommandLine line = entry.describe();
        text += QStringLiteral("  %1\n      %2\n").arg(line.synopsis(), line.summary());
    }
    text += QStringLiteral("  help [COMMAND]\n      %1\n")
                .arg(QCoreApplication::translate("main", "Показать эту справку или справку команды "
                                                         "COMMAND."));
    text += QLatin1Char('\n') + QCoreApplication::translate("CommandLine", "Параметры:") +
            QStringLiteral("\n  -h, --help      %1\n  -v, --version   %2\n\n")
                .arg(helpDescription(), versionDescription()) +
            exitStatusLine();
    return text;
}

// The argument as it can be shown: its UTF-8 text, with each byte that is not as \xHH.
QString shownBytes(QByteArrayView bytes)
{
    QString shown;
    while (!bytes.isEmpty()) {
        const qsizetype bad = albarium::firstInvalidUtf8(bytes);
        if (bad < 0) {
            shown += QString::fromUtf8(bytes);
            break;
        }
        shown += QString::fromUtf8(bytes.first(bad)) +
                 QStringLiteral("\\x%1").arg(static_cast<unsigned char>(bytes[bad]), 2, 16,
                                             QLatin1Char('0'));
        bytes = bytes.sliced(bad + 1);
    }
    return shown;
}

int usageError(const QString& message)
{
    printError(QStringLiteral("albarium-db: %1").arg(message));
    printError(moreHelpLine(QString()));
    return Usage;
}

} // namespace

int main(int argc, char* argv[])
{
    // The importer's reader of Access files, started by import-access itself; not a command.
    // It ends at once, without the clean-up of a normal exit, once its frames are sent.
    if (argc == 3 && std::strcmp(argv[1], kAccessReaderMode) == 0) {
        // Its refusals are worded here, with the file's name in them: in the desktop's
        // language, so it needs the translations the importer has.
        QCoreApplication app(argc, argv);
        const albarium::ProgramTranslations translations(albarium::desktopLanguage());
        ::_exit(runAccessReaderChild(QFile::decodeName(argv[2])));
    }
    // The scan's reader of disc images, likewise contained.
    if (argc == 3 && std::strcmp(argv[1], albarium::scan::kImageReaderMode) == 0)
        ::_exit(albarium::scan::runImageReaderChild(QFile::decodeName(argv[2])));

    QCoreApplication app(argc, argv);
    albarium::keepMachineNumbersPlain();
    const albarium::ProgramTranslations translations(albarium::desktopLanguage());
    // Qt turns each byte that is not UTF-8 into U+FFFD, and such a path would name another
    // file: the arguments are checked while their bytes are still at hand.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        if (const qsizetype bad = albarium::firstInvalidUtf8(bytes); bad >= 0)
            return usageError(
                QCoreApplication::translate("main",
                                            "аргумент %1 («%2») — не текст в UTF-8: байт %3 "
                                            "(0x%4) недопустим. Имена файлов передаются в UTF-8.")
                    .arg(i)
                    .arg(shownBytes(bytes))
                    .arg(bad + 1)
                    .arg(static_cast<unsigned char>(bytes[bad]), 2, 16, QLatin1Char('0')));
    }
    app.setApplicationName(QStringLiteral("albarium-db"));
    app.setApplicationVersion(QStringLiteral(ALBARIUM_VERSION));

    // The tool's own options come before the command; everything after the command's
    // name belongs to the command.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, helpDescription());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     versionDescription());
    parser.addOptions({help, version});
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    const QString repeated = repeatedOption(parser, {help, version});
    if (!repeated.isEmpty())
        return usageError(repeatedOptionMessage(repeated));
    if (parser.isSet(help)) {
        printOut(usageText());
        return Ok;
    }
    if (parser.isSet(version)) {
        printOut(QStringLiteral("albarium-db %1").arg(app.applicationVersion()));
        return Ok;
    }

    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        printError(usageText());
        return Usage;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("help")) {
        if (args.isEmpty()) {
            printOut(usageText());
            return Ok;
        }
        if (args.size() > 1)
            return usageError(QCoreApplication::translate(
                "main", "после help указывается не больше одной команды"));
        const QString topic = args.first();
        if (topic == QLatin1String("help") || topic == QLatin1String("--help") ||
            topic == QLatin1String("-h")) {
            printOut(usageText());
            return Ok;
        }
        if (const Entry* entry = findCommand(topic))
            return entry->run({QStringLiteral("--help")});
        return usageError(
            QCoreApplication::translate("main", "help: неизвестная команда «%1»").arg(topic));
    }
    const Entry* entry = findCommand(command);
    if (!entry)
        return usageError(
            QCoreApplication::translate("main", "неизвестная команда «%1»").arg(command));
    albarium::Connection::setClientName(QStringLiteral("albarium-db ") + command);
    try {
        return entry->run(args);
    } catch (const std::exception& error) {
        printError(
            QStringLiteral("albarium-db %1: %2").arg(command, QString::fromUtf8(error.what())));
        return Failure;
    }
}
