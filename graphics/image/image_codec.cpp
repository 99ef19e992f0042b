/*
 * Holds the steps that image readers and writers share around the virtual calls each codec
 * supplies. load is the full path of a reader: open, size the image from info, read the whole
 * picture, close. The two free functions make the unkeyed copy of an image area in a chosen format
 * and test a picture's size.
 */
#include "graphics/image/image_codec.h"

#include <cstring>

#include "foundation/io/arc_stream.h"

namespace orvel::g {

// ---- ImageDecoderI ------------------------------------------------------------------------------
ImageDecoderI::~ImageDecoderI() = default;

void ImageDecoderI::open(io::IStream& stream)
{
    do_open(stream);
    // Set only after do_open returns, so a failed open does not mark the reader as open.
    is_open = true;
}

void ImageDecoderI::close()
{
    do_close();
    is_open = false;
}

void ImageDecoderI::read(const Rect* src, Image& image, const Rect* dst, std::int32_t kind)
{
    Rect whole_src, whole_dst = image.bounds();
    if (!src) {
        Info i;
        info(i);
        whole_src = Rect(0, 0, i.width, i.height);
    }
    do_read(src ? *src : whole_src, image, dst ? *dst : whole_dst, kind);
}

void ImageDecoderI::read(Image& image, std::int32_t kind)
{
    read(nullptr, image, nullptr, kind);
}

void ImageDecoderI::load(io::IStream& stream, Image& image)
{
    // Opening stands outside the try block: if it raises, close is not called.
    do_open(stream);
    is_open = true;
    try {
        Info i;
        info(i);
        image.create(i.width, i.height, i.fmt);
        // Both rectangles are whole and of equal size, so the kind has no scaling to steer.
        read(nullptr, image, nullptr, 1);
    } catch (...) {
        close();
        throw;
    }
    close();
}

void ImageDecoderI::load(const char* path, Image& image)
{
    io::IArcStream stream;
    stream.set_flags(stream.flags() | io::flag_headerless);
    stream.open(path, 0, io::state_bad | io::state_fail);
    load(stream, image);
}

// ---- copy_for_writing_ --------------------------------------------------------------------------
void copy_for_writing_(ImageRow& tmp, Image& image, const Rect& rect, const PelFmt& fmt)
{
    // The guard saves the key state when it is built, so it must come before clear_color_key.
    struct KeyOff {
        Image& image;
        const bool was_on = image.key_on != 0;
        const std::uint32_t key = image.key;
        ~KeyOff()
        {
            if (was_on) image.set_color_key(key);
        }
    } guard{image};
    image.clear_color_key();
    tmp.create(rect.width(), rect.height(), fmt);
    // Bits the conversion leaves alone (the filler of an Rgbx format) are written as 0, not as
    // whatever the fresh block held.
    if (tmp.pixels) std::memset(tmp.pixels, 0, std::size_t(tmp.row_pitch) * std::size_t(tmp.height));
    tmp.assign(0, 0, image, &rect);
}

// ---- picture_size_ok_ ---------------------------------------------------------------------------
bool picture_size_ok_(std::int64_t width, std::int64_t height, std::int32_t code)
{
    // The sides are tested first, which keeps the 64-bit product small. At one byte a pixel, 16384
    // x 16384 is exactly 256 MiB and passes.
    return width >= 1 && width <= 32767 && height >= 1 && height <= 32767 &&
           width * height * pixel_size(code) <= (std::int64_t(256) << 20);
}

}  // namespace orvel::g
