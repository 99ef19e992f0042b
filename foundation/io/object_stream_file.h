// Object streams on files: the file buffer they own, opening with the header, closing.
#pragma once

#include "foundation/io/file_buf.h"
#include "foundation/io/object_stream.h"

namespace orvel::io {

// Holds the file buffer of a file stream. Listed after the stream side among the bases, so the
// buffer goes before the stream part is destroyed.
class FStreamMixin {
public:
    FileBuf& file_buffer() { return file_buffer_; }
    bool     is_open() const { return file_buffer_.is_open(); }

protected:
    FileBuf file_buffer_;
};

// An input object stream reading a file. Opening reads the header unless the stream is
// headerless (flag 4); a file without header is read as a legacy stream.
class IFStream : public IStream, public FStreamMixin {
public:
    IFStream();
    IFStream(const char* path, uint32_t mode = mode_binary, uint32_t exceptions = state_bad | state_fail);

    void open(const char* path, uint32_t mode = mode_binary, uint32_t exceptions = state_bad | state_fail);
    void close();
};

// An output object stream writing a file. Opening writes the header unless the stream is
// headerless.
class OFStream : public OStream, public FStreamMixin {
public:
    OFStream();
    OFStream(const char* path, uint32_t mode = mode_binary | mode_trunc,
             uint32_t exceptions = state_bad | state_fail);

    void open(const char* path, uint32_t mode = mode_binary | mode_trunc,
              uint32_t exceptions = state_bad | state_fail);
    // Creates the folders of the path first; when they cannot be created the stream fails
    // (and raises when its mask asks for it) without opening anything.
    void open_creating_folders(const char* path, uint32_t mode = mode_binary | mode_trunc,
                               uint32_t exceptions = state_bad | state_fail);
    void close();
};

}  // namespace orvel::io
