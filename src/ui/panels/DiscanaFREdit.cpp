/*
 * A disc editor panel that shows one row of Discana, selected by the :ID parameter, on two tabs.
 * The first tab edits the number and name and picks the category and type from lists in dmMain;
 * the second edits the comment. Ctrl+Enter in the comment saves, and saving is refused while both
 * number and name are blank. ShowEditFrame creates one panel per slot, reloads the requested row
 * or inserts a new one, and then shows the panel.
 */
#include "DiscanaFREdit.h"

#include "AppError.h"
#include "BusyCursor.h"
#include "DBControls.h"
#include "dmBase.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace albarium {

TEditDiscanaFR::TEditDiscanaFR(QWidget* owner) : TBaseEditFR(owner)
{
    setObjectName(QStringLiteral("EditDiscanaFR"));
    // Setting the design size also lays the title, the bottom line and the buttons out along 457 ×
    // 231.
    setDesignSize(457, 231);
    laTitle->setText(QCoreApplication::translate("DiscanaFREdit", "Диск"));

    taData->setConnection(dmMain->cnGeneral);
    // ShowEditFrame fills the one parameter, index 0, with the disc id before each Open.
    taData->setCommandText(QStringLiteral("SELECT * FROM Discana WHERE IDDisc = :ID"));

    pgDiscana = new QTabWidget(this);
    pgDiscana->setObjectName(QStringLiteral("pgDiscana"));
    pgDiscana->setDocumentMode(true);
    pgDiscana->setGeometry(2, 27, 455, 171);

    // Parented at once, so its captions are measured in the panel's font.
    tsMainInfoEdit = new QWidget(pgDiscana);
    tsMainInfoEdit->setObjectName(QStringLiteral("tsMainInfoEdit"));
    pnMainInfo = new QFrame(tsMainInfoEdit);
    pnMainInfo->setObjectName(QStringLiteral("pnMainInfo"));
    pnMainInfo->setFrameShape(QFrame::Panel);
    pnMainInfo->setFrameShadow(QFrame::Sunken);
    // The layout makes the sunken panel fill the whole tab.
    auto* fill = new QVBoxLayout(tsMainInfoEdit);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(pnMainInfo);

    auto label = [this](const char* name, const QString& caption, int left, int top) {
        auto* l = new QLabel(caption, pnMainInfo);
        l->setObjectName(QString::fromLatin1(name));
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    QLabel* laNumber =
        label("laNumber", QCoreApplication::translate("DiscanaFREdit", "Номер"), 12, 14);
    QLabel* laName =
        label("laName", QCoreApplication::translate("DiscanaFREdit", "Название"), 12, 42);
    QLabel* laCategory =
        label("laCategory", QCoreApplication::translate("DiscanaFREdit", "Категория"), 12, 78);
    QLabel* laType = label("laType", QCoreApplication::translate("DiscanaFREdit", "Тип"), 12, 106);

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
    // Each caption is tied to its input, so the caption names the input and leads to it.
    laNumber->setBuddy(edNumber);
    laName->setBuddy(edName);
    laCategory->setBuddy(cbCategory);
    laType->setBuddy(cbType);
    setTabOrder(edNumber, edName);
    setTabOrder(edName, cbCategory);
    setTabOrder(cbCategory, cbType);

    edNumber->bind(dsData, QStringLiteral("Number"));
    edName->bind(dsData, QStringLiteral("Name"));
    // The combo shows CategoryName but stores the matching IDCategory in the disc's Category
    // column; the type combo works the same way.
    cbCategory->setListSource(dmMain->dsCategory, QStringLiteral("IDCategory"),
                              QStringLiteral("CategoryName"));
    cbCategory->bind(dsData, QStringLiteral("Category"));
    cbType->setListSource(dmMain->dsType, QStringLiteral("IDType"), QStringLiteral("TypeName"));
    cbType->bind(dsData, QStringLiteral("Type"));
    pgDiscana->addTab(tsMainInfoEdit,
                      QCoreApplication::translate("DiscanaFREdit", "Общая информация"));

    // The tab page is created without a parent; addTab takes it in below.
    tsCommentEdit = new QWidget;
    tsCommentEdit->setObjectName(QStringLiteral("tsCommentEdit"));
    moCommentEdit = new DBMemo(tsCommentEdit);
    moCommentEdit->setObjectName(QStringLiteral("moCommentEdit"));
    moCommentEdit->setAccessibleName(QCoreApplication::translate("DiscanaFREdit", "Комментарии"));
    auto* memoFill = new QVBoxLayout(tsCommentEdit);
    memoFill->setContentsMargins(0, 0, 0, 0);
    memoFill->addWidget(moCommentEdit);
    moCommentEdit->bind(dsData, QStringLiteral("Comment"));
    // The filter intercepts Ctrl+Enter before the memo would treat it as a new line.
    moCommentEdit->installEventFilter(this);
    pgDiscana->addTab(tsCommentEdit, QCoreApplication::translate("DiscanaFREdit", "Комментарии"));
    raise();
    // The bottom line and buttons were created before the tab widget, so they are raised to stay
    // above it.
    blBottom->raise();
    btnSave->raise();
    btnCancel->raise();
}

QWidget* TEditDiscanaFR::firstInput() const
{
    // On show, the focus goes to the number.
    return edNumber;
}

QAbstractButton* TEditDiscanaFR::mainButton() const
{
    return btnSave;
}

bool TEditDiscanaFR::eventFilter(QObject* watched, QEvent* event)
{
    // In the comment Enter starts a new line; Ctrl+Enter saves.
    if (watched == moCommentEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            // With Save disabled, nothing is saved, but the key is still consumed and adds no
            // line.
            if (btnSave->isEnabled())
                btnSave->click();
            return true;
        }
    }
    return TBaseEditFR::eventFilter(watched, event);
}

void TEditDiscanaFR::checkBeforeSave()
{
    // A disc with neither number nor name shows as an empty row nobody can tell apart.
    const auto given = [this](const char* column) {
        // A column missing from the dataset counts as not given.
        const int at = taData->fieldIndex(QString::fromLatin1(column));
        return at >= 0 && !taData->currentValue(at).toString().trimmed().isEmpty();
    };
    // For example, a number of "  " and an empty name are both blank after trimming, so the save
    // is refused.
    if (given("Number") || given("Name"))
        return;
    // Before throwing, the panel brings the first tab forward and focuses the number, so the user
    // lands on what is missing.
    pgDiscana->setCurrentWidget(tsMainInfoEdit);
    edNumber->setFocus();
    throw AppError(QCoreApplication::translate(
        "DiscanaFREdit", "Диск не сохранён: укажите его номер или название."));
}

bool ShowEditFrame(QPointer<TEditDiscanaFR>& slot, QWidget* owner, TFrameProc onSave, int discId,
                   int newDiscCategory)
{
    BusyCursor busy;
    if (!slot) {
        slot = new TEditDiscanaFR(owner);
        // The callback is kept only when the panel is created; later calls on the same slot ignore
        // theirs.
        slot->FOnSave = std::move(onSave);
    }
    TEditDiscanaFR* frame = slot;
    frame->pgDiscana->setCurrentIndex(0);
    // The category and type lists are opened so both combos have something to show.
    dmMain->taCategory->Open();
    dmMain->taType->Open();
    // The dataset is closed before the parameter changes, so the next Open runs the query again
    // for the new id.
    frame->taData->Close();
    frame->taData->setParameterValue(0, discId);
    frame->taData->Open();
    // No row means either a new disc (a negative id, for example -1) or a disc that is gone (for
    // example 42 deleted), which returns false with the dataset closed.
    if (frame->taData->RecordCount() == 0) {
        if (discId >= 0) {
            frame->taData->Close();
            return false;
        }
        frame->taData->Insert();
        // Added while one category is shown, the disc belongs there unless the user says
        // otherwise; it would not be in the list being viewed.
        const int category = frame->taData->fieldIndex(QStringLiteral("Category"));
        // The category is preset only when one is given (greater than 0) and the column exists.
        if (newDiscCategory > 0 && category >= 0)
            frame->taData->setCurrentValue(category, newDiscCategory);
    }
    // The panel is shown over its owner, anchored bottom-right by the base class.
    frame->ShowFrame();
    return true;
}

} // namespace albarium
