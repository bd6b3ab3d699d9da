#pragma once

#include <dirent.h>
#include <memory>

namespace albarium::scan {

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// An open folder listing, closed once.
using DirStream = std::unique_ptr<DIR, DirCloser>;

} // namespace albarium::scan
