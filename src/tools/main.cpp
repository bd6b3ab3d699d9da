#include "Commands.h"

#include <QCoreApplication>
#include <QMap>
#include <functional>

using namespace albarium::tools;

namespace {

const char kUsage[] =
    "Usage: albarium-db COMMAND [ARGS]\n"
    "Makes and inspects Velmora-Albarium catalogues: files, or databases on a PostgreSQL\n"
    "server named by an address postgresql://[user@]host[:port]/database[?param=value].\n"
    "\n"
    "Commands:\n"
    "  create PATH [--sample N] [--register]\n"
    "      Make a new, empty catalogue at PATH (never overwrites a file; on a server,\n"
    "      only in an empty database).\n"
    "      --sample N   add N sample discs\n"
    "      --register   store PATH as the catalogue the program opens\n"
    "  check PATH\n"
    "      Say whether PATH is a usable catalogue (exit status 0) or why not (1).\n"
    "  import-access SOURCE TARGET [--force] [--register]\n"
    "      Bring the Access (.mdb) catalogue SOURCE over into a new catalogue TARGET.\n"
    "      --force      replace TARGET if it exists\n"
    "      --register   store TARGET as the catalogue the program opens\n"
    "  export-xlsx CATALOGUE OUT.xlsx [--category ID] [--force]\n"
    "      Write the disc report of CATALOGUE (all discs, or one category) to OUT.xlsx;\n"
    "      an existing OUT.xlsx is replaced only with --force.\n"
    "  copy SOURCE TARGET [--force] [--register]\n"
    "      Copy the whole catalogue SOURCE into TARGET (file or server, either way),\n"
    "      keeping every id; a TARGET that holds discs is replaced only with --force.\n"
    "      --register   store TARGET as the catalogue the program opens\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

struct Entry
{
    std::function<int(const QStringList&)> run;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("albarium-db"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        fputs(kUsage, stderr);
        return Usage;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        fputs(kUsage, stdout);
        return Ok;
    }
    const QMap<QString, Entry> commands = {
        {QStringLiteral("create"), {runCreate}},
        {QStringLiteral("check"), {runCheck}},
        {QStringLiteral("import-access"), {runImportAccess}},
        {QStringLiteral("export-xlsx"), {runExportXlsx}},
        {QStringLiteral("copy"), {runCopy}},
    };
    const auto it = commands.find(command);
    if (it == commands.end()) {
        printError(QStringLiteral("albarium-db: unknown command '%1'").arg(command));
        fputs(kUsage, stderr);
        return Usage;
    }
    try {
        return it->run(args);
    } catch (const std::exception& error) {
        printError(
            QStringLiteral("albarium-db %1: %2").arg(command, QString::fromUtf8(error.what())));
        return Failure;
    }
}
