// File-system utilities: existence, staleness, creating the folders of a path, removing a tree.
#pragma once

#include <string>

namespace orvel::io {

bool file_exists(const char* path);  // a file or a folder
// True when target is missing or older than source; false when source is missing.
bool is_outdated(const char* target, const char* source);
// Creates every missing folder of the directory part of a file path (never the name part).
// A folder that cannot be created is logged on "orvel.io" and gives false.
bool create_folders(const char* path);
bool create_folders(const std::string& path);
// Deletes a folder with everything in it. Symbolic links are removed, never followed. Returns
// whether the folder itself was removed.
bool remove_folder_tree(const char* path);

}  // namespace orvel::io
