#pragma once

#include <QWidget>

class QToolBar;
class QFrame;
class QAction;

namespace albarium {

// The frame of the catalogue family's windows: a base panel holding a toolbar dock whose
// toolbar ends with Exit, the application's title and icon, and the rule that closing
// the family's last window ends the program.
class TBASERootFM : public QWidget
{
    Q_OBJECT
public:
    explicit TBASERootFM(QWidget* parent = nullptr);
    ~TBASERootFM() override;

    QFrame* pnBase;
    QFrame* tdMain;
    QToolBar* tbMain;
    QAction* TBSeparatorItem1;
    QAction* tbExit;

    void FormCreate();

protected:
    void closeEvent(QCloseEvent* event) override;
    void FormClose();
};

} // namespace albarium
