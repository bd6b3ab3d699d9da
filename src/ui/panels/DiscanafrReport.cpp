/*
 * Builds the report's query frame: a choice between all records and one category, a lookup box
 * over a category dataset on the general connection, and a note about the list filter. The two
 * radio buttons share a button group, and a click on either runs RefreshFrame, which enables the
 * box only while the category choice is checked. The category caption is a separate label; the
 * event filter turns a left-button release on it into a click on the radio button. ShowReportFrame
 * makes the frame once per slot, then on every showing opens the dataset, sets key 1 in the box
 * and refreshes before showing it.
 */
#include "DiscanafrReport.h"

#include "BusyCursor.h"
#include "CatalogueSchema.h"
#include "DBControls.h"
#include "dmBase.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace albarium {

TReportFR::TReportFR(QWidget* owner)
    : TBaseQueryFR(owner), taData(new DataSet(this)), dsData(new DataSource(taData, this))
{
    setObjectName(QStringLiteral("ReportFR"));
    // Taller by one line than the scope's choices need: the line about the filter.
    setDesignSize(255, 121);
    laTitle->setText(QCoreApplication::translate("DiscanafrReport", "Отчёт"));
    tbQueryGo->setText(QCoreApplication::translate("DiscanafrReport", "Создать"));
    tbQueryGo->setIcon(TdmMain::imToolBar(37));

    taData->setObjectName(QStringLiteral("taData"));
    taData->setConnection(dmMain->cnGeneral);
    taData->setCommandText(QStringLiteral("select * from CDCategory"));
    taData->declareField(QStringLiteral("IDCategory"), FieldKind::AutoInc, 0, true);
    taData->declareField(QStringLiteral("CategoryName"), FieldKind::WideString,
                         schema::CatalogueSchema::width(u"CDCategory", u"CategoryName"));

    rbAll = new QRadioButton(QCoreApplication::translate("DiscanafrReport", "Все записи"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbAll->setGeometry(8, 30, 120, 18);
    // The choice's caption is a label of the category box, so that a screen reader names
    // the box by it; a click on the caption still makes the choice.
    rbCategory = new QRadioButton(this);
    rbCategory->setObjectName(QStringLiteral("rbCategory"));
    rbCategory->setAccessibleName(QCoreApplication::translate("DiscanafrReport", "Категория"));
    rbCategory->setGeometry(8, 52, 94, 18);
    QStyleOptionButton option;
    option.initFrom(rbCategory);
    option.text = QCoreApplication::translate("DiscanafrReport", "Категория");
    // The contents rectangle starts where the style draws the button's text, just after the
    // indicator. The button is cut to that width so it covers only the indicator, and the label
    // takes the rest: with contents starting at x=20, the button is 20 wide and the label runs
    // from x=28 at width 76, ending at 104 where the box begins.
    const QRect caption =
        rbCategory->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, rbCategory);
    rbCategory->setGeometry(8, 52, caption.left(), 18);
    laCategory = new QLabel(QCoreApplication::translate("DiscanafrReport", "Категория"), this);
    laCategory->setObjectName(QStringLiteral("laCategory"));
    laCategory->setGeometry(8 + caption.left(), 52, 96 - caption.left(), 18);
    // Without the filter a click on the label would not check rbCategory.
    laCategory->installEventFilter(this);
    cbCategory = new DBLookupComboBox(this);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbCategory->setGeometry(104, 50, 145, 21);
    cbCategory->setListSource(dsData, QStringLiteral("IDCategory"), QStringLiteral("CategoryName"));
    cbCategory->setAccessibleName(laCategory->text());
    laCategory->setBuddy(cbCategory);

    laFilterNote = new QLabel(
        QCoreApplication::translate("DiscanafrReport", "Без учёта фильтра списка."), this);
    laFilterNote->setObjectName(QStringLiteral("laFilterNote"));
    laFilterNote->setGeometry(8, 74, 241, 16);
    laFilterNote->setWordWrap(true);

    auto* group = new QButtonGroup(this);
    group->addButton(rbAll);
    group->addButton(rbCategory);
    rbAll->setChecked(true);
    connect(rbAll, &QRadioButton::clicked, this, &TReportFR::RefreshFrame);
    connect(rbCategory, &QRadioButton::clicked, this, &TReportFR::RefreshFrame);
    setTabOrder(rbAll, rbCategory);
    setTabOrder(rbCategory, cbCategory);
    // Run once by hand because setChecked does not emit clicked, so the box starts disabled while
    // rbAll is checked.
    RefreshFrame();
}

void TReportFR::RefreshFrame()
{
    cbCategory->setEnabled(rbCategory->isChecked());
}

bool TReportFR::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == laCategory && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        rbCategory->click();
        // Returning true keeps the label from handling the release.
        return true;
    }
    return TBaseQueryFR::eventFilter(watched, event);
}

QWidget* TReportFR::firstInput() const
{
    // Focus starts on whichever choice is checked.
    return rbCategory->isChecked() ? rbCategory : rbAll;
}

void ShowReportFrame(QPointer<TReportFR>& slot, QWidget* owner, TFrameProc onQuery)
{
    BusyCursor busy;
    // The QPointer is null again once the frame is deleted, and a new one is made; FOnQuery is set
    // only when the frame is made, so a later call's onQuery is not used while the frame lives.
    if (!slot) {
        slot = new TReportFR(owner);
        slot->FOnQuery = std::move(onQuery);
    }
    slot->taData->Open();
    // Every showing puts the box back on key 1, so the category chosen last time is not kept; the
    // checked choice is kept, and RefreshFrame sets the box's enabled state to match it.
    slot->cbCategory->setKeyValue(QVariant::fromValue<quint8>(1));
    slot->RefreshFrame();
    slot->ShowFrame();
}

} // namespace albarium
