#pragma once

#include "CutTextDelegate.h"

#include <QList>
#include <QPointer>
#include <utility>

namespace albarium {

class DataSet;
class FilterWords;

// Draws the list's cells, marking in each the parts the list's filter matched, so a person
// sees why a disc is shown.
class FilterMarkDelegate : public CutTextDelegate
{
    Q_OBJECT
public:
    FilterMarkDelegate(DataSet* list, QObject* parent = nullptr);

    // Where the words stand in the text, as (start, length) in its own characters, in
    // order and without overlaps; folded as matching folds, so "ЁЛ" marks "ел".
    static QList<std::pair<int, int>> marks(const QString& text, const FilterWords& words);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QPointer<DataSet> m_list;
};

} // namespace albarium
