#include "CopyPathAction.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace albarium {

CopyPathAction::CopyPathAction(QAbstractItemView* view, PathOf pathOf)
    : QAction(QCoreApplication::translate("CopyPathAction", "Копировать путь"), view), m_view(view),
      m_pathOf(std::move(pathOf))
{
    setObjectName(QStringLiteral("acCopyPath"));
    setShortcut(QKeySequence::Copy);
    // Only while the view has the focus: Ctrl+C in a text box stays the box's own.
    setShortcutContext(Qt::WidgetShortcut);
    view->addAction(this);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(this, &QAction::triggered, this, &CopyPathAction::copy);
}

void CopyPathAction::copy()
{
    // Without a current file there is nothing to copy, and the clipboard keeps what it has.
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return;
    const QString path = m_pathOf(current);
    if (!path.isEmpty())
        QGuiApplication::clipboard()->setText(path);
}

} // namespace albarium
