// Scaling: kinds, the dispatch over locked pixels, and nearest sampling.
#pragma once

#include <cstdint>

#include "graphics/image/image.h"

namespace orvel::g {

// Scale kinds (passed as a plain int): nearest sampling of pixel centres, or an area average of
// bilinear samples whose columns and/or rows wrap around at the source's edges.
enum ScaleKind : std::int32_t {
    scale_kind_nearest = 0,
    scale_kind_average = 1,
    scale_kind_wrap_x = 2,
    scale_kind_wrap_y = 3,
    scale_kind_wrap_xy = 4,
};

// Fills the destination lock (dw x dh) from the source lock (the source image's size) in the
// destination's format, the source's. Index images are sampled nearest under every kind; kinds
// above 4 (unsigned) and codes outside 1..9 write nothing. The keyed form skips pixels matching
// the key (a value of the format) and gives wholly keyed areas the key; the other ignores it.
void scale_pixels_keyed(std::int32_t dw, std::int32_t dh, std::int32_t kind, const Image::Lock& dst,
                        const Image::Lock& src, std::uint32_t key, const PelFmt& fmt, const Image& source);
void scale_pixels(std::int32_t dw, std::int32_t dh, std::int32_t kind, const Image::Lock& dst,
                  const Image::Lock& src, std::uint32_t key, const PelFmt& fmt, const Image& source);

// Nearest sampling over raw rows of 1, 2, 3 or 4 bytes per pixel: destination pixel (j, i) is
// source pixel ((j * step_x + step_x / 2) >> 16, (i * step_y + step_y / 2) >> 16), the steps being
// source size * 65536 / destination size.
void scale_nearest_8bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                        const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh);
void scale_nearest_16bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                         const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh);
void scale_nearest_24bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                         const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh);
void scale_nearest_32bpp(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                         const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh);

}  // namespace orvel::g
