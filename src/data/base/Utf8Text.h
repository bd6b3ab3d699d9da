#pragma once

#include <QByteArrayView>
#include <QString>

namespace albarium {

// Where the bytes stop being UTF-8: the offset of the first byte that starts no valid
// sequence (an overlong form, a surrogate, a code past U+10FFFF, a stray or missing
// continuation byte), or -1 when they are all valid. U+FFFD written as its own three
// bytes is valid; a NUL byte is valid UTF-8 and left to the caller.
qsizetype firstInvalidUtf8(QByteArrayView bytes);

// The text UTF-8 bytes hold, every character kept: Qt's fromUtf8 drops a leading U+FEFF (a
// byte order mark), which in a stored text is a character like any other.
QString wholeUtf8Text(QByteArrayView bytes);

} // namespace albarium
