#pragma once

#include <QString>
#include <QtGlobal>

namespace albarium {

// The size cap of one catalogue's safety copies: the dword "SafetyCopiesCapMB" (MiB) under
// the program's StartUpInfo key, beside DBPath. About 460 MB hold one copy of a catalogue
// of a million discs; the default keeps four such copies, and every copy the rotation names
// of a catalogue of up to 100,000 discs.
class CopiesCap
{
public:
    static constexpr qint32 kDefaultMiB = 2048;
    static inline const QString kValueName = QStringLiteral("SafetyCopiesCapMB");

    // Reads the cap in bytes; a value below one MiB counts as one MiB.
    static qint64 bytes(const QString& startUpInfoKey);
};

} // namespace albarium
