#pragma once

#include "Connection.h"

#include <QPointer>

class QProgressDialog;

namespace albarium {

// The window's side of a wait on the catalogue's server: after a moment a modal dialog
// says that the program waits, with Отмена, which cancels the statement on the server.
// The window keeps being drawn meanwhile, and takes no other input.
class ServerWaitDialog final : public ServerWaitObserver
{
public:
    // How long a wait goes unshown: most answers come sooner.
    static constexpr std::chrono::milliseconds kShownAfter{300};

    ServerWaitDialog();
    ~ServerWaitDialog() override;
    ServerWaitDialog(const ServerWaitDialog&) = delete;
    ServerWaitDialog& operator=(const ServerWaitDialog&) = delete;

    bool waiting(std::chrono::milliseconds elapsed) override;
    void finished() override;

private:
    QPointer<QProgressDialog> m_dialog;
};

} // namespace albarium
