// Files and folders over POSIX. Paths may use '\' or '/' and any letter case: a path that does
// not exist as written is resolved component by component without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel::platform {

// Both separators become '/'; a leading '/' is kept. When the path does not exist as written,
// each component that is missing is replaced by an entry of its folder whose name matches it
// without regard to case; components after the first unmatched one are kept as written.
std::string native_path(const char* path);
// The absolute path of an existing file or folder, links resolved; "" when it does not exist.
std::string full_path(const char* path);

using FileHandle = int;
constexpr FileHandle invalid_file_handle = -1;

enum FileAccess : unsigned { file_read = 1, file_write = 2 };
enum class FileDisposition {
    open_existing,  // fails when the file is missing
    open_always,    // creates a missing file, keeps an existing one
    create_always,  // creates a missing file, empties an existing one
};
enum class SeekOrigin { begin, current, end };

// Every call sets the thread's last system error when it fails.
FileHandle open_file(const char* path, unsigned access, FileDisposition disposition);
bool       close_file(FileHandle handle);
int64_t    read_file(FileHandle handle, void* buffer, size_t count);         // -1 on failure
int64_t    write_file(FileHandle handle, const void* buffer, size_t count);  // -1 on failure
int64_t    seek_file(FileHandle handle, int64_t offset, SeekOrigin origin);  // new position or -1
bool       truncate_file_here(FileHandle handle);  // cuts the file at the current position
bool       flush_file(FileHandle handle);
int64_t    file_size(FileHandle handle);  // -1 on failure

// What tells one state of a file from another: the file itself (device and inode), its size,
// and its last modification and last change (nanoseconds since the epoch). A file replaced by
// another, or rewritten in place, has another stamp even when its size and modification time
// were kept.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t  size = 0;
    int64_t  written = 0;
    int64_t  changed = 0;
    bool     operator==(const FileStamp&) const = default;
};
bool file_stamp(FileHandle handle, FileStamp& stamp);  // false on failure

bool path_exists(const char* path);  // a file or a folder
bool folder_exists(const char* path);
bool is_symbolic_link(const char* path);
// Last modification time in nanoseconds since the epoch; false when the path is missing.
bool last_write_time(const char* path, int64_t& time);
bool create_folder(const char* path);
bool remove_folder(const char* path);  // an empty folder
bool remove_file(const char* path);    // a file or a symbolic link (never its target)
bool rename_file(const char* from, const char* to);
bool make_writable(const char* path);  // gives the owner write permission when it lacks it

struct FolderEntry {
    std::string name;
    bool        is_folder = false;  // a real folder; a symbolic link is never one
    bool        is_link = false;
};
// The entries of a folder without "." and ".."; false when the folder cannot be read.
bool list_folder(const char* path, std::vector<FolderEntry>& entries);

}  // namespace orvel::platform
