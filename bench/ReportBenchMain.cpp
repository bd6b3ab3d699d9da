/*
 * With --child first, the process acts as a measuring child; otherwise it runs the comparison,
 * spawning itself by its own path.
 */
#include "ReportBench.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--child"))
        return albarium::bench::runChild(args.mid(1));
    return albarium::bench::runReportBench(app.applicationFilePath(), args);
}
