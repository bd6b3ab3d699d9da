#pragma once

#include "ColumnData.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace albarium {

class Connection;

// A statement's whole result, column by column.
struct ResultColumns
{
    QStringList names;
    std::vector<bool> integer; // the column's declared type is an integer
    std::vector<ColumnData> values;
    int rows = 0;
};

// Runs the statement and reads every row. When Qt's driver shares this program's SQLite
// library, it steps the statement through SQLite's own interface, which makes opening a
// long list several times faster than going row by row through QSqlQuery; otherwise it
// takes the portable path.
ResultColumns readResult(const Connection& connection, const QString& sql,
                         const QStringList& paramNames, const std::vector<QVariant>& paramValues,
                         std::size_t expectedRows = 0);

// The same through QSqlQuery alone, which every Qt driver serves.
ResultColumns readResultPortably(const Connection& connection, const QString& sql,
                                 const QStringList& paramNames,
                                 const std::vector<QVariant>& paramValues);

} // namespace albarium
