#pragma once

#include <QTableView>

namespace albarium {

// The disc list's grid. A screen reader is told of the columns on screen only: Qt's own
// table accessibility counts every column of the model, hidden ones too, so each row
// would read cells the user never sees.
class DiscGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DiscGrid(QWidget* parent = nullptr);

    // The model's columns a person sees, left to right.
    QList<int> shownColumns() const;

protected:
    // Qt's table names the cell of these events by its own layout of the columns; this
    // grid names it by the columns shown.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
};

} // namespace albarium
