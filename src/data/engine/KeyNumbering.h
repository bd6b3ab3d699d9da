#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace albarium {

class Engine;

// The tables whose key numbering hands out a key that a row already holds: each new row
// would then be refused (on a server), or take a key the numbering no longer accounts for.
QStringList keyNumberingProblems(const Engine& engine, const QSqlDatabase& db);

} // namespace albarium
