// Zip archive directories as name indexes, one per archive path.
#include "foundation/io/zip_directory.h"

#include "foundation/io/zip_file.h"
#include "foundation/io/zip_source.h"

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

constexpr uint64_t local_header_size_ = 30;

// Where the current entry's data lies and how it is stored, from its local header; the archive
// code when the entry cannot be read. Raw opening reads the local header without starting
// decompression.
int32_t learn_(unzFile zip, const unz_file_info64& info, uint64_t archive_size, ZipDirectory::Entry& e)
{
    e.packed = info.compressed_size;
    e.size = info.uncompressed_size;
    e.crc = uint32_t(info.crc);
    e.method = uint32_t(info.compression_method);
    if (info.flag & 1) return UNZ_BADZIPFILE;  // encrypted: no password is ever given
    if (e.method != 0 && e.method != Z_DEFLATED) return UNZ_BADZIPFILE;
    int result = unzOpenCurrentFile2(zip, nullptr, nullptr, 1);
    if (result != UNZ_OK) return result;
    e.data = unzGetCurrentFileZStreamPos64(zip);
    int extra = unzGetLocalExtrafield(zip, nullptr, 0);
    unzCloseCurrentFile(zip);
    if (extra < 0) return extra;
    e.header = e.data - local_header_size_ - info.size_filename - uint64_t(extra);
    if (e.data > archive_size || e.packed > archive_size - e.data) return UNZ_BADZIPFILE;
    return UNZ_OK;
}

struct Cached_ {
    platform::FileStamp                 stamp;
    std::shared_ptr<const ZipDirectory> directory;
};

// Indexes by archive path. Loading threads may open entries at once, so the map is locked.
std::mutex                     cache_lock_;
std::map<std::string, Cached_> cache_;
std::atomic<uint64_t>          reads_{0};
std::atomic<uint64_t>          header_walks_{0};

}  // namespace

ZipDirectory::ZipDirectory(void* archive, uint64_t archive_size)
{
    ++reads_;
    unzFile zip = static_cast<unzFile>(archive);
    char    name[zip_entry_name_capacity + 2];
    int     result = unzGoToFirstFile(zip);
    for (; result == UNZ_OK; result = unzGoToNextFile(zip)) {
        ++header_walks_;
        unz_file_info64 info;
        result = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) break;
        // A longer name than any that can be asked for is never found.
        if (info.size_filename > zip_entry_name_capacity) continue;
        size_t length = info.size_filename;
        Entry  entry{std::string(name, length)};
        entry.error = learn_(zip, info, archive_size, entry);
        entries_[key_of_(name, length)].push_back(std::move(entry));
    }
    if (result != UNZ_END_OF_LIST_OF_FILE) error_ = result;
}

// Indexes are kept by absolute path: the same relative path names another archive after a
// change of the working folder.
std::shared_ptr<const ZipDirectory> ZipDirectory::of(const std::string& path, ZipSource& source, bool reread)
{
    std::error_code             error;
    std::string                 absolute = std::filesystem::absolute(path, error).string();
    std::lock_guard<std::mutex> hold(cache_lock_);
    auto                        place = cache_.try_emplace(error ? path : absolute).first;
    Cached_&                    cached = place->second;
    if (reread || !cached.directory || !(cached.stamp == source.stamp())) {
        void* zip = source.open_archive();
        if (!zip) {
            cache_.erase(place);
            return nullptr;
        }
        cached.directory.reset(new ZipDirectory(zip, source.size()));
        cached.stamp = source.stamp();
        unzClose(static_cast<unzFile>(zip));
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

uint64_t ZipDirectory::header_walks() { return header_walks_; }

}  // namespace orvel::io
