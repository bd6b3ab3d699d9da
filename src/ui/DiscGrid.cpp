/*
 * Gives DiscGrid a screen-reader interface that shows it as a table of the model's rows by the
 * columns shown, in their visual order. A factory, installed once when the first grid is built,
 * returns AccessibleDiscGrid for DiscGrid objects. Cells and column headers are made when first
 * asked for, registered with QAccessible and kept by their ids. Cells are dropped when the model
 * changes, and headers when the table interface is destroyed. A child's number is its row times
 * the count of columns shown plus its visual column, and the grid's focus and selection events use
 * the same numbering.
 */
#include "DiscGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>

namespace albarium {

namespace {

// A column's header, so that a screen reader names the column of each cell it reads.
class AccessibleGridHeader : public QAccessibleInterface
{
public:
    AccessibleGridHeader(DiscGrid* grid, int column) : m_grid(grid), m_column(column) {}

    // Checked on each call, because the grid, its model or the column's visibility can change
    // after the header is made.
    bool isValid() const override
    {
        return m_grid && m_grid->model() && m_column < m_grid->model()->columnCount() &&
               !m_grid->isColumnHidden(m_column);
    }
    // No QObject stands behind a header, so none is given.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_grid.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid() || kind != QAccessible::Name)
            return {};
        // The name is the model's header text for this column.
        return m_grid->model()->headerData(m_column, Qt::Horizontal).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QHeaderView* header = m_grid->horizontalHeader();
        // The section's place in the header's viewport, as tall as the header, is mapped to global
        // screen coordinates.
        const QRect section(header->sectionViewportPosition(m_column), 0,
                            header->sectionSize(m_column), header->height());
        return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invalid = !isValid();
        state.readOnly = true;
        return state;
    }

private:
    QPointer<DiscGrid> m_grid;
    int m_column;
};

// The header of a model's column, made once per grid and column (AccessibleDiscGrid keeps
// them).
QAccessibleInterface* headerCell(DiscGrid* grid, int column);

// One cell of the grid, by its row and its column of the model.
class AccessibleGridCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // Row and column are the model's, not their visual places.
    AccessibleGridCell(DiscGrid* grid, int row, int column)
        : m_grid(grid), m_row(row), m_column(column)
    {
    }

    // Checked on each call, because rows can go away while a screen reader still holds the cell.
    bool isValid() const override
    {
        return m_grid && m_grid->model() && m_row < m_grid->model()->rowCount() &&
               m_column < m_grid->model()->columnCount() && !m_grid->isColumnHidden(m_column);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_grid.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        // Both the name and the value are the cell's display text.
        if (!isValid() || (kind != QAccessible::Name && kind != QAccessible::Value))
            return {};
        return index().data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_grid->visualRect(index());
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = isSelected();
        state.focusable = true;
        // Compares only rows, so every cell of the current row reports focus.
        state.focused = m_grid->hasFocus() && m_grid->currentIndex().row() == m_row;
        state.readOnly = true;
        const QRect shown = m_grid->viewport()->rect();
        // Cells scrolled out of the viewport report themselves as invisible.
        state.invisible = !shown.intersects(m_grid->visualRect(index()));
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the table cell interface is offered.
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && m_grid->selectionModel() &&
               m_grid->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        if (!isValid())
            return {};
        QAccessibleInterface* header = headerCell(m_grid, m_column);
        return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override
    {
        // The visual place among the shown columns. It is -1 when the column is hidden or the grid
        // is gone. For example, model column 3 shown second gives 1.
        return m_grid ? int(m_grid->shownColumns().indexOf(m_column)) : -1;
    }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The table is the grid's interface, which is also the cell's parent.
    QAccessibleInterface* table() const override { return parent(); }

private:
    QModelIndex index() const { return m_grid->model()->index(m_row, m_column); }

    QPointer<DiscGrid> m_grid;
    int m_row;
    int m_column;
};

// The grid as a table of the rows and the columns shown.
class AccessibleDiscGrid : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit AccessibleDiscGrid(DiscGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    // Removes every registered cell and header this table made.
    ~AccessibleDiscGrid() override
    {
        dropCells();
        for (const QAccessible::Id id : std::as_const(m_headers))
            QAccessible::deleteAccessibleInterface(id);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // For example, 10 rows with 4 columns shown give 40 children.
    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        // With 4 columns shown, child 9 is row 2, visual column 1.
        return cellAt(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only cells may be cast, and the role check comes before the cast.
        const auto* cell = child && child->role() == QAccessible::Cell
                               ? dynamic_cast<const AccessibleGridCell*>(child)
                               : nullptr;
        if (!cell || cell->columnIndex() < 0)
            return -1;
        // The reverse of child: row 2, visual column 1, with 4 columns gives 9.
        return cell->rowIndex() * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point arrives in global coordinates and is mapped into the viewport. The cell is
        // keyed by the model column, as cellAt keys it.
        const QModelIndex index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? cell(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = grid()->currentIndex();
        const QList<int> shown = grid()->shownColumns();
        if (!current.isValid() || shown.isEmpty())
            return nullptr;
        // A current index in a hidden column falls back to the first shown column.
        return cell(current.row(),
                    shown.contains(current.column()) ? current.column() : shown.first());
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const QList<int> shown = grid()->shownColumns();
        if (row < 0 || row >= rowCount() || column < 0 || column >= shown.size())
            return nullptr;
        // Columns come in as visual places and are turned into model columns for the cell's key.
        return cell(row, shown.at(column));
    }
    int columnCount() const override { return int(grid()->shownColumns().size()); }
    int rowCount() const override { return grid()->model() ? grid()->model()->rowCount() : 0; }
    QString columnDescription(int column) const override
    {
        const QList<int> shown = grid()->shownColumns();
        if (column < 0 || column >= shown.size())
            return {};
        return grid()->model()->headerData(shown.at(column), Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    // The grid selects whole rows, so each selected row counts every shown column.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            for (int column = 0; column < columnCount(); ++column)
                cells.append(cellAt(row, column));
        return cells;
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel* selection = grid()->selectionModel())
            for (const QModelIndex& index : selection->selectedRows())
                rows.append(index.row());
        // Sorted, because the selection model gives no order.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        return grid()->selectionModel() && grid()->selectionModel()->isRowSelected(row, {});
    }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        // Goes through the view, so its selection mode and behaviour apply.
        grid()->selectRow(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Cells remember row numbers, so any model change drops them and new ones are made on demand.
    void modelChange(QAccessibleTableModelChangeEvent*) override { dropCells(); }

    // One header per model column, made on first request and reused. The registered id is kept so
    // the destructor can remove it.
    QAccessibleInterface* header(int column) const
    {
        if (const auto found = m_headers.constFind(column); found != m_headers.constEnd())
            return QAccessible::accessibleInterface(found.value());
        auto* made = new AccessibleGridHeader(grid(), column);
        m_headers.insert(column, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    DiscGrid* grid() const { return static_cast<DiscGrid*>(widget()); }

    // Cells are made when first asked for and kept, so that a screen reader gets the same
    // one each time, until the rows change.
    QAccessibleInterface* cell(int row, int column) const
    {
        // Keyed by row and model column, so a screen reader gets the same object on each request.
        const QPair<int, int> key(row, column);
        if (const auto found = m_cells.constFind(key); found != m_cells.constEnd())
            return QAccessible::accessibleInterface(found.value());
        auto* made = new AccessibleGridCell(grid(), row, column);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    void dropCells()
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    mutable QHash<QPair<int, int>, QAccessible::Id> m_cells;
    mutable QHash<int, QAccessible::Id> m_headers;
};

QAccessibleInterface* headerCell(DiscGrid* grid, int column)
{
    auto* table = dynamic_cast<AccessibleDiscGrid*>(QAccessible::queryAccessibleInterface(grid));
    return table ? table->header(column) : nullptr;
}

QAccessibleInterface* accessibleDiscGrid(const QString& className, QObject* object)
{
    // The factory is called for every class name. The widget check comes before the static cast.
    if (className == QLatin1String("albarium::DiscGrid") && object && object->isWidgetType())
        return new AccessibleDiscGrid(static_cast<DiscGrid*>(object));
    return nullptr;
}

} // namespace

DiscGrid::DiscGrid(QWidget* parent) : QTableView(parent)
{
    // The static is set once per process, so the factory is installed only once however many grids
    // are built.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleDiscGrid);
        return true;
    }();
    Q_UNUSED(installed);
}

// Lists the model columns in their visual order, without the hidden ones. For example, with column
// 2 moved first and column 1 hidden, the result is [2, 0].
QList<int> DiscGrid::shownColumns() const
{
    QList<int> columns;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void DiscGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Nothing is computed when no screen reader is active.
    if (QAccessible::isActive() && current.isValid()) {
        const QList<int> shown = shownColumns();
        if (!shown.isEmpty()) {
            QAccessibleEvent event(this, QAccessible::Focus);
            // Numbered as AccessibleDiscGrid::child numbers cells. A current column that is hidden
            // gives -1 from indexOf, which becomes 0, the first shown column, as focusChild uses.
            event.setChild(current.row() * int(shown.size()) +
                           std::max(0, int(shown.indexOf(current.column()))));
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::currentChanged(current, previous);
}

void DiscGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        // One event per row, on its first cell shown: the grid selects whole rows.
        const QList<int> shown = shownColumns();
        // Added and removed rows are reported with separate event kinds.
        const std::pair<const QItemSelection*, QAccessible::Event> changes[] = {
            {&selected, QAccessible::SelectionAdd}, {&deselected, QAccessible::SelectionRemove}};
        for (const auto& [change, kind] : changes) {
            // Only the first index of each change is reported. Its row times the count of shown
            // columns is the number of that row's first shown cell.
            const QModelIndex first = change->indexes().value(0);
            if (!first.isValid() || shown.isEmpty())
                continue;
            QAccessibleEvent event(this, kind);
            event.setChild(first.row() * int(shown.size()));
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

} // namespace albarium
