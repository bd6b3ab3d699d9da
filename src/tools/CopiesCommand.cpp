/*
 * Runs the copies subcommand, which lists a catalogue file's safety copies one line per copy, in
 * the order SafetyCopies::list returns them. A catalogue without kept copies fails with status 1.
 * An empty list prints the heading and a single "none" line and still succeeds.
 */
#include "Commands.h"
#include "SafetyCopies.h"

#include <QCoreApplication>

namespace albarium::tools {

CommandLine copiesCommandLine()
{
    return CommandLine(
               QStringLiteral("copies"),
               QCoreApplication::translate(
                   "CopiesCommand", "Перечисляет страховые копии файла каталога CATALOGUE, от "
                                    "новых к старым: дата, размер, число дисков, цела ли копия."))
        .argument(QStringLiteral("CATALOGUE"),
                  QCoreApplication::translate("CopiesCommand", "файл каталога"));
}

int runCopies(const QStringList& args)
{
    CommandLine line = copiesCommandLine();
    if (!line.parse(args))
        return line.status();
    const QString catalogue = line.value(QStringLiteral("CATALOGUE"));
    // Catalogues for which SafetyCopies keeps no copies, such as server catalogues going by the
    // message, stop here before the folder is read.
    if (!SafetyCopies::keptFor(catalogue)) {
        printError(QCoreApplication::translate(
            "CopiesCommand", "albarium-db copies: у каталога на сервере нет страховых копий "
                             "программы; копии хранит его администратор."));
        return Failure;
    }
    const SafetyCopies copies(catalogue);
    // Uses only the quick check, so a copy's damaged flag and problem come from that level of
    // checking.
    const std::vector<SafetyCopy> found = copies.list(SafetyCopies::Check::Quick);
    printOut(QCoreApplication::translate("CopiesCommand", "Страховые копии %1 в %2:")
                 .arg(copies.catalogue(), copies.folder()));
    if (found.empty()) {
        printOut(QCoreApplication::translate("CopiesCommand", "нет"));
        return Ok;
    }
    for (const SafetyCopy& copy : found) {
        const QString state =
            copy.damaged
                ? QCoreApplication::translate("CopiesCommand", "ПОВРЕЖДЕНА (%1)").arg(copy.problem)
                : QCoreApplication::translate("CopiesCommand", "цела");
        // A negative disc count is shown as "-".
        const QString discs = copy.discs >= 0 ? QString::number(copy.discs) : QStringLiteral("-");
        // Each line shows the copy's time in local time, its size in bytes, its disc count, its
        // state and its path.
        printOut(QCoreApplication::translate("CopiesCommand", "%1  %2 байт  дисков: %3  %4  %5")
                     .arg(copy.made.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          QString::number(copy.bytes), discs, state, copy.path));
    }
    return Ok;
}

} // namespace albarium::tools
