/*
 * Opens files by folder, name and extension, with substitutes when the wanted place cannot be
 * written. open_with_fallbacks walks through candidate folders, open_in_folder tries the exact
 * name in one of them, and open_unique_file then tries numbered names. Reading gets no numbered
 * names, since another file would hold other data.
 */
#include "foundation/io/file_open.h"

#include "foundation/core/log_channel.h"
#include "platform/files.h"

namespace orvel::io {

namespace {

void add_separator_(PathBuffer& path)
{
    if (!path.empty() && path[path.size() - 1] != '\\' && path[path.size() - 1] != '/')
        path.append_char('\\');
}

// A write opens a new file over the old one, which is kept beside it as a backup. Reading and
// writing an existing file (in, out) needs the file where it is, so it is not moved away.
bool replaces_file_(uint32_t mode)
{
    return (mode & (mode_out | mode_trunc)) != 0 &&
           (mode & ~uint32_t(mode_ate | mode_binary)) != (mode_in | mode_out);
}

bool open_path_(AbstractFile& file, PathBuffer& path, uint32_t mode, std::string* opened)
{
    if (!file.open(path.c_str(), mode)) return false;
    if (opened) *opened = platform::full_path(path.c_str());
    return true;
}

}  // namespace

bool open_in_folder(AbstractFile& file, const PathBuffer& folder, std::string_view name,
                    std::string_view extension, uint32_t mode, std::string* opened)
{
    PathBuffer path(folder);
    add_separator_(path);
    path.append(name).append(extension);
    if (path.cut()) return false;   // a shortened path would name another file
    if (replaces_file_(mode) && platform::path_exists(path.c_str()) &&
        !platform::folder_exists(path.c_str())) {
        PathBuffer backup(folder);
        add_separator_(backup);
        // The extension brings its own dot: "save" with ".dat" is kept as "save.prev.dat".
        backup.append(name).append(".prev").append(extension);
        if (!backup.cut()) {
            // Removing the older backup frees the name for the rename, so one generation is kept.
            // Neither result is checked; if the rename fails, the open below meets the old file in
            // place.
            platform::remove_file(backup.c_str());
            platform::rename_file(path.c_str(), backup.c_str());
        }
    }
    if (open_path_(file, path, mode, opened)) return true;
    if (mode & mode_in) return false;
    std::string prefix(name);
    prefix += '_';
    // Tries the name followed by '_' and a counter, from 1 up to 101.
    return open_unique_file(file, folder, prefix, "", false, 1, extension, mode, opened);
}

bool open_unique_file(AbstractFile& file, const PathBuffer& folder, std::string_view prefix,
                      std::string_view infix, bool pad, uint32_t first_counter,
                      std::string_view extension, uint32_t mode, std::string* opened)
{
    PathBuffer path(folder);
    add_separator_(path);
    path.append(prefix).append(infix);
    size_t stem = path.size();
    uint32_t counter = first_counter;
    for (int attempt = 0; attempt < 101; ++attempt) {
        if (attempt > 0)
            orvel::message_log().entry() << "can't create unique file, trying again" << std::endl;
        // Cuts off the counter and extension of the previous attempt, so each name is built from
        // the same stem.
        path.resize(stem);
        path.append_counter(counter++, pad).append(extension);
        if (path.cut()) return false;
        if (open_path_(file, path, mode, opened)) return true;
    }
    return false;
}

// The order is the path's own folder, the module's folder, the temporary folder and the current
// one. A read stops after the first folder actually tried, so a path with a folder is not looked
// up elsewhere.
bool open_with_fallbacks(AbstractFile& file, std::string_view path, uint32_t mode,
                         std::string* opened)
{
    PathParts parts = split_path(path);
    PathBuffer folder;
    if (parts.has_folder) {
        // "/name" keeps its root folder.
        folder.assign(parts.folder.empty() ? std::string_view("/") : parts.folder);
        if (open_in_folder(file, folder, parts.name, parts.extension, mode, opened)) return true;
        if (mode & mode_in) return false;
    }
    if (folder.set_module_file_name() != 0) {
        // Keeps the last separator: "/opt/app/run" has it at index 8 and is cut to 9 characters,
        // "/opt/app/".
        folder.resize(static_cast<size_t>(folder.find_last_of("\\/") + 1));
        if (open_in_folder(file, folder, parts.name, parts.extension, mode, opened)) return true;
        if (mode & mode_in) return false;
    }
    if (folder.set_temp_path() != 0 &&
        open_in_folder(file, folder, parts.name, parts.extension, mode, opened))
        return true;
    folder.assign(".\\");
    return open_in_folder(file, folder, parts.name, parts.extension, mode, opened);
}

}  // namespace orvel::io
