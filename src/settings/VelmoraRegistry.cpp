/*
 * Converts typed setting values to and from registry value bytes and stores them in the settings
 * file through RegistryStore. WriteRegValue normalises the key, encodes the value and checks its
 * name before it takes the lock, so a refused value never touches the file. ReadRegValue reads
 * without the lock and takes the lock only to list a missing key; it then decodes the stored bytes
 * as the kind of the default value. Every failure is a RegistryError whose message names the value
 * being read or written.
 */
#include "VelmoraRegistry.h"

#include "RegistryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtEndian>
#include <cstring>

namespace albarium {

namespace {

// Lets std::visit take a set of lambdas, one per variant kind; the deduction guide below builds it
// from the lambdas' own types.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Used both when a kind cannot be written and when stored bytes do not match the kind asked for.
QString invalidDataType(const QString& valueName)
{
    return QCoreApplication::translate("VelmoraRegistry", "Недопустимый тип данных у «%1»")
        .arg(valueName);
}

QString failedToGet(const QString& valueName)
{
    return QCoreApplication::translate("VelmoraRegistry", "Не удалось прочитать «%1»")
        .arg(valueName);
}

QString failedToSet(const QString& valueName)
{
    return QCoreApplication::translate("VelmoraRegistry", "Не удалось записать «%1»")
        .arg(valueName);
}

// The full key with its root; a leading or trailing backslash is the same key.
QString fullKeyPath(RegRoot root, const QString& keyPath)
{
    Q_UNUSED(root); // the file holds the current user's settings only
    const QString rootName = QStringLiteral("HKEY_CURRENT_USER");
    QString path = keyPath;
    if (path.startsWith(u'\\'))
        path.remove(0, 1);
    if (path.endsWith(u'\\'))
        path.chop(1);
    // For example, "\Software\Velmora\" becomes "HKEY_CURRENT_USER\Software\Velmora", and an empty
    // path gives the bare root; only one backslash is stripped at each end.
    const QString full = path.isEmpty() ? rootName : rootName + u'\\' + path;
    if (!RegistryFile::isValidKeyPath(full))
        throw RegistryError(
            QCoreApplication::translate("VelmoraRegistry", "Недопустимый ключ настроек «%1»")
                .arg(keyPath));
    return full;
}

// Writes the value low byte first whatever the host order, exactly sizeof(T) bytes.
template <class T> QByteArray littleEndian(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray dword(qint32 value)
{
    // The cast keeps the bit pattern: -1 becomes ff,ff,ff,ff, and a quint8 of 255 becomes
    // ff,00,00,00.
    return littleEndian(quint32(value));
}

QByteArray doubleBytes(double value)
{
    // Copies the IEEE bits rather than converting, so 1.0 is stored as 00,00,00,00,00,00,f0,3f.
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return littleEndian(bits);
}

double bytesToDouble(const QByteArray& bytes)
{
    // Reads exactly 8 bytes; every caller checks the size through require first.
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

RegistryFileValue encode(const QString& valueName, const RegValue& value)
{
    RegistryFileValue stored;
    stored.name = valueName;
    // The stored kind follows the alternative the variant holds; a null value is written as a
    // DWORD of 0.
    std::visit(Overloaded{
                   [&](std::monostate) {
                       stored.type = REG_DWORD;
                       stored.data = dword(0);
                   },
                   [&](qint8 v) {
                       stored.type = REG_DWORD;
                       stored.data = dword(v);
                   },
                   [&](quint8 v) {
                       stored.type = REG_DWORD;
                       stored.data = dword(v);
                   },
                   [&](qint32 v) {
                       stored.type = REG_DWORD;
                       stored.data = dword(v);
                   },
                   // Neither fits a REG_DWORD without loss, and the registry kinds these
                   // would need are never read back, so they are refused.
                   [&](quint16) -> void { throw RegistryError(invalidDataType(valueName)); },
                   [&](qint64) -> void { throw RegistryError(invalidDataType(valueName)); },
                   [&](double v) {
                       stored.type = REG_BINARY;
                       stored.data = doubleBytes(v);
                   },
                   [&](RegCurrency v) {
                       stored.type = REG_BINARY;
                       stored.data = littleEndian(v.scaled);
                   },
                   [&](RegDate v) {
                       stored.type = REG_BINARY;
                       stored.data = doubleBytes(v.days);
                   },
                   [&](const QString& v) {
                       stored.type = REG_SZ;
                       // Two bytes per UTF-16 unit plus the terminating zero, so "ab" becomes the
                       // 6 bytes 61,00,62,00,00,00.
                       stored.data.reserve((v.size() + 1) * 2);
                       for (const QChar c : v)
                           stored.data += littleEndian(quint16(c.unicode()));
                       stored.data += littleEndian(quint16(0));
                   },
               },
               value);
    return stored;
}

RegValue decode(const RegistryFileValue& stored, const RegValue& defaultValue,
                const QString& valueName)
{
    // The stored kind and the exact byte count must both match; a REG_DWORD of 3 bytes is refused
    // like a wrong kind.
    const auto require = [&](quint32 type, qsizetype size) {
        if (stored.type != type || stored.data.size() != size)
            throw RegistryError(invalidDataType(valueName));
    };
    // Every integer default reads back as qint32, so a quint16 or qint64 default returns a
    // different alternative than it holds.
    const auto readInteger = [&]() -> RegValue {
        require(REG_DWORD, 4);
        return qint32(qFromLittleEndian<quint32>(stored.data.constData()));
    };
    // The kind to read is chosen by the default value, not by the stored type.
    return std::visit(
        Overloaded{
            // Null is written but never read back: there is no kind to read it as.
            [&](std::monostate) -> RegValue { throw RegistryError(invalidDataType(valueName)); },
            [&](qint8) { return readInteger(); },
            [&](quint8) { return readInteger(); },
            [&](quint16) { return readInteger(); },
            [&](qint32) { return readInteger(); },
            [&](qint64) { return readInteger(); },
            [&](double) -> RegValue {
                require(REG_BINARY, 8);
                return bytesToDouble(stored.data);
            },
            [&](RegCurrency) -> RegValue {
                require(REG_BINARY, 8);
                return RegCurrency{qFromLittleEndian<qint64>(stored.data.constData())};
            },
            [&](RegDate) -> RegValue {
                require(REG_BINARY, 8);
                return RegDate{bytesToDouble(stored.data)};
            },
            [&](const QString&) -> RegValue {
                if (stored.type != REG_SZ && stored.type != REG_EXPAND_SZ)
                    throw RegistryError(invalidDataType(valueName));
                // Not expanded; the text ends at its first zero.
                const auto* bytes = reinterpret_cast<const uchar*>(stored.data.constData());
                QString text;
                // An odd trailing byte is ignored, and text with no zero is read to the end of the
                // data.
                for (qsizetype i = 0; i + 1 < stored.data.size(); i += 2) {
                    const quint16 unit = qFromLittleEndian<quint16>(bytes + i);
                    if (unit == 0)
                        break;
                    text += QChar(unit);
                }
                return text;
            },
        },
        defaultValue);
}

} // namespace

RegistryError::RegistryError(QString message, QString detail)
    : AppError(std::move(message)), m_detail(std::move(detail))
{
}

QString RegistryFilePath()
{
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Falls back to ~/.config when the platform reports no configuration folder.
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Velmora/registry.reg");
}

void WriteRegValue(RegRoot root, const QString& keyPath, const QString& valueName,
                   const RegValue& value)
{
    const QString key = fullKeyPath(root, keyPath);
    const RegistryFileValue stored = encode(valueName, value);
    // The failure text is built before the check so the invalid-name error and any store error
    // carry the same message.
    const QString failure = failedToSet(valueName);
    if (!RegistryFile::isValidValueName(valueName))
        throw RegistryError(failure, QCoreApplication::translate(
                                         "VelmoraRegistry", "такое имя значения нельзя сохранить"));
    // The change always returns true, so the file is saved even when the value was already there
    // unchanged.
    RegistryStore(RegistryFilePath()).update(failure, [&](RegistryFile& file) {
        file.createKey(key).setValue(stored);
        return true;
    });
}

RegValue ReadRegValue(RegRoot root, const QString& keyPath, const QString& valueName,
                      const RegValue& defaultValue)
{
    const QString key = fullKeyPath(root, keyPath);
    const QString failure = failedToGet(valueName);
    const RegistryStore store(RegistryFilePath());
    // Loaded without the lock; most reads end here when the key is already listed.
    RegistryFile file = store.load(failure);

    // Opening a key for reading creates it, as the registry does; only then is the file
    // written by a read.
    if (!file.keyExists(key)) {
        try {
            store.update(failure, [&](RegistryFile& current) {
                // Checked again under the lock because another process may have listed the key
                // after the unlocked load.
                const bool missing = !current.keyExists(key);
                if (missing)
                    current.createKey(key);
                // The read continues on the content seen under the lock, the freshest available.
                file = current;
                // Only saves when the key was actually added.
                return missing;
            });
        } catch (const RegistryFileDamaged&) {
            throw;
        } catch (const RegistryError&) {
            // The value can still be read; the key is created by the next write.
        }
    }

    // The key can still be missing here when the update above failed.
    const RegistryFileKey* listed = file.key(key);
    const RegistryFileValue* stored = listed ? listed->value(valueName) : nullptr;
    if (!stored)
        return defaultValue;
    return decode(*stored, defaultValue, valueName);
}

} // namespace albarium
