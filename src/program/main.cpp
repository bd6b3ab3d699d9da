#include "Application.h"
#include "CDfmList.h"
#include "NoDisplayExit.h"
#include "ProgramArguments.h"
#include "ProgramInfo.h"
#include "ProgramLanguage.h"
#include "dmBase.h"

int main(int argc, char* argv[])
{
    // Before the application object: --help and --version need no display.
    if (const auto status =
            albarium::handleProgramArguments(albarium::programArguments(argc, argv)))
        return *status;

    albarium::NoDisplayExit noDisplay; // one line and exit 1 when there is no display
    albarium::TApplication app(argc, argv);
    noDisplay.release();
    const albarium::ProgramTranslations translations(albarium::desktopLanguage());
    albarium::applyProgramInfo(app);

    albarium::TdmMain::setCatalogueWindowFactory(&albarium::CreateCatalogueWindow);
    app.CreateForm(albarium::dmMain);
    return app.Run();
}
