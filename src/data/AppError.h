#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace albarium {

// The one error type of the program: it carries the message the user is shown.
// Every failure travels as one of these up to the application's error handler.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by the connection, the datasets and the commands.
class DatabaseError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace albarium
