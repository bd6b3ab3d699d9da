// The program's own start-up, ending as soon as the catalogue window is shown and has
// handled its first events; the benchmark times it and reads its peak memory.
#include "Application.h"
#include "CDfmList.h"
#include "dmBase.h"

#include <QTimer>

int main(int argc, char* argv[])
{
    albarium::TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    albarium::TdmMain::setCatalogueWindowFactory(&albarium::CreateCatalogueWindow);
    app.CreateForm(albarium::dmMain);
    QTimer::singleShot(0, &app, [&app] { app.Terminate(); });
    return app.Run();
}
