// Input object streams over files or archive entries.
#include "foundation/io/arc_stream.h"

#include "foundation/io/archive_formats.h"
#include "foundation/io/file_buf.h"

namespace orvel::io {

IArcStream::IArcStream() = default;

IArcStream::IArcStream(const char* path, uint32_t mode, uint32_t exceptions)
{
    open(path, mode, exceptions);
}

IArcStream::~IArcStream()
{
    // IStream is destroyed before the mixin that owns the buffer, and by then it has no buffer
    // attached.
    set_buffer(nullptr);
}

void IArcStream::open(const char* path, uint32_t, uint32_t exceptions)
{
    // The old buffer is kept alive until the new one is attached, so the stream never points at a
    // freed buffer.
    std::unique_ptr<BasicFileBuf> previous = std::move(file_buffer_);
    file_buffer_ = ArcFormatsManager::instance().open(path);
    set_buffer(file_buffer_.get());
    previous.reset();
    reset();
    set_state_unchecked_(0);
    // The mask is set before the outcome is examined, so a failure below is raised according to
    // the caller's mask.
    this->exceptions(exceptions);
    if (file_buffer_ && file_buffer_->is_open()) {
        if (!(flags() & flag_headerless)) read_header_();
        return;
    }
    add_failure_(state_fail, file_buffer_ ? file_buffer_->error_info() : nullptr);
}

void IArcStream::close()
{
    if (!file_buffer_) return;
    // Closed while still attached, then detached, and only then freed.
    file_buffer_->close();
    set_buffer(nullptr);
    file_buffer_.reset();
}

bool IArcStream::is_open() const
{
    return file_buffer_ && file_buffer_->is_open();
}

}  // namespace orvel::io
