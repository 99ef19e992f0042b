/*
 * Scales one image into another, or in place, by nearest sampling or area averaging.
 * Image::scale_from checks the sizes, turns equal sizes into a plain copy, prepares the
 * destination and locks both images; scale_pixels or scale_pixels_keyed then choose a routine from
 * the pixel code and the kind. Run-time values become template arguments on the way down, so an
 * area kernel is compiled for one format, kind and key mode. The destination takes the source's
 * format, and re-creating it gives up its old pixels, which is why scaling an image onto itself
 * goes through a temporary.
 */
#include "graphics/image/scale.h"

#include <cstring>
#include <typeinfo>

#include "foundation/core/exception.h"
#include "graphics/image/image_row.h"
#include "graphics/image/scale_area.h"

namespace orvel::g {

namespace {

// The upper limit keeps a side shifted left by 16 within a signed 32-bit integer: 32767 << 16 is
// 2147418112, just under 2^31. The 16.16 steps of the scalers rely on this.
bool valid_side_(std::int32_t n) { return n >= 1 && n <= 32767; }

// A whole-image copy of src onto dst, which has its size and format. Index images are copied
// as bytes: the keyed copy (fill with the key, then skip key pixels) would give the same pixels,
// but index images cannot be filled.
void copy_whole_(Image& dst, const Image& source)
{
    Image& src = const_cast<Image&>(source);
    if (src.fmt.palettised() || src.fmt.code == pel_p8) {
        Image::Lock dst_lock(dst, lock_overwrite);
        dst.lock(dst_lock, nullptr, lock_overwrite);
        Image::Lock src_lock(src, lock_read);
        src.lock(src_lock, nullptr, lock_read);
        // Only the pixels of a row are copied, not the pitch, since the two locks may pad their
        // rows differently.
        const std::size_t bytes = std::size_t(src.width) * std::size_t(pixel_size(src.fmt.code));
        for (std::int32_t y = 0; y < src.height; ++y)
            std::memcpy(dst_lock.bits + std::ptrdiff_t(y) * dst_lock.pitch,
                        src_lock.bits + std::ptrdiff_t(y) * src_lock.pitch, bytes);
    } else {
        // The fill has to come first: assign() passes over key pixels, so those places would
        // otherwise keep whatever the destination held.
        if (src.key_on) dst.fill(src.key);
        dst.assign(0, 0, src);
    }
    // The key settings are carried over last, because the destination arrives here freshly created
    // with its key off.
    if (src.key_on) {
        dst.key_on = 1;
        dst.key = src.key;
        dst.key_rgbx = src.key_rgbx;
    }
}

// create() for a destination about to be overwritten whole: a plain ImageRow that owns a block of
// this size and pixel code keeps it (a fresh block of a large image costs more than scaling into
// it), with what create() resets there: the colour key off and the clip the whole image. Borrowed
// memory stays the caller's, and other images re-create as their own release and allocate say.
void recreate_(Image& image, std::int32_t w, std::int32_t h, const PelFmt& format)
{
    // The exact type is compared, so a class derived from ImageRow also goes through its own
    // create().
    const auto* row = typeid(image) == typeid(ImageRow) ? static_cast<const ImageRow*>(&image) : nullptr;
    if (!row || !row->owns_pixels || image.width != w || image.height != h || image.fmt.code != format.code) {
        image.create(w, h, format);
        return;
    }
    // Only the pixel codes were compared above, so the whole format is still assigned: two index
    // images of equal size and code can differ in their palettes.
    image.fmt = format;
    image.key_on = 0;
    if (image.clip_on == 1) image.clip = Rect(0, 0, w, h);
}

// ---- nearest sampling ---------------------------------------------------------------------------
template <int N>
void scale_nearest_(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                    const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh)
{
    // Steps are 16.16 fixed point, rounded down, and sampling starts half a step in. Going from 4
    // columns to 2, the step is 131072 and x takes 65536 and 196608, which picks columns 1 and 3;
    // going from 2 to 4, the step is 32768 and the columns are 0, 0, 1, 1. Since dw * step_x is at
    // most sw << 16, the last column read stays below sw.
    const std::int32_t step_x = std::int32_t(std::uint32_t(sw) << 16) / dw;
    const std::int32_t step_y = std::int32_t(std::uint32_t(sh) << 16) / dh;
    std::int32_t y = step_y / 2;
    for (std::int32_t i = 0; i < dh; ++i, y += step_y, dst += dst_pitch) {
        const std::uint8_t* row = src + std::ptrdiff_t(y >> 16) * src_pitch;
        std::uint8_t* d = dst;
        std::int32_t x = step_x / 2;
        // Exactly N bytes are written per pixel. For 3-byte pixels a 4-byte store would spill into
        // the next pixel, or past the end of the row.
        for (std::int32_t j = 0; j < dw; ++j, x += step_x, d += N) std::memcpy(d, row + (x >> 16) * N, N);
    }
}

// ---- area dispatch ------------------------------------------------------------------------------
// The kernel of a kind (1..4) for the structure F, keyed or not.
template <class F, bool Keyed>
void scale_area_kind_(std::int32_t kind, std::uint8_t* d, std::int32_t dp, std::int32_t dw, std::int32_t dh,
                      const std::uint8_t* s, std::int32_t sp, std::int32_t sw, std::int32_t sh, std::uint32_t key)
{
    // Turns the run-time kind into a template argument. The lambda has no parameter to deduce Kind
    // from, hence the explicit operator() calls below; the key is handed on only in the keyed
    // form.
    auto run = [&]<int Kind>() {
        if constexpr (Keyed)
            scale_area_keyed<Kind, F>(d, dp, dw, dh, s, sp, sw, sh, key);
        else
            scale_area<Kind, F>(d, dp, dw, dh, s, sp, sw, sh);
    };
    switch (kind) {
    case scale_kind_average: run.template operator()<1>(); break;
    case scale_kind_wrap_x: run.template operator()<2>(); break;
    case scale_kind_wrap_y: run.template operator()<3>(); break;
    case scale_kind_wrap_xy: run.template operator()<4>(); break;
    default: break;
    }
}

// Chooses by pixel code first and kind second. The locks carry no size here: the source lock must
// cover all of `source`, whose width and height are used, and the destination lock must hold dw x
// dh pixels.
template <bool Keyed>
void scale_dispatch_(std::int32_t dw, std::int32_t dh, std::int32_t kind, const Image::Lock& dst,
                     const Image::Lock& src, std::uint32_t key, const PelFmt& fmt, const Image& source)
{
    // The unsigned cast lets one comparison reject negative kinds too: -1 becomes 4294967295.
    if (std::uint32_t(kind) > 4) return;
    std::uint8_t* d = dst.bits;
    const std::uint8_t* s = src.bits;
    const std::int32_t dp = dst.pitch, sp = src.pitch, sw = source.width, sh = source.height;
    // Tested before the kind, because indices cannot be averaged: the mean of entries 2 and 10 is
    // entry 6, whose colour need not lie between theirs.
    if (fmt.code == pel_p8) {
        scale_nearest_8bpp(d, dp, dw, dh, s, sp, sw, sh);
        return;
    }
    if (fmt.code < pel_rgb888 || fmt.code > pel_rgba4444) return;
    // Nearest sampling blends nothing, so key pixels are copied like others and keep their exact
    // value; the key is not consulted.
    if (kind == scale_kind_nearest) {
        switch (pixel_size(fmt.code)) {
        case 2: scale_nearest_16bpp(d, dp, dw, dh, s, sp, sw, sh); break;
        case 3: scale_nearest_24bpp(d, dp, dw, dh, s, sp, sw, sh); break;
        default: scale_nearest_32bpp(d, dp, dw, dh, s, sp, sw, sh); break;
        }
        return;
    }
    // Under kind 4 a keyed Rgba8888 source is void only where its alpha is full.
    const std::uint32_t rgba_key = kind == scale_kind_wrap_xy ? key | 0xFF000000 : key;
    // Keys for the 24-bit and 16-bit structures are cut to the pixel's own width, so that stray
    // upper bits take no part: 0xFF00F81F becomes 0xF81F for Rgb565.
    switch (fmt.code) {
    case pel_rgb888: scale_area_kind_<Rgb888, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, key & 0xFFFFFF); break;
    case pel_rgbx8888: scale_area_kind_<Rgbx8888, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, key); break;
    case pel_rgba8888: scale_area_kind_<Rgba8888, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, rgba_key); break;
    case pel_rgb565: scale_area_kind_<Rgb565, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, key & 0xFFFF); break;
    case pel_rgbx5551: scale_area_kind_<Rgbx5551, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, key & 0xFFFF); break;
    case pel_rgba5551: scale_area_kind_<Rgba5551, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, key & 0xFFFF); break;
    case pel_rgbx4444: scale_area_kind_<Rgbx4444, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, key & 0xFFFF); break;
    case pel_rgba4444: scale_area_kind_<Rgba4444, Keyed>(kind, d, dp, dw, dh, s, sp, sw, sh, key & 0xFFFF); break;
    default: break;
    }
}

}  // namespace

// ---- scale_nearest_8bpp ... scale_nearest_32bpp -------------------------------------------------
void scale_nearest_8bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                        const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh)
{
    // The template argument counts bytes, while the function names count bits.
    scale_nearest_<1>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh);
}

void scale_nearest_16bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                         const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh)
{
    scale_nearest_<2>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh);
}

void scale_nearest_24bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                         const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh)
{
    scale_nearest_<3>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh);
}

void scale_nearest_32bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                         const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh)
{
    scale_nearest_<4>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh);
}

// ---- scale_pixels_keyed, scale_pixels -----------------------------------------------------------
void scale_pixels_keyed(std::int32_t dw, std::int32_t dh, std::int32_t kind, const Image::Lock& dst,
                        const Image::Lock& src, std::uint32_t key, const PelFmt& fmt, const Image& source)
{
    scale_dispatch_<true>(dw, dh, kind, dst, src, key, fmt, source);
}

void scale_pixels(std::int32_t dw, std::int32_t dh, std::int32_t kind, const Image::Lock& dst,
                  const Image::Lock& src, std::uint32_t key, const PelFmt& fmt, const Image& source)
{
    scale_dispatch_<false>(dw, dh, kind, dst, src, key, fmt, source);
}

// ---- Image::scale_from --------------------------------------------------------------------------
void Image::scale_from(const Image& source, std::int32_t w, std::int32_t h, std::int32_t kind)
{
    // Checked before anything is modified, so a rejected size leaves this image as it was.
    if (!valid_side_(w) || !valid_side_(h) || !valid_side_(source.width) || !valid_side_(source.height))
        report_and_throw(ORVEL_HERE, Exception("Invalid image size"));
    // Equal sizes need no sampling, so the kind has no influence here and the colour key is
    // carried over with the pixels.
    if (w == source.width && h == source.height) {
        if (&source == this) return;
        create(w, h, source.fmt);
        copy_whole_(*this, source);
        return;
    }
    // When the image is its own source, the pixels are set aside first, because recreate_ either
    // replaces the block or keeps it to be written over while it is still being read. copy_whole_
    // also saves the key, which recreate_ turns off in this image but the choice of kernel below
    // still needs.
    ImageRow copy;
    const Image* from = &source;
    if (&source == this) {
        copy.create(source.width, source.height, source.fmt);
        copy_whole_(copy, source);
        from = &copy;
    }
    // `from` is never this image at this point, so the format passed by reference is not the one
    // being replaced.
    recreate_(*this, w, h, from->fmt);
    Image& src = const_cast<Image&>(*from);
    Lock dst_lock(*this, lock_overwrite);
    lock(dst_lock, nullptr, lock_overwrite);
    Lock src_lock(src, lock_read);
    src.lock(src_lock, nullptr, lock_read);
    // The key is read from the source; `fmt` is this image's format, which recreate_ has just made
    // equal to the source's.
    if (src.key_on)
        scale_pixels_keyed(w, h, kind, dst_lock, src_lock, src.key, fmt, src);
    else
        scale_pixels(w, h, kind, dst_lock, src_lock, src.key, fmt, src);
    unlock(dst_lock);
    dst_lock.bits = nullptr;
}

// ---- Image::resize ------------------------------------------------------------------------------
void Image::resize(std::int32_t w, std::int32_t h, std::int32_t kind)
{
    // This test precedes the size check in scale_from, so resizing a 0 x 0 image to 0 x 0 returns
    // quietly instead of throwing.
    if (w == width && h == height) return;
    scale_from(*this, w, h, kind);
}

// ---- Image::set_key_color -----------------------------------------------------------------------
void Image::set_key_color(std::uint32_t argb)
{
    // The key is packed in the format the image has now, so the format must be settled before this
    // call. The full argb is kept beside it, since a 16-bit key cannot hold all its bits.
    set_color_key(fmt.pack_color(argb));
    key_rgbx = argb;
}

}  // namespace orvel::g
