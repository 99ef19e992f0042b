// Archive files open for reading through read-ahead windows.
#include "foundation/io/zip_source.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>

namespace orvel::io {

namespace {

// The archive library's file functions over a ZipSource, which stands for the file itself:
// opening gives the source, closing leaves it open for its owner.
voidpf open_(voidpf opaque, const void*, int) { return opaque; }

// The library expects a byte count, so a failure becomes 0 here and is told apart from the end
// through error_.
uLong read_(voidpf, voidpf stream, void* buffer, uLong count)
{
    int64_t n = static_cast<ZipSource*>(stream)->read(buffer, count);
    return n < 0 ? 0 : uLong(n);
}

// The source is read-only: no byte is ever accepted.
uLong write_(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T tell_(voidpf, voidpf stream) { return static_cast<ZipSource*>(stream)->tell(); }

// Moves only the source's own position, without touching the file. Positions past the end are
// accepted, and reads there give 0 bytes.
long seek_(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* source = static_cast<ZipSource*>(stream);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: source->seek(offset); break;
    case ZLIB_FILEFUNC_SEEK_CUR: source->seek(source->tell() + offset); break;
    case ZLIB_FILEFUNC_SEEK_END: source->seek(source->size() + offset); break;
    default: return -1;
    }
    return 0;
}

// The file belongs to the ZipSource, whose destructor closes it; closing the library's reader must
// leave it usable.
int close_(voidpf, voidpf) { return 0; }

int error_(voidpf, voidpf stream) { return static_cast<ZipSource*>(stream)->failed() ? 1 : 0; }

}  // namespace

ZipSource::ZipSource() = default;

ZipSource::~ZipSource()
{
    if (file_ != platform::invalid_file_handle) platform::close_file(file_);
}

// May be called again for another file: the windows are emptied and the file position forgotten,
// so that no bytes of the former file are served.
bool ZipSource::open(const std::string& native)
{
    if (file_ != platform::invalid_file_handle) platform::close_file(file_);
    for (Window& w : windows_) w.length = 0;
    file_position_ = -1;
    file_ = platform::open_file(native.c_str(), platform::file_read,
                                platform::FileDisposition::open_existing);
    if (file_ == platform::invalid_file_handle) return false;
    // A negative size is refused because size() converts it to an unsigned number. Resetting file_
    // keeps the destructor from closing the handle a second time.
    if (!platform::file_stamp(file_, stamp_) || stamp_.size < 0) {
        platform::close_file(file_);
        file_ = platform::invalid_file_handle;
        return false;
    }
    return true;
}

int64_t ZipSource::read_file_(uint64_t position, char* buffer, size_t count)
{
    // Consecutive reads continue where the last one ended and need no seek.
    if (file_position_ != int64_t(position)) {
        file_position_ = platform::seek_file(file_, int64_t(position), platform::SeekOrigin::begin);
        if (file_position_ != int64_t(position)) {
            file_position_ = -1;
            return -1;
        }
    }
    size_t done = 0;
    // The system may deliver less than asked, so reading goes on until count is reached or the
    // file ends.
    while (done < count) {
        int64_t n = platform::read_file(file_, buffer + done, count - done);
        if (n < 0) {
            // After a failure the real position is unknown. The -1 forces a seek next time and
            // also tells read_at that this was an error and not the end.
            file_position_ = -1;
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
        file_position_ += n;
    }
    return int64_t(done);
}

// The window holding the byte at position, filled from there into the least recently used
// window when none does; none when reading fails or position is at the end.
ZipSource::Window* ZipSource::window_at_(uint64_t position)
{
    for (Window& w : windows_) {
        // The order matters: the difference is unsigned and would wrap for a position before the
        // window. An emptied window has length 0 and matches nothing.
        if (position >= w.at && position - w.at < w.length) {
            w.used = ++uses_;
            return &w;
        }
    }
    Window& w = windows_[0].used <= windows_[1].used ? windows_[0] : windows_[1];
    // Emptied before the fill, so that a failed read cannot leave the old range over overwritten
    // bytes.
    w.length = 0;
    if (!w.bytes) w.bytes = std::make_unique<char[]>(window_size_);
    int64_t n = read_file_(position, w.bytes.get(), window_size_);
    if (n <= 0) return nullptr;
    w.at = position;
    w.length = size_t(n);
    w.used = ++uses_;
    return &w;
}

int64_t ZipSource::read_at(uint64_t position, void* buffer, size_t count)
{
    if (file_ == platform::invalid_file_handle) return -1;
    if (position >= size()) return 0;
    // Limits the read to the size in the stamp: at position 90 of 100 bytes, a request for 64
    // becomes 10.
    count = size_t(std::min<uint64_t>(count, size() - position));
    char* out = static_cast<char*>(buffer);
    if (count >= window_size_) return read_file_(position, out, count);
    size_t done = 0;
    while (done < count) {
        // A read may span windows. For 1000 bytes at 16000 with a full window at 0, the first pass
        // copies 384 bytes and the next fills a window from 16384 for the other 616.
        Window* w = window_at_(position + done);
        if (!w) {
            // Bytes already copied are returned as a short read; a lasting failure shows at the
            // next call.
            if (done > 0) break;
            return file_position_ < 0 ? -1 : 0;
        }
        size_t offset = size_t(position + done - w->at);
        size_t n = std::min(count - done, w->length - offset);
        std::memcpy(out + done, w->bytes.get() + offset, n);
        done += n;
    }
    return int64_t(done);
}

int64_t ZipSource::read(void* buffer, size_t count)
{
    int64_t n = read_at(position_, buffer, count);
    if (n < 0) {
        failed_ = true;
        return -1;
    }
    position_ += uint64_t(n);
    return n;
}

void* ZipSource::open_archive()
{
    // The source is passed as the opaque pointer, which open_ hands back as the stream for the
    // other functions. The library copies the table, so a local one is enough.
    zlib_filefunc64_def functions{open_, read_, write_, tell_, seek_, close_, error_, this};
    position_ = 0;
    failed_ = false;
    return unzOpen2_64(this, &functions);
}

}  // namespace orvel::io
