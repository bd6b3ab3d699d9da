// libFuzzer target for the connection string: any text is read without a crash or a
// hang, and any path put into a connection string comes back out of it whole.

#include "Connection.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using albarium::Connection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)Connection::dataSourceOf(text);
    const QString connectionString = Connection::buildConnectionString(text);
    if (Connection::dataSourceOf(connectionString) != text) {
        std::fprintf(stderr, "the path does not come back whole from: %s\n",
                     connectionString.toUtf8().constData());
        std::abort();
    }
    return 0;
}
