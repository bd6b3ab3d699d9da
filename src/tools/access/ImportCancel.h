#pragma once

#include "AppError.h"

namespace albarium::tools {

// Raised once a stop was asked for: «Перенос прерван.»
class ImportCancelled : public AppError
{
public:
    ImportCancelled();
};

// SIGTERM and SIGINT while it lives ask the import to stop instead of ending the process, so
// that it can remove what it made; the handlers before it come back when it goes. Only one
// lives at a time.
class ImportCancel
{
public:
    ImportCancel();
    ~ImportCancel();
    ImportCancel(const ImportCancel&) = delete;
    ImportCancel& operator=(const ImportCancel&) = delete;

    static bool requested();
    // Readable once a stop was asked for, for poll().
    static int descriptor();
};

} // namespace albarium::tools
