// Truevision TGA files: the reader (colour-mapped, true-colour and grey, raw or run-length coded)
// and the writer.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image/image_codec.h"

namespace orvel::g {

// Decodes the whole picture when opened and keeps it until closed (or destroyed). The block's
// rows run bottom first: block row 0 is the picture's bottom row.
class TgaDecoder : public ImageDecoderI {
public:
    TgaDecoder() = default;
    ~TgaDecoder() override;

    void do_open(io::IStream& stream) override;
    void do_close() override;
    void info(Info& out) override;
    void do_read(const Rect& src, Image& image, const Rect& dst, std::int32_t kind) override;

    std::int32_t              width = 0;
    std::int32_t              height = 0;
    PelFmt                    fmt;
    std::vector<std::uint8_t> block;
    std::int32_t              row_bytes = 0;
    std::int32_t              pel_bytes = 0;
};

// Writes 24-bit files for Rgb888 and Rgbx8888, 32-bit for Rgba8888 and Rgba4444, 16-bit 5-5-5
// for the other 16-bit formats, 8-bit colour-mapped for P8.
class TgaEncoder : public ImageEncoderI {
public:
    void operator()(const char* path, const Rect& rect, Image& image, const PelFmt* out) override;
    void operator()(const char* path, Image& image, const PelFmt* out) override;
};

}  // namespace orvel::g
