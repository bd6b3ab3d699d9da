/*
 * Turns an open report dataset into a fixed-size grid of texts and builds the SQL that selects
 * those rows. The cells sit in one flat vector in row-major order. indexOf maps each 1-based (row,
 * column) pair onto that vector and raises AppError outside the bounds, so set and at share one
 * check.
 */
#include "ReportArray.h"

#include "AppError.h"
#include "DataSet.h"
#include "Field.h"

namespace albarium {

ReportArray::ReportArray(int rowCount) : m_rowCount(rowCount)
{
    if (rowCount < 0)
        throw AppError(QStringLiteral("A report cannot have %1 rows.").arg(rowCount));
    m_cells.resize(std::size_t(rowCount) * kColumnCount);
}

std::size_t ReportArray::indexOf(int row, int column) const
{
    if (row < 1 || row > m_rowCount || column < 1 || column > kColumnCount)
        throw AppError(QStringLiteral("The report has no cell (%1, %2).").arg(row).arg(column));
    // Example: (2, 3) gives 1 * 3 + 2 = 5, the last cell of the second row.
    return std::size_t(row - 1) * kColumnCount + std::size_t(column - 1);
}

QString ReportStatement(bool all, qint64 categoryId)
{
    const QString head =
        QStringLiteral("SELECT  Number, Name, Category, CategoryID FROM sqlCDList");
    const QString order = QStringLiteral(" ORDER BY CategoryID, Number, IDDisc");
    if (all)
        return head + order;
    return head + QStringLiteral(" WHERE CategoryID = ") + QString::number(categoryId) + order;
}

ReportArray BuildReportArray(DataSet& report)
{
    if (!report.Active())
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    const Field number = report.FieldByName(QStringLiteral("Number"));
    const Field name = report.FieldByName(QStringLiteral("Name"));
    const Field category = report.FieldByName(QStringLiteral("Category"));

    ReportArray array(report.RecordCount());
    report.First();
    // Rows are numbered from 1 as they are read. A dataset that yields more rows than RecordCount
    // reported makes set raise through indexOf; one that yields fewer leaves the last rows empty.
    for (int row = 1; !report.Eof(); ++row) {
        array.set(row, ReportArray::Number, number.AsWideString());
        array.set(row, ReportArray::Name, name.AsWideString());
        array.set(row, ReportArray::Category, category.AsWideString());
        report.Next();
    }
    return array;
}

} // namespace albarium
