/*
 * Builds the About window by hand at fixed pixel places and makes its two address labels act as
 * links. Hovering or focusing a link colours it red and shows a hand cursor; clicking it, or
 * pressing Enter or Space on it, opens it through a shared opener that tests can replace. The
 * version is filled in by FormCreate, not by the constructor. ShowAbout keeps a single window in
 * fmAbout, creates it on first use, and shows it modally each time. Escape and OK both close it.
 */
#include "AboutUnit.h"

#include "Application.h"
#include "BusyCursor.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace albarium {

// A QPointer turns null when the window is destroyed, so ShowAbout then creates a new one instead
// of using a dangling pointer.
QPointer<TfmAbout> fmAbout;

namespace {

TfmAbout::UrlOpener& urlOpener()
{
    // A function-local static is made on first use and shared by every About window; setUrlOpener
    // replaces it for all later clicks.
    static TfmAbout::UrlOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

// The label keeps the given top-left corner and, through adjustSize, becomes as large as its text
// in the chosen font.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int pixelSize, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The desktop's stand-in for the designed font may be wider: the size steps down until
// the text fits the room it was designed for.
void fitToWidth(QLabel* label, int room)
{
    QFont font = label->font();
    // The size drops one pixel at a time and never below 8, so a text still too wide at 8 pixels
    // stays wider than the room. For example, laName starts at 40 pixels with a room of 298 − 32 −
    // 8 = 258.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(label->text()) > room) {
        font.setPixelSize(font.pixelSize() - 1);
        label->setFont(font);
    }
    label->adjustSize();
}

void setLinkColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// The version comes from a macro set at build time; without it the result is empty, and the label
// shows only its caption.
QString GetAppVersion()
{
#ifdef ALBARIUM_VERSION
    return QStringLiteral(ALBARIUM_VERSION);
#else
    return {};
#endif
}

QString TfmAbout::webAddress()
{
    return QStringLiteral("https://www.velmora.example/albarium");
}

QString TfmAbout::mailAddress()
{
    return QStringLiteral("support@velmora.example");
}

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QCoreApplication::translate("AboutUnit", "О программе"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The size is fixed because every child below is placed at absolute pixel positions within 298
    // × 248.
    setFixedSize(298, 248);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    setFont(font);

    laName = makeLabel(this, "laName", QStringLiteral("Velmora-Albarium"), 32, 48, 40, true);
    // The room is the dialog's width less the label's left edge and an 8-pixel margin, so the name
    // cannot run past the right border.
    fitToWidth(laName, width() - laName->x() - 8);
    laCompany = makeLabel(this, "laCompany", QStringLiteral("Velmora"), 40, 16, 18, true);
    laVersion = makeLabel(this, "laVersion", QCoreApplication::translate("AboutUnit", "Версия: "),
                          40, 104, 13, false);
    laCopyRight =
        makeLabel(this, "laCopyRight", QStringLiteral("© 2004–2026 Velmora"), 40, 128, 13, false);
    laWeb = makeLabel(this, "laWeb", webAddress(), 40, 152, 13, false);
    laMail = makeLabel(this, "laMail", mailAddress(), 40, 176, 13, false);
    // Hover is enabled so the labels receive Enter and Leave events, and the filter installed here
    // turns those events into link behaviour.
    for (QLabel* link : {laWeb, laMail}) {
        QFont linkFont = link->font();
        linkFont.setUnderline(true);
        link->setFont(linkFont);
        setLinkColour(link, QColor(0, 0, 128));
        link->setAttribute(Qt::WA_Hover);
        link->installEventFilter(this);
        // Reached by Tab and opened by Enter or Space, as a link is on a web page.
        link->setFocusPolicy(Qt::TabFocus);
    }
    // These labels take no focus, so Tab passes only through the two links and OK.
    for (QLabel* label : {laName, laCompany, laVersion, laCopyRight})
        label->setFocusPolicy(Qt::NoFocus);

    Bevel = new QFrame(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Raised);
    Bevel->setGeometry(8, 208, 282, 9);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(216, 216, 75, 25);
    // Not a default button: Enter presses it only while it has the focus.
    btnOK->setAutoDefault(false);
    btnOK->setDefault(false);
    connect(btnOK, &QPushButton::clicked, this, handler(this, &TfmAbout::btnOKClick));
    // Tab order runs from the web link to the mail link and then to OK.
    setTabOrder(laWeb, laMail);
    setTabOrder(laMail, btnOK);
}

void TfmAbout::FormCreate()
{
    // The version is appended here rather than in the constructor; the header's OnCreate calls
    // this method.
    laVersion->setText(QCoreApplication::translate("AboutUnit", "Версия: ") + GetAppVersion());
    laVersion->adjustSize();
}

bool TfmAbout::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    // Only the two link labels are handled; events for any other object go straight to QDialog.
    if (label && (label == laWeb || label == laMail)) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::FocusIn:
            guarded([&] { laWebMouseEnter(label); });
            break;
        case QEvent::Leave:
        case QEvent::FocusOut:
            // A Leave while the label still has the focus keeps the highlight, so a keyboard user
            // still sees which link is focused. A FocusOut always clears it.
            if (!label->hasFocus() || event->type() == QEvent::FocusOut)
                guarded([&] { laWebMouseLeave(label); });
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                guarded([&] { label == laWeb ? laWebClick() : laMailClick(); });
            // Every release is swallowed, whatever the button, but only the left button opens the
            // link.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Keys reach this handler only when the focused widget has not consumed them.
void TfmAbout::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window as OK does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        btnOK->click();
        return;
    }
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space;
    // On a focused link, Enter, Return and Space open it, just as a click does.
    if (press && (focusWidget() == laWeb || focusWidget() == laMail)) {
        event->accept();
        guarded([&] { focusWidget() == laWeb ? laWebClick() : laMailClick(); });
        return;
    }
    // OK is no default button, yet Enter presses it while it has the focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        focusWidget() == btnOK) {
        event->accept();
        btnOK->click();
        return;
    }
    // Any other key gets QDialog's default handling.
    QDialog::keyPressEvent(event);
}

void TfmAbout::laWebMouseEnter(QLabel* label)
{
    setLinkColour(label, QColor(255, 0, 0));
    label->setCursor(Qt::PointingHandCursor);
}

void TfmAbout::laWebMouseLeave(QLabel* label)
{
    setLinkColour(label, QColor(0, 0, 128));
    label->unsetCursor();
}

void TfmAbout::laWebClick()
{
    // A link that cannot be opened is not reported.
    urlOpener()(QUrl(laWeb->text()));
}

void TfmAbout::laMailClick()
{
    // The label shows the bare address, so the mail scheme is added before it is opened.
    urlOpener()(QUrl(QStringLiteral("mailto:") + laMail->text()));
}

void TfmAbout::btnOKClick()
{
    // Closing the window ends the modal exec() started in ShowAbout.
    close();
}

void TfmAbout::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

void ShowAbout()
{
    {
        // The busy cursor lives only in this inner block, so it covers creating the window but not
        // the time the window is open.
        BusyCursor busy;
        if (!fmAbout) {
            TfmAbout* created = nullptr;
            Application()->CreateForm(created);
            // The window is stored globally, so later calls reuse it instead of building another.
            fmAbout = created;
        }
    }
    fmAbout->exec();
}

} // namespace albarium
