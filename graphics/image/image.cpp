/*
 * Implements the parts of the abstract picture that do not depend on where pixels are stored.
 * get_pixel and opaque_bounds reach pixels through a Lock on the stack, filled by the derived
 * class's lock and given back by its destructor, so they work on any storage. fill and assign
 * borrow an operation from the context and pass it to apply, which cuts the area and runs it.
 * create swaps the storage through release and allocate, and the size and format fields carry the
 * request between the two.
 */
#include "graphics/image/image.h"

#include <algorithm>
#include <cstring>

#include "graphics/image/image_context.h"

namespace orvel::g {

// ---- Image::~Image ------------------------------------------------------------------------------
Image::~Image() = default;

// ---- Image::Lock::~Lock -------------------------------------------------------------------------
Image::Lock::~Lock()
{
    // A lock call that raises before it sets bits leaves nothing to give back, so unlock is
    // skipped.
    if (bits) image->unlock(*this);
}

// ---- Image::set_color_key -----------------------------------------------------------------------
void Image::set_color_key(std::uint32_t value)
{
    key_on = 1;
    key = value;
    key_rgbx = fmt.convert(value, pel_rgbx8888);
}

// ---- Image::clear_color_key ---------------------------------------------------------------------
void Image::clear_color_key()
{
    // key and key_rgbx keep their values, and opaque_bounds, which does not look at key_on, goes
    // on comparing with the last key.
    key_on = 0;
}

// ---- Image::get_pixel ---------------------------------------------------------------------------
// A point outside the image reads nothing and gives 0.
std::uint32_t Image::get_pixel(std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    Lock lock(*this, lock_read);
    // The rectangle is one pixel large, so lock.bits points straight at the wanted pixel and no
    // pitch or offset is needed.
    Rect r(x, y, x + 1, y + 1);
    this->lock(lock, &r, lock_read);
    const std::uint8_t* p = lock.bits;
    std::uint32_t v = 0;
    switch (fmt.code) {
    // Put together byte by byte, lowest first: bytes 10 20 30 (hex) give 0x302010.
    case pel_rgb888: v = p[0] | p[1] << 8 | std::uint32_t(p[2]) << 16; break;
    // The filler byte is cleared here, while the 16-bit formats below return their filler bits as
    // stored.
    case pel_rgbx8888: std::memcpy(&v, p, 4); v &= 0xFFFFFF; break;
    case pel_rgba8888: std::memcpy(&v, p, 4); break;
    case pel_rgb565: case pel_rgbx5551: case pel_rgba5551: case pel_rgbx4444: case pel_rgba4444: {
        std::uint16_t w;
        std::memcpy(&w, p, 2);
        v = w;
        break;
    }
    case pel_p8: v = p[0]; break;
    default: break;
    }
    return v;
}

// ---- Image::bounds ------------------------------------------------------------------------------
Rect Image::bounds() const
{
    return Rect(0, 0, width, height);
}

// ---- Image::opaque_bounds -----------------------------------------------------------------------
Rect Image::opaque_bounds()
{
    Lock lock(*this, lock_read);
    this->lock(lock, nullptr, lock_read);
    // The mask picks the bits that take part in the comparison: filler bits are left out, alpha
    // bits count.
    std::uint32_t mask = 0;
    switch (fmt.code) {
    case pel_rgb888: case pel_rgbx8888: mask = 0xFFFFFF; break;
    case pel_rgba8888: case pel_raw32: mask = 0xFFFFFFFF; break;
    case pel_rgb565: case pel_rgba5551: case pel_rgba4444: case pel_raw16: mask = 0xFFFF; break;
    case pel_rgbx5551: mask = 0x7FFF; break;
    case pel_rgbx4444: mask = 0x0FFF; break;
    case pel_p8: mask = 0xFF; break;
    default: return Rect(0, 0, 0, 0);
    }
    const std::int32_t size = pixel_size(fmt.code);
    const std::uint32_t want = key & mask;
    // The rectangle starts inside out, so the first non-key pixel sets all four sides. If (3, 5)
    // is the only one, the result is (3, 5, 4, 6); right stays 0 only when none was found.
    std::int32_t left = width, top = height, right = 0, bottom = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* p = lock.bits + std::ptrdiff_t(y) * lock.pitch;
        for (std::int32_t x = 0; x < width; ++x, p += size) {
            std::uint32_t v = 0;
            std::memcpy(&v, p, std::size_t(size));  // little-endian: the pixel's low bytes
            if ((v & mask) == want) continue;
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
        }
    }
    if (right == 0) return Rect(0, 0, 0, 0);
    return Rect(left, top, right, bottom);
}

// ---- Image::context -----------------------------------------------------------------------------
const ImageContext& Image::context() const
{
    return image_context();
}

// ---- Image::create ------------------------------------------------------------------------------
void Image::create(std::int32_t w, std::int32_t h, std::int32_t code)
{
    create(w, h, PelFmt(code));
}

void Image::create(std::int32_t w, std::int32_t h, const PelFmt& format)
{
    // allocate takes its size from the fields, so they are set between the two calls. If it
    // raises, the old pixels are already gone.
    release();
    width = w;
    height = h;
    fmt = format;
    allocate();
    if (clip_on == 1) clip = Rect(0, 0, width, height);
}

// ---- Image::fill --------------------------------------------------------------------------------
void Image::fill(std::uint32_t value, const Rect* rect)
{
    const ImageContext& c = context();
    // The owner hands the operation back to the same context, also when apply raises.
    OwnedOp<UOp> op(c.make_fill(value), FreeOp{&c});
    op->dst = this;
    op->rect = rect;
    apply(*op);
}

// ---- Image::assign ------------------------------------------------------------------------------
void Image::assign(std::int32_t x, std::int32_t y, Image& src, const Rect* src_rect)
{
    const ImageContext& c = context();
    OwnedOp<BOp> op(c.make_assign(), FreeOp{&c});
    apply(x, y, src, src_rect, *op);
}

}  // namespace orvel::g
