#pragma once

#include <QString>
#include <cstddef>
#include <vector>

namespace albarium {

class DataSet;

// The discs of one report: rows 1 to N, columns 1 to 3 (number, name, category name),
// every cell a text. A Null column value is kept as the empty text.
class ReportArray
{
public:
    static constexpr int kColumnCount = 3;
    enum Column
    {
        Number = 1,
        Name = 2,
        Category = 3
    };

    ReportArray() = default;
    // All cells empty; the storage is allocated once, here.
    explicit ReportArray(int rowCount);

    // The high bounds: N rows (0 for an empty report), 3 columns; both low bounds are 1.
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return kColumnCount; }

    // row 1..rowCount(), column 1..3; raises outside those bounds.
    const QString& at(int row, int column) const { return m_cells[indexOf(row, column)]; }
    void set(int row, int column, QString text) { m_cells[indexOf(row, column)] = std::move(text); }

private:
    std::size_t indexOf(int row, int column) const;

    int m_rowCount = 0;
    std::vector<QString> m_cells;
};

// The report's statement: every disc, or the discs of one category, ordered by category
// id and then by number (as text).
QString ReportStatement(bool all, qint64 categoryId);

// Reads the open report dataset front to back into a new array sized from its exact
// record count: Number, Name and Category of each row, by field name. The dataset is
// left open, on its last row; the caller closes it.
ReportArray BuildReportArray(DataSet& report);

} // namespace albarium
