// Archive files open for reading, shared by the archive library and the entry readers.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvel::io {

// An archive file open for reading through two read-ahead windows. The archive library reads
// the directory in many small reads and short seeks, alternating with reads of local headers
// elsewhere in the file; each kind keeps a window of its own, so that they cost no system call.
// Reads as large as a window go to the file directly.
//
// The stamp is taken from the open file, so that it describes the bytes read through it.
class ZipSource {
public:
    ZipSource();
    ~ZipSource();
    ZipSource(const ZipSource&) = delete;
    ZipSource& operator=(const ZipSource&) = delete;

    bool                       open(const std::string& native);  // false when it cannot be read
    const platform::FileStamp& stamp() const { return stamp_; }
    uint64_t                   size() const { return uint64_t(stamp_.size); }

    // Up to count bytes at position: the count read (short at the end), or -1 on failure.
    int64_t read_at(uint64_t position, void* buffer, size_t count);

    // The archive library's reader over this file (an unzFile), or none when the file is no
    // archive. It reads at the source's own position (below); the source must outlive it.
    void* open_archive();

    int64_t  read(void* buffer, size_t count);  // at the position, which moves on
    void     seek(uint64_t position) { position_ = position; }
    uint64_t tell() const { return position_; }
    bool     failed() const { return failed_; }  // a read failed since open_archive

private:
    static constexpr size_t window_size_ = 16 * 1024;

    // Bytes [at, at + length) of the file; used orders the windows by their last use. The
    // bytes are allocated at the first fill.
    struct Window {
        uint64_t                at = 0;
        size_t                  length = 0;
        uint64_t                used = 0;
        std::unique_ptr<char[]> bytes;
    };

    int64_t read_file_(uint64_t position, char* buffer, size_t count);
    Window* window_at_(uint64_t position);

    platform::FileHandle file_ = platform::invalid_file_handle;
    platform::FileStamp  stamp_;
    Window               windows_[2];
    uint64_t             uses_ = 0;
    int64_t              file_position_ = -1;  // the system's position in the file, -1 unknown
    uint64_t             position_ = 0;
    bool                 failed_ = false;
};

}  // namespace orvel::io
