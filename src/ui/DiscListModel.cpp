/*
 * Presents a DataSet's current records as a read-only table, one column per given field, reading
 * every cell straight from the dataset by row and field index. reload caches each column's field
 * index and the record count. Opening, closing and refiltering the dataset wrap that cache in a
 * model reset. A reorder is a layout change instead: between aboutToReorder and reordered the
 * model holds the views' persistent indexes with their storage rows, then moves each one to that
 * storage row's new position.
 */
#include "DiscListModel.h"

#include "DataSet.h"

namespace albarium {

DiscListModel::DiscListModel(DataSet* dataSet, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_columns(std::move(columns))
{
    // The reset begins before the dataset closes; afterClose empties the cache before ending it,
    // so views never ask for rows that are gone.
    connect(dataSet, &DataSet::beforeClose, this, [this] { beginResetModel(); });
    connect(dataSet, &DataSet::afterClose, this, [this] {
        m_rows = 0;
        m_fieldIndexes.clear();
        endResetModel();
    });
    // Opening needs the whole reset in one step, because the field indexes and row count are only
    // known once the dataset is active.
    connect(dataSet, &DataSet::afterOpen, this, [this] {
        beginResetModel();
        reload();
        endResetModel();
    });
    // Another order shows the same rows elsewhere: the views keep their rows (the
    // current one, the selection) by following each row to its new place.
    connect(dataSet, &DataSet::aboutToReorder, this, [this] {
        // The layout change is announced before the persistent indexes are gathered, so views can
        // prepare for rows changing place.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        m_keptIndexes = persistentIndexList();
        m_keptRows.clear();
        // A storage row names a record apart from its place in the order, so it survives the
        // reorder where a row number would not.
        for (const QModelIndex& index : std::as_const(m_keptIndexes))
            m_keptRows.append(m_dataSet->storageRowAt(index.row()));
    });
    connect(dataSet, &DataSet::reordered, this, [this] {
        // Maps storage row to new position, -1 for a storage row not listed; e.g. if positions 0,
        // 1, 2 now hold storage rows 5, 2, 7, then positions[2] is 1 and a kept index at storage
        // row 2, column 3 moves to (1, 3).
        std::vector<int> positions(std::size_t(m_dataSet->snapshotRowCount()), -1);
        for (int position = 0; position < m_dataSet->RecordCount(); ++position)
            positions[std::size_t(m_dataSet->storageRowAt(position))] = position;
        QModelIndexList moved;
        for (qsizetype i = 0; i < m_keptIndexes.size(); ++i) {
            const int row = m_keptRows.at(i);
            // A storage row outside the map becomes an invalid index, and so does one mapped to
            // -1, since index() rejects a negative row.
            moved.append(row >= 0 && std::size_t(row) < positions.size()
                             ? index(positions[std::size_t(row)], m_keptIndexes.at(i).column())
                             : QModelIndex());
        }
        // Old and new lists pair by position, which is why both were built in the same order as
        // m_keptIndexes.
        changePersistentIndexList(m_keptIndexes, moved);
        m_keptIndexes.clear();
        m_keptRows.clear();
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    });
    // Another filter shows other rows: the window puts the current row back itself.
    connect(dataSet, &DataSet::aboutToRefilter, this, [this] { beginResetModel(); });
    connect(dataSet, &DataSet::refiltered, this, [this] {
        reload();
        endResetModel();
    });
    // The first load needs no reset, as no view is attached yet.
    reload();
}

void DiscListModel::reload()
{
    // Cleared first, so a missing or inactive dataset leaves an empty model.
    m_fieldIndexes.clear();
    m_rows = 0;
    if (!m_dataSet || !m_dataSet->Active())
        return;
    // One index per column, in column order; an index below zero makes that column's cells empty
    // in data().
    for (const Column& column : std::as_const(m_columns))
        m_fieldIndexes.append(m_dataSet->fieldIndex(column.field));
    m_rows = m_dataSet->RecordCount();
}

int DiscListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DiscListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DiscListModel::data(const QModelIndex& index, int role) const
{
    // Only display text is given; every other role, and any index past the cache, gets an empty
    // variant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows ||
        index.column() >= m_fieldIndexes.size() || !m_dataSet)
        return {};
    const int field = m_fieldIndexes.at(index.column());
    // The dataset's own count is checked too, in case it has changed since the last reload.
    if (field < 0 || index.row() >= m_dataSet->RecordCount())
        return {};
    const QVariant& value = m_dataSet->value(index.row(), field);
    // A null value becomes an empty string, so the cell shows blank.
    return value.isNull() ? QVariant(QString()) : value;
}

QString DiscListModel::field(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).field : QString();
}

int DiscListModel::columnOfField(const QString& field) const
{
    // The first column whose field matches, ignoring case, wins; -1 when none does.
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant DiscListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The row header is only the current-row indicator, without numbers.
    if (orientation == Qt::Vertical)
        return {};
    // Sections outside the columns fall back to the base class's numbering.
    if (section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags DiscListModel::flags(const QModelIndex& index) const
{
    // The grid never changes data.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace albarium
