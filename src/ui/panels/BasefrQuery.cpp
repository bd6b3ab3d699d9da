/*
 * Base for panels that gather a request, anchored at the host's top-left. Go, which is also the
 * button Enter presses, runs the owner's FOnQuery under a busy cursor and then hides the panel.
 */
#include "BasefrQuery.h"

#include "Application.h"
#include "BusyCursor.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

namespace albarium {

TBaseQueryFR::TBaseQueryFR(QWidget* owner) : TBaseRootFR(owner), tbQueryGo(new QToolButton(this))
{
    setAnchors(Anchors(akLeft | akTop));
    resize(306, 189);
    laTitle = makeTitle(QCoreApplication::translate("BasefrQuery", "Заголовок"));
    tbQueryGo->setObjectName(QStringLiteral("tbQueryGo"));
    tbQueryGo->setAutoRaise(true);
    tbQueryGo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbQueryGo->setCursor(Qt::PointingHandCursor);
    tbQueryGo->setFocusPolicy(Qt::NoFocus);
    connect(tbQueryGo, &QToolButton::clicked, this, handler(this, &TBaseQueryFR::tbQueryGoClick));
    placeButtons();
}

void TBaseQueryFR::placeButtons()
{
    TBaseRootFR::placeButtons();
    if (tbQueryGo)
        tbQueryGo->setGeometry(width() - 113, height() - 24, 87, 22);
}

QAbstractButton* TBaseQueryFR::mainButton() const
{
    return tbQueryGo;
}

void TBaseQueryFR::tbQueryGoClick()
{
    BusyCursor busy;
    // With no callback set, Go only hides the panel.
    if (FOnQuery)
        FOnQuery();
    // Hiding the panel re-enables the host's controls and gives the focus back.
    HideFrame();
}

} // namespace albarium
