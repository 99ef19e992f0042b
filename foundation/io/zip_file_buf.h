// The buffered stream buffer over one zip archive entry.
#pragma once

#include "foundation/io/file_buf.h"
#include "foundation/io/zip_file.h"

#include <memory>

namespace orvel::io {

// Holds the entry's file in a base that is constructed before the buffer and destroyed after it,
// since the buffer's own destructor still closes the file.
struct ZipFileOwner_ {
    std::unique_ptr<ZipFile> zip_file_;
};

// Owns its ZipFile, attached without a name; closing or destroying the buffer releases the
// archive.
class ZipFileBuf : private ZipFileOwner_, public BasicFileBuf {
public:
    explicit ZipFileBuf(std::unique_ptr<ZipFile> file);
    ~ZipFileBuf() override;
};

}  // namespace orvel::io
