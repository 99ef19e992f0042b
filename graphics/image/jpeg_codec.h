// JPEG reading through libjpeg: every picture is delivered as Rgb888.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/image/image_codec.h"

namespace orvel::g {

// Holds the stream and libjpeg's decompressor from open until close (or destruction). Each read
// decompresses once; a further read starts over from the stream's start. libjpeg's errors and
// warnings, and stream failures met while it reads, are raised after its frames are left: its
// hooks report them and jump back to the call that entered libjpeg.
class JpgDecoder : public ImageDecoderI {
public:
    JpgDecoder();
    ~JpgDecoder() override;

    void do_open(io::IStream& stream) override;
    void do_close() override;
    void info(Info& out) override;
    void do_read(const Rect& src, Image& image, const Rect& dst, std::int32_t kind) override;

    io::IStream* stream = nullptr;   // not owned
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;
    std::int32_t row_bytes = 0;
    PelFmt       fmt;
    bool         header_read = false;

    struct Jpeg_;

private:
    void read_header_();
    std::unique_ptr<Jpeg_> jpeg_;
};

}  // namespace orvel::g
