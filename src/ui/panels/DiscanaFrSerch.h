#pragma once

#include "BasefrQuery.h"

#include <QPointer>

class QRadioButton;
class QLineEdit;
class QLabel;

namespace albarium {

// The search request: a number, a name, or a piece of a comment.
class TSearchFR : public TBaseQueryFR
{
    Q_OBJECT
public:
    explicit TSearchFR(QWidget* owner);

    QRadioButton* rbNumber;
    QRadioButton* rbName;
    QLineEdit* edNumber;
    QLineEdit* edName;
    QLabel* StaticText1;
    QRadioButton* rbComent;
    QLineEdit* edComent;

    void RefreshFrame();

protected:
    QWidget* firstInput() const override;
};

void ShowSearchFrame(QPointer<TSearchFR>& slot, QWidget* owner, TFrameProc onQuery);

} // namespace albarium
