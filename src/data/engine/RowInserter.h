#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <span>
#include <vector>

class QSqlQuery;
struct sqlite3_stmt;

namespace albarium {

class Connection;

// Adds many rows with the same columns to one table, inside the caller's transaction, several
// rows a statement. Qt's binding costs more per value than SQLite's insert itself, so where
// the connection runs on this program's own SQLite library the statement is prepared once and
// stepped with SQLite's own calls; elsewhere (a server) it goes through Qt.
class RowInserter
{
public:
    // `keepIds`: the rows carry their own key values. The columns numbered in `utf8Text` are
    // texts given as UTF-8 bytes: a caller that has the bytes already saves two conversions
    // a value.
    RowInserter(Connection& connection, const QString& table, const QStringList& columns,
                bool keepIds, std::vector<int> utf8Text = {});
    ~RowInserter();
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    // One row's values, in the columns' order; they are moved out of `row`.
    void add(std::span<QVariant> row);
    // Writes what is still held back; add() may be called again afterwards.
    void flush();

private:
    QString insertSql(int rows) const;
    sqlite3_stmt* prepareDirect(int rows, unsigned flags) const;
    void writeDirectly();
    void writeThroughQt();

    Connection& m_connection;
    QString m_table;
    QStringList m_columns;
    bool m_keepIds;
    std::vector<bool> m_utf8Text; // by column
    // Straight through SQLite: the statement for a full batch.
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> m_statement;
    int m_batchRows;
    // The values of the rows held back.
    std::vector<QVariant> m_pending;
    int m_pendingRows = 0;
    // Through Qt: the statement for a full batch.
    std::unique_ptr<QSqlQuery> m_fullBatch;
    bool m_fullBatchPrepared = false;
};

} // namespace albarium
