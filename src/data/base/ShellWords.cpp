/*
 * Builds shell command text in which each path stays a single word.
 */
#include "ShellWords.h"

#include <QFileInfo>

namespace albarium {

QString shellQuote(const QString& text)
{
    static const QString safe = QStringLiteral("@%+=:,./-_");
    // An empty text is never plain, so it becomes ''.
    bool plain = !text.isEmpty();
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !safe.contains(c))
            plain = false;
    if (plain)
        return text;
    QString quoted = text;
    // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("'") + quoted + QStringLiteral("'");
}

QString importAccessCommand(const QString& accessPath)
{
    const QFileInfo info(accessPath);
    const QString target = info.absolutePath() + QStringLiteral("/Albarium-converted/Albarium.mdb");
    return QStringLiteral("albarium-db import-access %1 %2 --register")
        .arg(shellQuote(info.absoluteFilePath()), shellQuote(target));
}

} // namespace albarium
