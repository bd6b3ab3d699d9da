/*
 * Holds one statement's whole result in memory as column snapshots (m_data), walked by a cursor
 * whose positions map to stored rows through a sort order (m_order) and, while a filter is on, a
 * view of the matching rows (m_view). Filtering matches words against folded texts built from the
 * snapshot, possibly on a worker thread, so every change to the snapshot first collects that work.
 * Edits go to a buffer; Post writes them to the base table in a transaction and settles a commit
 * whose answer was lost before saving again. Signals keep bound views in step.
 */
#include "DataSet.h"

#include "AppError.h"
#include "CatalogueSchema.h"
#include "Connection.h"
#include "DisplayOrder.h"
#include "Engine.h"
#include "FoldedRows.h"
#include "ResultReader.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace albarium {

namespace {

const QRegularExpression& placeholderPattern()
{
    // Example: "… WHERE a = :id OR b = :id" yields a single parameter, id. Repeats share one
    // value, in order of first appearance.
    static const QRegularExpression re(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    return re;
}

// The general comparison of Locate, for values other than text and whole numbers.
bool valuesEqual(const QVariant& stored, const QVariant& wanted)
{
    // Two nulls are equal, and a null never equals a value. Otherwise both sides compare as text,
    // so a double 2.5 matches a stored 2.5.
    if (stored.isNull() || wanted.isNull())
        return stored.isNull() && wanted.isNull();
    return stored.toString() == wanted.toString();
}

std::size_t heapBytes(const std::vector<ColumnData>& columns)
{
    std::size_t bytes = 0;
    for (const ColumnData& column : columns)
        bytes += column.heapBytes();
    return bytes;
}

// The C library keeps the blocks of a freed snapshot for the process, so each save (which
// reads the list again) would leave memory the size of the list behind. After a large one
// is dropped they go back to the system.
void releaseSnapshot(std::vector<ColumnData>& columns)
{
    // The size is measured before the clear, since afterwards the columns are empty.
    const std::size_t bytes = heapBytes(columns);
    columns.clear();
    columns.shrink_to_fit();
#ifdef __GLIBC__
    // 16 << 20 is 16 MiB; a smaller snapshot is not worth a trim of the whole heap.
    constexpr std::size_t kWorthReturning = std::size_t(16) << 20;
    if (bytes >= kWorthReturning)
        malloc_trim(0);
#else
    (void)bytes;
#endif
}

} // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    // The worker thread reads column pointers into m_data, so it must end before the dataset goes.
    finishFolding();
}

void DataSet::setConnection(Connection* connection)
{
    requireClosed("change the connection");
    m_connection = connection;
}

void DataSet::setCommandText(const QString& text)
{
    requireClosed("change the command text");
    m_commandText = text;
    // Changing the text resets every parameter value to null.
    m_paramNames.clear();
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!m_paramNames.contains(name))
            m_paramNames.append(name);
    }
    m_paramValues.assign(m_paramNames.size(), QVariant());
}

void DataSet::setCommandType(CommandType type)
{
    requireClosed("change the command type");
    m_commandType = type;
}

void DataSet::declareField(const QString& name, FieldKind kind, int size, bool readOnly)
{
    requireClosed("declare a field");
    m_declared.push_back(Column{name, kind, size, readOnly});
}

QString DataSet::parameterName(int index) const
{
    // An index out of range gives an empty name, not an error.
    return m_paramNames.value(index);
}

void DataSet::setParameterValue(int index, const QVariant& value)
{
    if (index < 0 || index >= int(m_paramValues.size()))
        throw DatabaseError(QStringLiteral("Parameter %1 not found.").arg(index));
    m_paramValues[std::size_t(index)] = value;
}

QVariant DataSet::parameterValue(int index) const
{
    if (index < 0 || index >= int(m_paramValues.size()))
        throw DatabaseError(QStringLiteral("Parameter %1 not found.").arg(index));
    return m_paramValues[std::size_t(index)];
}

void DataSet::requireClosed(const char* what) const
{
    if (Active())
        throw DatabaseError(
            QStringLiteral("Cannot %1 of an open dataset.").arg(QLatin1String(what)));
}

void DataSet::requireActive() const
{
    if (!Active())
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset."));
}

void DataSet::setState(DataSetState state)
{
    // stateChanged is emitted only on a real change, so repeated Cancel or Browse calls stay
    // silent.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void DataSet::Open()
{
    // Open on an active dataset does nothing; Requery is the way to read again.
    if (Active())
        return;
    runStatement();
    setState(DataSetState::Browse);
    emit afterOpen();
    emit afterScroll();
}

void DataSet::runStatement()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString."));
    const ServerCall call(*m_connection);
    const Engine& engine = m_connection->engine();

    QString sql = m_commandText;
    if (m_commandType == CommandType::Table) {
        // A table name enters the SQL text, so only a plain identifier is taken, and the engine
        // quotes it.
        if (!schema::isPlainIdentifier(m_commandText))
            throw DatabaseError(QStringLiteral("Invalid table name '%1'.").arg(m_commandText));
        sql = QStringLiteral("SELECT * FROM ") + engine.quoted(m_commandText);
    }

    // The fold reads the old snapshot, so it must finish before m_data is replaced.
    finishFolding();
    // A list is usually opened again at about the size it had.
    ResultColumns result = engine.readResult(*m_connection, sql, m_paramNames, m_paramValues,
                                             std::size_t(std::max(m_rowCount, m_lastRowCount)));
    m_lastRowCount = result.rows;
    // readColumns throws before it replaces anything, so a missing declared field leaves the old
    // columns and snapshot in place.
    readColumns(result.names, result.integer);
    // The old snapshot goes as soon as the new one is whole.
    releaseSnapshot(m_data);
    m_data = std::move(result.values);
    const int rows = result.rows;
    m_rowCount = rows;
    m_row = 0;
    m_eof = rows == 0;
    m_buffer.clear();
    m_modified.clear();
    // Sorting comes first, because composeView walks m_order. The old fold is dropped before
    // refiltering, so the filter folds the new rows. m_eof is set again afterwards, since a filter
    // may show none of them.
    applySortOrder();
    m_folded.reset();
    refilter();
    m_eof = positionCount() == 0;
}

void DataSet::applySortOrder()
{
    m_order.clear();
    const int column = m_sortColumn.isEmpty() ? -1 : fieldIndex(m_sortColumn);
    // An unknown sort column or an empty result leaves m_order empty, which means storage order.
    if (column < 0 || m_rowCount == 0)
        return;
    m_order = sortedRows(m_data[std::size_t(column)], m_sortOrder, listCollator());
}

void DataSet::setSortOrder(const QString& column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    reorder();
}

void DataSet::clearSortOrder()
{
    m_sortColumn.clear();
    m_sortOrder = Qt::AscendingOrder;
    reorder();
}

void DataSet::reorder()
{
    // While closed, only the column and order are remembered; runStatement applies them on the
    // next open.
    if (!Active())
        return;
    const int current = positionCount() > 0 ? int(storageRow(m_row)) : -1;
    emit aboutToReorder();
    applySortOrder();
    if (m_filterOn)
        composeView();
    // The cursor stays on the same stored row; if the row is no longer shown, it goes to position
    // 0.
    m_row = std::max(positionOfRow(current), 0);
    emit reordered();
    emit afterScroll();
}

int DataSet::positionOfRow(int row) const
{
    // The search is linear. It returns -1 for a row that is not shown, or for -1 itself.
    if (row < 0)
        return -1;
    const std::vector<int>* order = displayOrder();
    if (!order)
        return row < m_rowCount ? row : -1;
    const auto found = std::find(order->begin(), order->end(), row);
    return found == order->end() ? -1 : int(found - order->begin());
}

void DataSet::setFilterColumns(const QStringList& columns)
{
    // The folded texts cover the old columns, so they are collected and dropped, and a live filter
    // is matched again over all rows.
    finishFolding();
    m_filterColumns = columns;
    m_folded.reset();
    if (Active() && filtered())
        showFiltered(m_filterWords, matchesOf(m_filterWords, nullptr));
}

std::vector<const ColumnData*> DataSet::filterColumnData() const
{
    std::vector<const ColumnData*> columns;
    // An empty list means every column. An unknown name adds a null entry, so entries stay aligned
    // with m_filterColumns.
    if (m_filterColumns.isEmpty()) {
        for (const ColumnData& column : m_data)
            columns.push_back(&column);
    } else {
        for (const QString& name : std::as_const(m_filterColumns)) {
            const int at = fieldIndex(name);
            columns.push_back(at < 0 ? nullptr : &m_data[std::size_t(at)]);
        }
    }
    return columns;
}

std::shared_ptr<const FoldedRows> DataSet::foldedRows()
{
    finishFolding();
    // With no fold prepared, it is built here on the calling thread.
    if (!m_folded)
        m_folded = FoldedRows::build(filterColumnData());
    return m_folded;
}

void DataSet::prepareFoldedRows()
{
    // At most one background build runs at a time. Each build is tagged with m_foldings, and the
    // queued notice of a superseded build returns at once.
    if (!Active() || m_folded || m_folding.valid())
        return;
    const quint64 folding = ++m_foldings;
    // The snapshot stays as it is until the fold is collected: every change waits for it.
    m_folding = std::async(std::launch::async, [this, folding, columns = filterColumnData()] {
        std::shared_ptr<const FoldedRows> rows = FoldedRows::build(columns);
        QMetaObject::invokeMethod(
            this,
            [this, folding] {
                if (folding != m_foldings)
                    return;
                // A change of the snapshot may have collected it already; who waits for
                // it is told all the same.
                finishFolding();
                emit foldedRowsReady();
            },
            Qt::QueuedConnection);
        return rows;
    });
}

void DataSet::finishFolding()
{
    if (!m_folding.valid())
        return;
    // get blocks until the build ends. Its result is kept only if no fold is set; callers that
    // replace the snapshot reset m_folded afterwards, so a fold of old rows is dropped.
    std::shared_ptr<const FoldedRows> rows = m_folding.get();
    if (!m_folded)
        m_folded = std::move(rows);
}

std::shared_ptr<const std::vector<int>>
DataSet::matchesOf(const FilterWords& words, std::shared_ptr<const std::vector<int>> within)
{
    // Empty words give a null pointer, which means no filter at all.
    if (words.isEmpty())
        return {};
    // When within is given, the previous words are passed too, so matching may search only the
    // rows they already matched.
    const FilterWords held = within ? m_filterWords : FilterWords();
    std::optional<std::vector<int>> rows =
        foldedRows()->matching(words, within.get(), nullptr, &held);
    return std::make_shared<const std::vector<int>>(std::move(*rows));
}

void DataSet::setFilter(const QString& typed)
{
    const FilterWords words(typed);
    // Unchanged words do nothing. Any real change forgets the rows kept shown by keepShown.
    if (words == m_filterWords)
        return;
    m_keptValues.clear();
    // While closed, the words are only stored; runStatement applies them through refilter.
    if (!Active()) {
        m_filterWords = words;
        return;
    }
    // Typing on only takes rows away: the rows shown are the only ones to look at.
    const bool narrowing = m_filterOn && words.narrows(m_filterWords);
    showFiltered(words, matchesOf(words, narrowing ? m_matches : nullptr));
}

bool DataSet::applyFilter(const FilterWords& words, const FoldedRows* over,
                          std::shared_ptr<const std::vector<int>> rows)
{
    // Takes rows matched elsewhere. They are refused, with false, when the dataset is closed or
    // when they were matched over a fold other than the current one, since their row numbers would
    // belong to another snapshot. Clearing the filter needs no fold.
    if (!Active() || (!words.isEmpty() && (!m_folded || over != m_folded.get())))
        return false;
    if (words == m_filterWords)
        return true;
    m_keptValues.clear();
    showFiltered(words, std::move(rows));
    return true;
}

void DataSet::showFiltered(const FilterWords& words, std::shared_ptr<const std::vector<int>> rows)
{
    // A pending edit is dropped; its buffer would belong to a row that may vanish from view.
    if (m_state != DataSetState::Browse)
        Cancel();
    const int current = positionCount() > 0 ? int(storageRow(m_row)) : -1;
    emit aboutToRefilter();
    m_filterWords = words;
    m_filterOn = !words.isEmpty();
    m_matches = m_filterOn ? std::move(rows) : nullptr;
    if (m_filterOn)
        composeView();
    else
        std::vector<int>().swap(m_view);
    m_row = std::max(positionOfRow(current), 0);
    m_eof = positionCount() == 0;
    emit refiltered();
    emit afterScroll();
}

void DataSet::refilter()
{
    // Used after a new snapshot. The current words are matched again over all rows, on this
    // thread.
    m_filterOn = false;
    m_matches.reset();
    std::vector<int>().swap(m_view);
    if (m_filterWords.isEmpty())
        return;
    m_matches = matchesOf(m_filterWords, nullptr);
    m_filterOn = true;
    composeView();
}

void DataSet::keepShown(const QString& column, const QVariant& value)
{
    // Rows kept shown are identified by value in one column; naming another column (case ignored)
    // drops the earlier values.
    if (m_keptColumn.compare(column, Qt::CaseInsensitive) != 0)
        m_keptValues.clear();
    m_keptColumn = column;
    m_keptValues.push_back(value);
    if (m_filterOn)
        showFiltered(m_filterWords, m_matches);
}

void DataSet::composeView()
{
    // Rows are marked first and then collected in display order, so m_view follows the sort
    // whatever order the matches come in. Example: order {3,1,0,2,4} with matches {0,3} gives the
    // view {3,0}.
    std::vector<char> shown(std::size_t(m_rowCount), 0);
    std::size_t count = 0;
    if (m_matches)
        for (const int row : *m_matches)
            if (row < m_rowCount && !shown[std::size_t(row)]) {
                shown[std::size_t(row)] = 1;
                ++count;
            }
    const int keyColumn = m_keptValues.empty() ? -1 : fieldIndex(m_keptColumn);
    for (const QVariant& kept : m_keptValues) {
        if (keyColumn < 0)
            break;
        const ColumnData& values = m_data[std::size_t(keyColumn)];
        // A kept value shows only the first stored row holding it: text is looked up as text,
        // anything else as a whole number.
        const int row = kept.typeId() == QMetaType::QString
                            ? values.findEqualText(0, kept.toString())
                            : values.findEqualInteger(0, kept.toLongLong());
        if (row >= 0 && !shown[std::size_t(row)]) {
            shown[std::size_t(row)] = 1;
            ++count;
        }
    }
    m_view.clear();
    m_view.reserve(count);
    for (int position = 0; position < m_rowCount; ++position) {
        const int row = m_order.empty() ? position : m_order[std::size_t(position)];
        if (shown[std::size_t(row)])
            m_view.push_back(row);
    }
}

void DataSet::readColumns(const QStringList& names, const std::vector<bool>& integer)
{
    std::vector<Column> columns;
    columns.reserve(std::size_t(names.size()));
    bool needWidths = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Column column;
        column.name = names.at(i);
        // The result's integer flag gives the kind, unless a declared field of the same name (case
        // ignored) sets kind, size and read-only.
        column.kind = integer[std::size_t(i)] ? FieldKind::Integer : FieldKind::WideString;
        auto declared = std::find_if(m_declared.begin(), m_declared.end(), [&](const Column& c) {
            return c.name.compare(column.name, Qt::CaseInsensitive) == 0;
        });
        if (declared != m_declared.end()) {
            column.kind = declared->kind;
            column.size = declared->size;
            column.readOnly = declared->readOnly;
        } else if (column.kind == FieldKind::WideString) {
            needWidths = true;
        }
        columns.push_back(column);
    }
    // Every declared field must be in the result; otherwise this throws before m_columns is
    // replaced.
    for (const Column& declared : m_declared) {
        const bool present = std::any_of(columns.begin(), columns.end(), [&](const Column& c) {
            return c.name.compare(declared.name, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            throw DatabaseError(
                QStringLiteral("%1: Field '%2' not found.")
                    .arg(objectName().isEmpty() ? QStringLiteral("DataSet") : objectName(),
                         declared.name));
    }
    m_columns = std::move(columns);
    if (needWidths)
        applyTableWidths();
}

// Columns nobody declared take their width and key from the base table's definition,
// as the editor's boxes limit input to the column's width.
void DataSet::applyTableWidths()
{
    const QString table = baseTable();
    if (table.isEmpty() || !schema::isPlainIdentifier(table))
        return;
    // An auto-increment column becomes a read-only AutoInc. A text column takes the defined width
    // and becomes Memo when defined as one.
    for (const TableColumn& defined : m_connection->engine().tableColumns(*m_connection, table)) {
        const int at = fieldIndex(defined.name);
        if (at < 0)
            continue;
        Column& column = m_columns[std::size_t(at)];
        if (defined.autoInc) {
            column.kind = FieldKind::AutoInc;
            column.readOnly = true;
        } else if (column.kind == FieldKind::WideString) {
            column.size = defined.width;
            if (defined.memo)
                column.kind = FieldKind::Memo;
        }
    }
}

QString DataSet::baseTable() const
{
    if (m_commandType == CommandType::Table)
        return m_commandText;
    {
        // Only "SELECT … FROM name" followed by the end, WHERE or ORDER yields a table. Example:
        // "SELECT * FROM discs WHERE id = :id" gives discs, while "SELECT * FROM discs d" or a
        // join gives empty, and such a result cannot be updated.
        static const QRegularExpression single(
            QStringLiteral("^\\s*SELECT\\s.*?\\bFROM\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*"
                           "(?:$|WHERE\\b|ORDER\\b)"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        const auto match = single.match(m_commandText);
        return match.hasMatch() ? match.captured(1) : QString();
    }
}

DataSet::UpdateTarget DataSet::updateTarget() const
{
    UpdateTarget target;
    target.table = baseTable();
    if (target.table.isEmpty() || !m_connection || !m_connection->Connected() ||
        !schema::isPlainIdentifier(target.table))
        return {};
    for (const TableColumn& defined :
         m_connection->engine().tableColumns(*m_connection, target.table)) {
        // The first key column of the definition is taken; keyColumn stays -1 when that column is
        // not in the result.
        if (defined.key) {
            target.key = defined.name;
            break;
        }
    }
    target.keyColumn = fieldIndex(target.key);
    return target;
}

void DataSet::Close()
{
    if (!Active())
        return;
    // beforeClose comes while the rows are still there; the fold is collected before the snapshot
    // is freed.
    emit beforeClose();
    finishFolding();
    releaseSnapshot(m_data);
    m_order.clear();
    m_order.shrink_to_fit();
    // The filter words and the sort column survive Close, so the next Open applies them again.
    m_filterOn = false;
    m_folded.reset();
    m_matches.reset();
    std::vector<int>().swap(m_view);
    m_keptValues.clear();
    m_columns.clear();
    m_buffer.clear();
    m_modified.clear();
    m_rowCount = 0;
    m_row = 0;
    m_eof = true;
    setState(DataSetState::Inactive);
    emit afterClose();
    emit afterScroll();
}

void DataSet::Requery()
{
    requireActive();
    // A pending edit is dropped first; the state stays Browse throughout.
    if (m_state != DataSetState::Browse)
        Cancel();
    runStatement();
    emit afterOpen();
    emit afterScroll();
}

void DataSet::First()
{
    requireActive();
    m_row = 0;
    m_eof = positionCount() == 0;
    emit afterScroll();
}

void DataSet::Next()
{
    requireActive();
    // At the last position the cursor stays and only m_eof is set, without afterScroll, which ends
    // a Next loop.
    if (m_row + 1 < positionCount()) {
        ++m_row;
        emit afterScroll();
    } else {
        m_eof = true;
    }
}

void DataSet::Last()
{
    requireActive();
    // With no rows shown, the position is 0 and m_eof is set all the same.
    m_row = positionCount() > 0 ? positionCount() - 1 : 0;
    m_eof = true;
    emit afterScroll();
}

void DataSet::setRecNo(int row)
{
    requireActive();
    // A position out of range is ignored silently. The same position without m_eof changes
    // nothing; with m_eof set, it clears the flag and scrolls.
    if (row < 0 || row >= positionCount() || (row == m_row && !m_eof))
        return;
    m_row = row;
    m_eof = false;
    emit afterScroll();
}

bool DataSet::Locate(const QString& column, const QVariant& value)
{
    requireActive();
    const int at = fieldIndex(column);
    if (at < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found.").arg(column));
    const ColumnData& values = m_data[std::size_t(at)];
    int found = -1;
    // The search runs over shown rows in display order, and found is a position. Text and whole
    // numbers use the column's typed search; other values compare as in valuesEqual. If nothing is
    // found, the cursor stays.
    if (value.typeId() == QMetaType::QString) {
        found = values.findEqualText(0, value.toString(), displayOrder());
    } else if (isWholeNumber(value)) {
        found = values.findEqualInteger(0, value.toLongLong(), displayOrder());
    } else {
        for (int position = 0; position < positionCount() && found < 0; ++position)
            if (valuesEqual(values.at(storageRow(position)), value))
                found = position;
    }
    if (found < 0)
        return false;
    m_row = found;
    m_eof = false;
    emit afterScroll();
    return true;
}

QVariant DataSet::value(int row, int column) const
{
    // row is a display position, mapped to its stored row.
    return m_data[std::size_t(column)].at(storageRow(row));
}

int DataSet::findText(int column, int fromRow, const QString& text) const
{
    if (column < 0 || column >= int(m_data.size()))
        return -1;
    // fromRow is a position, and the search follows displayOrder; an unknown column gives -1.
    return m_data[std::size_t(column)].findContainingText(std::size_t(std::max(fromRow, 0)), text,
                                                          displayOrder());
}

void DataSet::Insert()
{
    requireActive();
    // A pending edit is dropped. The new row gets a buffer of nulls and is appended only by Post.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        Cancel();
    m_buffer.assign(m_columns.size(), QVariant());
    m_modified.assign(m_columns.size(), false);
    setState(DataSetState::Insert);
    emit afterScroll();
}

void DataSet::Edit()
{
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    // With no rows shown, there is nothing to edit, so an insert begins instead.
    if (positionCount() == 0) {
        Insert();
        return;
    }
    const std::size_t width = m_columns.size();
    m_buffer.resize(width);
    for (std::size_t c = 0; c < width; ++c)
        m_buffer[c] = value(m_row, int(c));
    m_modified.assign(width, false);
    setState(DataSetState::Edit);
}

QVariant DataSet::currentValue(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return {};
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer[std::size_t(column)];
    if (positionCount() == 0)
        return {};
    return value(m_row, column);
}

void DataSet::setCurrentValue(int column, const QVariant& value)
{
    requireActive();
    if (column < 0 || column >= int(m_columns.size()))
        throw DatabaseError(QStringLiteral("Field index %1 out of range.").arg(column));
    if (m_columns[std::size_t(column)].readOnly)
        throw DatabaseError(QStringLiteral("Field '%1' cannot be modified.")
                                .arg(m_columns[std::size_t(column)].name));
    // A change in Browse opens an edit, or an insert when no rows are shown.
    if (m_state == DataSetState::Browse)
        Edit();
    // A value counts as unchanged only when it compares equal and has the same null-ness, so
    // setting null over an equal-comparing value still counts as a change.
    if (m_buffer[std::size_t(column)] == value &&
        m_buffer[std::size_t(column)].isNull() == value.isNull())
        return;
    m_buffer[std::size_t(column)] = value;
    m_modified[std::size_t(column)] = true;
    emit fieldChanged(column);
}

void DataSet::Post()
{
    requireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DatabaseError(QStringLiteral("Dataset not in edit or insert mode."));
    // If writeBack throws, the state and the buffer stay as they were, so the input is not lost.
    writeBack();
    setState(DataSetState::Browse);
    emit afterScroll();
}

void DataSet::writeBack()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("The result of this statement cannot be updated."));
    // finishWrite changes m_data, which a running fold reads.
    finishFolding();
    const ServerCall call(*m_connection);
    const UpdateTarget target = updateTarget();
    if (target.table.isEmpty() || target.key.isEmpty())
        throw DatabaseError(QStringLiteral("The result of this statement cannot be updated."));

    // A save of this editor whose answer was lost is settled before it is saved again.
    if (m_unsettled) {
        // Unknown keeps the record and refuses to write. Committed finishes locally with the
        // remembered key and writes nothing, so the row is not saved twice. NotCommitted forgets
        // the record and writes as usual.
        switch (m_connection->settleLeftCommit(m_unsettled->id)) {
        case CommitOutcome::Unknown:
            throw DatabaseError(
                QCoreApplication::translate(
                    "DataSet", "Сервер каталога «%1» всё ещё недоступен: неизвестно, сохранён "
                               "ли диск при прошлой попытке. Повторите, когда сервер заработает; "
                               "дважды диск не сохранится.")
                    .arg(m_connection->displayName()));
        case CommitOutcome::Committed: {
            const QVariant key = m_unsettled->key;
            m_unsettled.reset();
            emit m_connection->notice(
                QCoreApplication::translate(
                    "DataSet", "Связь с сервером каталога «%1» восстановлена. Программа "
                               "проверила прошлую попытку: диск сохранён. Второй раз он не "
                               "сохраняется.")
                    .arg(m_connection->displayName()));
            finishWrite(target, key);
            return;
        }
        case CommitOutcome::NotCommitted:
            m_unsettled.reset();
            break;
        }
    }

    const Engine& engine = m_connection->engine();
    const auto quoted = [&engine](const QString& name) { return engine.quoted(name); };
    std::vector<std::size_t> changed;
    QStringList names;
    std::vector<QVariant> values;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        // The key column is never written: an insert gets it back through returningKey, and an
        // update names it in the WHERE clause.
        if (!m_modified[c] || int(c) == target.keyColumn)
            continue;
        changed.push_back(c);
        names.append(quoted(m_columns[c].name));
        values.push_back(m_buffer[c]);
    }

    Transaction transaction(*m_connection);
    QString sql;
    if (m_state == DataSetState::Insert) {
        if (names.isEmpty()) {
            // With no changed columns, an insert uses DEFAULT VALUES; returningKey makes the
            // statement give the new key back in done.value.
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(target.table));
            sql += engine.returningKey(quoted(target.key));
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i)
                marks.append(QStringLiteral("?"));
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(target.table), names.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
            sql += engine.returningKey(quoted(target.key));
        }
    } else {
        // An edit with nothing changed writes nothing; Post still returns to Browse.
        if (names.isEmpty()) {
            transaction.commit();
            return;
        }
        if (target.keyColumn < 0)
            throw DatabaseError(
                QStringLiteral("The key column '%1' is not in the result.").arg(target.key));
        // Each changed column must still hold what was read, so a change another program
        // made meanwhile is never overwritten unseen; its changes to other columns stay.
        QStringList sets;
        // Example: changing title and year binds the new title and year, then the stored key, then
        // the stored title and year, each read from the row under the cursor.
        QStringList unchanged{quoted(target.key) + QStringLiteral(" = ?")};
        for (const QString& name : names) {
            sets.append(name + QStringLiteral(" = ?"));
            unchanged.append(engine.nullSafeEquals(name));
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(quoted(target.table), sets.join(QStringLiteral(", ")),
                       unchanged.join(QStringLiteral(" AND ")));
        values.push_back(value(m_row, target.keyColumn));
        for (const std::size_t c : changed)
            values.push_back(value(m_row, int(c)));
    }
    const Engine::Executed done = engine.execute(*m_connection, sql, values);
    // Zero rows means the key no longer matched, or a changed column had moved on; the buffer
    // stays for another try.
    if (m_state == DataSetState::Edit && done.rows == 0)
        throw DatabaseError(QCoreApplication::translate(
            "DataSet", "Диск не сохранён: другой пользователь изменил или "
                       "удалил его запись. Введённое осталось в редакторе."));
    const QVariant newKey = m_state == DataSetState::Insert ? done.value : QVariant();
    try {
        // If the commit fails with its outcome unknown, the connection's id for it and the new key
        // are kept, so the next Post settles it instead of writing again.
        transaction.commit();
    } catch (const DatabaseError&) {
        if (const std::optional<qint64> id = m_connection->unsettledCommit())
            m_unsettled = Unsettled{*id, newKey};
        throw;
    }
    finishWrite(target, newKey);
}

void DataSet::finishWrite(const UpdateTarget& target, const QVariant& newKey)
{
    const std::size_t width = m_columns.size();
    // The new row goes at the end of storage, of the sort order and of the view. Its key joins the
    // kept values, so a later refilter still shows it. Example: 10 rows and no filter put it at
    // index 10, with the cursor at 10 and the count at 11.
    if (m_state == DataSetState::Insert) {
        if (target.keyColumn >= 0)
            m_buffer[std::size_t(target.keyColumn)] = newKey;
        for (std::size_t c = 0; c < width; ++c)
            m_data[c].append(m_buffer[c]);
        // A sorted or filtered list shows the new row last until it is read again.
        if (!m_order.empty())
            m_order.push_back(m_rowCount);
        if (m_filterOn) {
            m_view.push_back(m_rowCount);
            if (target.keyColumn >= 0) {
                m_keptColumn = target.key;
                m_keptValues.push_back(newKey);
            }
        }
        m_row = m_filterOn ? int(m_view.size()) - 1 : m_rowCount;
        ++m_rowCount;
        m_eof = false;
    } else {
        // An edit writes the buffer over the stored row under the cursor.
        for (std::size_t c = 0; c < width; ++c)
            m_data[c].set(storageRow(m_row), m_buffer[c]);
    }
    // The folded texts are made again when next wanted.
    m_folded.reset();
    m_buffer.clear();
    m_modified.clear();
}

void DataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Cancel also forgets an unsettled commit, so the next Post writes without settling it.
    m_unsettled.reset();
    m_buffer.clear();
    m_modified.clear();
    setState(DataSetState::Browse);
    emit afterScroll();
}

int DataSet::fieldIndex(const QString& name) const
{
    // Names compare case-insensitively; the first match wins, and -1 means absent.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field DataSet::FieldByName(const QString& name) const
{
    const int at = fieldIndex(name);
    if (at < 0)
        throw DatabaseError(
            QStringLiteral("%1: Field '%2' not found.")
                .arg(objectName().isEmpty() ? QStringLiteral("DataSet") : objectName(), name));
    // The Field refers to the dataset and the column index, not to a copied value.
    return Field(this, at);
}

} // namespace albarium
