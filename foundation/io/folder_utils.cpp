/*
 * Thin path utilities over the platform file layer, with failure given as false. Creating folders
 * walks a path from its first component to its last, so each parent exists before its child is
 * tried. Removing a tree works the other way: it empties subfolders by calling itself, then
 * deletes files and links, and the folder last.
 */
#include "foundation/io/folder_utils.h"

#include "foundation/core/error_info.h"
#include "foundation/core/log_channel.h"
#include "platform/files.h"
#include "platform/system_error.h"

#include <vector>

namespace orvel::io {

bool file_exists(const char* path)
{
    return platform::path_exists(path);
}

bool is_outdated(const char* target, const char* source)
{
    int64_t target_time, source_time;
    // The target is tested first, so when both files are missing the answer is true. Equal times
    // count as up to date.
    if (!platform::last_write_time(target, target_time)) return true;
    if (!platform::last_write_time(source, source_time)) return false;
    return source_time > target_time;
}

bool create_folders(const char* path)
{
    std::string p = path ? path : "";
    // Only the part before the last separator is created: "a/b/c.txt" tries "a" and then "a/b",
    // while "a/b/" gives both as well.
    size_t sep = p.find_last_of("\\/");
    if (sep == std::string::npos) return true;  // no directory part
    std::string dir = p.substr(0, sep);
    std::string folder;
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) folder = "/";
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t next = dir.find_first_of("\\/", pos);
        if (next == std::string::npos) next = dir.size();
        std::string component = dir.substr(pos, next - pos);
        pos = next + 1;
        if (component.empty()) continue;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        folder += component;
        if (component == "." || component == "..") continue;
        if (platform::folder_exists(folder.c_str())) continue;
        if (!platform::create_folder(folder.c_str())) {
            SystemErrorInfo error(platform::last_system_error());
            LogEntry e = io::error_log().entry();
            e << "'" << folder << "' create folder failed: ";
            if (e) write_system_error(*e.stream(), error);
            e << std::endl;
            return false;
        }
    }
    return true;
}

bool create_folders(const std::string& path)
{
    return create_folders(path.c_str());
}

bool remove_folder_tree(const char* path)
{
    std::string folder = path ? path : "";
    if (folder.empty()) return false;
    // Stripped before the link test, because a path that ends in a separator can resolve to the
    // link's target.
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (platform::is_symbolic_link(folder.c_str())) return false;  // a link is not a folder to empty
    std::vector<platform::FolderEntry> entries;
    if (!platform::list_folder(folder.c_str(), entries)) return false;
    bool all_files_gone = true;
    for (const platform::FolderEntry& entry : entries) {
        std::string child = folder + "/" + entry.name;
        if (entry.is_folder) {
            // The result is dropped here; all_files_gone covers only the files and links directly
            // in this folder.
            remove_folder_tree(child.c_str());
            continue;
        }
        if (!entry.is_link) platform::make_writable(child.c_str());
        if (!platform::remove_file(child.c_str())) all_files_gone = false;
    }
    return all_files_gone && platform::remove_folder(folder.c_str());
}

}  // namespace orvel::io
