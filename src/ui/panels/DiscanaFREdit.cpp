#include "DiscanaFREdit.h"

#include "BusyCursor.h"
#include "DBControls.h"
#include "dmBase.h"

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace albarium {

TEditDiscanaFR::TEditDiscanaFR(QWidget* owner) : TBaseEditFR(owner)
{
    setObjectName(QStringLiteral("EditDiscanaFR"));
    setDesignSize(457, 231);
    laTitle->setText(QStringLiteral("Диск"));

    taData->setConnection(dmMain->cnGeneral);
    taData->setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));

    pgDiscana = new QTabWidget(this);
    pgDiscana->setObjectName(QStringLiteral("pgDiscana"));
    pgDiscana->setDocumentMode(true);
    pgDiscana->setGeometry(2, 27, 455, 171);

    tsMainInfoEdit = new QWidget;
    tsMainInfoEdit->setObjectName(QStringLiteral("tsMainInfoEdit"));
    pnMainInfo = new QFrame(tsMainInfoEdit);
    pnMainInfo->setObjectName(QStringLiteral("pnMainInfo"));
    pnMainInfo->setFrameShape(QFrame::Panel);
    pnMainInfo->setFrameShadow(QFrame::Sunken);
    auto* fill = new QVBoxLayout(tsMainInfoEdit);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(pnMainInfo);

    auto label = [this](const char* name, const QString& caption, int left, int top) {
        auto* l = new QLabel(caption, pnMainInfo);
        l->setObjectName(QString::fromLatin1(name));
        l->move(left, top);
        return l;
    };
    label("laNumber", QStringLiteral("Номер"), 12, 14);
    label("laName", QStringLiteral("Название"), 12, 42);
    label("laCategory", QStringLiteral("Категория"), 12, 78);
    label("laType", QStringLiteral("Тип"), 12, 106);

    edNumber = new DBEdit(pnMainInfo);
    edNumber->setObjectName(QStringLiteral("edNumber"));
    edNumber->setGeometry(88, 10, 232, 21);
    edName = new DBEdit(pnMainInfo);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setGeometry(88, 40, 343, 21);
    cbCategory = new DBLookupComboBox(pnMainInfo);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbCategory->setGeometry(88, 72, 232, 21);
    cbType = new DBLookupComboBox(pnMainInfo);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->setGeometry(88, 104, 232, 21);
    setTabOrder(edNumber, edName);
    setTabOrder(edName, cbCategory);
    setTabOrder(cbCategory, cbType);

    edNumber->bind(dsData, QStringLiteral("Number"));
    edName->bind(dsData, QStringLiteral("Name"));
    cbCategory->setListSource(dmMain->dsCategory, QStringLiteral("IDCategory"),
                              QStringLiteral("CategoryName"));
    cbCategory->bind(dsData, QStringLiteral("Category"));
    cbType->setListSource(dmMain->dsType, QStringLiteral("IDType"), QStringLiteral("TypeName"));
    cbType->bind(dsData, QStringLiteral("Type"));
    pgDiscana->addTab(tsMainInfoEdit, QStringLiteral("Общая информация"));

    tsCommentEdit = new QWidget;
    tsCommentEdit->setObjectName(QStringLiteral("tsCommentEdit"));
    moCommentEdit = new DBMemo(tsCommentEdit);
    moCommentEdit->setObjectName(QStringLiteral("moCommentEdit"));
    auto* memoFill = new QVBoxLayout(tsCommentEdit);
    memoFill->setContentsMargins(0, 0, 0, 0);
    memoFill->addWidget(moCommentEdit);
    moCommentEdit->bind(dsData, QStringLiteral("Comment"));
    pgDiscana->addTab(tsCommentEdit, QStringLiteral("Комментарии"));
    raise();
    blBottom->raise();
    btnSave->raise();
    btnCancel->raise();
}

void ShowEditFrame(QPointer<TEditDiscanaFR>& slot, QWidget* owner, TFrameProc onSave, int discId)
{
    BusyCursor busy;
    if (!slot) {
        slot = new TEditDiscanaFR(owner);
        slot->FOnSave = std::move(onSave);
    }
    TEditDiscanaFR* frame = slot;
    frame->pgDiscana->setCurrentIndex(0);
    dmMain->taCategory->Open();
    dmMain->taType->Open();
    frame->taData->Close();
    frame->taData->setParameterValue(0, discId);
    frame->taData->Open();
    if (frame->taData->RecordCount() == 0)
        frame->taData->Insert();
    frame->ShowFrame();
}

} // namespace albarium
