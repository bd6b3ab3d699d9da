/*
 * Registers itself as the connection's wait observer for its whole lifetime and shows nothing
 * until a wait has lasted kShownAfter. From then on it shows an application-modal busy dialog, and
 * each call to waiting pumps events and reports whether Отмена was pressed. finished removes the
 * dialog and the cursor it pushed.
 */
#include "ServerWaitDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QProgressDialog>

namespace albarium {

ServerWaitDialog::ServerWaitDialog()
{
    Connection::setWaitObserver(this);
}

ServerWaitDialog::~ServerWaitDialog()
{
    // The observer is cleared only if it is still this one, so a newer observer set meanwhile
    // stays registered.
    if (Connection::waitObserver() == this)
        Connection::setWaitObserver(nullptr);
    delete m_dialog.data();
}

bool ServerWaitDialog::waiting(std::chrono::milliseconds elapsed)
{
    if (!m_dialog && elapsed >= kShownAfter && QApplication::instance()) {
        m_dialog = new QProgressDialog(
            QCoreApplication::translate("ServerWaitDialog", "Ожидание ответа сервера каталога…"),
            QCoreApplication::translate("ServerWaitDialog", "Отмена"), 0, 0,
            QApplication::activeWindow());
        m_dialog->setWindowTitle(QStringLiteral("Velmora-Albarium"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
        // The busy cursor of the action would hide that the dialog takes a click.
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    if (!m_dialog)
        return false;
    // The dialog could be destroyed while events are handled; the QPointer then reads null, hence
    // the second check.
    QCoreApplication::processEvents();
    return m_dialog && m_dialog->wasCanceled();
}

void ServerWaitDialog::finished()
{
    if (!m_dialog)
        return;
    // This pops the arrow cursor pushed when the dialog appeared; with no dialog there is nothing
    // to pop.
    QApplication::restoreOverrideCursor();
    delete m_dialog.data();
}

} // namespace albarium
