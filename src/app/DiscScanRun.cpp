#include "DiscScanRun.h"

#include "AccessImport.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

namespace albarium {

namespace {

// A stopped scan rolls its transaction back at once; one that does not within this time is
// ended, which the catalogue survives the same way.
constexpr int kCancelGraceMs = 10000;
// The folder line is cut in the middle past this width, so the dialog does not grow wide.
constexpr int kFolderWidth = 420;

// The tool's message without its own name in front, short enough for a message box.
QString toolMessage(const QByteArray& errors)
{
    const QString prefix = QStringLiteral("albarium-db scan: ");
    QStringList lines = QString::fromUtf8(errors).trimmed().split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.startsWith(prefix))
            line.remove(0, prefix.size());
    QString text = lines.join(QLatin1Char('\n')).trimmed();
    constexpr int kMaxShown = 2000;
    if (text.size() > kMaxShown)
        text = text.left(kMaxShown) + QStringLiteral("…");
    return text;
}

} // namespace

DiscScanRun::DiscScanRun(const QString& catalogue, qint64 disc, const QString& source)
    : m_catalogue(catalogue), m_disc(disc), m_source(source)
{
}

QString DiscScanRun::label() const
{
    QString folder = m_folder;
    if (!folder.isEmpty())
        folder =
            QFontMetrics(QApplication::font()).elidedText(folder, Qt::ElideMiddle, kFolderWidth);
    return QStringLiteral("Сканирование «%1»\n\nПрочитано записей: %2\nПапка: %3")
        .arg(m_source, QLocale().toString(m_entries), folder);
}

// "entries N" and "folder PATH" lines, as the tool prints them with --progress.
void DiscScanRun::progress(const QString& line)
{
    const QString entries = QStringLiteral("entries ");
    const QString folder = QStringLiteral("folder ");
    if (line.startsWith(entries)) {
        bool ok = false;
        const qint64 count = line.mid(entries.size()).toLongLong(&ok);
        if (ok && count >= 0)
            m_entries = count;
    } else if (line.startsWith(folder)) {
        m_folder = line.mid(folder.size());
    }
}

DiscScanRun::Outcome DiscScanRun::run()
{
    const QString tool = AccessImport::toolPath();
    QProcess process;
    process.setProgram(tool);
    process.setArguments({QStringLiteral("scan"), m_catalogue, QStringLiteral("--id"),
                          QString::number(m_disc), m_source, QStringLiteral("--progress")});
    process.setStandardInputFile(QProcess::nullDevice());

    QProgressDialog dialog(label(), QStringLiteral("Отмена"), 0, 0, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("DiscScanProgress"));
    dialog.setWindowTitle(QStringLiteral("Сканирование диска"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);

    QEventLoop loop;
    bool cancelled = false;
    QTimer killer;
    killer.setSingleShot(true);
    QObject::connect(&killer, &QTimer::timeout, &process, &QProcess::kill);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &dialog, [&] {
        while (process.canReadLine())
            progress(QString::fromUtf8(process.readLine()).trimmed());
        if (!cancelled)
            dialog.setLabelText(label());
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        if (cancelled)
            return;
        cancelled = true;
        dialog.setLabelText(QStringLiteral("Сканирование прерывается…"));
        dialog.setCancelButton(nullptr);
        // The tool rolls its writes back when asked to stop.
        process.terminate();
        killer.start(kCancelGraceMs);
    });

    process.start();
    dialog.show();
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    dialog.hide();

    if (process.error() == QProcess::FailedToStart) {
        m_message = QStringLiteral("Не удалось запустить программу сканирования «%1».\n\r%2")
                        .arg(tool, process.errorString());
        return Outcome::Failed;
    }
    if (cancelled)
        return Outcome::Cancelled;
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return Outcome::Done;
    const QString detail = process.exitStatus() == QProcess::CrashExit
                               ? QString()
                               : toolMessage(process.readAllStandardError());
    m_message = detail.isEmpty()
                    ? QStringLiteral("Сканирование «%1» не удалось: программа сканирования "
                                     "завершилась аварийно. Прежнее содержимое диска сохранено.")
                          .arg(m_source)
                    : detail;
    return Outcome::Failed;
}

} // namespace albarium
