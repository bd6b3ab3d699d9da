#include "DiscListModel.h"

#include "DataSet.h"

namespace albarium {

DiscListModel::DiscListModel(DataSet* dataSet, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_columns(std::move(columns))
{
    connect(dataSet, &DataSet::beforeClose, this, [this] { beginResetModel(); });
    connect(dataSet, &DataSet::afterClose, this, [this] {
        m_rows = 0;
        m_fieldIndexes.clear();
        endResetModel();
    });
    connect(dataSet, &DataSet::afterOpen, this, [this] {
        beginResetModel();
        reload();
        endResetModel();
    });
    reload();
}

void DiscListModel::reload()
{
    m_fieldIndexes.clear();
    m_rows = 0;
    if (!m_dataSet || !m_dataSet->Active())
        return;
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
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows ||
        index.column() >= m_fieldIndexes.size() || !m_dataSet)
        return {};
    const int field = m_fieldIndexes.at(index.column());
    if (field < 0 || index.row() >= m_dataSet->RecordCount())
        return {};
    const QVariant& value = m_dataSet->value(index.row(), field);
    return value.isNull() ? QVariant(QString()) : value;
}

QVariant DiscListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The row header is only the current-row indicator, without numbers.
    if (orientation == Qt::Vertical)
        return {};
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
