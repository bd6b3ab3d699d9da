#pragma once

#include "AppError.h"

#include <QCoreApplication>

namespace albarium::scan {

// Raised by a scan whose sink asked it to stop; whatever was handed over before is not a
// whole medium and is to be dropped.
class ScanCancelled : public AppError
{
public:
    ScanCancelled()
        : AppError(QCoreApplication::translate("ScanCancelled", "Сканирование отменено."))
    {
    }
};

} // namespace albarium::scan
