/*
 * Keeps the C library's numbers in the C locale, either for the whole process or for one thread
 * while a PlainNumbersHere lives.
 */
#include "MachineNumbers.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QString>

namespace albarium {

void keepMachineNumbersPlain()
{
    ::setlocale(LC_NUMERIC, "C");
}

PlainNumbersHere::PlainNumbersHere()
    : m_plain(::newlocale(LC_NUMERIC_MASK, "C", ::duplocale(LC_GLOBAL_LOCALE)))
{
    // The copy of the global locale has only its numbers changed; if it cannot be made, nothing
    // has been switched yet.
    if (m_plain == locale_t(0))
        throw AppError(QCoreApplication::translate("MachineNumbers",
                                                   "Не удалось задать запись чисел для файла."));
    m_previous = ::uselocale(m_plain);
}

PlainNumbersHere::~PlainNumbersHere()
{
    ::uselocale(m_previous);
    ::freelocale(m_plain);
}

} // namespace albarium
