/*
 * Reads the safety-copy cap from the registry and converts it from MiB to bytes.
 */
#include "CopiesCap.h"

#include "VelmoraRegistry.h"

#include <algorithm>

namespace albarium {

qint64 CopiesCap::bytes(const QString& startUpInfoKey)
{
    const RegValue value =
        ReadRegValue(RegRoot::HKEY_CURRENT_USER, startUpInfoKey, kValueName, RegValue(kDefaultMiB));
    const qint32* mib = std::get_if<qint32>(&value);
    // Widened before multiplying: 2048 MiB gives 2147483648 bytes.
    return qint64(std::max<qint32>(mib ? *mib : kDefaultMiB, 1)) * 1024 * 1024;
}

} // namespace albarium
