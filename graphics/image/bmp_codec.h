// Windows bitmap files: the reader (8-bit palette, 16-, 24- and 32-bit pixels, bit-field masks,
// uncompressed) and the writer.
#pragma once

#include <cstdint>

#include "graphics/image/image_codec.h"

namespace orvel::g {

// Holds the stream from open until close and reads the rows from it on every read. Rows stored
// bottom first unless the stored height is negative.
class DibDecoder : public ImageDecoderI {
public:
    DibDecoder() = default;
    ~DibDecoder() override;

    void do_open(io::IStream& stream) override;
    void do_close() override;
    void info(Info& out) override;
    void do_read(const Rect& src, Image& image, const Rect& dst, std::int32_t kind) override;

    io::IStream* stream = nullptr;   // not owned
    std::int64_t data_pos = 0;       // of the first stored row
    std::int32_t width = 0;
    std::int32_t height = 0;         // as stored: negative for top-down files
    std::int32_t stride = 0;
    PelFmt       fmt;
};

// Writes 24-bit files for Rgb888, 32-bit for the 8888 formats, 16-bit for the 16-bit formats
// (bit-field masks for Rgb565, Rgbx8888 and the 4444 formats), 8-bit with a palette for P8.
// An uncreatable file raises "Can't create BMP file"; a failed write the stream failure.
class DibEncoder : public ImageEncoderI {
public:
    void operator()(const char* path, const Rect& rect, Image& image, const PelFmt* out) override;
    void operator()(const char* path, Image& image, const PelFmt* out) override;
};

}  // namespace orvel::g
