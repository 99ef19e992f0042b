// A remembered existence test for resource files.
#pragma once

#include <string>

namespace orvel::io {

// Whether the path exists in the folder tree or a mounted archive (`exists`), asked once per run
// and path text: the answer is kept under the exact text, never refreshed. Main thread only.
bool file_exists_cached(const std::string& path);

}  // namespace orvel::io
