/*
 * Relays a dataset's state, scroll and field signals to bound controls as stateChanged and
 * dataChanged, reporting Inactive while no dataset is set.
 */
#include "DataSource.h"

namespace albarium {

DataSource::DataSource(albarium::DataSet* dataSet, QObject* parent) : QObject(parent)
{
    setDataSet(dataSet);
}

void DataSource::setDataSet(albarium::DataSet* dataSet)
{
    // Drops the previous dataset's connections so it no longer drives these signals.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::stateChanged, this, &DataSource::stateChanged);
        connect(m_dataSet, &DataSet::afterScroll, this, &DataSource::dataChanged);
        connect(m_dataSet, &DataSet::fieldChanged, this, &DataSource::dataChanged);
    }
    // Emitted even when the dataset is null, so controls re-read at once.
    emit stateChanged();
    emit dataChanged();
}

DataSetState DataSource::State() const
{
    return m_dataSet ? m_dataSet->State() : DataSetState::Inactive;
}

} // namespace albarium
