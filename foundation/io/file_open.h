// The robust opener of log and dump files: backups as ".prev", unique names, a search order of
// folders.
#pragma once

#include "foundation/io/file.h"
#include "foundation/io/path_buffer.h"

#include <string>
#include <string_view>

namespace orvel::io {

// Opens folder + name + extension (a '\' is put after a non-empty folder without a separator).
// Opening for writing with truncation first keeps an existing file as name + ".prev" +
// extension. A failure without the in bit tries the unique names name_1, name_2 ... name_2t.
// `opened`, when given, receives the path that was opened.
bool open_in_folder(AbstractFile& file, const PathBuffer& folder, std::string_view name,
                    std::string_view extension, uint32_t mode, std::string* opened = nullptr);

// Tries folder + prefix + infix + counter + extension for up to 101 counters from first_counter
// (in base 36, padded to 6 digits when pad is set).
bool open_unique_file(AbstractFile& file, const PathBuffer& folder, std::string_view prefix,
                      std::string_view infix, bool pad, uint32_t first_counter,
                      std::string_view extension, uint32_t mode, std::string* opened = nullptr);

// open_in_folder with, in turn: the path's own folder, the executable's folder, the temporary
// folder and ".\". A mode with in stops after the path's own folder or else the executable's.
bool open_with_fallbacks(AbstractFile& file, std::string_view path, uint32_t mode,
                         std::string* opened = nullptr);

}  // namespace orvel::io
