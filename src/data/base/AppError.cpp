#include "AppError.h"

#include <QRegularExpression>

namespace albarium {

namespace {

const QString kHidden = QStringLiteral("***");

// A key names a password when, its percent-encoding undone, it says so ("password",
// "sslpassword", "passwd", "pwd").
bool namesPassword(const QString& key)
{
    const QString plain =
        QString::fromUtf8(QByteArray::fromPercentEncoding(key.toUtf8())).toLower();
    return plain.contains(QLatin1String("pass")) || plain.contains(QLatin1String("pwd"));
}

// The items "key=value" (a URI's query, libpq's key=value form) whose key names a password.
QString withoutPasswordItems(const QString& text)
{
    static const QRegularExpression item(
        QStringLiteral("([A-Za-z0-9_%.-]+)(\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|[^\\s&;'\"»]*)"));
    QString result;
    qsizetype done = 0;
    for (auto it = item.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        if (!namesPassword(match.captured(1)) || match.capturedLength(3) == 0)
            continue;
        result += text.mid(done, match.capturedStart(3) - done) + kHidden;
        done = match.capturedEnd(3);
    }
    return result + text.mid(done);
}

// Where the user part of a URI-like word begins: after the scheme's "//" (however many
// slashes, with or without the colon), after a bare "scheme:" when a user part with its own
// ':' follows, else at the word's start.
qsizetype userPartStart(QStringView word)
{
    static const QRegularExpression scheme(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*(?::/+|/{2,}|:(?=[^:]*:))"));
    const auto match = scheme.match(word.toString());
    return match.hasMatch() ? match.capturedEnd(0) : 0;
}

// Hides the password of every word (a run of text without blanks) that holds an '@'.
QString withoutUserPasswords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[^\\s«»\"'<>()]+"));
    QString result;
    qsizetype done = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QStringView found = match.capturedView(0);
        const qsizetype at = found.lastIndexOf(QLatin1Char('@'));
        if (at <= 0)
            continue;
        const qsizetype user = userPartStart(found.first(at));
        const qsizetype colon = found.indexOf(QLatin1Char(':'), user);
        if (colon < 0 || colon >= at)
            continue;
        const qsizetype from = match.capturedStart(0) + colon + 1;
        result += text.mid(done, from - done) + kHidden;
        done = match.capturedStart(0) + at;
    }
    return result + text.mid(done);
}

} // namespace

QString withoutSecrets(QString text)
{
    return withoutUserPasswords(withoutPasswordItems(text));
}

} // namespace albarium
