// The program's own start-up, ending as soon as the catalogue window is shown and has
// handled its first events; the benchmark times it and reads its peak memory.
#include "Application.h"
#include "CDfmList.h"
#include "dmBase.h"

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>

// The process's own peak resident size; a parent's accounting would count the memory
// of the process that started it.
static long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int main(int argc, char* argv[])
{
    albarium::TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    albarium::TdmMain::setCatalogueWindowFactory(&albarium::CreateCatalogueWindow);
    app.CreateForm(albarium::dmMain);
    // The moment the shown window has handled its first events ends the start-up; tearing
    // the program down afterwards is not part of it.
    long long shownNs = 0;
    QTimer::singleShot(0, &app, [&app, &shownNs] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        shownNs = now.tv_sec * 1000000000LL + now.tv_nsec;
        app.Terminate();
    });
    const int status = app.Run();
    printf("%ld %lld\n", peakKb(), shownNs);
    return status;
}
