#pragma once

#include "AppError.h"

#include <QString>
#include <QtGlobal>
#include <variant>

namespace albarium {

// The per-user typed settings, kept the way the Windows registry keeps them: keys with
// backslash paths under a root, named values of the kinds REG_SZ, REG_EXPAND_SZ,
// REG_DWORD and REG_BINARY. They live in one text file a person can read and mend.

enum class RegRoot
{
    HKEY_CURRENT_USER
};

// A 64-bit integer scaled by 10000.
struct RegCurrency
{
    qint64 scaled = 0;
    bool operator==(const RegCurrency&) const = default;
};

// Days since 30 December 1899.
struct RegDate
{
    double days = 0;
    bool operator==(const RegDate&) const = default;
};

// The variant kinds the settings functions take and return.
using RegValue = std::variant<std::monostate, qint8, quint8, quint16, qint32, qint64, double,
                              RegCurrency, RegDate, QString>;

class RegistryError : public AppError
{
public:
    // The message is what the user sees; the detail says what failed underneath.
    explicit RegistryError(QString message, QString detail = QString());
    const QString& detail() const noexcept { return m_detail; }

private:
    QString m_detail;
};

// The settings file cannot be understood; the message names the file and the line.
class RegistryFileDamaged : public RegistryError
{
public:
    using RegistryError::RegistryError;
};

// Opens (creating) the key path under the root and writes the value by its kind.
void WriteRegValue(RegRoot root, const QString& keyPath, const QString& valueName,
                   const RegValue& value);

// Opens (creating) the key path and reads the value as the default's kind; returns the
// default, kind included, when no such value exists.
RegValue ReadRegValue(RegRoot root, const QString& keyPath, const QString& valueName,
                      const RegValue& defaultValue);

// The settings file: under the desktop's configuration folder.
QString RegistryFilePath();

} // namespace albarium
