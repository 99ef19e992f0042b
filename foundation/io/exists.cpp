// Whether a path names something that can be opened.
#include "foundation/io/exists.h"

#include "foundation/io/archive_formats.h"

namespace orvel::io {

bool exists(const std::string& path)
{
    return !path.empty() && ArcFormatsManager::instance().exists(path.c_str());
}

}  // namespace orvel::io
