/*
 * Keeps every live Action in one process-wide list and, once an application and event dispatcher
 * exist, runs all their update handlers each time the event loop is about to wait. Triggering an
 * action goes through Execute, which refreshes it first and runs the execute handler only while it
 * is enabled.
 */
#include "Action.h"

#include "Application.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QList>
#include <QPointer>

namespace albarium {

namespace {

QList<Action*>& allActions()
{
    static QList<Action*> actions;
    return actions;
}

// Idle updates are hooked to the event dispatcher once, when the first action appears.
void hookIdleUpdates()
{
    static bool hooked = false;
    // Without an application nothing is hooked, and a later action retries.
    if (hooked || !QCoreApplication::instance())
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                         QCoreApplication::instance(), [] { Action::UpdateAll(); });
        hooked = true;
    }
}

} // namespace

Action::Action(QObject* parent) : QAction(parent)
{
    allActions().append(this);
    hookIdleUpdates();
    // Wrapped in guarded so an error thrown by the handler does not leave Qt's signal call.
    connect(this, &QAction::triggered, this, [this] { guarded([this] { Execute(); }); });
}

Action::~Action()
{
    allActions().removeOne(this);
}

bool Action::event(QEvent* event)
{
    // Returning true swallows the shortcut; when the owner widget is gone the QPointer is null and
    // the keys work everywhere again.
    if (event->type() == QEvent::Shortcut && m_shortcutOwner &&
        QApplication::focusWidget() != m_shortcutOwner)
        return true;
    return QAction::event(event);
}

bool Action::Execute()
{
    // Refreshes the enabled state first, so a stale state never lets the handler run.
    Update();
    if (!isEnabled() || !m_onExecute)
        return false;
    m_onExecute(this);
    return true;
}

void Action::Update()
{
    if (m_onUpdate)
        m_onUpdate(this);
}

void Action::UpdateAll()
{
    // An update handler may delete actions, so walk a guarded copy.
    QList<QPointer<Action>> actions;
    for (Action* action : std::as_const(allActions()))
        actions.append(action);
    for (const QPointer<Action>& action : actions)
        if (action)
            guarded([&] { action->Update(); });
}

} // namespace albarium
