/*
 * Lists a folder with the attributes, time and size of its entries, and yields a device and inode
 * pair for telling folders apart. Paths are used exactly as given, except that null or empty means
 * the current folder. The dot entries gather in the caller's vector and the others in a second
 * one; each is sorted by its own rule before they are joined.
 */
#include "platform/folder_search.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace orvel::platform {

namespace {

void describe_(FolderItem& item, const struct stat& st)
{
    item.attributes = 0;
    if (S_ISDIR(st.st_mode)) item.attributes |= entry_folder;
    // Only the owner's write bit counts, whoever is asking: 0444 is read-only, 0644 is not.
    if (!(st.st_mode & S_IWUSR)) item.attributes |= entry_read_only;
    // The length test rules out "."; ".." needs a test of its own.
    if (item.name.size() > 1 && item.name[0] == '.' && item.name != "..")
        item.attributes |= entry_hidden;
    item.write_time = static_cast<int64_t>(st.st_mtime);
    item.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

bool read_folder(const char* path, std::vector<FolderItem>& items)
{
    items.clear();
    std::string folder = path && *path ? path : ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    // back() is valid because an empty path has already become ".".
    if (folder.back() != '/') folder += '/';
    std::vector<FolderItem> rest;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        FolderItem item;
        item.name = e->d_name;
        std::string full = folder + item.name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) continue;   // vanished meanwhile
        if (S_ISLNK(st.st_mode)) {
            item.is_link = true;
            struct stat target;
            if (::stat(full.c_str(), &target) == 0) st = target;
        }
        describe_(item, st);
        if (item.name == "." || item.name == "..") items.push_back(std::move(item));
        else rest.push_back(std::move(item));
    }
    int failure = errno;
    ::closedir(dir);
    if (failure) {
        errno = failure;
        items.clear();
        return false;
    }
    // Ordering by length puts "." before ".." however the folder returned them.
    std::sort(items.begin(), items.end(),
              [](const FolderItem& a, const FolderItem& b) { return a.name.size() < b.name.size(); });
    // Names compare byte by byte, so "B" sorts before "a".
    std::sort(rest.begin(), rest.end(),
              [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    items.insert(items.end(), std::make_move_iterator(rest.begin()),
                 std::make_move_iterator(rest.end()));
    return true;
}

bool folder_identity(const char* path, FolderIdentity& identity)
{
    struct stat st;
    if (::stat(path && *path ? path : ".", &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

}  // namespace orvel::platform
