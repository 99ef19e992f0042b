// Read-only files over one entry of a zip archive, and the error detail of archive codes.
#pragma once

#include "foundation/io/file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvel::io {

class ZipEntryReader;
class ZipSource;

// An archive return code: ": " and the library's text for the code, then the base part. zlib
// codes take zlib's own text; the archive reader's codes below them have texts of ours, since
// zlib's table has no room for them.
class ZipError : public ErrorInfo {
public:
    explicit ZipError(int32_t code = 0, const ErrorInfo* inner = nullptr) : ErrorInfo(inner), code_(code) {}

    size_t  write(char* buffer, size_t capacity) const override;
    int32_t code() const { return code_; }
    void    set_code(int32_t code) { code_ = code; }

private:
    int32_t code_;
};

// The text of an archive or zlib return code.
const char* zip_error_text(int32_t code);

// True when a stored entry name matches a requested one: letters compare without regard to case,
// a stored '/' matches a requested '\', every other byte must be equal, and both end together.
bool zip_entry_name_matches(const char* stored, size_t stored_length, const char* requested,
                            size_t requested_length);

// Longest requested entry name that can be found.
inline constexpr size_t zip_entry_name_capacity = 255;

// One entry of a zip archive as a read-only binary file. The path is the archive's path, '?' and
// the entry's name. Every open opens the archive anew and finds the entry through the archive's
// index (zip_directory.h), read once per archive, which also says where the entry's data lies;
// the archive stays open while the entry is.
//
// Positions are offsets in the entry's uncompressed data. Reading delivers 0 bytes once a read
// fails; a read that reaches the end of the entry with a checksum other than the stored one
// fails too, so damaged data never passes for valid data. A seek backwards opens the entry anew
// and reads forward.
class ZipFile : public AbstractFile {
public:
    // The archive reader behind a ZipFile.
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual bool     open(const char* archive, const char* entry) = 0;
        virtual bool     close() = 0;
        virtual int32_t  read(char* buffer, uint32_t count) = 0;  // 0 at the end, < 0 on error
        virtual int64_t  tell() = 0;
        virtual bool     is_open() const = 0;
        virtual int64_t  size() const = 0;   // the entry's uncompressed size
        virtual bool     rewind() = 0;       // back to the entry's first byte
        virtual int32_t  last_error() const = 0;
    };
    class ReadHandle;

    ZipFile();
    ~ZipFile() override;

    bool             do_open(const char* path, uint32_t mode) override;  // "NOT IMPLEMENTED" for out
    bool             do_close() override;
    int64_t          size() override;
    bool             flush() override;                                   // "NOT IMPLEMENTED"
    size_t           read(char* buffer, size_t count) override;
    size_t           write(const char* buffer, size_t count) override;   // "NOT IMPLEMENTED"
    int64_t          seek(int64_t offset, int whence) override;
    const ErrorInfo* error_info() const override;  // the last archive code

private:
    bool skip_(int64_t count);

    std::unique_ptr<Handle> handle_;
    mutable ZipError        error_;
};

// The reader over an archive file and the archive's index. Invariant: source_ is set exactly
// while the handle is open, and then reader_ delivers the entry's data; crc_ and read_ cover the
// bytes delivered since the entry was last started.
class ZipFile::ReadHandle : public ZipFile::Handle {
public:
    ReadHandle();
    ~ReadHandle() override;
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;

    bool    open(const char* archive, const char* entry) override;
    bool    close() override;
    int32_t read(char* buffer, uint32_t count) override;
    int64_t tell() override;
    bool    is_open() const override { return source_ != nullptr; }
    int64_t size() const override { return size_; }
    bool    rewind() override;
    int32_t last_error() const override { return error_; }

private:
    bool locate_(const std::string& native, const char* entry);
    bool start_();

    std::unique_ptr<ZipSource>      source_;
    std::unique_ptr<ZipEntryReader> reader_;
    int64_t                         size_ = 0;
    uint32_t                        stored_crc_ = 0;
    uint32_t                        crc_ = 0;
    int64_t                         read_ = 0;
    int32_t                         error_ = 0;
    bool                            failed_ = false;  // a read failed: nothing more until a rewind
};

}  // namespace orvel::io
