#include "CommonADO.h"

#include "AppError.h"
#include "CatalogueSchema.h"
#include "Command.h"
#include "Connection.h"
#include "DataSet.h"
#include "Field.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <memory>

namespace albarium {

namespace {

QPointer<Command>& sharedCommandSlot()
{
    static QPointer<Command> command;
    return command;
}

// Without an application object (a command-line run) nobody else would own it.
std::unique_ptr<Command>& orphanCommand()
{
    static std::unique_ptr<Command> command;
    return command;
}

bool isDecimalOrEmpty(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]*$"));
    return re.match(text).hasMatch();
}

} // namespace

Command* SharedCommand()
{
    return sharedCommandSlot().data();
}

bool ExecCommand(const QString& statement)
{
    Command* command = SharedCommand();
    if (!command)
        throw DatabaseError(QStringLiteral("The shared command does not exist yet."));
    command->setCommandText(statement);
    command->Execute();
    return true;
}

bool RunSQL(Connection* connection, const QString& statement)
{
    if (!SharedCommand()) {
        auto* command = new Command(QCoreApplication::instance());
        if (!QCoreApplication::instance())
            orphanCommand().reset(command);
        command->setConnection(connection);
        sharedCommandSlot() = command;
    }
    return ExecCommand(statement);
}

void DeleteRecord(const QString& tableName, const Field& keyField)
{
    const QString keyName = keyField.FieldName();
    const QString keyValue = keyField.AsString();
    // The statement is built from text; only plain names and a decimal key may enter it.
    if (!schema::isPlainIdentifier(tableName) || !schema::isPlainIdentifier(keyName))
        throw DatabaseError(QStringLiteral("Invalid table or column name in a delete."));
    if (!isDecimalOrEmpty(keyValue))
        throw DatabaseError(QStringLiteral("Only a numeric key can select a row to delete."));
    const QString statement = QStringLiteral("DELETE FROM ") + tableName +
                              QStringLiteral(" WHERE ") + keyName + QStringLiteral(" = ") +
                              keyValue;
    RunSQL(keyField.DataSet()->connection(), statement);
}

bool FindInMemo(DataSet& dataSet, const Field& memoField, const QString& searchText)
{
    if (dataSet.Eof())
        return false;
    // The rows are scanned in the snapshot and the cursor moved once, so views bound to
    // the dataset are not redrawn for every row passed over.
    const int row = dataSet.findText(memoField.index(), dataSet.RecNo(), searchText);
    if (row >= 0) {
        dataSet.setRecNo(row);
        return true;
    }
    dataSet.Last();
    return false;
}

namespace detail {
void ResetSharedCommand()
{
    delete sharedCommandSlot().data();
    orphanCommand().release();
    sharedCommandSlot() = nullptr;
}
} // namespace detail

} // namespace albarium
