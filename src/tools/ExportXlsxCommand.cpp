/*
 * Implements export-xlsx, which writes a workbook report of a catalogue's discs, either all of
 * them or those of one category. runExportXlsx validates --category as a 64-bit id. It refuses an
 * existing output unless --force is given, and always refuses an output that is the catalogue
 * itself. Only then does it open the catalogue read-only. With a category, requireCategory first
 * confirms that the id exists. A DataSet with four declared fields then runs ReportStatement,
 * BuildReportArray collects its rows, and WriteReportWorkbook writes the file after the dataset is
 * closed.
 */
#include "AppError.h"
#include "CatalogueSchema.h"
#include "Commands.h"
#include "Connection.h"
#include "DataSet.h"
#include "ExcelReport.h"
#include "ReportArray.h"
#include "StagedFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace albarium::tools {

namespace {
// A category the catalogue does not have would give an empty report that looks like a
// success; the message lists the ones it has instead.
void requireCategory(Connection& connection, qint64 categoryId)
{
    // A server that stops answering must not keep the tool waiting for good.
    const ServerCall call(connection);
    // Reads every category in id order so that, when the id is absent, the error can list all of
    // them.
    QSqlQuery query(connection.database());
    if (!query.exec(
            QStringLiteral("SELECT IDCategory, CategoryName FROM CDCategory ORDER BY IDCategory")))
        connection.fail(query.lastError());
    // Holds an "id (name)" entry for each category read before a match. The scan returns at the
    // first id equal to categoryId.
    QStringList known;
    while (query.next()) {
        bool isNumber = false;
        // isNumber guards against a value that does not convert. toLongLong then returns 0, which
        // would otherwise match a requested id of 0.
        if (query.value(0).toLongLong(&isNumber) == categoryId && isNumber)
            return;
        known.append(
            QStringLiteral("%1 (%2)").arg(query.value(0).toString(), query.value(1).toString()));
    }
    // A catalogue without categories gets its own message rather than an empty list.
    if (known.isEmpty())
        throw AppError(
            QCoreApplication::translate("ExportXlsxCommand",
                                        "Категории %1 нет: в каталоге нет ни одной категории.")
                .arg(categoryId));
    throw AppError(QCoreApplication::translate("ExportXlsxCommand",
                                               "Категории %1 нет. Категории каталога: %2.")
                       .arg(categoryId)
                       .arg(known.join(QStringLiteral(", "))));
}
} // namespace

CommandLine exportXlsxCommandLine()
{
    return CommandLine(QStringLiteral("export-xlsx"),
                       QCoreApplication::translate("ExportXlsxCommand",
                                                   "Записывает отчёт о дисках каталога CATALOGUE "
                                                   "(всех или одной категории) в OUT.xlsx."))
        .argument(QStringLiteral("CATALOGUE"),
                  QCoreApplication::translate("ExportXlsxCommand", "читаемый файл каталога"))
        .argument(QStringLiteral("OUT.xlsx"),
                  QCoreApplication::translate("ExportXlsxCommand", "записываемая книга"))
        .option(QStringLiteral("category"),
                QCoreApplication::translate("ExportXlsxCommand",
                                            "только диски категории с этим номером"),
                QStringLiteral("ID"))
        .option(
            QStringLiteral("force"),
            QCoreApplication::translate("ExportXlsxCommand", "заменить OUT.xlsx, если он есть"));
}

int runExportXlsx(const QStringList& args)
{
    CommandLine line = exportXlsxCommandLine();
    if (!line.parse(args))
        return line.status();
    const bool all = !line.isSet(QStringLiteral("category"));
    // Any id the catalogue may hold: a file's keys are 64-bit.
    qint64 categoryId = 0;
    // Only a value that does not parse is a usage error here. Any number, including 0 or a
    // negative one, goes on to requireCategory, which rejects ids the catalogue lacks.
    if (!all && !line.intValue(QStringLiteral("category"), categoryId))
        return line.usageError(QCoreApplication::translate("ExportXlsxCommand",
                                                           "для --category нужен номер категории"));
    const bool force = line.isSet(QStringLiteral("force"));
    const QString catalogue = line.value(QStringLiteral("CATALOGUE"));
    const QString out = line.value(QStringLiteral("OUT.xlsx"));
    const QFileInfo outInfo(out);
    // Not even --force replaces a device, a FIFO, a socket or a link to one.
    StagedFile::checkTarget(out, StagedFile::Existing::ReplaceRegular);
    // isSymLink is tested as well because exists() follows links. A dangling link reports false
    // from exists() but would still be replaced.
    if ((outInfo.exists() || outInfo.isSymLink()) && !force) {
        printError(
            QCoreApplication::translate(
                "ExportXlsxCommand",
                "albarium-db export-xlsx: «%1» уже есть; чтобы заменить его, добавьте --force.")
                .arg(out));
        return Failure;
    }
    // --force replaces the report file, never the catalogue it is read from.
    if (outInfo.exists() &&
        outInfo.canonicalFilePath() == QFileInfo(catalogue).canonicalFilePath()) {
        printError(QCoreApplication::translate("ExportXlsxCommand",
                                               "albarium-db export-xlsx: «%1» — это сам каталог.")
                       .arg(out));
        return Failure;
    }

    Connection connection;
    connection.setConnectionString(Connection::buildConnectionString(catalogue));
    connection.setReadOnly(true);
    connection.setConnected(true);
    if (!all)
        requireCategory(connection, categoryId);
    DataSet report;
    report.setObjectName(QStringLiteral("taReport"));
    report.setConnection(&connection);
    // Number and Name take their widths from the catalogue schema's Discana columns, while
    // Category has a fixed width of 50.
    report.declareField(QStringLiteral("Number"), FieldKind::WideString,
                        schema::CatalogueSchema::width(u"Discana", u"Number"));
    report.declareField(QStringLiteral("Name"), FieldKind::WideString,
                        schema::CatalogueSchema::width(u"Discana", u"Name"));
    report.declareField(QStringLiteral("Category"), FieldKind::WideString, 50);
    report.declareField(QStringLiteral("CategoryID"), FieldKind::AutoInc, 0, true);
    report.setCommandText(ReportStatement(all, categoryId));
    report.Open();
    // The rows are copied into the array first, which lets the dataset be closed before the
    // workbook is written.
    const ReportArray array = BuildReportArray(report);
    report.Close();

    // force lets the writer replace an existing file. The checks above have already limited that
    // to a path that is not the catalogue.
    WriteReportWorkbook(array, out, force);
    // %n takes the row count, which selects the plural form. The path is printed absolute even
    // when OUT.xlsx was given relative.
    printOut(QCoreApplication::translate("ExportXlsxCommand", "Записано %n дисков в %1.", nullptr,
                                         array.rowCount())
                 .arg(outInfo.absoluteFilePath()));
    return Ok;
}

} // namespace albarium::tools
