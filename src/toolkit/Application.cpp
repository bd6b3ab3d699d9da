/*
 * Owns the forms created through it, runs the message loop with a start-up status, and sends every
 * exception to one handler. A form's creation handler runs under guarded; if it throws, start-up
 * is marked failed and Run returns 1 without entering exec. notify drops shortcuts aimed at
 * widgets behind an open pop-up and catches exceptions thrown during event delivery, passing them
 * to HandleException. The error hooks are function-local statics, so they can be set before any
 * application object exists and apply to every instance.
 */
#include "Application.h"

#include "AppError.h"
#include "DBControls.h"
#include "DesktopFont.h"
#include "MachineNumbers.h"
#include "MessageDialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

namespace albarium {

namespace {
// A function-local static, so the hook exists before any TApplication and outlives it;
// setErrorHook writes it here.
TApplication::ErrorHook& errorHook()
{
    static TApplication::ErrorHook hook;
    return hook;
}

TApplication::AfterErrorHook& afterErrorHook()
{
    static TApplication::AfterErrorHook hook;
    return hook;
}

// While a menu or another pop-up is open, the keys are the pop-up's: a window's command key
// that Qt would still hand to a control behind it (Del to the grid that keeps the focus
// under a menu) does nothing.
bool shortcutBehindPopup(QObject* receiver, const QEvent* event)
{
    if (event->type() != QEvent::Shortcut)
        return false;
    const QWidget* popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    QObject* owner = receiver;
    // A QShortcut is not a widget, so the widget it belongs to, its parent, is compared with the
    // pop-up instead.
    if (qobject_cast<QShortcut*>(receiver))
        owner = receiver->parent();
    const auto* widget = qobject_cast<QWidget*>(owner);
    // A receiver that is not a widget counts as behind the pop-up; a shortcut passes only when it
    // belongs to the pop-up itself or to one of its descendants.
    return !widget || (widget != popup && !popup->isAncestorOf(widget));
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    keepMachineNumbersPlain();
    // Closing windows does not end the loop on its own; only quit(), as Terminate calls it, does.
    setQuitOnLastWindowClosed(false);
    installAccessibleBoxes();
}

TApplication::~TApplication()
{
    // Forms created through the application die with it, before QApplication goes.
    for (const QPointer<QWidget>& form : std::as_const(m_forms))
        delete form.data();
}

void TApplication::adoptForm(QWidget* form)
{
    followDesktopFont(form);
    m_forms.append(form);
}

TApplication* TApplication::instance()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

TApplication* Application()
{
    return TApplication::instance();
}

QString TApplication::ExeName() const
{
    return applicationFilePath();
}

void TApplication::setMainForm(QWidget* form)
{
    // Only the first form is kept. A later call takes effect only after that form has been deleted
    // and the QPointer has become null.
    if (!m_mainForm)
        m_mainForm = form;
}

int TApplication::Run()
{
    if (m_terminated || !m_mainForm) {
        // Having no main form is a failure (status 1) even when nothing called setStartupFailed; a
        // Terminate before Run keeps the recorded code.
        if (!m_terminated && m_exitCode == 0)
            m_exitCode = 1;
        return m_exitCode;
    }
    const int status = exec();
    // A failure recorded before or during the loop overrides the status that exec returns.
    return m_exitCode != 0 ? m_exitCode : status;
}

void TApplication::resetRunState()
{
    m_terminated = false;
    m_exitCode = 0;
    m_mainForm = nullptr;
}

void TApplication::Terminate()
{
    // quit() before exec() is lost; the flag makes Run return at once instead.
    m_terminated = true;
    quit();
}

void TApplication::runCreateHandler(const std::function<void()>& handler)
{
    if (!guarded(handler))
        setStartupFailed();
}

void TApplication::HandleException(const std::exception& error)
{
    const auto* appError = dynamic_cast<const AppError*>(&error);
    // An AppError supplies its own message; any other exception gives what(), read as UTF-8.
    const QString message = appError ? appError->message() : QString::fromUtf8(error.what());
    if (errorHook())
        errorHook()(message);
    else
        MessageDialogs::showError(
            m_title.isEmpty() ? QCoreApplication::translate("MessageDialogs", "Ошибка") : m_title,
            message);
    // Runs whether the message went to the hook or to a message box.
    if (afterErrorHook())
        afterErrorHook()();
}

void TApplication::setAfterErrorHook(AfterErrorHook hook)
{
    afterErrorHook() = std::move(hook);
}

void TApplication::setErrorHook(ErrorHook hook)
{
    errorHook() = std::move(hook);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Returning true marks the shortcut as handled, so no widget receives it.
    if (shortcutBehindPopup(receiver, event))
        return true;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(error);
    }
    // An event whose handler threw is reported to Qt as not handled.
    return false;
}

bool guarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        // Without a TApplication instance, such as under a plain QCoreApplication, the error only
        // goes to the log.
        if (TApplication* app = Application())
            app->HandleException(error);
        else
            qWarning("%s", error.what());
    }
    return false;
}

} // namespace albarium
