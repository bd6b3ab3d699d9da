#pragma once

#include <QStringList>
#include <optional>

namespace albarium {

// The program's command line: --help and --version, and Qt's own options (-platform,
// -style, ...) let through for the application object. It needs no application object
// and no display, so it runs before either exists.
// Returns the exit status when the program should end here (help or version printed:
// 0; a usage error printed: 2), or nothing when it should start.
std::optional<int> handleProgramArguments(const QStringList& arguments);

// argv as text, for the above.
QStringList programArguments(int argc, char** argv);

} // namespace albarium
