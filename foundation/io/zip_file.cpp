// Read-only files over one entry of a zip archive.
#include "foundation/io/zip_file.h"

#include "foundation/core/exception.h"
#include "foundation/io/zip_directory.h"
#include "foundation/io/zip_entry_reader.h"
#include "foundation/io/zip_source.h"
#include "platform/files.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvel::io {

// ---- zip_error_text ----
const char* zip_error_text(int32_t code)
{
    // The archive reader's codes lie outside the range of zlib's table, so they are matched here
    // first. UNZ_ERRNO is the same value as Z_ERRNO and so takes zlib's text below.
    switch (code) {
    case UNZ_END_OF_LIST_OF_FILE: return "entry not found";
    case UNZ_PARAMERROR: return "invalid archive parameter";
    case UNZ_BADZIPFILE: return "damaged or unsupported archive";
    case UNZ_INTERNALERROR: return "internal archive error";
    case UNZ_CRCERROR: return "entry checksum mismatch";
    default: break;
    }
    // zError indexes its table without a bounds check.
    if (code >= Z_VERSION_ERROR && code <= Z_NEED_DICT) return zError(code);
    return "unknown archive error";
}

// ---- ZipError::write ----
size_t ZipError::write(char* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0) return 0;
    int    n = std::snprintf(buffer, capacity, ": %s", zip_error_text(code_));
    // snprintf returns the length the whole text would have had, not what it stored. With capacity
    // 8 and ": entry not found" (17 characters) it returns 17, and used becomes 7, the characters
    // before the terminator.
    size_t used = n < 0 ? 0 : std::min(size_t(n), capacity - 1);
    // Also ends the buffer when snprintf failed, so that the base part is appended to an empty
    // string.
    buffer[used] = 0;
    return append_base_(buffer, capacity, used);
}

// ---- zip_entry_name_matches ----
bool zip_entry_name_matches(const char* stored, size_t stored_length, const char* requested,
                            size_t requested_length)
{
    if (stored_length != requested_length) return false;
    for (size_t i = 0; i < stored_length; ++i) {
        unsigned char s = static_cast<unsigned char>(stored[i]);
        unsigned char r = static_cast<unsigned char>(requested[i]);
        if (s == r) continue;
        // Only ASCII letters are folded, without the locale; bytes from 0x80 up must match
        // exactly.
        if (s >= 'a' && s <= 'z') s = static_cast<unsigned char>(s - 'a' + 'A');
        if (r >= 'a' && r <= 'z') r = static_cast<unsigned char>(r - 'a' + 'A');
        if (s == r) continue;
        // This holds in one direction: a stored '\' does not match a requested '/'.
        if (s == '/' && r == '\\') continue;
        return false;
    }
    return true;
}

// ---- ZipFile::ReadHandle ----
ZipFile::ReadHandle::ReadHandle() = default;

ZipFile::ReadHandle::~ReadHandle()
{
    close();
}

// Opens the archive, finds the entry and starts its reader; it refuses while another entry is
// open. When a later step fails, everything is released again but error_ keeps the reason for
// last_error().
bool ZipFile::ReadHandle::open(const char* archive, const char* entry)
{
    if (source_) return false;
    error_ = 0;
    std::string native = platform::native_path(archive);
    auto        source = std::make_unique<ZipSource>();
    if (!source->open(native)) {
        error_ = UNZ_ERRNO;
        return false;
    }
    // Set before the entry is looked up, because locate_ reads the archive through source_.
    source_ = std::move(source);
    if (!locate_(native, entry) || !start_()) {
        // The reader was built over *source_, so it goes first, here as in close().
        reader_.reset();
        source_.reset();
        return false;
    }
    return true;
}

namespace {

// The fixed part of a local header; the entry's name follows directly after it.
constexpr size_t local_header_size_ = 30;

// Reads a little-endian number of up to four bytes, last byte first: 34 12 gives 0x12, then
// 0x1234.
uint32_t little_(const unsigned char* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// True when the local header at the entry's place is the entry's: its signature, name and
// method, and its lengths leading to the entry's data.
bool entry_in_place_(ZipSource& source, const ZipDirectory::Entry& e)
{
    unsigned char header[local_header_size_ + zip_entry_name_capacity];
    size_t        want = local_header_size_ + e.name.size();
    if (source.read_at(e.header, header, want) != int64_t(want)) return false;
    // The data must begin after the fixed part, the name and the extra field, whose length is at
    // offset 28. A header at 100 with a 5-byte name and 4 extra bytes puts the data at 100 + 30 +
    // 5 + 4 = 139.
    return little_(header, 4) == 0x04034B50 && little_(header + 8, 2) == e.method &&
           little_(header + 26, 2) == e.name.size() &&
           e.header + local_header_size_ + e.name.size() + little_(header + 28, 2) == e.data &&
           e.name.compare(0, std::string::npos, reinterpret_cast<const char*>(header) + local_header_size_,
                          e.name.size()) == 0;
}

}  // namespace

// Finds the entry through the archive's index. An entry that is not where the index says (the
// archive changed unseen) has the index read again once.
bool ZipFile::ReadHandle::locate_(const std::string& native, const char* entry)
{
    size_t length = std::strlen(entry);
    if (length > zip_entry_name_capacity) {
        error_ = UNZ_END_OF_LIST_OF_FILE;
        return false;
    }
    // The first pass accepts the index as it is; the second asks for it to be read again. An entry
    // out of place in both passes is reported as not found.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto directory = ZipDirectory::of(native, *source_, attempt > 0);
        if (!directory) {
            error_ = UNZ_ERRNO;
            return false;
        }
        const ZipDirectory::Entry* found = directory->find(entry, length);
        if (!found) {
            // An error of the index itself takes precedence, since the entry may be missing only
            // because the index could not be read fully.
            error_ = directory->error() ? directory->error() : UNZ_END_OF_LIST_OF_FILE;
            return false;
        }
        if (found->error) {
            error_ = found->error;
            return false;
        }
        if (!entry_in_place_(*source_, *found)) continue;
        reader_ = std::make_unique<ZipEntryReader>(*source_, *found);
        // Size and checksum are copied out, as found belongs to directory, which is local to this
        // pass.
        size_ = static_cast<int64_t>(found->size);
        stored_crc_ = found->crc;
        return true;
    }
    error_ = UNZ_END_OF_LIST_OF_FILE;
    return false;
}

// Puts the reader at the entry's first byte, for open() and rewind() alike. The checksum and the
// count restart with it, as both must cover the same bytes; clearing failed_ lets reading resume
// after an earlier failure.
bool ZipFile::ReadHandle::start_()
{
    int32_t result = reader_->start();
    if (result != UNZ_OK) {
        error_ = result;
        failed_ = true;
        return false;
    }
    crc_ = 0;
    read_ = 0;
    failed_ = false;
    return true;
}

bool ZipFile::ReadHandle::close()
{
    if (!source_) return false;
    reader_.reset();
    source_.reset();
    return true;
}

int32_t ZipFile::ReadHandle::read(char* buffer, uint32_t count)
{
    // After a failure the same code is returned again until a rewind succeeds; a handle that is
    // closed without any error gives UNZ_PARAMERROR.
    if (!source_ || failed_) return error_ ? error_ : UNZ_PARAMERROR;
    if (count == 0) return 0;
    int32_t n = reader_->read(buffer, count);
    if (n < 0) {
        error_ = n;
        failed_ = true;
        return n;
    }
    // Extends the running checksum by this piece, so the final value does not depend on how the
    // reads were divided.
    crc_ = static_cast<uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n)));
    read_ += n;
    // The check runs with the read that delivers the last byte, not with the one after it, so a
    // caller asking for exactly size_ bytes still learns of damage. A reader that ends early gives
    // n == 0 with read_ below size_ and fails as well.
    bool at_end = read_ == size_ || n == 0;
    if (at_end && (read_ != size_ || crc_ != stored_crc_)) {
        // The data and the directory disagree: the entry is damaged.
        error_ = UNZ_CRCERROR;
        failed_ = true;
        return UNZ_CRCERROR;
    }
    return n;
}

int64_t ZipFile::ReadHandle::tell()
{
    return source_ ? reader_->tell() : -1;
}

bool ZipFile::ReadHandle::rewind()
{
    return source_ && start_();
}

// ---- ZipFile ----
ZipFile::ZipFile() = default;

ZipFile::~ZipFile()
{
    close();
}

// Splits the path at the first '?': "data.zip?maps/a.txt" opens "data.zip" and looks for
// "maps/a.txt". A null path, a path without '?' and any output mode throw.
bool ZipFile::do_open(const char* path, uint32_t mode)
{
    if (handle_ && handle_->is_open()) return false;
    const char* mark = path ? std::strchr(path, '?') : nullptr;
    if (!mark || (mode & mode_out)) throw_exception("NOT IMPLEMENTED");
    std::string archive(path, mark);
    handle_ = std::make_unique<ReadHandle>();
    bool opened = handle_->open(archive.c_str(), mark + 1);
    // Copied on success too, which clears the code of an earlier file. After a failed open handle_
    // stays but is not open, so the next do_open may replace it.
    error_.set_code(handle_->last_error());
    return opened;
}

bool ZipFile::do_close()
{
    if (!handle_ || !handle_->is_open()) return false;
    bool closed = handle_->close();
    handle_.reset();
    return closed;
}

int64_t ZipFile::size()
{
    return handle_ && handle_->is_open() ? handle_->size() : -1;
}

bool ZipFile::flush()
{
    throw_exception("NOT IMPLEMENTED");
}

size_t ZipFile::write(const char*, size_t)
{
    throw_exception("NOT IMPLEMENTED");
}

// Repeats the handle's reads until count bytes have arrived or the entry ends. An error returns 0
// even when earlier pieces were already copied, so the buffer's contents count only up to the
// returned length.
size_t ZipFile::read(char* buffer, size_t count)
{
    if (!handle_) return 0;
    size_t delivered = 0;
    while (delivered < count) {
        // The handle returns its count as int32_t, so a piece is held to 2^30 bytes to keep the
        // result positive.
        uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(count - delivered, 0x40000000));
        int32_t  n = handle_->read(buffer + delivered, chunk);
        if (n < 0) {
            error_.set_code(n);
            return 0;
        }
        if (n == 0) break;
        delivered += static_cast<size_t>(n);
    }
    return delivered;
}

// Moves forward by reading and discarding, which keeps the handle's checksum complete. Skipping
// 1000 bytes reads 512 and then 488. The end of the entry and a read error both give false.
bool ZipFile::skip_(int64_t count)
{
    char scratch[512];
    while (count > 0) {
        size_t n = read(scratch, static_cast<size_t>(std::min<int64_t>(count, sizeof scratch)));
        if (n == 0) return false;
        count -= static_cast<int64_t>(n);
    }
    return true;
}

// Compressed data can only be read forwards, so a target behind the position restarts the entry:
// from 100 to 40 means a rewind and 40 bytes skipped. A target past the end returns -1, after the
// entry has been read up to its end.
int64_t ZipFile::seek(int64_t offset, int whence)
{
    if (!handle_ || !handle_->is_open()) return -1;
    int64_t here = handle_->tell();
    if (here < 0) return -1;
    int64_t target;
    switch (whence) {
    case seek_begin: target = offset; break;
    case seek_current: target = here + offset; break;
    case seek_end: target = handle_->size() + offset; break;
    default: return -1;
    }
    if (target < 0) return -1;
    // Staying in place needs no read, so asking for the position costs nothing.
    if (target == here) return here;
    if (target < here) {
        if (!handle_->rewind()) {
            error_.set_code(handle_->last_error());
            return -1;
        }
        here = 0;
    }
    return skip_(target - here) ? target : -1;
}

const ErrorInfo* ZipFile::error_info() const
{
    return &error_;
}

}  // namespace orvel::io
