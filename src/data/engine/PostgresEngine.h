#pragma once

#include <QString>

namespace albarium {

class Engine;

// The catalogue on a PostgreSQL server, addressed by a libpq connection URI.
const Engine& postgresEngine();

// Why the text cannot be used as a server's address, without its password; empty when it is
// a well-formed "postgresql://" or "postgres://" address.
QString serverAddressProblem(const QString& location);

} // namespace albarium
