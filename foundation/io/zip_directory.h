// The entries of zip archives, read once per archive and looked up by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel::io {

class ZipSource;

// The directory of one archive as an index. Keys are the entry names normalised (letters a to z
// as A to Z, '\' as '/'); each key lists the entries of that key in the archive's order, so that
// the first entry matching a requested name under the entry-name rule is found without walking
// the directory.
//
// Reading the directory reads every entry's headers once and keeps what they say: where the
// entry's data lies and how it is stored, or the archive code that makes it unreadable. Opening
// an entry then reads no header through the archive library again: a damaged entry fails at once
// and a sound one is read from its data.
//
// One index per archive path is kept for the run. It is read again when the archive's file is
// another or has changed (file identity, size, modification or change time), or when an entry
// is not where the index says.
class ZipDirectory {
public:
    struct Entry {
        std::string name;         // as stored
        uint64_t    header = 0;   // offset of its local header
        uint64_t    data = 0;     // offset of its data
        uint64_t    packed = 0;   // size of its data in the archive
        uint64_t    size = 0;     // uncompressed
        uint32_t    crc = 0;
        uint32_t    method = 0;   // 0 stored, 8 deflated
        int32_t     error = 0;    // the archive code that makes the entry unreadable, else 0
    };

    // The index of the archive at `path` (a native path) open as `source`; read from the source
    // when there is none yet, when the file changed, or when `reread` is set. None when the
    // source is no archive.
    static std::shared_ptr<const ZipDirectory> of(const std::string& path, ZipSource& source, bool reread);

    // The first entry, in the archive's order, whose stored name matches the requested one.
    const Entry* find(const char* requested, size_t length) const;
    // The archive code that ended the reading of a damaged directory early, else 0. Entries
    // after that point are missing from the index.
    int32_t error() const { return error_; }

    // Directories read so far in this process.
    static uint64_t reads();
    // Entry headers read so far in this process: one per entry per directory read.
    static uint64_t header_walks();

private:
    ZipDirectory(void* zip, uint64_t archive_size);

    std::unordered_map<std::string, std::vector<Entry>> entries_;
    int32_t                                             error_ = 0;
};

}  // namespace orvel::io
