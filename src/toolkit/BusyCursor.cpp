/*
 * Shows the wait cursor, replacing the top override cursor if one is set; the destructor pops
 * every override cursor.
 */
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace albarium {

BusyCursor::BusyCursor()
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace albarium
