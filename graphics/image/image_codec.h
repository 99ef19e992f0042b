// Image file codecs: the reader and writer interfaces and the steps every codec shares.
#pragma once

#include <cstdint>

#include "foundation/io/object_stream.h"
#include "graphics/image/image_row.h"

namespace orvel::g {

// A reader opens a picture (its size and format fixed by the header), reads it into images as
// often as it allows, and is closed. A decoder destroyed while open releases what opening took.
class ImageDecoderI {
public:
    struct Info {
        std::int32_t width = 0;
        std::int32_t height = 0;
        PelFmt       fmt;   // with its own copy of the picture's palette
    };

    ImageDecoderI() = default;
    ImageDecoderI(const ImageDecoderI&) = delete;
    ImageDecoderI& operator=(const ImageDecoderI&) = delete;
    virtual ~ImageDecoderI();

    virtual void do_open(io::IStream& stream) = 0;
    virtual void do_close() = 0;
    virtual void info(Info& out) = 0;
    // The source rectangle of the picture into the destination rectangle of the image, scaled
    // with the kind when the sizes differ and converted when the format codes differ.
    virtual void do_read(const Rect& src, Image& image, const Rect& dst, std::int32_t kind) = 0;

    void open(io::IStream& stream);
    void close();
    void read(const Rect* src, Image& image, const Rect* dst, std::int32_t kind);   // null: whole
    void read(Image& image, std::int32_t kind);
    // Open, create the image at the picture's size and format, read it whole, close (also when a
    // step raises).
    void load(io::IStream& stream, Image& image);
    void load(const char* path, Image& image);   // a headerless archive stream, mask bad|fail

    bool is_open = false;

protected:
    // The shared step of every do_read: rows(bits, pitch) writes the source rectangle's rows top
    // first into a buffer of its size in the decoder's format; straight into the locked
    // destination when sizes and codes agree and the destination lies inside the image, else
    // through a temporary that is scaled and copied (converting, clipped).
    template <class Rows>
    void decode_into_(const Rect& src, Image& image, const Rect& dst, std::int32_t kind, const PelFmt& fmt,
                      Rows rows);
};

// A writer: stateless, made where it is used.
class ImageEncoderI {
public:
    // No output format: the image's own, palette included.
    virtual void operator()(const char* path, const Rect& rect, Image& image, const PelFmt* out) = 0;
    virtual void operator()(const char* path, Image& image, const PelFmt* out) = 0;

protected:
    ~ImageEncoderI() = default;
};

// The rectangle of an image copied into tmp in a format, every pixel included: the image's colour
// key is off during the copy and restored afterwards (also when the copy raises). The bits the
// copy does not write (filler bits; every pixel where it copies nothing) are 0.
void copy_for_writing_(ImageRow& tmp, Image& image, const Rect& rect, const PelFmt& fmt);

// A picture size a reader accepts: sides 1..32767 and at most 256 MiB of pixels.
bool picture_size_ok_(std::int64_t width, std::int64_t height, std::int32_t code);

template <class Rows>
void ImageDecoderI::decode_into_(const Rect& src, Image& image, const Rect& dst, std::int32_t kind,
                                 const PelFmt& fmt, Rows rows)
{
    const Rect whole = image.bounds();
    const bool inside = dst.left >= 0 && dst.top >= 0 && dst.right <= whole.right && dst.bottom <= whole.bottom;
    if (src.width() == dst.width() && src.height() == dst.height() && image.fmt.code == fmt.code && inside) {
        Image::Lock lock(image, lock_overwrite);
        image.lock(lock, &dst, lock_overwrite);
        rows(lock.bits, lock.pitch);
        return;
    }
    ImageRow tmp;
    tmp.create(src.width(), src.height(), fmt);
    rows(tmp.pixels, tmp.row_pitch);
    tmp.resize(dst.width(), dst.height(), kind);
    image.assign(dst.left, dst.top, tmp);
}

}  // namespace orvel::g
