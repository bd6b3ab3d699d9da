/*
 * Sends its command text to the bound connection's engine, and raises DatabaseError when no
 * connection is bound.
 */
#include "Command.h"

#include "AppError.h"
#include "Connection.h"
#include "Engine.h"

namespace albarium {

Command::Command(QObject* owner) : QObject(owner) {}

void Command::Execute()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString."));
    m_connection->engine().execute(*m_connection, m_commandText);
}

} // namespace albarium
