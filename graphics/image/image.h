// The abstract picture: size, pixel format, colour key and clip rectangle; pixels behind locks.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/image/pel_fmt.h"
#include "graphics/image/rect.h"

namespace orvel::g {

class Op;
class BOp;
class ImageContext;

// Pixels are reached only through a Lock on a rectangle. The colour key (`key`, a pixel value of
// the image's own format) marks source pixels the copying operations leave out while `key_on` is
// set; `key_rgbx` is the same key as an Rgbx8888 value. The clip rectangle limits every drawing
// operation on this image while `clip_on` is set; `Image::create` resets it to the whole image.
// Size, key and clip have no meaning before `create` (or a derived constructor).
class Image {
public:
    class Lock;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    virtual std::unique_ptr<Image> clone() = 0;   // same size, format, pixels and colour key
    virtual void allocate() = 0;                  // storage for the current size and format
    virtual void release() = 0;
    virtual void lock(Lock& lock, const Rect* rect, std::int32_t mode) = 0;  // null: whole image
    virtual void unlock(Lock& lock) = 0;
    virtual void set_color_key(std::uint32_t value);
    virtual void clear_color_key();                          // the key values stay
    virtual std::uint32_t get_pixel(std::int32_t x, std::int32_t y);  // raw pixel; 0 outside, on codes 0, 10, 11
    virtual Rect bounds() const;                             // (0, 0, width, height)
    virtual Rect opaque_bounds();                            // smallest rectangle of non-key pixels
    virtual const ImageContext& context() const;             // the one program-wide context

    void create(std::int32_t width, std::int32_t height, std::int32_t code);
    void create(std::int32_t width, std::int32_t height, const PelFmt& fmt);

    // Drawing: the operation runs on this image as destination, cut to the image and, while
    // clipping is on, to the clip rectangle. The two-image forms cut the source area to the
    // source image and move the other area by what is cut from one; the point form places the
    // source rectangle's top-left pixel at (x, y).
    void apply(Op& op);
    void apply(const Rect& dst_rect, Image& src, const Rect* src_rect, BOp& op);
    void apply(std::int32_t x, std::int32_t y, Image& src, const Rect* src_rect, BOp& op);
    void fill(std::uint32_t value, const Rect* rect = nullptr);   // null: whole image
    void assign(std::int32_t x, std::int32_t y, Image& src, const Rect* src_rect = nullptr);

    // Scaling (kinds in scale.h): this image becomes the source (which may be this image) scaled
    // to width x height in the source's format; its own colour key stays as re-creation leaves it,
    // but a copy at the source's size takes the source's key. Sizes of either image outside
    // 1..32767 raise "Invalid image size" before anything changes. `resize` scales in place.
    void scale_from(const Image& source, std::int32_t width, std::int32_t height, std::int32_t kind);
    void resize(std::int32_t width, std::int32_t height, std::int32_t kind);
    // Turns the colour key on with a colour (Rgba8888 value form): the nearest palette entry or the
    // colour packed into the format; `key_rgbx` keeps the colour as given.
    void set_key_color(std::uint32_t argb);

    std::int32_t  width = 0;
    std::int32_t  height = 0;
    PelFmt        fmt;
    std::int32_t  key_on = 0;
    std::uint32_t key_rgbx = 0;
    std::uint32_t key = 0;
    std::int32_t  clip_on = 0;
    Rect          clip;
};

// Lock modes.
enum LockMode : std::int32_t { lock_read_write = 0, lock_read = 1, lock_write = 2, lock_overwrite = 3 };

// A locked rectangle of an image: the pixel at column x, row y of `rect` lies at
// bits + y * pitch + x * pixel_size(code). `bits` is null while nothing is locked; the destructor
// unlocks otherwise, so a lock on the stack is released also when an exception passes.
class Image::Lock {
public:
    Lock(Image& image, std::int32_t mode) : image(&image), mode(mode) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    virtual ~Lock();

    Image*        image;
    Rect          rect;
    std::int32_t  mode;
    std::uint8_t* bits = nullptr;
    std::int32_t  pitch = 0;
};

}  // namespace orvel::g
