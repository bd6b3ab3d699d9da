#include "DataSet.h"

#include "AppError.h"
#include "CatalogueSchema.h"
#include "Connection.h"
#include "DisplayOrder.h"
#include "Engine.h"
#include "ResultReader.h"
#include "Transaction.h"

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
    static const QRegularExpression re(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    return re;
}

// The general comparison of Locate, for values other than text and whole numbers.
bool valuesEqual(const QVariant& stored, const QVariant& wanted)
{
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
    const std::size_t bytes = heapBytes(columns);
    columns.clear();
    columns.shrink_to_fit();
#ifdef __GLIBC__
    constexpr std::size_t kWorthReturning = std::size_t(16) << 20;
    if (bytes >= kWorthReturning)
        malloc_trim(0);
#else
    (void)bytes;
#endif
}

} // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet() = default;

void DataSet::setConnection(Connection* connection)
{
    requireClosed("change the connection");
    m_connection = connection;
}

void DataSet::setCommandText(const QString& text)
{
    requireClosed("change the command text");
    m_commandText = text;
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
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void DataSet::Open()
{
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
        if (!schema::isPlainIdentifier(m_commandText))
            throw DatabaseError(QStringLiteral("Invalid table name '%1'.").arg(m_commandText));
        sql = QStringLiteral("SELECT * FROM ") + engine.quoted(m_commandText);
    }

    // A list is usually opened again at about the size it had.
    ResultColumns result = engine.readResult(*m_connection, sql, m_paramNames, m_paramValues,
                                             std::size_t(std::max(m_rowCount, m_lastRowCount)));
    m_lastRowCount = result.rows;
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
    applySortOrder();
}

void DataSet::applySortOrder()
{
    m_order.clear();
    const int column = m_sortColumn.isEmpty() ? -1 : fieldIndex(m_sortColumn);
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
    if (!Active())
        return;
    const std::size_t current = storageRow(m_rowCount > 0 ? m_row : 0);
    emit aboutToReorder();
    applySortOrder();
    if (m_rowCount > 0 && !m_order.empty())
        m_row = int(std::find(m_order.begin(), m_order.end(), int(current)) - m_order.begin());
    else if (m_rowCount > 0)
        m_row = int(current);
    emit reordered();
    emit afterScroll();
}

void DataSet::readColumns(const QStringList& names, const std::vector<bool>& integer)
{
    std::vector<Column> columns;
    columns.reserve(std::size_t(names.size()));
    bool needWidths = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Column column;
        column.name = names.at(i);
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
    emit beforeClose();
    releaseSnapshot(m_data);
    m_order.clear();
    m_order.shrink_to_fit();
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
    m_eof = m_rowCount == 0;
    emit afterScroll();
}

void DataSet::Next()
{
    requireActive();
    if (m_row + 1 < m_rowCount) {
        ++m_row;
        emit afterScroll();
    } else {
        m_eof = true;
    }
}

void DataSet::Last()
{
    requireActive();
    m_row = m_rowCount > 0 ? m_rowCount - 1 : 0;
    m_eof = true;
    emit afterScroll();
}

void DataSet::setRecNo(int row)
{
    requireActive();
    if (row < 0 || row >= m_rowCount || (row == m_row && !m_eof))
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
    if (value.typeId() == QMetaType::QString) {
        found = values.findEqualText(0, value.toString(), displayOrder());
    } else if (isWholeNumber(value)) {
        found = values.findEqualInteger(0, value.toLongLong(), displayOrder());
    } else {
        for (int position = 0; position < m_rowCount && found < 0; ++position)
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
    return m_data[std::size_t(column)].at(storageRow(row));
}

int DataSet::findText(int column, int fromRow, const QString& text) const
{
    if (column < 0 || column >= int(m_data.size()))
        return -1;
    return m_data[std::size_t(column)].findContainingText(std::size_t(std::max(fromRow, 0)), text,
                                                          displayOrder());
}

void DataSet::Insert()
{
    requireActive();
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
    if (m_rowCount == 0) {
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
    if (m_rowCount == 0)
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
    if (m_state == DataSetState::Browse)
        Edit();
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
    writeBack();
    setState(DataSetState::Browse);
    emit afterScroll();
}

void DataSet::writeBack()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("The result of this statement cannot be updated."));
    const ServerCall call(*m_connection);
    const UpdateTarget target = updateTarget();
    if (target.table.isEmpty() || target.key.isEmpty())
        throw DatabaseError(QStringLiteral("The result of this statement cannot be updated."));

    QSqlDatabase db = m_connection->database();
    const Engine& engine = m_connection->engine();
    const auto quoted = [&engine](const QString& name) { return engine.quoted(name); };
    std::vector<std::size_t> changed;
    QStringList names;
    std::vector<QVariant> values;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_modified[c] || int(c) == target.keyColumn)
            continue;
        changed.push_back(c);
        names.append(quoted(m_columns[c].name));
        values.push_back(m_buffer[c]);
    }

    Transaction transaction(*m_connection);
    QSqlQuery query(db);
    QString sql;
    if (m_state == DataSetState::Insert) {
        if (names.isEmpty()) {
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
    if (!query.prepare(sql))
        throw m_connection->failure(query.lastError());
    for (const QVariant& v : values)
        query.addBindValue(engine.bound(v));
    if (!query.exec())
        throw m_connection->failure(query.lastError());
    if (m_state == DataSetState::Edit && query.numRowsAffected() == 0)
        throw DatabaseError(QStringLiteral("Диск не сохранён: другой пользователь изменил или "
                                           "удалил его запись. Введённое осталось в редакторе."));
    const QVariant newKey =
        m_state == DataSetState::Insert ? engine.insertedKey(query) : QVariant();
    query.finish();
    transaction.commit();

    const std::size_t width = m_columns.size();
    if (m_state == DataSetState::Insert) {
        if (target.keyColumn >= 0)
            m_buffer[std::size_t(target.keyColumn)] = newKey;
        for (std::size_t c = 0; c < width; ++c)
            m_data[c].append(m_buffer[c]);
        // A sorted list shows the new row last until it is read again.
        if (!m_order.empty())
            m_order.push_back(m_rowCount);
        m_row = m_rowCount++;
        m_eof = false;
    } else {
        for (std::size_t c = 0; c < width; ++c)
            m_data[c].set(storageRow(m_row), m_buffer[c]);
    }
    m_buffer.clear();
    m_modified.clear();
}

void DataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    m_buffer.clear();
    m_modified.clear();
    setState(DataSetState::Browse);
    emit afterScroll();
}

int DataSet::fieldIndex(const QString& name) const
{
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
    return Field(this, at);
}

} // namespace albarium
