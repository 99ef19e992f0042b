// Buffered character stream buffers over files.
#pragma once

#include "foundation/io/file.h"

#include <streambuf>
#include <string>

namespace orvel::io {

// A stream buffer that can name its source and tell why it failed.
class StreamBufEx : public std::streambuf {
public:
    virtual const ErrorInfo* error_info() const = 0;  // null when there is no cause to give
    virtual const char*      name() const = 0;
};

// A buffered stream buffer over any AbstractFile (not owned). Characters are the file's bytes
// (text-mode files translate line ends themselves), so positions are byte offsets in the file.
//
// Modes: input and output exclude each other, and a seek is needed to switch between them;
// error mode (after a failed write) refuses reads and writes until a seek succeeds; putback mode
// serves the 8-character putback area while the get area is saved in saved_*.
class BasicFileBuf : public StreamBufEx {
public:
    BasicFileBuf() = default;
    explicit BasicFileBuf(AbstractFile* file, const char* name = nullptr) { attach(file, name); }
    ~BasicFileBuf() override;
    BasicFileBuf(const BasicFileBuf&) = delete;
    BasicFileBuf& operator=(const BasicFileBuf&) = delete;

    bool          is_open() const { return file_ && file_->is_open(); }
    BasicFileBuf* close();  // this when the file was open and everything succeeded, else null
    BasicFileBuf* attach(AbstractFile* file, const char* name);  // a null name becomes ""
    AbstractFile* file() const { return file_; }

    const ErrorInfo* error_info() const override { return file_ ? file_->error_info() : nullptr; }
    const char*      name() const override { return name_.c_str(); }

    // Internal buffer size when none is given: the smallest multiple of the page size that holds
    // 4096 characters.
    static size_t default_buffer_size();

protected:
    std::streambuf* setbuf(char* buffer, std::streamsize n) override;
    pos_type        seekoff(off_type offset, std::ios_base::seekdir dir,
                            std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
    pos_type        seekpos(pos_type position,
                            std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
    int             sync() override;
    std::streamsize showmanyc() override;
    int_type        underflow() override;
    int_type        overflow(int_type c) override;
    int_type        pbackfail(int_type c) override;
    void            imbue(const std::locale& locale) override;

private:
    bool ensure_buffer_();
    bool write_pending_();       // writes the put area; enters error mode on a short write
    void restore_get_area_();    // leaves putback mode
    void clear_areas_();
    void enter_error_mode_();
    bool prepare_seek_();        // leaves error mode, writes output, restores the get area
    pos_type seek_file_(int64_t offset, int whence);

    AbstractFile* file_ = nullptr;
    std::string   name_;
    char*         buffer_ = nullptr;
    size_t        buffer_size_ = 0;
    bool          owns_buffer_ = false;
    bool          input_mode_ = false;
    bool          output_mode_ = false;
    bool          error_mode_ = false;
    bool          putback_mode_ = false;
    char          putback_[8] = {};
    char*         saved_begin_ = nullptr;
    char*         saved_next_ = nullptr;
    char*         saved_end_ = nullptr;
};

// A BasicFileBuf that owns its File.
class FileBuf : public BasicFileBuf {
public:
    FileBuf();
    FileBuf(platform::FileHandle handle, uint32_t mode);  // a handle opened elsewhere
    FileBuf(const char* path, uint32_t mode);             // the path becomes the name
    ~FileBuf() override;

    FileBuf* open(const char* path, uint32_t mode);  // keeps the name; null on failure
    File&    own_file() { return file_; }

private:
    File file_;
};

}  // namespace orvel::io
