// The copy loops of every pair of pixel structures (internal to the library; the draw operation
// shares them for sources without alpha).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/image/op.h"
#include "graphics/image/pair_loops.h"
#include "graphics/image/pixels.h"

namespace orvel::g {

// Whether the pair copies whole pixels: one structure, or Rgba8888 into Rgbx8888.
template <class D, class S>
inline constexpr bool copies_whole_pel =
    std::is_same_v<D, S> || (std::is_same_v<D, Rgbx8888> && std::is_same_v<S, Rgba8888>);

// A row of w pixels of `size` bytes copied left to right, as one block where the two rows do not
// overlap.
inline void copy_row_(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, std::size_t size)
{
    if (w <= 0) return;
    const std::size_t bytes = std::size_t(w) * size;
    const auto d_at = reinterpret_cast<std::uintptr_t>(d), s_at = reinterpret_cast<std::uintptr_t>(s);
    if (d_at + bytes <= s_at || s_at + bytes <= d_at)
        std::memcpy(d, s, bytes);
    else
        for (std::size_t i = 0; i < bytes; i += size) std::memcpy(d + i, s + i, size);
}

// Copies the source rectangle to (x, y) of dst, each pixel assigned d = s; a palettised source
// (S = PalettisedPel) writes its entries converted to D, filler and alpha included. Whole-pixel
// pairs copy rows as blocks where they do not overlap.
template <class D, class S>
void copy_rect(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect)
{
    if constexpr (std::is_same_v<S, PalettisedPel>) {
        const D* table = palette_in_<D>(src);
        for_each_pair_<D, S>(dst, x, y, src, src_rect, [table](D& d, const S& s) { d = table[s.index]; });
    } else if constexpr (copies_whole_pel<D, S>) {
        for_each_row_(dst, x, y, src, src_rect, [](std::uint8_t* d, const std::uint8_t* s, std::int32_t w) {
            copy_row_(d, s, w, sizeof(D));
        });
    } else {
        for_each_pair_<D, S>(dst, x, y, src, src_rect, [](D& d, const S& s) { assign(d, s); });
    }
}

// The same, leaving the destination pixel alone where the source pixel matches the source's key.
template <class D, class S>
void copy_rect_keyed(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect)
{
    const std::uint32_t key = src.key;
    if constexpr (std::is_same_v<S, PalettisedPel>) {
        const D* table = palette_in_<D>(src);
        for_each_pair_<D, S>(dst, x, y, src, src_rect, [table, key](D& d, const S& s) {
            if (!matches_key(s, key)) d = table[s.index];
        });
    } else {
        for_each_pair_<D, S>(dst, x, y, src, src_rect, [key](D& d, const S& s) {
            if (!matches_key(s, key)) assign(d, s);
        });
    }
}

// The copy of a pair, keyed while the source's key is on.
template <class D, class S>
void copy_pair(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect)
{
    if (src.key_on)
        copy_rect_keyed<D, S>(dst, x, y, src, src_rect);
    else
        copy_rect<D, S>(dst, x, y, src, src_rect);
}

// Index bytes of a code-9 source copied as they are into an index destination; the keyed form
// skips bytes equal to the key's low byte.
void copy_indices(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect);
void copy_indices_keyed(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect);

// The first level of the copy and the draw into an index destination: a code-9 source has its
// indices copied; any other source leaves the destination as it is.
void copy_indices_op(BOp& op);

}  // namespace orvel::g
