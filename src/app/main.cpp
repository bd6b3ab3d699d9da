/*
 * Starts the program: answers command-line requests, builds the application, then creates the data
 * module and runs the event loop.
 */
#include "Application.h"
#include "CDfmList.h"
#include "ProgramArguments.h"
#include "ProgramInfo.h"
#include "dmBase.h"

int main(int argc, char* argv[])
{
    // Before the application object: --help and --version need no display.
    if (const auto status =
            albarium::handleProgramArguments(albarium::programArguments(argc, argv)))
        return *status;

    albarium::TApplication app(argc, argv);
    albarium::applyProgramInfo(app);

    // Set before the data module is created, because openCatalogue asks this factory for the
    // catalogue window.
    albarium::TdmMain::setCatalogueWindowFactory(&albarium::CreateCatalogueWindow);
    app.CreateForm(albarium::dmMain);
    return app.Run();
}
