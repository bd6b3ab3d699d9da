#pragma once

#include "BasefrRoot.h"
#include "DataSet.h"
#include "DataSource.h"

namespace albarium {

// A panel that edits one record of its own dataset, with Save and Cancel.
class TBaseEditFR : public TBaseRootFR
{
    Q_OBJECT
public:
    explicit TBaseEditFR(QWidget* owner);

    QToolButton* btnSave;
    QLabel* laTitle;
    DataSet* taData;
    DataSource* dsData;
    TFrameProc FOnSave;

    void dsDataStateChange();
    void btnSaveClick();

protected:
    // Raises, naming what is missing, when the record may not be saved as it stands.
    virtual void checkBeforeSave() {}
    void btnCancelClick() override;
    void placeButtons() override;
};

} // namespace albarium
