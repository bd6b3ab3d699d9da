#pragma once

#include "BasefrRoot.h"

namespace albarium {

// A panel that gathers a request and hands it to its owner with Go.
class TBaseQueryFR : public TBaseRootFR
{
    Q_OBJECT
public:
    explicit TBaseQueryFR(QWidget* owner);

    QToolButton* tbQueryGo;
    QLabel* laTitle;
    TFrameProc FOnQuery;

    void tbQueryGoClick();

protected:
    void placeButtons() override;
    QAbstractButton* mainButton() const override;
};

} // namespace albarium
