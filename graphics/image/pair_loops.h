// The rectangle loops that every two-image operation runs (internal to the library).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image/image.h"

namespace orvel::g {

// The source pixel of a palettised source: an index into its palette's converted entries.
struct PalettisedPel {
    std::uint8_t index;
};

// A palettised pixel matches a key by its index against the whole key (above 255 never matches).
inline bool matches_key(const PalettisedPel& p, std::uint32_t key)
{
    return p.index == key;
}

// Locks the destination area at (x, y) with the source rectangle's size read-write, then the
// source rectangle read-only, and calls row(d, s, w) for each of the h rows, top first, with the
// first pixel of each row. The source lock is released first, also when an exception passes.
// Both images are locked even when the area is empty.
template <class Row>
void for_each_row_(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect, Row row)
{
    const std::int32_t w = src_rect.width(), h = src_rect.height();
    const Rect area(x, y, x + w, y + h);
    Image::Lock dst_lock(dst, lock_read_write);
    dst.lock(dst_lock, &area, lock_read_write);
    Image::Lock src_lock(src, lock_read);
    src.lock(src_lock, &src_rect, lock_read);
    std::uint8_t* d = dst_lock.bits;
    const std::uint8_t* s = src_lock.bits;
    const std::ptrdiff_t dst_pitch = dst_lock.pitch, src_pitch = src_lock.pitch;
    for (std::int32_t i = 0; i < h; ++i, d += dst_pitch, s += src_pitch) row(d, s, w);
}

// The same, calling pel(d, s) for each pixel pair of a row, left to right; D and S are the pixel
// structures of the two images.
template <class D, class S, class Pel>
void for_each_pair_(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect, Pel pel)
{
    for_each_row_(dst, x, y, src, src_rect, [pel](std::uint8_t* d_row, const std::uint8_t* s_row, std::int32_t w) {
        D* d = reinterpret_cast<D*>(d_row);
        const S* s = reinterpret_cast<const S*>(s_row);
        for (std::int32_t i = 0; i < w; ++i) pel(d[i], s[i]);
    });
}

// The entries of a palettised source's palette converted to D (at least 256, so any index reads
// inside). Taken before any lock.
template <class D>
const D* palette_in_(Image& src)
{
    return reinterpret_cast<const D*>(src.fmt.palette->entries_in(D::code));
}

}  // namespace orvel::g
