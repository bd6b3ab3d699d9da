#pragma once

#include <QString>

namespace albarium {

class Command;
class Connection;
class DataSet;
class Field;

// The one command object of the process; absent until the first RunSQL.
Command* SharedCommand();

// Runs the statement on SharedCommand; failures are raised, never returned as false.
bool ExecCommand(const QString& statement);
// Creates SharedCommand on the first call, bound for good to that call's connection.
bool RunSQL(Connection* connection, const QString& statement);
// "DELETE FROM <table> WHERE <key> = <value>" for the key field's current value.
void DeleteRecord(const QString& tableName, const Field& keyField);
// Scans from the current row for a memo holding the text, letter case counting.
bool FindInMemo(DataSet& dataSet, const Field& memoField, const QString& searchText);

namespace detail {
// Lets the next RunSQL create a new command, as a new run of the program would.
void ResetSharedCommand();
} // namespace detail

} // namespace albarium
