#include "ProgramInfo.h"

#include "Application.h"

#include <QDirIterator>

namespace albarium {

QString desktopFileId()
{
    return QStringLiteral("example.velmora.Albarium");
}

QIcon programIcon()
{
    // Rendered sizes when the build had a renderer; the drawing itself otherwise (that
    // one needs Qt's SVG icon plugin to show).
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons/albarium"), {QStringLiteral("*.png")});
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    if (icon.isNull())
        icon.addFile(QStringLiteral(":/icons/albarium/albarium.svg"));
    return icon;
}

void applyProgramInfo(TApplication& app)
{
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    app.setApplicationName(QStringLiteral("Velmora-Albarium"));
    app.setOrganizationName(QStringLiteral("Velmora"));
    app.setApplicationVersion(QStringLiteral(ALBARIUM_VERSION));
    TApplication::setDesktopFileName(desktopFileId());
    TApplication::setWindowIcon(programIcon());
}

} // namespace albarium
