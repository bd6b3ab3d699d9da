/*
 * Brings an Access catalogue over into a new one by running albarium-db import-access as a child
 * process, after asking the user and choosing where the new file goes. offer asks the question;
 * when the default target already exists, pickFolder chooses a folder that has no catalogue yet.
 * ImportRun then runs the tool, and its progress lines update the dialog until the tool ends. Only
 * a Done outcome writes the new path to DBPath, so a refusal, a cancel or a failure leaves the
 * stored path as it was. toolPath and setToolPath share one stored override path.
 */
#include "AccessImport.h"

#include "ToolRunDialog.h"
#include "VelmoraRegistry.h"
#include "dmBase.h"

#include "MessageDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>

namespace albarium {

namespace {

// The same file name is used for the default target and for the test of whether a chosen folder is
// already taken.
const QString kCatalogueName = QStringLiteral("Albarium.mdb");
const QString kLineBreak = QStringLiteral("\n\r");

// This local static stays empty until setToolPath fills it. While it is empty, toolPath falls back
// to the tool beside the program.
QString& toolOverride()
{
    static QString path;
    return path;
}

// The normal cursor while the user answers, whatever a busy start-up step set.
class NormalCursor
{
public:
    // The arrow is pushed only when some override cursor is already active. That way the
    // destructor pops exactly what the constructor pushed, and the busy cursor underneath comes
    // back once the user has answered.
    NormalCursor() : m_busy(QApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~NormalCursor()
    {
        if (m_busy)
            QApplication::restoreOverrideCursor();
    }
    // Copies are deleted because a copy would restore the cursor a second time and pop an override
    // it never pushed.
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    bool m_busy;
};

// A folder for the new catalogue that holds no Albarium.mdb yet, or nothing when the user
// gives up.
QString pickFolder(const QString& start)
{
    // The dialog reopens after each warning and starts again at the same folder. Only a cancel or
    // a folder without Albarium.mdb ends the loop.
    for (;;) {
        QFileDialog dialog(QApplication::activeWindow(),
                           QCoreApplication::translate(
                               "AccessImport", "Папка для нового каталога ( Albarium.mdb )"),
                           start);
        dialog.setObjectName(QStringLiteral("AccessTargetFolder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        dialog.setLabelText(QFileDialog::Accept,
                            QCoreApplication::translate("AccessImport", "Выбрать"));
        dialog.setLabelText(QFileDialog::Reject,
                            QCoreApplication::translate("AccessImport", "Отмена"));
        // A cancel, or an accept with nothing selected, gives an empty string, and offer treats
        // that as the user giving up.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString folder = dialog.selectedFiles().constFirst();
        // Any existing Albarium.mdb blocks the folder, so an existing catalogue is never replaced.
        if (!QFileInfo::exists(QDir(folder).filePath(kCatalogueName)))
            return folder;
        MessageDialogs::warning(
            QCoreApplication::translate("AccessImport",
                                        "В папке «%1» уже есть файл Albarium.mdb; он не "
                                        "будет заменён. Выберите другую папку.")
                .arg(folder));
    }
}

enum class Outcome
{
    Done,
    Cancelled,
    Failed
};

// Runs the import with a progress dialog; the window keeps answering meanwhile.
class ImportRun
{
public:
    ImportRun(const QString& source, const QString& target) : m_source(source), m_target(target) {}

    // The checks run in a fixed order. A tool that never started fails with the system's error
    // text. A cancel counts before any exit status. Success needs both the tool's own report and
    // the target file existing. Otherwise the message names a crash or quotes what the tool wrote
    // to its error output.
    Outcome run()
    {
        ToolRunDialog command(
            {QStringLiteral("import-access"), m_source, m_target, QStringLiteral("--progress")},
            // The tool removes what it made when asked to stop.
            {QStringLiteral("AccessImportProgress"),
             QCoreApplication::translate("AccessImport", "Перенос каталога Microsoft Access"),
             QCoreApplication::translate("AccessImport", "Перенос прерывается…")});
        // The arrow cursor stays for the whole run of the progress dialog and is restored when run
        // returns.
        const NormalCursor cursor;
        const ToolRunDialog::Result result =
            command.run(label(), [this](const QString& line, QProgressDialog& dialog, bool) {
                progress(line, dialog);
            });

        if (!result.started) {
            m_message = QCoreApplication::translate("AccessImport",
                                                    "Не удалось запустить программу переноса «%1».")
                            .arg(AccessImport::toolPath()) +
                        kLineBreak + result.errorString;
            return Outcome::Failed;
        }
        if (result.cancelled)
            return Outcome::Cancelled;
        if (result.succeeded && QFileInfo(m_target).isFile())
            return Outcome::Done;
        const QString detail =
            result.crashed
                ? QCoreApplication::translate("AccessImport",
                                              "Программа переноса завершилась аварийно.")
                : ToolRunDialog::toolMessage(result.errors, QStringLiteral("import-access"));
        // The tool's detail goes on its own line, and only when there is one, so the message never
        // ends with an empty line.
        m_message = QCoreApplication::translate(
                        "AccessImport",
                        "Не удалось перенести каталог Microsoft Access «%1»; новый каталог не "
                        "создан.")
                        .arg(m_source) +
                    (detail.isEmpty() ? QString() : kLineBreak + detail);
        return Outcome::Failed;
    }

    QString message() const { return m_message; }

private:
    // The " из N" part is added only after a total line has arrived. For example, "total 120" then
    // "discs 45" gives a last line of 45 из 120.
    QString label() const
    {
        QString text =
            QCoreApplication::translate("AccessImport",
                                        "Перенос дисков из «%1»\nв «%2»\n\nПеренесено дисков: %3")
                .arg(m_source, m_target)
                .arg(m_done);
        if (m_total >= 0)
            text += QCoreApplication::translate("AccessImport", " из %1").arg(m_total);
        return text;
    }

    // "total N" once, then "discs N" as the discs are written.
    void progress(const QString& line, QProgressDialog& dialog)
    {
        // A line is ignored unless it is exactly two space-separated words and the second is a
        // non-negative integer. For "discs 45" with a total of 120, the value becomes min(45, 120)
        // = 45. The maximum is clamped to INT_MAX because QProgressDialog takes an int.
        const QStringList parts = line.split(QLatin1Char(' '));
        bool ok = false;
        const qint64 count = parts.value(1).toLongLong(&ok);
        if (parts.size() != 2 || !ok || count < 0)
            return;
        if (parts.first() == QLatin1String("total")) {
            m_total = count;
            dialog.setMaximum(int(std::min<qint64>(count, INT_MAX)));
        } else if (parts.first() == QLatin1String("discs")) {
            m_done = count;
            if (m_total >= 0)
                dialog.setValue(int(std::min<qint64>(count, m_total)));
        }
        dialog.setLabelText(label());
    }

    QString m_source;
    QString m_target;
    QString m_message;
    // A value of -1 means no total has arrived yet. Until then the dialog's value is never set,
    // because there is no maximum to hold it against.
    qint64 m_total = -1;
    qint64 m_done = 0;
};

} // namespace

QString AccessImport::defaultTarget()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QStringLiteral("/Velmora/Velmora-Albarium/") + kCatalogueName;
}

QString AccessImport::toolPath()
{
    if (!toolOverride().isEmpty())
        return toolOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/albarium-db");
}

void AccessImport::setToolPath(const QString& path)
{
    toolOverride() = path;
}

// A dangling symbolic link counts as taken as well: QFileInfo::exists is false for it but
// isSymLink is true, and writing through it could create a file somewhere else.
bool AccessImport::offer(const QString& accessPath)
{
    const QString fallback = defaultTarget();
    const bool taken = QFileInfo::exists(fallback) || QFileInfo(fallback).isSymLink();
    const QString question =
        taken
            ? QCoreApplication::translate(
                  "AccessImport", "Файл «%1» — каталог Microsoft Access.\n\rПеренести его диски в "
                                  "новый каталог? Файл «%2» уже есть и не будет заменён, поэтому "
                                  "затем выберите папку для нового каталога Albarium.mdb. Файл "
                                  "Access не изменится.")
                  .arg(accessPath, fallback)
            : QCoreApplication::translate(
                  "AccessImport", "Файл «%1» — каталог Microsoft Access.\n\rПеренести его диски в "
                                  "новый каталог «%2»? Файл Access не изменится.")
                  .arg(accessPath, fallback);
    {
        // Each cursor is scoped to one dialog, so the busy cursor is back while nothing asks the
        // user anything.
        const NormalCursor cursor;
        if (!MessageDialogs::question(question))
            return false;
    }
    QString target = fallback;
    if (taken) {
        const NormalCursor cursor;
        const QString folder = pickFolder(QFileInfo(fallback).absolutePath());
        if (folder.isEmpty())
            return false;
        target = QDir(folder).filePath(kCatalogueName);
    }

    // The tool and the registry both receive the absolute path, so a relative folder choice cannot
    // depend on the current directory.
    ImportRun run(accessPath, QFileInfo(target).absoluteFilePath());
    switch (run.run()) {
    case Outcome::Done:
        break;
    case Outcome::Cancelled:
        return false;
    case Outcome::Failed:
        MessageDialogs::error(run.message());
        return false;
    }
    // The path is written only after Outcome::Done, which already confirmed that the target file
    // exists.
    WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                  RegValue(QFileInfo(target).absoluteFilePath()));
    return true;
}

} // namespace albarium
