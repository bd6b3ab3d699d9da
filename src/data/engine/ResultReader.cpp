/*
 * Reads a query's whole result into per-column storage, with column names and a per-column integer
 * flag. readResult runs the statement straight through the SQLite C API when the connection allows
 * direct reads and exposes a raw handle. Otherwise it falls back to readResultPortably, which goes
 * through QSqlQuery. Both paths bind each value under ':' plus the name at the same index and
 * count rows as they go.
 */
#include "ResultReader.h"

#include "AppError.h"
#include "Connection.h"
#include "Engine.h"
#include "SqliteEngine.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace albarium {

namespace {

// Only the four integer meta types count as integer, so a column reported as Double or String is
// flagged false.
bool isIntegerType(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::UInt ||
           typeId == QMetaType::ULongLong;
}

} // namespace

ResultColumns readResultPortably(const Connection& connection, const QString& sql,
                                 const QStringList& paramNames,
                                 const std::vector<QVariant>& paramValues)
{
    QSqlQuery query(connection.database());
    // Forward-only lets the driver drop rows that have already been read.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw connection.failure(query.lastError());
    // paramNames must hold at least as many entries as paramValues, since names are paired to
    // values by index.
    for (std::size_t i = 0; i < paramValues.size(); ++i)
        query.bindValue(QLatin1Char(':') + paramNames.at(qsizetype(i)),
                        connection.engine().bound(paramValues[i]));
    if (!query.exec())
        throw connection.failure(query.lastError());
    ResultColumns result;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int c = 0; c < columns; ++c) {
        result.names.append(record.fieldName(c));
        // The flag comes from the driver's field type, not from the values read.
        result.integer.push_back(isIntegerType(record.field(c).metaType().id()));
    }
    result.values.resize(std::size_t(columns));
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            result.values[std::size_t(c)].append(query.value(c));
        ++result.rows;
    }
    // A fetch error ends next() early like the end of the rows, so the error state is checked
    // after the loop.
    if (query.lastError().isValid())
        throw connection.failure(query.lastError());
    return result;
}

namespace {

struct StatementCloser
{
    // Used as the unique_ptr deleter, so the statement is finalized on every exit, including the
    // throws below.
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

} // namespace

ResultColumns readResult(const Connection& connection, const QString& sql,
                         const QStringList& paramNames, const std::vector<QVariant>& paramValues,
                         std::size_t expectedRows)
{
    // Leaving the handle null sends the call to the portable path.
    sqlite3* handle =
        connection.readsDirectly() ? sqlite::handleOf(connection.database()) : nullptr;
    if (!handle)
        return readResultPortably(connection, sql, paramNames, paramValues);
    auto failure = [&](int rc) {
        return connection.failure(sqlite::engineError(handle, rc, connection.catalogue()));
    };

    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (const int rc =
            sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, nullptr);
        rc != SQLITE_OK)
        throw failure(rc);
    std::unique_ptr<sqlite3_stmt, StatementCloser> statement(raw);
    // sqlite3_prepare_v2 returns SQLITE_OK with no statement when the text holds only whitespace
    // or comments.
    if (!statement)
        throw DatabaseError(QStringLiteral("The statement is empty."));
    for (std::size_t i = 0; i < paramValues.size(); ++i) {
        const QByteArray name = ':' + paramNames.at(qsizetype(i)).toUtf8();
        const int index = sqlite3_bind_parameter_index(statement.get(), name.constData());
        // Unlike the portable path, a name the statement does not use is skipped rather than
        // bound.
        if (index <= 0)
            continue;
        if (const int rc = sqlite::bind(statement.get(), index, paramValues[i]); rc != SQLITE_OK)
            throw failure(rc);
    }

    ResultColumns result;
    const int columns = sqlite3_column_count(statement.get());
    for (int c = 0; c < columns; ++c) {
        result.names.append(QString::fromUtf8(sqlite3_column_name(statement.get(), c)));
        const char* declared = sqlite3_column_decltype(statement.get(), c);
        // Only declared types starting with "INT" count, case-insensitively; for example "INTEGER"
        // gives true and "TEXT" gives false, and an expression column with no declared type gives
        // false.
        result.integer.push_back(declared && qstrnicmp(declared, "INT", 3) == 0);
    }
    result.values.resize(std::size_t(columns));
    for (std::size_t c = 0; c < std::size_t(columns); ++c)
        result.values[c].reserve(expectedRows);
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            break;
        // Any step result other than a row or done, such as a busy or constraint code, is reported
        // through the connection.
        if (rc != SQLITE_ROW)
            throw failure(rc);
        for (int c = 0; c < columns; ++c) {
            ColumnData& column = result.values[std::size_t(c)];
            switch (sqlite3_column_type(statement.get(), c)) {
            case SQLITE_INTEGER:
                column.appendInteger(sqlite3_column_int64(statement.get(), c));
                break;
            case SQLITE_FLOAT:
                column.append(sqlite3_column_double(statement.get(), c));
                break;
            case SQLITE_NULL:
                column.appendNull();
                break;
            case SQLITE_BLOB: {
                const auto* blob =
                    static_cast<const char*>(sqlite3_column_blob(statement.get(), c));
                const int bytes = sqlite3_column_bytes(statement.get(), c);
                // A zero-length blob can come back as a null pointer, so "" with a size of 0
                // stands in.
                column.append(QByteArray(blob ? blob : "", bytes));
                break;
            }
            // Handles SQLITE_TEXT; empty text may also come back as null, hence the "" fallback.
            default: {
                const auto* chars =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), c));
                const int bytes = sqlite3_column_bytes(statement.get(), c);
                column.appendText(chars ? chars : "", bytes);
                break;
            }
            }
        }
        ++result.rows;
    }
    return result;
}

} // namespace albarium
