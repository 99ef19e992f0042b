// Reading zip archive entries from their data.
#include "foundation/io/zip_entry_reader.h"

#include "foundation/io/zip_source.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>

namespace orvel::io {

// Copies the entry but keeps only a reference to the source, which must outlive the reader.
ZipEntryReader::ZipEntryReader(ZipSource& source, const ZipDirectory::Entry& entry)
    : source_(source), entry_(entry)
{
}

ZipEntryReader::~ZipEntryReader()
{
    if (stream_) inflateEnd(stream_.get());
}

// Can be called again to rewind: the inflate state and the input buffer are reused. Stored entries
// need only the counters.
int32_t ZipEntryReader::start()
{
    consumed_ = 0;
    produced_ = 0;
    ended_ = false;
    if (entry_.method != Z_DEFLATED) return UNZ_OK;
    if (stream_) {
        inflateReset(stream_.get());
    } else {
        stream_ = std::make_unique<z_stream>();
        if (inflateInit2(stream_.get(), -MAX_WBITS) != Z_OK) {  // raw deflate, as archives hold it
            // Dropped so that the destructor does not end a state that was never set up; a later
            // read then returns UNZ_PARAMERROR.
            stream_.reset();
            return UNZ_INTERNALERROR;
        }
        input_ = std::make_unique<char[]>(input_size_);
    }
    // Discards input left from an earlier pass, so the next read fetches from the start of the
    // data again.
    stream_->avail_in = 0;
    return UNZ_OK;
}

int32_t ZipEntryReader::read(char* buffer, uint32_t count)
{
    // The inner min keeps the subtraction from wrapping below zero. With size 10 and 8 bytes
    // delivered, a request for 5 becomes 2.
    count = uint32_t(std::min<uint64_t>(count, entry_.size - std::min(entry_.size, produced_)));
    if (count == 0) return 0;
    int32_t n = entry_.method == Z_DEFLATED ? read_deflated_(buffer, count) : read_stored_(buffer, count);
    if (n > 0) produced_ += uint64_t(n);
    return n;
}

int32_t ZipEntryReader::read_stored_(char* buffer, uint32_t count)
{
    count = uint32_t(std::min<uint64_t>(count, entry_.packed - consumed_));
    if (count == 0) return 0;
    int64_t n = source_.read_at(entry_.data + consumed_, buffer, count);
    if (n < 0) return UNZ_ERRNO;
    consumed_ += uint64_t(n);
    return int32_t(n);
}

// Input not yet inflated stays in the stream between calls, so `consumed_` can run ahead of what
// has been decoded. `ended_` also persists, making later calls return 0.
int32_t ZipEntryReader::read_deflated_(char* buffer, uint32_t count)
{
    if (!stream_) return UNZ_PARAMERROR;
    z_stream& z = *stream_;
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = count;
    while (z.avail_out > 0 && !ended_) {
        if (z.avail_in == 0 && consumed_ < entry_.packed) {
            // For 20000 packed bytes the first fetch asks for 16384 and the next, if the first was
            // filled, for 3616, never reaching past the entry's data.
            size_t  want = size_t(std::min<uint64_t>(input_size_, entry_.packed - consumed_));
            int64_t n = source_.read_at(entry_.data + consumed_, input_.get(), want);
            if (n <= 0) return UNZ_ERRNO;  // the archive is shorter than its directory says
            consumed_ += uint64_t(n);
            z.next_in = reinterpret_cast<Bytef*>(input_.get());
            z.avail_in = uInt(n);
        }
        int result = inflate(&z, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result == Z_BUF_ERROR) {
            // No progress with all of the data given: the stream is cut short.
            if (z.avail_in == 0 && consumed_ == entry_.packed) ended_ = true;
        } else if (result == Z_NEED_DICT) {
            return Z_DATA_ERROR;
        } else if (result < 0) {
            return result;
        }
    }
    // Less than requested if the stream ended first.
    return int32_t(count - z.avail_out);
}

}  // namespace orvel::io
