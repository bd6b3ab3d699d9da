#include "SqlDialect.h"

namespace albarium {

QString nullSafeEquals(const QString& driverName)
{
    // The standard form for any engine; SQLite's own short one for SQLite.
    return driverName == QLatin1String("QSQLITE") ? QStringLiteral("IS")
                                                  : QStringLiteral("IS NOT DISTINCT FROM");
}

} // namespace albarium
