#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace albarium {

class DataSet;

// The grid's rows straight from the dataset's snapshot: no query per row, so a list of
// a hundred thousand discs scrolls as fast as a short one.
class DiscListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString title;
    };

    DiscListModel(DataSet* dataSet, QList<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QString field(int column) const;
    int columnOfField(const QString& field) const;

private:
    void reload();

    QPointer<DataSet> m_dataSet;
    QList<Column> m_columns;
    QList<int> m_fieldIndexes;
    int m_rows = 0;
    // Rows the views hold on to across a change of order.
    QModelIndexList m_keptIndexes;
    QList<int> m_keptRows;
};

} // namespace albarium
