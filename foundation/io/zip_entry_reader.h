// The data of one zip archive entry, read from where the archive's index says it lies.
#pragma once

#include "foundation/io/zip_directory.h"

#include <cstdint>
#include <memory>

struct z_stream_s;

namespace orvel::io {

class ZipSource;

// Delivers an entry's uncompressed data, stored or deflated, never more than the entry's size;
// reads its data from the source at the offset that the index learned, so no header is read.
// Checking what was delivered against the entry's size and checksum is left to the caller.
class ZipEntryReader {
public:
    ZipEntryReader(ZipSource& source, const ZipDirectory::Entry& entry);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    int32_t start();                              // to the first byte: UNZ_OK or an archive code
    int32_t read(char* buffer, uint32_t count);   // bytes, 0 at the end, < 0 an archive or zlib code
    int64_t tell() const { return int64_t(produced_); }

private:
    static constexpr size_t input_size_ = 16 * 1024;

    int32_t read_stored_(char* buffer, uint32_t count);
    int32_t read_deflated_(char* buffer, uint32_t count);

    ZipSource&                  source_;
    ZipDirectory::Entry         entry_;
    std::unique_ptr<z_stream_s> stream_;    // deflated entries, once started
    std::unique_ptr<char[]>     input_;     // deflated data read ahead
    uint64_t                    consumed_ = 0;  // bytes of the entry's data read from the source
    uint64_t                    produced_ = 0;  // bytes delivered since the start
    bool                        ended_ = false; // the deflated stream ended or ran dry
};

}  // namespace orvel::io
