#pragma once

#include "BasefrEdit.h"

#include <QPointer>

class QTabWidget;
class QFrame;

namespace albarium {

class DBEdit;
class DBMemo;
class DBLookupComboBox;

// The disc editor: adds a disc or changes one, in the window's bottom-right corner.
class TEditDiscanaFR : public TBaseEditFR
{
    Q_OBJECT
public:
    explicit TEditDiscanaFR(QWidget* owner);

    QTabWidget* pgDiscana;
    QWidget* tsMainInfoEdit;
    QFrame* pnMainInfo;
    DBEdit* edNumber;
    DBEdit* edName;
    DBLookupComboBox* cbCategory;
    DBLookupComboBox* cbType;
    QWidget* tsCommentEdit;
    DBMemo* moCommentEdit;

protected:
    QWidget* firstInput() const override;
    QAbstractButton* mainButton() const override;
    void checkBeforeSave() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Opens the editor on the disc (-1: a new disc), creating it on first use. A new disc gets
// the category given, when one is (> 0). Returns false, showing nothing, when the disc asked
// for no longer exists.
bool ShowEditFrame(QPointer<TEditDiscanaFR>& slot, QWidget* owner, TFrameProc onSave, int discId,
                   int newDiscCategory = 0);

} // namespace albarium
