// Input object streams over files or over archive entries standing for them.
#pragma once

#include "foundation/io/object_stream.h"

#include <memory>

namespace orvel::io {

class BasicFileBuf;

// Owns the buffer of an archive stream; none while closed.
class ArcStreamMixin {
protected:
    std::unique_ptr<BasicFileBuf> file_buffer_;
};

// An input object stream whose file comes from ArcFormatsManager::open: the file itself when it
// exists, else an archive entry found for it. Files and entries are always read binary, so the
// open mode is not used.
class IArcStream : private ArcStreamMixin, public IStream {
public:
    IArcStream();
    explicit IArcStream(const char* path, uint32_t mode = 0,
                        uint32_t exceptions = state_bad | state_fail);
    ~IArcStream() override;

    // Reads the header unless the stream is headerless. A path that cannot be opened adds fail
    // and raises with the file system's error when the mask asks for it.
    void open(const char* path, uint32_t mode = 0, uint32_t exceptions = state_bad | state_fail);
    void close();
    bool is_open() const;
};

}  // namespace orvel::io
