#pragma once

#include <QString>

namespace albarium {

// Quotes a text for a POSIX shell so that it stays one word, unchanged.
QString shellQuote(const QString& text);

// The command that brings an Access catalogue over, as the user would type it.
QString importAccessCommand(const QString& accessPath);

} // namespace albarium
