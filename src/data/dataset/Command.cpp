#include "Command.h"

#include "AppError.h"
#include "Connection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace albarium {

Command::Command(QObject* owner) : QObject(owner) {}

void Command::Execute()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString."));
    const ServerCall call(*m_connection);
    QSqlQuery query(m_connection->database());
    if (!query.exec(m_commandText))
        throw m_connection->failure(query.lastError());
    query.finish();
}

} // namespace albarium
