// Files: the polymorphic file with open modes, and the file over a system file handle.
#pragma once

#include "foundation/core/error_info.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>

namespace orvel::io {

// Open mode bits, shared by files, stream buffers and object streams; 0 means closed.
enum OpenMode : uint32_t {
    mode_app = 0x01,     // every write goes to the end of the file
    mode_ate = 0x02,     // after opening, the position is set to the end
    mode_binary = 0x04,  // no text translation
    mode_in = 0x08,
    mode_out = 0x10,
    mode_trunc = 0x20,   // the file is emptied when opened
};

// Seek origins.
enum SeekWhence : int { seek_begin = 1, seek_current = 2, seek_end = 4 };

// A file with an open mode. Text mode (no binary bit) keeps CR LF on disk and LF in memory, and
// a byte 26 ends the text.
class AbstractFile {
public:
    AbstractFile();
    virtual ~AbstractFile() = default;
    AbstractFile(const AbstractFile&) = delete;
    AbstractFile& operator=(const AbstractFile&) = delete;

    bool     open(const char* path, uint32_t mode);  // stores the mode on success
    bool     close();                                // mode becomes 0 on success
    bool     is_open() const { return mode_ != 0; }
    uint32_t mode() const { return mode_; }
    bool     is_binary() const { return (mode_ & mode_binary) != 0; }

    // Writes with LF turned into CR LF unless binary; returns the number of source bytes whose
    // translation was written completely.
    size_t   write_text(const char* buffer, size_t count);
    // Bytes the range occupies in the file: its length, plus one per LF unless binary.
    size_t   text_length(const char* first, const char* last) const;

    // The system's page size (4096 when it reports none), taken once by the first file.
    static uint32_t page_size();

    virtual bool             do_open(const char* path, uint32_t mode) = 0;
    virtual bool             do_close() = 0;
    virtual int64_t          size() = 0;      // -1 when it cannot be had
    virtual bool             flush() = 0;
    virtual size_t           read(char* buffer, size_t count) = 0;         // bytes delivered
    virtual size_t           write(const char* buffer, size_t count) = 0;  // raw, untranslated
    virtual int64_t          seek(int64_t offset, int whence) = 0;         // new position or -1
    virtual const ErrorInfo* error_info() const = 0;

protected:
    uint32_t mode_ = 0;
};

// A file over a system file handle, owned when this object opened it.
class File : public AbstractFile {
public:
    File() = default;
    ~File() override;

    // Opens with the mode table of the file layer: ate and binary aside, the mode must be in,
    // out, out|app, in|out, out|trunc or in|out|trunc. Refused when already open.
    bool open_with_attributes(const char* path, uint32_t mode, uint32_t attributes);
    // Wraps a handle opened elsewhere; the handle stays the caller's.
    bool attach(platform::FileHandle handle, uint32_t mode);
    platform::FileHandle handle() const { return handle_; }

    bool             do_open(const char* path, uint32_t mode) override;
    bool             do_close() override;
    int64_t          size() override;
    bool             flush() override;
    size_t           read(char* buffer, size_t count) override;
    size_t           write(const char* buffer, size_t count) override;
    int64_t          seek(int64_t offset, int whence) override;
    const ErrorInfo* error_info() const override { return &error_; }

private:
    size_t read_raw_(char* buffer, size_t count);
    void   fail_(const char* what);  // keeps the system error and logs "<what>failed: <text>"

    platform::FileHandle handle_ = platform::invalid_file_handle;
    bool                 owns_handle_ = false;
    SystemErrorInfo      error_;
};

}  // namespace orvel::io
