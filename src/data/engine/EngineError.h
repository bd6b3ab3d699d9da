#pragma once

#include "AppError.h"

#include <QString>

class QSqlError;

namespace albarium {

// What went wrong inside the database engine, as far as the user's next step depends on
// it. Each engine maps its own error codes onto these kinds.
enum class EngineErrorKind
{
    Other,
    Busy,           // another program holds a lock
    Full,           // the disk (or the database's size limit) is full
    ReadOnly,       // the file cannot be written, or was replaced while open
    ReadOnlyFolder, // the file may be written, its folder (where the journal goes) not
    CantOpen,       // the file cannot be opened
    PathTooLong,    // the path is longer than the engine accepts
    Corrupt,        // the file is damaged
    NotADatabase,   // the file is no database of this engine
    Io,             // the disk failed to read or write
    NotAllowed,     // the server lets this user read the catalogue but not change it
    ConnectionLost, // the server's connection dropped (restarted, network gone)
    TimedOut,       // the server did not answer within the program's bound
    Unreachable,    // the server's address cannot be found or reached
    Refused,        // nothing accepts connections at the server's address
    Tls,            // the encrypted connection to the server could not be set up
    LoginRefused,   // the server did not accept the login
    PlainRefused,   // the server takes encrypted connections only (hostssl), this one was not
    NoDatabase,     // the server let the user in but not into the catalogue's database
    DuplicateKey,   // a new row's key is taken already: the key numbering is behind
    Cancelled       // the user stopped the wait for the server's answer
};

struct EngineError
{
    EngineErrorKind kind = EngineErrorKind::Other;
    QString text; // the engine's own words, kept for support
};

// The message for the user: what happened to which catalogue and what to do, with the
// engine's own text on a second line. An error of no known kind keeps the engine's text.
QString userMessage(const EngineError& error, const QString& catalogue);

} // namespace albarium
