#include "DataSize.h"

#include <QCoreApplication>

#include <limits>

namespace albarium {

namespace {

// The word's form follows the last digits only, and a translation takes an int: a larger
// count keeps its last six digits, lifted so that it never reads as one.
int formCount(qint64 bytes)
{
    if (bytes >= 0 && bytes <= std::numeric_limits<int>::max())
        return int(bytes);
    const qint64 magnitude = bytes < 0 ? -(bytes + 1) + 1 : bytes;
    return int(magnitude % 1000000) + 1000000;
}

} // namespace

QString byteCount(qint64 bytes, const QLocale& locale)
{
    return QCoreApplication::translate("DataSize", "%1 байт", nullptr, formCount(bytes))
        .arg(locale.toString(bytes));
}

QString dataSize(qint64 bytes, const QLocale& locale)
{
    if (bytes > -1024 && bytes < 1024)
        return byteCount(bytes, locale);
    return locale.formattedDataSize(bytes);
}

} // namespace albarium
