/*
 * Runs albarium-db scan on one disc of a catalogue under a progress dialog. The tool's progress
 * lines fill in a count of entries read and the current folder, and label turns those into the
 * dialog's text. run maps the dialog's result to Done, Cancelled or Failed, and a failure leaves
 * the text to show in m_message.
 */
#include "DiscScanRun.h"

#include "AccessImport.h"
#include "ToolRunDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QProgressDialog>

namespace albarium {

namespace {

// The folder line is cut in the middle past this width, so the dialog does not grow wide.
constexpr int kFolderWidth = 420;

} // namespace

DiscScanRun::DiscScanRun(const QString& catalogue, qint64 disc, const QString& source)
    : m_catalogue(catalogue), m_disc(disc), m_source(source)
{
}

QString DiscScanRun::label() const
{
    // The folder is cut in the middle to 420 pixels of the application font. The count is
    // formatted for the locale, for example 12345 becomes 12,345 in an English locale.
    QString folder = m_folder;
    if (!folder.isEmpty())
        folder =
            QFontMetrics(QApplication::font()).elidedText(folder, Qt::ElideMiddle, kFolderWidth);
    return QCoreApplication::translate("DiscScanRun",
                                       "Сканирование «%1»\n\nПрочитано записей: %2\nПапка: %3")
        .arg(m_source, QLocale().toString(m_entries), folder);
}

// "entries N" and "folder PATH" lines, as the tool prints them with --progress.
void DiscScanRun::progress(const QString& line)
{
    // An entries line whose number is not a non-negative integer leaves the old count. A folder
    // line is taken verbatim after its prefix, spaces included.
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
    // The tool rolls its writes back when asked to stop.
    ToolRunDialog command(
        {QStringLiteral("scan"), m_catalogue, QStringLiteral("--id"), QString::number(m_disc),
         m_source, QStringLiteral("--progress")},
        {QStringLiteral("DiscScanProgress"),
         QCoreApplication::translate("DiscScanRun", "Сканирование диска"),
         QCoreApplication::translate("DiscScanRun", "Сканирование прерывается…")});
    const ToolRunDialog::Result result =
        command.run(label(), [this](const QString& line, QProgressDialog& dialog, bool stopping) {
            // The counters keep being updated while stopping, but the label is not replaced then.
            progress(line);
            if (!stopping)
                dialog.setLabelText(label());
        });

    if (!result.started) {
        // The path shown is the same albarium-db that AccessImport uses.
        m_message = QCoreApplication::translate(
                        "DiscScanRun", "Не удалось запустить программу сканирования «%1».\n\r%2")
                        .arg(AccessImport::toolPath(), result.errorString);
        return Outcome::Failed;
    }
    if (result.cancelled)
        return Outcome::Cancelled;
    if (result.succeeded)
        return Outcome::Done;
    // An empty detail, whether from a crash or from a tool message that gives nothing, selects the
    // fixed text instead.
    const QString detail = result.crashed
                               ? QString()
                               : ToolRunDialog::toolMessage(result.errors, QStringLiteral("scan"));
    m_message = detail.isEmpty() ? QCoreApplication::translate(
                                       "DiscScanRun",
                                       "Сканирование «%1» не удалось: программа сканирования "
                                       "завершилась аварийно. Прежнее содержимое диска сохранено.")
                                       .arg(m_source)
                                 : detail;
    return Outcome::Failed;
}

} // namespace albarium
