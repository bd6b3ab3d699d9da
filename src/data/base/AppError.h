#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace albarium {

// The text with every password hidden that an address in it may carry, however mistyped:
// whatever stands between a user part and the last '@' of a word that looks like a URI
// ("postgresql://anna:se/cret@host", "postgresql:anna:secret@host", "anna:secret@host"),
// and the value of every key=value item whose key names a password ("password",
// "sslpassword", "passwd", percent-encoded as "pass%77ord").
QString withoutSecrets(QString text);

// The one error type of the program: it carries the message the user is shown.
// Every failure travels as one of these up to the application's error handler. No message
// shows a password, whatever address it quotes.
class AppError : public std::exception
{
public:
    explicit AppError(const QString& message)
        : m_message(withoutSecrets(message)), m_utf8(m_message.toUtf8())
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
