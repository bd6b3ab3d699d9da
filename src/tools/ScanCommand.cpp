/*
 * Reads a folder or a disc image into the contents of one disc record of a catalogue. The disc is
 * named by exactly one of --number and --id. SOURCE must be a folder or a regular file, and this
 * is checked before any connection is made. Every scanned entry goes through CatalogueSink into a
 * DiscContentsWriter, and the scan's summary then becomes a ScanRecord handed to writer.finish.
 * Without --progress a human summary is printed; with it, only machine-readable "entries"/"folder"
 * lines go out. Every exception in the scan is turned into one message, with a requested stop
 * always reported as a stop.
 */
#include "Commands.h"
#include "Connection.h"
#include "DataSize.h"
#include "DiscContents.h"
#include "InputFile.h"
#include "Scan.h"
#include "access/ImportCancel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace albarium::tools {

namespace {

// Hands every entry of the medium to the catalogue as it comes; with --progress, the
// count and the folder being read go out on standard output for the window.
class CatalogueSink final : public scan::ScanSink
{
public:
    // Keeps a reference to the writer, which must outlive the sink; runScan creates both in the
    // same scope.
    CatalogueSink(DiscContentsWriter& writer, bool showProgress)
        : m_writer(writer), m_showProgress(showProgress)
    {
    }
    void entry(const scan::ScannedEntry& entry) override
    {
        // The kind is carried over by its integer value, so the scanner's entry kinds and
        // ContentKind must keep the same numbering.
        m_writer.add(entry.index, entry.parent, entry.name, entry.size, entry.mtime,
                     static_cast<ContentKind>(int(entry.kind)));
    }
    void progress(qint64 entriesSoFar, const QString& currentFolder) override
    {
        if (!m_showProgress)
            return;
        // Line breaks in a folder name become spaces, so each report stays exactly two lines; a
        // folder "a\nb" goes out as "folder a b".
        QString folder = currentFolder;
        folder.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        std::fputs(QStringLiteral("entries %1\nfolder %2\n")
                       .arg(entriesSoFar)
                       .arg(folder)
                       .toUtf8()
                       .constData(),
                   stdout);
        // Flushed each time so the reading window sees every update at once instead of when the
        // buffer fills.
        std::fflush(stdout);
    }
    // The scanner polls this; it reads the same process-wide flag that runScan checks after the
    // scan.
    bool cancelled() const override { return ImportCancel::requested(); }

private:
    DiscContentsWriter& m_writer;
    bool m_showProgress;
};

// Only marked for translation here; it is translated where the stop is reported.
const char* const kStopped = QT_TRANSLATE_NOOP("ScanCommand", "Сканирование прервано.");

// The disc the user named, by its record's id or its catalogue number (which must name one).
qint64 chosenDisc(Connection& connection, CommandLine& line)
{
    QSqlQuery query(connection.database());
    // An id names at most one record; a catalogue number may match several, and the ordering makes
    // the error below list their ids in ascending order.
    if (line.isSet(QStringLiteral("id"))) {
        qint64 id = 0;
        // runScan has already checked this, so this branch only matters if chosenDisc is called
        // from elsewhere.
        if (!line.intValue(QStringLiteral("id"), id))
            throw AppError(
                QCoreApplication::translate("ScanCommand", "для --id нужно целое число"));
        query.prepare(QStringLiteral("SELECT IDDisc FROM Discana WHERE IDDisc = ?"));
        query.addBindValue(id);
    } else {
        query.prepare(
            QStringLiteral("SELECT IDDisc FROM Discana WHERE Number = ? ORDER BY IDDisc"));
        query.addBindValue(line.optionValue(QStringLiteral("number")));
    }
    {
        const ServerCall call(connection);
        if (!query.exec())
            connection.fail(query.lastError());
    }
    QList<qint64> found;
    while (query.next())
        found.append(query.value(0).toLongLong());
    // The description repeats the user's own option text, so both errors below name the disc as it
    // was typed.
    const QString named = line.isSet(QStringLiteral("id"))
                              ? QCoreApplication::translate("ScanCommand", "с номером записи %1")
                                    .arg(line.optionValue(QStringLiteral("id")))
                              : QCoreApplication::translate("ScanCommand", "с номером «%1»")
                                    .arg(line.optionValue(QStringLiteral("number")));
    if (found.isEmpty())
        throw AppError(QCoreApplication::translate("ScanCommand", "Диска %1 нет в каталоге «%2».")
                           .arg(named, connection.displayName()));
    // For example, two records numbered "12" with ids 3 and 9 produce an error listing "3, 9" and
    // asking for --id.
    if (found.size() > 1) {
        QStringList ids;
        for (const qint64 id : found)
            ids.append(QString::number(id));
        throw AppError(QCoreApplication::translate(
                           "ScanCommand",
                           "Диск %1 в каталоге «%2» не один (записи %3): укажите нужный "
                           "ключом --id.")
                           .arg(named, connection.displayName(), ids.join(QStringLiteral(", "))));
    }
    // Exactly one record matched at this point.
    return found.front();
}

} // namespace

CommandLine scanCommandLine()
{
    return CommandLine(QStringLiteral("scan"),
                       QCoreApplication::translate(
                           "ScanCommand",
                           "Читает, что есть на носителе (в папке, на смонтированном диске "
                           "или в образе диска .iso), в содержимое диска вместо прежнего."))
        .argument(QStringLiteral("CATALOGUE"),
                  QCoreApplication::translate("ScanCommand", "каталог"))
        .argument(QStringLiteral("SOURCE"),
                  QCoreApplication::translate("ScanCommand", "папка или образ диска ISO 9660"))
        .option(QStringLiteral("number"),
                QCoreApplication::translate("ScanCommand", "диск с этим номером в каталоге"),
                QStringLiteral("N"))
        .option(QStringLiteral("id"),
                QCoreApplication::translate("ScanCommand", "диск с этим номером записи"),
                QStringLiteral("ID"))
        .option(QStringLiteral("progress"),
                QCoreApplication::translate(
                    "ScanCommand",
                    "выводить только строки «entries N» и «folder PATH» во время сканирования"));
}

int runScan(const QStringList& args)
{
    CommandLine line = scanCommandLine();
    if (!line.parse(args))
        return line.status();
    // Equal results mean both options or neither were given; either case is a usage error.
    if (line.isSet(QStringLiteral("id")) == line.isSet(QStringLiteral("number")))
        return line.usageError(QCoreApplication::translate(
            "ScanCommand", "укажите диск ключом --number или --id, одним из них"));
    // The id is validated before connecting, so a malformed number is reported as usage rather
    // than after the catalogue is opened.
    qint64 unusedId = 0;
    if (line.isSet(QStringLiteral("id")) && !line.intValue(QStringLiteral("id"), unusedId))
        return line.usageError(
            QCoreApplication::translate("ScanCommand", "для --id нужно целое число"));
    const bool showProgress = line.isSet(QStringLiteral("progress"));
    const QString source = line.value(QStringLiteral("SOURCE"));
    // A Folder is scanned as a folder and a Regular file as an image; a missing path and any other
    // kind, such as a device, are refused here.
    const PathKind kind = pathKind(source);
    if (kind != PathKind::Folder && kind != PathKind::Regular)
        throw AppError(
            kind == PathKind::Missing
                ? QCoreApplication::translate("ScanCommand", "«%1» не найден.").arg(source)
                : QCoreApplication::translate("ScanCommand",
                                              "«%1» — %2, а не папка и не образ диска.")
                      .arg(source, fileKindName(kind)));

    // Kept alive across the whole try block; requested() is what the sink and the checks below
    // consult.
    ImportCancel cancel;
    try {
        Connection connection;
        connection.setConnectionString(
            Connection::buildConnectionString(line.value(QStringLiteral("CATALOGUE"))));
        connection.setServerWait(Connection::kToolServerWaitMs);
        connection.setConnected(true);
        // The disc is resolved before the writer exists, so an unknown or ambiguous disc fails
        // before any contents are written.
        const qint64 disc = chosenDisc(connection, line);
        DiscContentsWriter writer(connection, disc);
        CatalogueSink sink(writer, showProgress);
        // A folder is read on a thread of its own while the catalogue is written; an image
        // is read by a process of its own anyway.
        const scan::ScanSummary summary =
            kind == PathKind::Folder
                ? scan::readAhead(
                      [&](scan::ScanSink& reading) { return scan::scanFolder(source, reading); },
                      sink)
                : scan::scanImage(QCoreApplication::applicationFilePath(), source, sink);
        // A scanner may return normally after a stop; this check keeps a stopped scan from ever
        // reaching writer.finish.
        if (ImportCancel::requested())
            throw scan::ScanCancelled();
        ScanRecord record;
        record.label = summary.volumeLabel;
        record.sourceKind = int(summary.sourceKind);
        record.source = summary.sourceName;
        // Stored as seconds since the epoch.
        record.scanned = QDateTime::currentSecsSinceEpoch();
        record.folders = summary.folders;
        // The summary counts folders among its entries; 120 entries with 20 folders gives 100
        // files.
        record.files = summary.entries - summary.folders;
        record.totalSize = summary.totalBytes;
        record.unread = summary.unread;
        writer.finish(record);
        // A person is reading, so a one-line summary follows, plus the unread paths when there are
        // any.
        if (!showProgress) {
            printOut(
                QCoreApplication::translate(
                    "ScanCommand", "Диск %1: записей %2 (файлов %3, папок %4), %5; метка «%6».")
                    .arg(disc)
                    .arg(summary.entries)
                    .arg(record.files)
                    .arg(record.folders)
                    // Plain digits, as the tool's numbers are, in the word's right form.
                    .arg(byteCount(record.totalSize, QLocale::c()))
                    .arg(record.label));
            if (summary.unread > 0) {
                printOut(QCoreApplication::translate("ScanCommand", "Не удалось прочитать: %1.")
                             .arg(summary.unread));
                // Paths come as UTF-8 bytes and are each printed indented by two spaces.
                for (const QByteArray& path : summary.unreadPaths)
                    printOut(QStringLiteral("  ") + QString::fromUtf8(path));
            }
        } else {
            // With --progress the run ends with one last "entries N" line carrying the final
            // total, in the same format the progress lines use.
            std::fputs(QStringLiteral("entries %1\n").arg(summary.entries).toUtf8().constData(),
                       stdout);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        // A stop asked for is said as one, whatever it interrupted.
        const bool stopped =
            ImportCancel::requested() || dynamic_cast<const scan::ScanCancelled*>(&error);
        const QString message = stopped ? QCoreApplication::translate("ScanCommand", kStopped)
                                        : QString::fromUtf8(error.what());
        // The window shows the message as it comes.
        if (showProgress) {
            // The message goes to standard error and the failure status is returned directly
            // instead of being thrown.
            printError(message);
            return Failure;
        }
        throw AppError(message);
    }
    return Ok;
}

} // namespace albarium::tools
