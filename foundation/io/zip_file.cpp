// Read-only files over one entry of a zip archive.
#include "foundation/io/zip_file.h"

#include "foundation/core/exception.h"
#include "foundation/io/zip_directory.h"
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
    size_t used = n < 0 ? 0 : std::min(size_t(n), capacity - 1);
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
        if (s >= 'a' && s <= 'z') s = static_cast<unsigned char>(s - 'a' + 'A');
        if (r >= 'a' && r <= 'z') r = static_cast<unsigned char>(r - 'a' + 'A');
        if (s == r) continue;
        if (s == '/' && r == '\\') continue;
        return false;
    }
    return true;
}

// ---- ZipFile::ReadHandle ----
ZipFile::ReadHandle::~ReadHandle()
{
    close();
}

bool ZipFile::ReadHandle::open(const char* archive, const char* entry)
{
    if (archive_) return false;
    error_ = 0;
    std::string native = platform::native_path(archive);
    unzFile     zip = unzOpen(native.c_str());
    if (!zip) {
        error_ = UNZ_ERRNO;
        return false;
    }
    archive_ = zip;
    if (!locate_(native, entry)) {
        unzClose(zip);
        archive_ = nullptr;
        return false;
    }
    int result = unzOpenCurrentFile(zip);
    if (result != UNZ_OK) {
        error_ = result;
        unzClose(zip);
        archive_ = nullptr;
        return false;
    }
    crc_ = 0;
    read_ = 0;
    failed_ = false;
    return true;
}

// Finds the entry through the archive's index and makes it the archive's current file. An entry
// that is not where the index says (the archive changed unseen) has the index read again once.
bool ZipFile::ReadHandle::locate_(const std::string& native, const char* entry)
{
    size_t length = std::strlen(entry);
    if (length > zip_entry_name_capacity) {
        error_ = UNZ_END_OF_LIST_OF_FILE;
        return false;
    }
    unzFile zip = static_cast<unzFile>(archive_);
    char    name[zip_entry_name_capacity + 2];
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto                       directory = ZipDirectory::of(native, zip, attempt > 0);
        const ZipDirectory::Entry* found = directory->find(entry, length);
        if (!found) {
            error_ = directory->error() ? directory->error() : UNZ_END_OF_LIST_OF_FILE;
            return false;
        }
        unz64_file_pos  position{found->offset, found->number};
        unz_file_info64 info;
        if (unzGoToFilePos64(zip, &position) != UNZ_OK ||
            unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename != found->name.size() ||
            found->name.compare(0, std::string::npos, name, info.size_filename) != 0) {
            continue;
        }
        size_ = static_cast<int64_t>(info.uncompressed_size);
        stored_crc_ = static_cast<uint32_t>(info.crc);
        return true;
    }
    error_ = UNZ_END_OF_LIST_OF_FILE;
    return false;
}

bool ZipFile::ReadHandle::close()
{
    if (!archive_) return false;
    unzFile zip = static_cast<unzFile>(archive_);
    archive_ = nullptr;
    unzCloseCurrentFile(zip);  // a checksum mismatch was already reported by read
    return unzClose(zip) == UNZ_OK;
}

int32_t ZipFile::ReadHandle::read(char* buffer, uint32_t count)
{
    if (!archive_ || failed_) return error_ ? error_ : UNZ_PARAMERROR;
    if (count == 0) return 0;
    int n = unzReadCurrentFile(static_cast<unzFile>(archive_), buffer, count);
    if (n < 0) {
        error_ = n;
        failed_ = true;
        return n;
    }
    crc_ = static_cast<uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n)));
    read_ += n;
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
    if (!archive_) return -1;
    // unztell's z_off_t is wider in our 64-bit-offset build than in the library's.
    return static_cast<int64_t>(unztell64(static_cast<unzFile>(archive_)));
}

bool ZipFile::ReadHandle::rewind()
{
    if (!archive_) return false;
    unzFile zip = static_cast<unzFile>(archive_);
    unzCloseCurrentFile(zip);
    int result = unzOpenCurrentFile(zip);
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

// ---- ZipFile ----
ZipFile::ZipFile() = default;

ZipFile::~ZipFile()
{
    close();
}

bool ZipFile::do_open(const char* path, uint32_t mode)
{
    if (handle_ && handle_->is_open()) return false;
    const char* mark = path ? std::strchr(path, '?') : nullptr;
    if (!mark || (mode & mode_out)) throw_exception("NOT IMPLEMENTED");
    std::string archive(path, mark);
    handle_ = std::make_unique<ReadHandle>();
    bool opened = handle_->open(archive.c_str(), mark + 1);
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

size_t ZipFile::read(char* buffer, size_t count)
{
    if (!handle_) return 0;
    size_t delivered = 0;
    while (delivered < count) {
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
