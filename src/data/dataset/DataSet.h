#pragma once

#include "ColumnData.h"
#include "Connection.h"
#include "Field.h"
#include "FilterWords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace albarium {

class Connection;
class FoldedRows;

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

    // The rows shown: all of the snapshot, or those the filter lets through.
    int RecordCount() const { return positionCount(); }
    void First();
    void Next();
    // The last row becomes current and the dataset stands at its end.
    void Last();
    bool Eof() const { return m_eof; }
    // Index of the current row, -1 when there is none.
    int RecNo() const { return positionCount() == 0 ? -1 : m_row; }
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
        return position < 0 || position >= positionCount() ? -1 : int(storageRow(position));
    }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Every row read, shown or not.
    int snapshotRowCount() const { return m_rowCount; }

    // The filter over the rows read: only the rows whose filter columns hold every typed
    // word (FilterWords) are shown and walked, in the display order, by every position-based
    // operation above. It is applied in memory and outlives closing and requerying, so a
    // category switch keeps it; changing it keeps the current row current while it is
    // still shown, and makes the first row current otherwise.
    void setFilterColumns(const QStringList& columns);
    QStringList filterColumns() const { return m_filterColumns; }
    // Finds the rows on this thread; setFilter("") shows every row again.
    void setFilter(const QString& typed);
    // Shows the rows a filter let through, found elsewhere over `over`; false, and nothing
    // changes, when those folded rows are no longer this snapshot's.
    bool applyFilter(const FilterWords& words, const FoldedRows* over,
                     std::shared_ptr<const std::vector<int>> rows);
    void clearFilter() { setFilter(QString()); }
    bool filtered() const { return !m_filterWords.isEmpty(); }
    const FilterWords& filterWords() const { return m_filterWords; }
    // The snapshot rows the filter in force lets through, ascending; null without one.
    std::shared_ptr<const std::vector<int>> filterMatches() const { return m_matches; }
    // The snapshot's filter columns folded, made on first use and kept with the snapshot.
    std::shared_ptr<const FoldedRows> foldedRows();
    // Starts folding them on another thread, unless that is done or under way;
    // foldedRowsReady follows. Whatever changes the snapshot waits for it first.
    void prepareFoldedRows();
    bool hasFoldedRows() const { return bool(m_folded); }
    // A row with this value in the column stays shown whatever the filter, until the filter
    // changes or the list is closed: a disc just added is seen where it was put.
    void keepShown(const QString& column, const QVariant& value);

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
    // Another set of rows is about to be shown, and now is.
    void aboutToRefilter();
    void refiltered();
    void foldedRowsReady();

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
    // The row as saved: the new key kept, the snapshot updated, the edit ended.
    void finishWrite(const UpdateTarget& target, const QVariant& newKey);
    void applySortOrder();
    void reorder();
    // The rows the filter in force lets through, found again over the snapshot just read.
    void refilter();
    std::vector<const ColumnData*> filterColumnData() const;
    // Waits for a fold under way and keeps what it made.
    void finishFolding();
    // The shown rows: the display order without the rows the filter keeps out.
    void composeView();
    void showFiltered(const FilterWords& words, std::shared_ptr<const std::vector<int>> rows);
    std::shared_ptr<const std::vector<int>>
    matchesOf(const FilterWords& words, std::shared_ptr<const std::vector<int>> within);
    // The position showing a snapshot row; -1 when it is not shown.
    int positionOfRow(int row) const;
    int positionCount() const { return m_filterOn ? int(m_view.size()) : m_rowCount; }
    // The snapshot's row shown at a position.
    std::size_t storageRow(int position) const
    {
        if (m_filterOn)
            return std::size_t(m_view[std::size_t(position)]);
        return m_order.empty() ? std::size_t(position)
                               : std::size_t(m_order[std::size_t(position)]);
    }
    const std::vector<int>* displayOrder() const
    {
        if (m_filterOn)
            return &m_view;
        return m_order.empty() ? nullptr : &m_order;
    }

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
    // A save whose COMMIT got no answer and is not settled yet: its transaction's id and
    // the new row's key.
    struct Unsettled
    {
        qint64 id;
        QVariant key;
    };
    std::optional<Unsettled> m_unsettled;
    std::vector<bool> m_modified;

    QString m_sortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Position -> snapshot row; empty while the statement's own order is shown.
    std::vector<int> m_order;

    QStringList m_filterColumns;
    FilterWords m_filterWords;
    // Whether m_view is the order walked: a filter is in force over an open snapshot.
    bool m_filterOn = false;
    std::shared_ptr<const FoldedRows> m_folded;
    std::future<std::shared_ptr<const FoldedRows>> m_folding;
    quint64 m_foldings = 0;
    std::shared_ptr<const std::vector<int>> m_matches;
    // Position -> snapshot row, as m_order, of the rows shown under the filter.
    std::vector<int> m_view;
    QString m_keptColumn;
    std::vector<QVariant> m_keptValues;
};

} // namespace albarium
