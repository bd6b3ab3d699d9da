#pragma once

#include "DataSet.h"

#include <QObject>
#include <QPointer>

namespace albarium {

// Binds controls to a dataset: they follow its current row and its state.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(albarium::DataSet* dataSet = nullptr, QObject* parent = nullptr);

    albarium::DataSet* DataSet() const { return m_dataSet; }
    void setDataSet(albarium::DataSet* dataSet);
    DataSetState State() const;

signals:
    // Fires on every change of the dataset's state.
    void stateChanged();
    // The current row moved or was reloaded; bound controls read their values again.
    void dataChanged();

private:
    QPointer<albarium::DataSet> m_dataSet;
};

} // namespace albarium
