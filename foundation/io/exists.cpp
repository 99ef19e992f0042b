// Whether a path names something that can be opened.
#include "foundation/io/exists.h"

#include "platform/files.h"

namespace orvel::io {

bool exists(const std::string& path)
{
    return !path.empty() && platform::path_exists(path.c_str());
}

}  // namespace orvel::io
