// Object streams on files.
#include "foundation/io/object_stream_file.h"

#include <string>

#include "foundation/io/folder_utils.h"

namespace orvel::io {

namespace {

// Opens the stream's file buffer on a path, named after it. On failure the stream fails with
// the file's cause, annotated with the path.
template <class S>
bool open_buffer_(S& stream, FileBuf& buffer, const char* path, uint32_t mode, uint32_t exceptions)
{
    if (buffer.is_open()) {
        buffer.close();
        stream.reset();
    }
    stream.set_buffer(&buffer);
    // The new mask goes in before the open, so a failed open throws or stays quiet as this call
    // asked. It follows set_buffer because restarting without a buffer leaves the state bad.
    stream.restart_(exceptions);
    buffer.attach(&buffer.own_file(), path);
    // A null path never reaches the file and takes the failure branch.
    if (path && buffer.open(path, mode)) return true;
    ErrorInfo detail(buffer.error_info(), path);
    stream.add_failure_(state_fail, &detail);
    return false;
}

}  // namespace

// ---- IFStream ----
IFStream::IFStream() : Stream(&file_buffer_) {}

IFStream::IFStream(const char* path, uint32_t mode, uint32_t exceptions) : Stream(&file_buffer_)
{
    // With the default mask a failed open throws out of the constructor. The caller cannot set
    // flags before this, so a headerless stream needs the default constructor, set_flags and then
    // open.
    open(path, mode, exceptions);
}

void IFStream::open(const char* path, uint32_t mode, uint32_t exceptions)
{
    if (open_buffer_(*this, file_buffer_, path, mode | mode_in | mode_binary, exceptions) &&
        !(flags() & flag_headerless))
        read_header_();
}

void IFStream::close()
{
    file_buffer_.close();
    reset();
}

// ---- OFStream ----
OFStream::OFStream() : Stream(&file_buffer_) {}

OFStream::OFStream(const char* path, uint32_t mode, uint32_t exceptions) : Stream(&file_buffer_)
{
    open(path, mode, exceptions);
}

void OFStream::open(const char* path, uint32_t mode, uint32_t exceptions)
{
    // The header is written only after a successful open.
    if (open_buffer_(*this, file_buffer_, path, mode | mode_out | mode_binary, exceptions) &&
        !(flags() & flag_headerless))
        write_header_();
}

void OFStream::open_creating_folders(const char* path, uint32_t mode, uint32_t exceptions)
{
    if (path && create_folders(path)) {
        open(path, mode, exceptions);
        return;
    }
    // On success open() closes the old file itself; this branch never gets there, so it closes
    // here and the failed stream keeps no earlier file open.
    if (file_buffer_.is_open()) close();
    restart_(exceptions);
    TextualErrorInfo detail("Cannot create the folders of the file", path, nullptr);
    add_failure_(state_fail, &detail);
}

void OFStream::close()
{
    file_buffer_.close();
    reset();
}

}  // namespace orvel::io
