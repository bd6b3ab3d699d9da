#pragma once

namespace albarium {

class Engine;

// The catalogue on a PostgreSQL server, addressed by a libpq connection URI.
const Engine& postgresEngine();

} // namespace albarium
