// libFuzzer target for the settings reader: any bytes as the settings file are read
// without a crash, a hang or undefined behaviour; what parses once writes out text that
// parses again to the same text; and the typed reader takes every value it lists.

#include "RegistryFile.h"
#include "VelmoraRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace albarium;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.constData());
    std::abort();
}

void readEveryValue(const RegistryFile& file)
{
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    const RegValue kinds[] = {qint8(0), quint8(0),     quint16(0), qint32(0), qint64(0),
                              0.0,      RegCurrency{}, RegDate{},  QString(), std::monostate{}};
    for (const RegistryFileKey& key : file.keys()) {
        // Only listed keys: reading a missing one would write the file.
        const QString path = key.path.mid(root.size());
        for (const RegistryFileValue& value : key.values) {
            for (const RegValue& kind : kinds) {
                try {
                    ReadRegValue(RegRoot::HKEY_CURRENT_USER, path, value.name, kind);
                } catch (const AppError&) {
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QDir().mkpath(QFileInfo(RegistryFilePath()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = QStringLiteral("fuzz.reg");
    RegistryFile file;
    try {
        file = RegistryFile::parse(bytes, name);
    } catch (const RegistryError& error) {
        if (error.message().isEmpty())
            fail("a damaged file without a message", bytes);
        return 0;
    }
    const QByteArray once = file.serialize();
    try {
        if (RegistryFile::parse(once, name).serialize() != once)
            fail("the written text changes when it is read and written again", once);
    } catch (const RegistryError& error) {
        fail(error.what(), once);
    }

    QFile onDisk(RegistryFilePath());
    if (!onDisk.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        onDisk.write(bytes) != bytes.size())
        return 0;
    onDisk.close();
    readEveryValue(file);
    return 0;
}
