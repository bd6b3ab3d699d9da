/*
 * Shows warning, error and plain message boxes through one show method. When a hook is set, every
 * message goes to the hook instead and no box appears, which lets callers collect the messages
 * without a modal loop.
 */
#include "MessageDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace albarium {

namespace {
MessageDialogs::Hook& currentHook()
{
    // A function-local static is made on first use, so setHook works even before other static
    // objects are built.
    static MessageDialogs::Hook hook;
    return hook;
}
} // namespace

void MessageDialogs::warning(const QString& text)
{
    show(nullptr, Kind::Warning, QStringLiteral("Warning"), text);
}

void MessageDialogs::error(const QString& text)
{
    show(nullptr, Kind::Error, QStringLiteral("Error"), text);
}

void MessageDialogs::showError(const QString& title, const QString& text)
{
    show(nullptr, Kind::Error, title, text);
}

void MessageDialogs::plain(QWidget* owner, const QString& title, const QString& text)
{
    show(owner, Kind::Plain, title, text);
}

void MessageDialogs::setHook(Hook hook)
{
    currentHook() = std::move(hook);
}

void MessageDialogs::show(QWidget* owner, Kind kind, const QString& title, const QString& text)
{
    if (currentHook()) {
        currentHook()(kind, title, text);
        return;
    }
    // With no owner the box is parented to the active window, which may be null.
    QMessageBox box(kind == Kind::Warning ? QMessageBox::Warning
                    : kind == Kind::Error ? QMessageBox::Critical
                                          : QMessageBox::NoIcon,
                    title, text, QMessageBox::Ok, owner ? owner : QApplication::activeWindow());
    // A modal box shows the normal cursor, whatever a busy operation set.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    box.exec();
    // Only the arrow cursor pushed here is popped, so the busy cursor that was set before comes
    // back.
    if (busy)
        QApplication::restoreOverrideCursor();
}

} // namespace albarium
