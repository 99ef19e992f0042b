// Hashes: the contract checks around the steps, and hashing a file.
#include "foundation/crypt/hash.h"

#include <cerrno>
#include <vector>

#include "foundation/core/error_info.h"
#include "foundation/io/file.h"

namespace orvel::crypt {

namespace {

[[noreturn]] void fail_(int line, const char* function, const char* message) {
    report_and_throw(SourceLocation{__FILE__, line, function}, Exception(message));
}

const char not_initialized_[] = "Precondition failed: hash is not initialized.";
const char lost_initialization_[] = "Postcondition failed: hash is not initialized.";

}  // namespace

// ---- Hash ----

void Hash::init() {
    result_ = nullptr;
    do_init();
    if (result_ != nullptr) fail_(__LINE__, "orvel::crypt::Hash::init", lost_initialization_);
}

void Hash::update(const void* data, size_t size) {
    if (result_ != nullptr) fail_(__LINE__, "orvel::crypt::Hash::update", not_initialized_);
    do_update(static_cast<const uint8_t*>(data), size);
    if (result_ != nullptr) fail_(__LINE__, "orvel::crypt::Hash::update", lost_initialization_);
}

const uint8_t* Hash::finish() {
    if (result_ != nullptr) fail_(__LINE__, "orvel::crypt::Hash::finish", not_initialized_);
    result_ = do_finish();
    if (!finished_())
        fail_(__LINE__, "orvel::crypt::Hash::finish", "Can not finish hash computation.");
    if (size_ == 0) fail_(__LINE__, "orvel::crypt::Hash::finish", "Invalid size.");
    return result_;
}

uint32_t Hash::size() const {
    if (size_ == 0) fail_(__LINE__, "orvel::crypt::Hash::size", "Invalid size.");
    return size_;
}

const uint8_t* Hash::value() const {
    if (!finished_())
        fail_(__LINE__, "orvel::crypt::Hash::value", "Hash processing is not finished.");
    return result_;
}

// ---- calculate_hash ----

namespace {

[[noreturn]] void file_failure_(int line, const char* text, const char* path,
                                const ErrorInfo* system_error) {
    TextualErrorInfo info(text, path, system_error);
    report_and_throw(SourceLocation{__FILE__, line, "orvel::crypt::calculate_hash"},
                     orvel::Exception(info));
}

}  // namespace

// A short read is a failure, not the end of the data: a hash of fewer bytes than asked for, or
// of a file cut short by a read error, must not pass for the file's digest.
void calculate_hash(const char* path, Hash& hash, uint64_t size) {
    io::File file;
    if (!file.open(path, io::mode_in | io::mode_binary)) {
        // The file's own cause, annotated with the path.
        ErrorInfo info(file.error_info(), path);
        report_and_throw(SourceLocation{__FILE__, __LINE__, "orvel::crypt::calculate_hash"},
                         orvel::Exception(info));
    }

    hash.init();
    const size_t page = io::AbstractFile::page_size();
    std::vector<char> chunk(page);
    if (size == 0) {
        // The data ends either at the end of the file or at a read error; only the first is
        // the whole file. A read at the end leaves errno alone, a failed one sets it; where the
        // file has a size and a position, ending before its end also tells.
        for (;;) {
            errno = 0;
            size_t n = file.read(chunk.data(), page);
            if (n == 0) break;
            hash.update(chunk.data(), n);
        }
        int     error = errno;
        int64_t end = file.size();
        int64_t at = file.seek(0, io::seek_current);
        if (error != 0 || (end >= 0 && at >= 0 && at < end))
            file_failure_(__LINE__, "Cannot read file: ", path, file.error_info());
    } else {
        for (uint64_t left = size; left > 0;) {
            size_t want = left < page ? size_t(left) : page;
            errno = 0;
            size_t n = file.read(chunk.data(), want);
            if (n != want) {
                if (errno != 0)
                    file_failure_(__LINE__, "Cannot read file: ", path, file.error_info());
                file_failure_(__LINE__, "File is shorter than the size to hash", path, nullptr);
            }
            hash.update(chunk.data(), n);
            left -= n;
        }
    }
    hash.finish();
}

}  // namespace orvel::crypt
