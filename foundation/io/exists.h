// Whether a path names something that can be opened: a file, a folder, or an archive entry.
#pragma once

#include <string>

namespace orvel::io {

// True when the path names an existing file or folder (either separator, any letter case), or
// else an entry of an archive standing for one of its folders.
bool exists(const std::string& path);

}  // namespace orvel::io
