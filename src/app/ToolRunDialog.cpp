/*
 * Starts the albarium-db tool with the stored arguments and no standard input, under an
 * application-modal progress dialog. A local event loop runs until the process finishes or fails
 * to start. Output lines reach the handler as they arrive. The first Отмена sends terminate,
 * removes the cancel button and arms a single-shot timer that kills the process after the grace
 * time. The ended process is then read into a Result, and toolMessage turns its standard error
 * into text for a message box.
 */
#include "ToolRunDialog.h"

#include "AccessImport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace albarium {

namespace {

// A command asked to stop cleans up after itself; one that does not within this time is
// ended.
constexpr int kCancelGraceMs = 10000;

} // namespace

ToolRunDialog::ToolRunDialog(QStringList arguments, Texts texts)
    : m_arguments(std::move(arguments)), m_texts(std::move(texts))
{
}

ToolRunDialog::Result ToolRunDialog::run(const QString& firstLabel, const LineHandler& onLine)
{
    QProcess process;
    process.setProgram(AccessImport::toolPath());
    process.setArguments(m_arguments);
    // A tool that reads its input gets end of file at once instead of waiting for input that never
    // comes.
    process.setStandardInputFile(QProcess::nullDevice());

    QProgressDialog dialog(firstLabel, QCoreApplication::translate("ToolRunDialog", "Отмена"), 0, 0,
                           QApplication::activeWindow());
    dialog.setObjectName(m_texts.objectName);
    dialog.setWindowTitle(m_texts.title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);

    QEventLoop loop;
    Result result;
    QTimer killer;
    killer.setSingleShot(true);
    QObject::connect(&killer, &QTimer::timeout, &process, &QProcess::kill);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &dialog, [&] {
        // Only complete lines are passed on; a partial line stays buffered until its newline
        // arrives.
        while (process.canReadLine())
            onLine(QString::fromUtf8(process.readLine()).trimmed(), dialog, result.cancelled);
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Other errors, such as a crash, are followed by finished, which quits the loop; a failed
    // start sends no finished, so it must quit the loop here.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        // The dialog can emit canceled more than once, for instance when it is closed, so later
        // signals neither restart the timer nor terminate again.
        if (result.cancelled)
            return;
        result.cancelled = true;
        dialog.setLabelText(m_texts.stopping);
        dialog.setCancelButton(nullptr);
        process.terminate();
        killer.start(kCancelGraceMs);
    });

    process.start();
    dialog.show();
    // A start that failed at once has already sent its error before the loop exists; running the
    // loop then would never end.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    // If the loop ends with the process still running, it is killed and waited for, so the local
    // QProcess is not destroyed with a live child.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    dialog.hide();

    result.started = process.error() != QProcess::FailedToStart;
    result.errorString = process.errorString();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    // Example: a normal exit with code 0 gives succeeded; code 2 or a crash leaves it false.
    result.succeeded = result.started && !result.crashed && process.exitCode() == 0;
    result.errors = process.readAllStandardError();
    return result;
}

QString ToolRunDialog::toolMessage(const QByteArray& errors, const QString& command)
{
    // Example: for command "import", the line "albarium-db import: no such table" becomes "no such
    // table"; other lines stay as they are.
    const QString prefix = QStringLiteral("albarium-db %1: ").arg(command);
    QStringList lines = QString::fromUtf8(errors).trimmed().split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.startsWith(prefix))
            line.remove(0, prefix.size());
    QString text = lines.join(QLatin1Char('\n')).trimmed();
    // A message box is no place for pages of text.
    constexpr int kMaxShown = 2000;
    // Example: 2500 characters become the first 2000 followed by "…".
    if (text.size() > kMaxShown)
        text = text.left(kMaxShown) + QStringLiteral("…");
    return text;
}

} // namespace albarium
