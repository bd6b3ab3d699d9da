/*
 * Base for panels that edit one record of their own dataset. Save is enabled only while the
 * dataset is in Edit or Insert state. Save checks the record, posts it, runs the owner's callback,
 * closes the dataset and hides the panel. Cancel discards the record, closes the dataset and hides
 * the panel.
 */
#include "BasefrEdit.h"

#include "Application.h"
#include "BusyCursor.h"
#include "dmBase.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

namespace albarium {

TBaseEditFR::TBaseEditFR(QWidget* owner)
    : TBaseRootFR(owner), btnSave(new QToolButton(this)), taData(new DataSet(this)),
      dsData(new DataSource(taData, this))
{
    setAnchors(Anchors(akRight | akBottom));
    laTitle = makeTitle(QCoreApplication::translate("BasefrEdit", "заголовок"));
    taData->setObjectName(QStringLiteral("taData"));

    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoRaise(true);
    btnSave->setText(QCoreApplication::translate("BasefrEdit", "Сохранить"));
    btnSave->setIcon(TdmMain::imToolBar(51));
    btnSave->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSave->setCursor(Qt::PointingHandCursor);
    btnSave->setFocusPolicy(Qt::NoFocus);
    connect(btnSave, &QToolButton::clicked, this, handler(this, &TBaseEditFR::btnSaveClick));
    connect(dsData, &DataSource::stateChanged, this, &TBaseEditFR::dsDataStateChange);
    // This first call sets Save's state before any state change has been signalled.
    dsDataStateChange();
    placeButtons();
}

void TBaseEditFR::placeButtons()
{
    TBaseRootFR::placeButtons();
    if (btnSave)
        btnSave->setGeometry(width() - 126, height() - 24, 100, 22);
}

void TBaseEditFR::dsDataStateChange()
{
    const DataSetState state = dsData->State();
    btnSave->setEnabled(state == DataSetState::Edit || state == DataSetState::Insert);
}

void TBaseEditFR::btnSaveClick()
{
    BusyCursor busy;
    // If the check throws, nothing is posted, the panel stays open and the record stays in edit.
    checkBeforeSave();
    dsData->DataSet()->Post();
    // The callback runs after Post but before Close, so the dataset is still open while it runs.
    if (FOnSave)
        FOnSave();
    dsData->DataSet()->Close();
    HideFrame();
}

void TBaseEditFR::btnCancelClick()
{
    // Cancel comes before Close, so unposted changes are dropped and not saved.
    dsData->DataSet()->Cancel();
    dsData->DataSet()->Close();
    TBaseRootFR::btnCancelClick();
}

} // namespace albarium
