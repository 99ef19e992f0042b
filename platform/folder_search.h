// Folder listings with the facts a DOS-style find record holds, and folder identities.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvel::platform {

enum : uint32_t {
    entry_read_only = 0x01,
    entry_hidden    = 0x02,   // a name beginning with '.' other than "." and ".."
    entry_folder    = 0x10,
};

struct FolderItem {
    std::string name;
    uint32_t    attributes = 0;   // entry_* bits; 0 for a plain writable file
    int64_t     write_time = 0;   // seconds since the epoch
    uint64_t    size = 0;
    bool        is_link = false;
};

// Every entry of a folder, "." and ".." first, the rest in byte order of their names (the order
// of the folder on disk is not stable between file systems). Links are described by their
// targets (a dangling link as a plain file). False with the system error set when the folder
// cannot be read.
bool read_folder(const char* path, std::vector<FolderItem>& items);

// Device and inode of an existing folder (links followed): equal identities are one folder.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};
bool folder_identity(const char* path, FolderIdentity& identity);

}  // namespace orvel::platform
