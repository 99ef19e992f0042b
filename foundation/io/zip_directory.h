// The entry names of zip archives, read once per archive and looked up by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel::io {

// The directory of one archive as an index. Keys are the entry names normalised (letters a to z
// as A to Z, '\' as '/'); each key lists the entries of that key in the archive's order with
// their places in the directory, so that the first entry matching a requested name under the
// entry-name rule is found without walking the directory.
//
// One index per archive path is kept for the run. It is read again when the archive's file
// changes (size or modification time), or when an entry is not where the index says.
class ZipDirectory {
public:
    struct Entry {
        std::string name;       // as stored
        uint64_t    offset;     // of its header in the directory
        uint64_t    number;     // of the entry in the archive's order
    };

    // The index of the archive at `path` (a native path), open as `zip` (an unzFile); read from
    // `zip` when there is none yet, when the file changed, or when `reread` is set.
    static std::shared_ptr<const ZipDirectory> of(const std::string& path, void* zip, bool reread);

    // The first entry, in the archive's order, whose stored name matches the requested one.
    const Entry* find(const char* requested, size_t length) const;
    // The archive code that ended the reading of a damaged directory early, else 0. Entries
    // after that point are missing from the index.
    int32_t error() const { return error_; }

    // Directories read so far in this process.
    static uint64_t reads();

private:
    explicit ZipDirectory(void* zip);

    std::unordered_map<std::string, std::vector<Entry>> entries_;
    int32_t                                             error_ = 0;
};

}  // namespace orvel::io
