#pragma once

#include "Engine.h"

#include <QSqlError>
#include <QString>

namespace albarium {

// The message the user is shown for a failure of the kind at the catalogue `where`; the
// engine's own text follows on a line of its own, for support.
QString plainErrorMessage(ErrorKind kind, const QString& where, const QString& engineText);

// The most telling text of a failure.
QString engineErrorText(const QSqlError& error);

} // namespace albarium
