// The buffered stream buffer over one zip archive entry.
#include "foundation/io/zip_file_buf.h"

namespace orvel::io {

ZipFileBuf::ZipFileBuf(std::unique_ptr<ZipFile> file) : ZipFileOwner_{std::move(file)}
{
    attach(zip_file_.get(), nullptr);
}

ZipFileBuf::~ZipFileBuf()
{
    close();
}

}  // namespace orvel::io
