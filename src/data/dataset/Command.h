#pragma once

#include "Connection.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace albarium {

class Connection;

// Runs one statement that returns no rows; any rows it does return are dropped unread.
class Command : public QObject
{
    Q_OBJECT
public:
    explicit Command(QObject* owner = nullptr);

    void setConnection(Connection* connection) { m_connection = connection; }
    Connection* connection() const { return m_connection; }
    void setCommandText(const QString& text) { m_commandText = text; }
    QString CommandText() const { return m_commandText; }
    void Execute();

private:
    QPointer<Connection> m_connection;
    QString m_commandText;
};

} // namespace albarium
