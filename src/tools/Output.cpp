/*
 * Writes one line to standard error or standard output, after withoutSecrets has filtered it, in
 * the local 8-bit encoding.
 */
#include "Commands.h"

#include "AppError.h"

#include <cstdio>

namespace albarium::tools {

void printError(const QString& text)
{
    fputs((withoutSecrets(text) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

void printOut(const QString& text)
{
    fputs((withoutSecrets(text) + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}

} // namespace albarium::tools
