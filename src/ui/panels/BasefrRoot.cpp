#include "BasefrRoot.h"

#include "Application.h"
#include "BasefmRoot.h"
#include "DesktopFont.h"
#include "dmBase.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace albarium {

namespace {

// A panel is a named group to a screen reader, so moving into it reads its title.
QAccessibleInterface* accessiblePanel(const QString& className, QObject* object)
{
    if (className == QLatin1String("albarium::TBaseRootFR") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

TBaseRootFR::TBaseRootFR(QWidget* owner)
    : QFrame(owner), blBottom(new QFrame(this)), btnCancel(new QToolButton(this)), m_owner(owner)
{
    static const bool installed = [] {
        QAccessible::installFactory(accessiblePanel);
        return true;
    }();
    Q_UNUSED(installed);
    // Built in the design's font whatever the window's is now: its places are the design's,
    // and showing it grows both together to the desktop's font.
    QFont design(QStringLiteral("MS Sans Serif"));
    design.setPixelSize(13);
    setFont(design);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    resize(319, 189);
    hide();

    blBottom->setObjectName(QStringLiteral("blBottom"));
    blBottom->setFrameShape(QFrame::HLine);
    blBottom->setFrameShadow(QFrame::Sunken);

    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoRaise(true);
    btnCancel->setIcon(TdmMain::imToolBar(52));
    btnCancel->setCursor(Qt::PointingHandCursor);
    btnCancel->setAccessibleName(QCoreApplication::translate("BasefrRoot", "Отмена"));
    // Flat panel buttons are pressed, never focused: Tab goes from input to input only.
    btnCancel->setFocusPolicy(Qt::NoFocus);
    connect(btnCancel, &QToolButton::clicked, this,
            [this] { guarded([this] { btnCancelClick(); }); });
    placeButtons();
}

TBaseRootFR::~TBaseRootFR() = default;

void TBaseRootFR::placeButtons()
{
    blBottom->setGeometry(0, height() - 29, width(), 4);
    btnCancel->setGeometry(width() - 24, height() - 24, 22, 22);
}

QLabel* TBaseRootFR::makeTitle(const QString& designText)
{
    auto* title = new QLabel(designText, this);
    title->setObjectName(QStringLiteral("laTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setAutoFillBackground(true);
    QPalette palette = title->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 128));
    palette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(palette);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(17);
    font.setBold(true);
    title->setFont(font);
    title->setGeometry(0, 0, width(), 24);
    m_title = title;
    return title;
}

void TBaseRootFR::setDesignSize(int width, int height)
{
    resize(width, height);
    if (m_title)
        m_title->setGeometry(0, 0, width, 24);
    placeButtons();
}

void TBaseRootFR::ShowFrame(QWidget* host)
{
    if (!host)
        host = m_owner;
    if (parentWidget() != host)
        setParent(host);
    // Made after its window, at its design size.
    followDesktopFont(this);

    // Later anchors override earlier ones: left beats right, bottom beats top.
    if (m_anchors & akRight)
        move(host->width() - width(), y());
    if (m_anchors & akLeft)
        move(0, y());
    if (m_anchors & akTop) {
        const auto* root = qobject_cast<const TBASERootFM*>(host);
        move(x(), root ? root->tdMain->height() : 0);
    }
    if (m_anchors & akBottom)
        move(x(), host->height() - height());

    m_savedActiveControl = host->focusWidget();
    m_disabledControls.clear();
    for (QObject* child : host->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control == this || control->isWindow() ||
            qobject_cast<TBaseRootFR*>(control))
            continue;
        if (control->isEnabled()) {
            control->setEnabled(false);
            m_disabledControls.append(control);
        }
    }
    if (m_title)
        setAccessibleName(m_title->text());
    show();
    raise();
    // Announced as it appears; the focus then moves into it.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (QWidget* input = firstInput(); input && input->isEnabled())
        input->setFocus();
}

void TBaseRootFR::HideFrame()
{
    for (const QPointer<QWidget>& control : std::as_const(m_disabledControls))
        if (control)
            control->setEnabled(true);
    hide();
    // Giving the focus back may fail (the control is gone or cannot take it); that is
    // no reason to keep the window disabled.
    if (m_savedActiveControl && m_savedActiveControl->isEnabled() &&
        m_savedActiveControl->isVisible())
        m_savedActiveControl->setFocus();
}

void TBaseRootFR::btnCancelClick()
{
    HideFrame();
}

void TBaseRootFR::keyPressEvent(QKeyEvent* event)
{
    // The flat buttons take no focus, so these keys are the keyboard's way to them.
    // They arrive here only when the focused input has no use for them.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        btnCancel->click();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        // A push button that got the focus anyway is what Enter presses, never another
        // one; a choice (radio button) is an input, so Enter there presses the main button.
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        QAbstractButton* button =
            focused && isAncestorOf(focused) && !focused->isCheckable() ? focused : mainButton();
        if (button && button->isEnabled())
            button->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace albarium
