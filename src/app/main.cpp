#include "Application.h"
#include "CDfmList.h"
#include "dmBase.h"

int main(int argc, char* argv[])
{
    albarium::TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    app.setApplicationName(QStringLiteral("Velmora-Albarium"));
    app.setOrganizationName(QStringLiteral("Velmora"));
    app.setApplicationVersion(QStringLiteral(ALBARIUM_VERSION));

    albarium::TdmMain::setCatalogueWindowFactory(&albarium::CreateCatalogueWindow);
    app.CreateForm(albarium::dmMain);
    return app.Run();
}
