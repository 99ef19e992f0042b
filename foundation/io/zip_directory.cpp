// Zip archive directories as name indexes, one per archive path.
#include "foundation/io/zip_directory.h"

#include "foundation/io/zip_file.h"

#include <unzip.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

namespace orvel::io {

namespace {

std::string key_of_(const char* name, size_t length)
{
    std::string key(name, length);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c == '\\') c = '/';
    }
    return key;
}

// What tells one state of an archive's file from another.
struct Stamp_ {
    uintmax_t                       size = 0;
    std::filesystem::file_time_type written{};
    bool operator==(const Stamp_&) const = default;
};

Stamp_ stamp_of_(const std::string& path)
{
    std::error_code error;
    Stamp_          stamp;
    stamp.size = std::filesystem::file_size(path, error);
    stamp.written = std::filesystem::last_write_time(path, error);
    return stamp;
}

struct Cached_ {
    Stamp_                              stamp;
    std::shared_ptr<const ZipDirectory> directory;
};

// Indexes by archive path. Loading threads may open entries at once, so the map is locked.
std::mutex                     cache_lock_;
std::map<std::string, Cached_> cache_;
std::atomic<uint64_t>          reads_{0};

}  // namespace

ZipDirectory::ZipDirectory(void* archive)
{
    ++reads_;
    unzFile zip = static_cast<unzFile>(archive);
    char    name[zip_entry_name_capacity + 2];
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        result = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) {
            error_ = result;
            return;
        }
        // A longer name than any that can be asked for is never found.
        if (info.size_filename > zip_entry_name_capacity) continue;
        unz64_file_pos position;
        if (unzGetFilePos64(zip, &position) != UNZ_OK) continue;
        size_t length = info.size_filename;
        entries_[key_of_(name, length)].push_back(
            {std::string(name, length), position.pos_in_zip_directory, position.num_of_file});
    }
}

// Indexes are kept by absolute path: the same relative path names another archive after a
// change of the working folder.
std::shared_ptr<const ZipDirectory> ZipDirectory::of(const std::string& path, void* zip, bool reread)
{
    std::error_code             error;
    std::string                 absolute = std::filesystem::absolute(path, error).string();
    Stamp_                      stamp = stamp_of_(path);
    std::lock_guard<std::mutex> hold(cache_lock_);
    Cached_&                    cached = cache_[error ? path : absolute];
    if (reread || !cached.directory || !(cached.stamp == stamp)) {
        cached.directory.reset(new ZipDirectory(zip));
        cached.stamp = stamp;
    }
    return cached.directory;
}

const ZipDirectory::Entry* ZipDirectory::find(const char* requested, size_t length) const
{
    auto found = entries_.find(key_of_(requested, length));
    if (found == entries_.end()) return nullptr;
    for (const Entry& entry : found->second) {
        if (zip_entry_name_matches(entry.name.data(), entry.name.size(), requested, length)) return &entry;
    }
    return nullptr;
}

uint64_t ZipDirectory::reads() { return reads_; }

}  // namespace orvel::io
