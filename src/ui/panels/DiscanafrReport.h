#pragma once

#include "BasefrQuery.h"
#include "DataSet.h"
#include "DataSource.h"

#include <QPointer>

class QLabel;
class QRadioButton;

namespace albarium {

class DBLookupComboBox;

// The report's scope: every disc, or the discs of one category.
class TReportFR : public TBaseQueryFR
{
    Q_OBJECT
public:
    explicit TReportFR(QWidget* owner);

    QRadioButton* rbAll;
    QRadioButton* rbCategory;
    QLabel* laCategory;
    // Says that the scope is chosen here, whatever the list's filter shows.
    QLabel* laFilterNote;
    DBLookupComboBox* cbCategory;
    DataSet* taData;
    DataSource* dsData;

    void RefreshFrame();

protected:
    QWidget* firstInput() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

void ShowReportFrame(QPointer<TReportFR>& slot, QWidget* owner, TFrameProc onQuery);

} // namespace albarium
