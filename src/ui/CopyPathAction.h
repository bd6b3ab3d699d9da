#pragma once

#include <QAction>

#include <functional>

class QAbstractItemView;
class QModelIndex;

namespace albarium {

// "Копировать путь" on a view of files: Ctrl+C (the desktop's Copy) or the view's context
// menu puts the current file's path on the clipboard, to paste where the file is wanted.
class CopyPathAction : public QAction
{
    Q_OBJECT
public:
    using PathOf = std::function<QString(const QModelIndex& current)>;

    CopyPathAction(QAbstractItemView* view, PathOf pathOf);

private:
    void copy();

    QAbstractItemView* m_view;
    PathOf m_pathOf;
};

} // namespace albarium
