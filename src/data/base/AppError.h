#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <exception>

namespace albarium {

// The text with every password hidden that an address in it may carry: the user part of
// anything written like a URI ("postgresq://anna:SECRET@host", however mistyped) and the
// password items of a URI's query or of libpq's key=value form.
inline QString withoutSecrets(QString text)
{
    static const QRegularExpression userPart(QStringLiteral("(://[^\\s/@:?#]*):[^\\s/@]*@"));
    static const QRegularExpression item(
        QStringLiteral("\\b((?:ssl)?password)(\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|[^\\s&;']*)"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(userPart, QStringLiteral("\\1:***@"));
    text.replace(item, QStringLiteral("\\1\\2***"));
    return text;
}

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
