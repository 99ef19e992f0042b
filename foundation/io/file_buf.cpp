/*
 * Buffers characters between std::streambuf and an AbstractFile, with one buffer serving as either
 * the get area or the put area. The first underflow or overflow picks the direction, and a seek
 * that reaches the file drops both areas and the mode so that the other direction can start.
 * Pending output goes out through write_pending_ when the put area is full, on sync, before a seek
 * and on close. FileBuf adds a File of its own and detaches it before it is destroyed.
 */
#include "foundation/io/file_buf.h"

#include <cstring>

namespace orvel::io {

// ---------------------------------------------------------------------------------------------
// BasicFileBuf

BasicFileBuf::~BasicFileBuf()
{
    close();
    if (owns_buffer_) delete[] buffer_;
}

size_t BasicFileBuf::default_buffer_size()
{
    size_t page = AbstractFile::page_size();
    // Rounds 4096 up to whole pages: a page of 1024 gives 1024 * (5119 / 1024) = 4096, and a page
    // of 16384 gives one page of 16384.
    return page * ((page + 4095) / page);
}

BasicFileBuf* BasicFileBuf::attach(AbstractFile* file, const char* name)
{
    file_ = file;
    name_ = name ? name : "";
    return this;
}

BasicFileBuf* BasicFileBuf::close()
{
    // A failed write only changes the result; the file is still closed and the areas are still
    // dropped. A buffer supplied through setbuf is kept for the next open, while an own buffer is
    // freed and allocated again on demand.
    bool ok = is_open();
    if (ok && output_mode_) ok = write_pending_();
    if (file_ && file_->is_open() && !file_->close()) ok = false;
    clear_areas_();
    input_mode_ = output_mode_ = error_mode_ = putback_mode_ = false;
    if (owns_buffer_) {
        delete[] buffer_;
        buffer_ = nullptr;
        buffer_size_ = 0;
        owns_buffer_ = false;
    }
    return ok ? this : nullptr;
}

std::streambuf* BasicFileBuf::setbuf(char* buffer, std::streamsize n)
{
    // The request is ignored once a buffer or a mode is in place, since the areas may point into
    // the current buffer. The result is the same either way.
    if (input_mode_ || output_mode_ || error_mode_ || buffer_) return this;
    if (buffer && n > 0) {
        buffer_ = buffer;
        buffer_size_ = static_cast<size_t>(n);
        owns_buffer_ = false;
    } else if (!buffer && n == 0) {
        // A null buffer of size 0 asks for unbuffered work; overflow recognizes it by the size of
        // 1.
        buffer_ = new char[1];
        buffer_size_ = 1;
        owns_buffer_ = true;
    }
    return this;
}

void BasicFileBuf::imbue(const std::locale&)
{
    // Characters are bytes: there is no conversion to change.
}

bool BasicFileBuf::ensure_buffer_()
{
    if (buffer_) return true;
    buffer_size_ = default_buffer_size();
    buffer_ = new char[buffer_size_];
    owns_buffer_ = true;
    return true;
}

void BasicFileBuf::clear_areas_()
{
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
}

void BasicFileBuf::enter_error_mode_()
{
    input_mode_ = output_mode_ = putback_mode_ = false;
    error_mode_ = true;
    // With empty areas the next character access has to go through underflow or overflow, which
    // refuse it in error mode.
    clear_areas_();
}

void BasicFileBuf::restore_get_area_()
{
    if (!putback_mode_) return;
    putback_mode_ = false;
    // Pushed-back characters that were not read again are lost here.
    setg(saved_begin_, saved_next_, saved_end_);
}

bool BasicFileBuf::write_pending_()
{
    size_t n = static_cast<size_t>(pptr() - pbase());
    if (n == 0) return true;
    // write_text counts source characters, so the result compares with n even when CRs were added.
    // After a short write the rest of the put area is discarded with the areas.
    if (file_->write_text(pbase(), n) != n) {
        enter_error_mode_();
        return false;
    }
    setp(pbase(), epptr());
    return true;
}

BasicFileBuf::int_type BasicFileBuf::underflow()
{
    if (putback_mode_) {
        restore_get_area_();
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    }
    if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!is_open() || !(file_->mode() & mode_in) || output_mode_ || error_mode_)
        return traits_type::eof();
    // Set before reading, so even a read that meets the end of the file blocks output until a
    // seek.
    input_mode_ = true;
    ensure_buffer_();
    size_t n = file_->read(buffer_, buffer_size_);
    setg(buffer_, buffer_, buffer_ + n);
    return n ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

BasicFileBuf::int_type BasicFileBuf::overflow(int_type c)
{
    if (!is_open() || !(file_->mode() & mode_out) || input_mode_ || error_mode_)
        return traits_type::eof();
    if (!output_mode_) {
        output_mode_ = true;
        ensure_buffer_();
        // A one-character buffer means unbuffered: every character is written at once.
        if (buffer_size_ > 1) setp(buffer_, buffer_ + buffer_size_);
        else setp(buffer_, buffer_);
    } else if (!write_pending_()) {
        return traits_type::eof();
    }
    // An end-of-file argument asks only for the flush done above; not_eof turns it into a success
    // value.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (pptr() < epptr()) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    // Reached when the put area has no room at all, which is the unbuffered case.
    char ch = traits_type::to_char_type(c);
    if (file_->write_text(&ch, 1) != 1) {
        enter_error_mode_();
        return traits_type::eof();
    }
    return c;
}

BasicFileBuf::int_type BasicFileBuf::pbackfail(int_type c)
{
    bool any = traits_type::eq_int_type(c, traits_type::eof());
    if (eback() < gptr()) {
        // The replacement changes only the buffer, not the file.
        if (!any && gptr()[-1] != traits_type::to_char_type(c)) gptr()[-1] = traits_type::to_char_type(c);
        gbump(-1);
        return traits_type::not_eof(c);
    }
    if (any || error_mode_ || output_mode_) return traits_type::eof();
    // Nothing lies before the get area, so reading moves to the putback area, which fills from its
    // end downwards: the eighth character lands in putback_[0] and a ninth is refused.
    if (!putback_mode_) {
        saved_begin_ = eback();
        saved_next_ = gptr();
        saved_end_ = egptr();
        putback_mode_ = true;
        setg(putback_, putback_ + sizeof putback_, putback_ + sizeof putback_);
    }
    if (gptr() == eback()) return traits_type::eof();  // the putback area is full
    gbump(-1);
    *gptr() = traits_type::to_char_type(c);
    return c;
}

int BasicFileBuf::sync()
{
    // The characters are handed to the file, but the file's own flush is not called.
    if (output_mode_ && !write_pending_()) return -1;
    return 0;
}

std::streamsize BasicFileBuf::showmanyc()
{
    if (!is_open() || output_mode_ || error_mode_) return -1;
    if (putback_mode_) return egptr() - gptr();
    int64_t size = file_->size();
    int64_t here = file_->seek(0, seek_current);
    // An unknown amount is reported as 0, because -1 would tell the caller that no more input can
    // come. The difference below is in file bytes, so a CR LF counts as two.
    if (size < 0 || here < 0 || here > size) return 0;
    return static_cast<std::streamsize>(size - here);
}

bool BasicFileBuf::prepare_seek_()
{
    // Left first, so that a failing write_pending_ can enter error mode again and the seek is
    // refused.
    error_mode_ = false;
    if (output_mode_ && !write_pending_()) return false;
    restore_get_area_();
    return true;
}

BasicFileBuf::pos_type BasicFileBuf::seek_file_(int64_t offset, int whence)
{
    int64_t position = file_->seek(offset, whence);
    // The areas and modes go even when the seek failed, so the next access starts afresh from
    // wherever the file stands.
    input_mode_ = output_mode_ = putback_mode_ = false;
    clear_areas_();
    if (position < 0) return pos_type(off_type(-1));
    return pos_type(static_cast<off_type>(position));
}

BasicFileBuf::pos_type BasicFileBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                             std::ios_base::openmode)
{
    if (!is_open()) return pos_type(off_type(-1));
    // Byte offsets other than 0 are only meaningful without text translation.
    if (offset != 0 && !file_->is_binary()) return pos_type(off_type(-1));
    if (!prepare_seek_()) return pos_type(off_type(-1));
    if (dir == std::ios_base::beg) return seek_file_(offset, seek_begin);
    if (dir == std::ios_base::end) return seek_file_(offset, seek_end);
    // Any output has been written by now, so the file's own position is the stream's position.
    if (!input_mode_) return seek_file_(offset, seek_current);

    // While reading, the file stands at the end of the get area, ahead of the reader by the unread
    // characters. In a binary file with 4096 bytes read and 100 consumed, behind is 3996 and the
    // reader's position is 4096 - 3996 = 100.
    int64_t behind = static_cast<int64_t>(file_->text_length(gptr(), egptr()));
    int64_t here = file_->seek(0, seek_current);
    if (here < 0) return pos_type(off_type(-1));
    if (offset == 0) return pos_type(static_cast<off_type>(here - behind));
    // A target within the get area needs only a pointer move and keeps the buffered data.
    if (offset >= eback() - gptr() && offset <= egptr() - gptr()) {
        gbump(static_cast<int>(offset));
        return pos_type(static_cast<off_type>(here - behind + offset));
    }
    // The offset counts from the reader, the file seeks from its own position: in the example
    // above, 5000 becomes 5000 - 3996 = 1004, which leads from 4096 to 5100.
    return seek_file_(offset - behind, seek_current);
}

BasicFileBuf::pos_type BasicFileBuf::seekpos(pos_type position, std::ios_base::openmode)
{
    if (!is_open() || off_type(position) == off_type(-1)) return pos_type(off_type(-1));
    if (!prepare_seek_()) return pos_type(off_type(-1));
    return seek_file_(off_type(position), seek_begin);
}

// ---------------------------------------------------------------------------------------------
// FileBuf

FileBuf::FileBuf()
{
    attach(&file_, nullptr);
}

FileBuf::FileBuf(platform::FileHandle handle, uint32_t mode)
{
    attach(&file_, nullptr);
    file_.attach(handle, mode);
}

FileBuf::FileBuf(const char* path, uint32_t mode)
{
    attach(&file_, path);
    // A failed open is not reported here; is_open tells, and error_info gives the cause of a
    // failed system call.
    file_.open(path, mode);
}

FileBuf::~FileBuf()
{
    // Members are destroyed before the base destructor runs, so pending output has to be written
    // while file_ still exists.
    close();
    attach(nullptr, nullptr);  // the base must not reach the file once it is gone
}

FileBuf* FileBuf::open(const char* path, uint32_t mode)
{
    return file_.open(path, mode) ? this : nullptr;
}

}  // namespace orvel::io
