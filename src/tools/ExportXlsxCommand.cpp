#include "Commands.h"
#include "Connection.h"
#include "DataSet.h"
#include "ExcelReport.h"
#include "ReportArray.h"
#include "StagedFile.h"

#include <QFileInfo>

namespace albarium::tools {

namespace {
const char kExportUsage[] =
    "Usage: albarium-db export-xlsx CATALOGUE OUT.xlsx [--category ID] [--force]";
} // namespace

int runExportXlsx(const QStringList& args)
{
    QStringList paths;
    bool all = true;
    int categoryId = 0;
    bool force = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--category")) {
            bool ok = false;
            categoryId = i + 1 < args.size() ? args.at(i + 1).toInt(&ok) : 0;
            if (!ok) {
                printError(
                    QStringLiteral("albarium-db export-xlsx: --category needs a category id"));
                return Usage;
            }
            all = false;
            ++i;
        } else if (arg == QLatin1String("--force")) {
            force = true;
        } else if (arg.startsWith(QLatin1String("--")) || paths.size() == 2) {
            printError(
                QStringLiteral("albarium-db export-xlsx: unexpected argument '%1'").arg(arg));
            return Usage;
        } else {
            paths.append(arg);
        }
    }
    if (paths.size() != 2 || paths.at(0).isEmpty() || paths.at(1).isEmpty()) {
        printError(QString::fromLatin1(kExportUsage));
        return Usage;
    }
    const QString catalogue = paths.at(0);
    const QString out = paths.at(1);
    const QFileInfo outInfo(out);
    // Not even --force replaces a device, a FIFO, a socket or a link to one.
    StagedFile::checkTarget(out, StagedFile::Existing::ReplaceRegular);
    if ((outInfo.exists() || outInfo.isSymLink()) && !force) {
        printError(QStringLiteral("albarium-db export-xlsx: '%1' already exists; add --force to "
                                  "replace it.")
                       .arg(out));
        return Failure;
    }
    // --force replaces the report file, never the catalogue it is read from.
    if (outInfo.exists() &&
        outInfo.canonicalFilePath() == QFileInfo(catalogue).canonicalFilePath()) {
        printError(
            QStringLiteral("albarium-db export-xlsx: '%1' is the catalogue itself.").arg(out));
        return Failure;
    }

    Connection connection;
    connection.setConnectionString(Connection::buildConnectionString(catalogue));
    connection.setReadOnly(true);
    connection.setConnected(true);
    DataSet report;
    report.setObjectName(QStringLiteral("taReport"));
    report.setConnection(&connection);
    report.declareField(QStringLiteral("Number"), FieldKind::WideString, 50);
    report.declareField(QStringLiteral("Name"), FieldKind::WideString, 150);
    report.declareField(QStringLiteral("Category"), FieldKind::WideString, 50);
    report.declareField(QStringLiteral("CategoryID"), FieldKind::AutoInc, 0, true);
    report.setCommandText(ReportStatement(all, categoryId));
    report.Open();
    const ReportArray array = BuildReportArray(report);
    report.Close();

    WriteReportWorkbook(array, out, force);
    printOut(QStringLiteral("Wrote %1 discs to %2.")
                 .arg(array.rowCount())
                 .arg(outInfo.absoluteFilePath()));
    return Ok;
}

} // namespace albarium::tools
