#pragma once

#include "ColumnData.h"
#include "Connection.h"
#include "Field.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace albarium {

class Connection;

enum class DataSetState
{
    Inactive,
    Browse,
    Edit,
    Insert
};
enum class CommandType
{
    Text,
    Table
};
enum class FieldKind
{
    Integer,
    AutoInc,
    WideString,
    Memo
};

// A dataset with a static cursor: opening runs the statement once and keeps the whole
// result in memory, so the record count is exact and moving never queries again.
// An edited or inserted row is written back to its one base table on Post.
class DataSet : public QObject
{
    Q_OBJECT
public:
    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    void setConnection(Connection* connection);
    Connection* connection() const { return m_connection; }

    // Both may only change while the dataset is closed.
    void setCommandText(const QString& text);
    QString CommandText() const { return m_commandText; }
    void setCommandType(CommandType type);

    // A column the owner relies on; opening fails when the result lacks it.
    void declareField(const QString& name, FieldKind kind, int size = 0, bool readOnly = false);

    // The statement's parameters (":Name" placeholders), in order of appearance.
    int parameterCount() const { return int(m_paramNames.size()); }
    QString parameterName(int index) const;
    void setParameterValue(int index, const QVariant& value);
    QVariant parameterValue(int index) const;

    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void Requery();

    int RecordCount() const { return m_rowCount; }
    void First();
    void Next();
    // The last row becomes current and the dataset stands at its end.
    void Last();
    bool Eof() const { return m_eof; }
    // Index of the current row, -1 when there is none.
    int RecNo() const { return m_rowCount == 0 ? -1 : m_row; }
    void setRecNo(int row);
    // Moves to the first row whose column equals the whole value; unmoved when none does.
    bool Locate(const QString& column, const QVariant& value);

    // The order the rows are shown and walked in: sorted on a column, or the statement's
    // own order. Rows, RecNo, First, Next, Locate and the searches all follow it. The
    // choice outlives closing and requerying; each new snapshot is sorted again in memory.
    // Changing it keeps the current row current.
    void setSortOrder(const QString& column, Qt::SortOrder order);
    void clearSortOrder();
    QString sortColumn() const { return m_sortColumn; }
    // The snapshot's own row shown at a position; -1 outside the rows.
    int storageRowAt(int position) const
    {
        return position < 0 || position >= m_rowCount ? -1 : int(storageRow(position));
    }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    void Insert();
    void Edit();
    void Post();
    void Cancel();
    DataSetState State() const { return m_state; }

    int FieldCount() const { return int(m_columns.size()); }
    int fieldIndex(const QString& name) const;
    QString fieldName(int column) const { return m_columns.at(column).name; }
    FieldKind fieldKind(int column) const { return m_columns.at(column).kind; }
    // Declared text width in characters, 0 when the column has none.
    int fieldSize(int column) const { return m_columns.at(column).size; }
    Field FieldByName(const QString& name) const;

    // The stored snapshot, for views that show many rows at once.
    QVariant value(int row, int column) const;
    // The first row from `fromRow` on whose text in the column contains the text, letter
    // case counting; -1 when none does. An empty text is contained in nothing.
    int findText(int column, int fromRow, const QString& text) const;
    // The current row's value, including unsaved changes.
    QVariant currentValue(int column) const;
    // Changes the current row; a browsed row goes into edit state first.
    void setCurrentValue(int column, const QVariant& value);

signals:
    void stateChanged();
    void afterOpen();
    void beforeClose();
    void afterClose();
    // The current row moved, or its values changed.
    void afterScroll();
    void fieldChanged(int column);
    // The rows are about to be shown in another order, and now are.
    void aboutToReorder();
    void reordered();

private:
    struct Column
    {
        QString name;
        FieldKind kind = FieldKind::WideString;
        int size = 0;
        bool readOnly = false;
    };
    struct UpdateTarget
    {
        QString table;
        QString key;
        int keyColumn = -1;
    };

    void requireClosed(const char* what) const;
    void requireActive() const;
    void setState(DataSetState state);
    void runStatement();
    void readColumns(const QStringList& names, const std::vector<bool>& integer);
    void applyTableWidths();
    // The one table a single-table statement reads from, empty otherwise.
    QString baseTable() const;
    UpdateTarget updateTarget() const;
    void writeBack();
    void applySortOrder();
    void reorder();
    // The snapshot's row shown at a position of the display order.
    std::size_t storageRow(int position) const
    {
        return m_order.empty() ? std::size_t(position)
                               : std::size_t(m_order[std::size_t(position)]);
    }
    const std::vector<int>* displayOrder() const { return m_order.empty() ? nullptr : &m_order; }

    QPointer<Connection> m_connection;
    QString m_commandText;
    CommandType m_commandType = CommandType::Text;
    QStringList m_paramNames;
    std::vector<QVariant> m_paramValues;
    std::vector<Column> m_declared;

    std::vector<Column> m_columns;
    // Column by column: a search runs down one contiguous column.
    std::vector<ColumnData> m_data;
    int m_rowCount = 0;
    int m_lastRowCount = 0;
    int m_row = 0;
    bool m_eof = true;
    DataSetState m_state = DataSetState::Inactive;

    std::vector<QVariant> m_buffer;
    std::vector<bool> m_modified;

    QString m_sortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Position -> snapshot row; empty while the statement's own order is shown.
    std::vector<int> m_order;
};

} // namespace albarium
