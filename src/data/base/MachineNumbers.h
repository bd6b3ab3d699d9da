#pragma once

#include <locale.h>

namespace albarium {

// Numbers written for a machine (XML, statements, files) must read the same on every desktop.
// Qt's application object takes the whole C locale from the environment, so printf's "%g" in
// the libraries we call (libxlsxwriter among them) writes "15,7" under ru_RU or de_DE.

// Puts the C library's numbers back to the C locale for the rest of the process; the
// programs call it right after making their application object.
void keepMachineNumbersPlain();

// While it lives, this thread formats and parses numbers in the C locale, whatever the
// process's locale is; for code that may run under a locale set by someone else (a test).
class PlainNumbersHere
{
public:
    PlainNumbersHere();
    ~PlainNumbersHere();
    PlainNumbersHere(const PlainNumbersHere&) = delete;
    PlainNumbersHere& operator=(const PlainNumbersHere&) = delete;

private:
    locale_t m_plain;
    locale_t m_previous;
};

} // namespace albarium
