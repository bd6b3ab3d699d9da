#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class QProgressDialog;

namespace albarium {

// Runs one albarium-db command beside the window under a progress dialog with Отмена: the
// window keeps painting, each line the command prints goes to onLine, and Отмена asks the
// command to stop (SIGTERM), ending it for good when it has not stopped within a grace time.
class ToolRunDialog
{
public:
    struct Texts
    {
        QString objectName;
        QString title;
        QString stopping; // shown once Отмена was pressed
    };
    struct Result
    {
        bool started = false;
        bool cancelled = false;
        bool succeeded = false; // exited normally with status 0
        bool crashed = false;
        QString errorString; // why it could not start
        QByteArray errors;   // its standard error
    };
    // stopping: Отмена was pressed and the command is being stopped.
    using LineHandler =
        std::function<void(const QString& line, QProgressDialog& dialog, bool stopping)>;

    ToolRunDialog(QStringList arguments, Texts texts);
    Result run(const QString& firstLabel, const LineHandler& onLine);

    // The command's message without its own name in front, short enough for a message box.
    static QString toolMessage(const QByteArray& errors, const QString& command);

private:
    QStringList m_arguments;
    Texts m_texts;
};

} // namespace albarium
