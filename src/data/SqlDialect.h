#pragma once

#include <QString>

namespace albarium {

// Where the engines' SQL differs, keyed by the name of Qt's driver.

// The comparison operator under which two Nulls are equal.
QString nullSafeEquals(const QString& driverName);

} // namespace albarium
