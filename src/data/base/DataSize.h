#pragma once

#include <QLocale>
#include <QString>

namespace albarium {

// A size as people read it: below a kibibyte the whole bytes, with the word in the form the
// number asks for ("621 байт", "1 003 байта"; Qt's own word is "байты" for every number),
// above it the desktop's units ("3,01 KiB").
QString dataSize(qint64 bytes, const QLocale& locale = QLocale());

// The exact number of bytes, its digits grouped as the desktop groups them.
QString byteCount(qint64 bytes, const QLocale& locale = QLocale());

} // namespace albarium
