#pragma once

#include <QStyledItemDelegate>

namespace albarium {

// Draws cells as usual; a cell whose text is cut by its column shows the whole text in
// its tooltip, and a cell that shows everything has none.
class CutTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the cell's text is wider than the room its column gives it.
    bool isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace albarium
