/*
 * The base window of the program's family of top-level windows. It builds a frame holding a
 * toolbar dock with a separator and, when the data module has one, the Exit action. FormCreate
 * gives the window its title and icon and centres it on the primary screen. Closing marks the
 * window closed, and the application ends once no other family window is still open. Once per
 * process, it also installs an accessibility factory that presents these windows as frames.
 */
#include "BasefmRoot.h"

#include "Application.h"
#include "dmBase.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace albarium {

namespace {
// The name of a dynamic property that FormClose sets on its own window and reads on the others.
constexpr const char* kClosedProperty = "albariumClosed";

// A plain QWidget window is a "filler" to a screen reader; the program's windows are frames.
QAccessibleInterface* accessibleRootWindow(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Returns nullptr for every other object, leaving it to Qt's usual accessibility interfaces.
    if (className == QLatin1String("albarium::TBASERootFM") && widget && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}
} // namespace

TBASERootFM::TBASERootFM(QWidget* parent)
    : QWidget(parent), pnBase(new QFrame(this)), tdMain(new QFrame(pnBase)),
      tbMain(new QToolBar(tdMain))
{
    // The static is set up only on the first construction, so the factory is installed once
    // however many windows are made.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleRootWindow);
        return true;
    }();
    Q_UNUSED(installed);
    // The window is deleted after closing, but it stays among the top-level widgets until then;
    // this is why FormClose needs kClosedProperty.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(677, 480);
    setMinimumSize(640, 480);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    setFont(font);

    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(pnBase);
    pnBase->setObjectName(QStringLiteral("pnBase"));
    pnBase->setFrameShape(QFrame::NoFrame);

    auto* baseLayout = new QVBoxLayout(pnBase);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    baseLayout->setSpacing(0);
    tdMain->setObjectName(QStringLiteral("tdMain"));
    tdMain->setFixedHeight(28);
    // A bound line on the dock's lower edge only.
    tdMain->setStyleSheet(
        QStringLiteral("QFrame#tdMain { border-bottom: 1px solid palette(mid); }"));
    auto* dockLayout = new QVBoxLayout(tdMain);
    dockLayout->setContentsMargins(0, 0, 0, 1);
    dockLayout->addWidget(tbMain);
    baseLayout->addWidget(tdMain);

    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setIconSize(QSize(16, 16));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMain->setCursor(Qt::ArrowCursor);
    TBSeparatorItem1 = tbMain->addSeparator();
    TBSeparatorItem1->setObjectName(QStringLiteral("TBSeparatorItem1"));
    // dmMain may be absent, and the toolbar then holds only the separator.
    tbExit = dmMain ? dmMain->Exit : nullptr;
    if (tbExit)
        tbMain->addAction(tbExit);
}

TBASERootFM::~TBASERootFM() = default;

void TBASERootFM::FormCreate()
{
    if (TApplication* app = Application()) {
        setWindowTitle(app->Title());
        setWindowIcon(app->Icon());
    }
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window by its current size, so the window should have its final size before
        // this runs.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TBASERootFM::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    // The close is accepted whatever FormClose did.
    event->accept();
}

void TBASERootFM::FormClose()
{
    // Hidden family windows count too; windows outside the family never do, nor do
    // family windows already closed and only waiting to be destroyed.
    setProperty(kClosedProperty, true);
    // Any other family window not yet closed, hidden or not, returns before Terminate. With two
    // windows open, only the second one to close ends the application.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && qobject_cast<TBASERootFM*>(widget) &&
            !widget->property(kClosedProperty).toBool())
            return;
    }
    if (TApplication* app = Application())
        app->Terminate();
}

} // namespace albarium
