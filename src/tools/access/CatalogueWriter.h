#pragma once

#include "AppError.h"
#include "ImportColumn.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace albarium::tools {

// A row that the catalogue cannot take as it is read: only a damaged file has one. The
// message says what is wrong with the row, the importer names the file and the row.
class RowRefused : public AppError
{
public:
    using AppError::AppError;
};

// Writes a new catalogue file straight through SQLite, so that texts go in as the UTF-8
// the reader gives, without a detour through other encodings. The whole file is one
// transaction; a file whose writing failed is meant to be thrown away.
class CatalogueWriter
{
public:
    using Column = ImportColumn;
    using Kind = ImportColumn::Kind;

    // Creates the file (it must be new and empty) with the catalogue's tables and view.
    // Writes the file at path; failures name shownName, the catalogue the user asked for
    // (path may be its hidden working name).
    CatalogueWriter(const QString& path, const QString& shownName);
    ~CatalogueWriter();
    CatalogueWriter(const CatalogueWriter&) = delete;
    CatalogueWriter& operator=(const CatalogueWriter&) = delete;

    // SQLite gives up what it is doing, with an error, once stop returns true.
    void setStopCheck(std::function<bool()> stop);

    // Prepares the insert of rows into table; the first column is the id.
    void beginTable(const QString& table, const std::vector<Column>& columns);
    // One row, values in the order of the columns; no value is Null. Raises RowRefused on a
    // missing id, an id seen before, or a number that is not a whole number.
    void insert(const std::vector<std::optional<std::string_view>>& values, qint64 rowNumber);
    // New rows of the current table get ids after lastId. Returns the next id.
    qint64 endTable(qint64 lastId);

    // Builds the indexes and ends the transaction.
    void commit();
    // The lines of PRAGMA integrity_check that are not "ok".
    QStringList integrityProblems();
    qint64 rowCount(const QString& table);
    // Closes the file; the writer can do nothing more.
    void close();

private:
    struct CloseDatabase
    {
        void operator()(sqlite3* db) const;
    };
    struct Finalize
    {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    void exec(const QString& sql);
    Statement prepare(const QString& sql);
    QString lastError() const;
    // Raises the engine's failure in the user's words, naming the catalogue.
    [[noreturn]] void fail(int resultCode, const QString& detail) const;

    std::function<bool()> m_stop;
    std::unique_ptr<sqlite3, CloseDatabase> m_db;
    Statement m_insert;
    QString m_path;
    QString m_shownName;
    QString m_table;
    QStringList m_indexes;
    std::vector<Column> m_columns;
    qint64 m_highestId = 0;
};

} // namespace albarium::tools
