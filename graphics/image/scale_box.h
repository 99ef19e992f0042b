// The 2:1 reduction of the area kernels (internal to the scaler): with both sides halved every
// destination pixel is the plain mean of a 2 x 2 block, whatever the kind, so it takes a loop of
// its own. Results equal the general kernel's bit for bit: each channel is the truncated mean of
// the block's pixels at the structure's own widths (key pixels left out when keyed; an all-key
// block gives the key), filler bits 0.
#pragma once

#include <cstdint>

#include "graphics/image/pixels.h"

namespace orvel::g {

// Whether the sides are exactly halved (the caller's sizes lie in 1..32767).
inline bool is_box2_(std::int32_t dw, std::int32_t dh, std::int32_t sw, std::int32_t sh)
{
    return sw == 2 * dw && sh == 2 * dh;
}

// The truncated mean of count (1..4) pixels of p, channel by channel.
template <DirectPel F>
[[gnu::always_inline]] inline F box_mean_(const F* const* p, std::uint32_t count)
{
    constexpr bool has_alpha = F::alpha_bits != 0;
    std::uint32_t r = 0, g = 0, b = 0, a = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        r += p[k]->red();
        g += p[k]->green();
        b += p[k]->blue();
        if constexpr (has_alpha) a += p[k]->alpha();
    }
    F out{};
    if (count == 4) {
        r >>= 2, g >>= 2, b >>= 2, a >>= 2;
    } else if (count > 1) {
        r /= count, g /= count, b /= count, a /= count;
    }
    if constexpr (has_alpha)
        out.set_colour_alpha(r, g, b, a);
    else
        out.set_colour(r, g, b);
    return out;
}

// The mean of four whole pixels; the packed forms sum channels side by side in lanes wide enough
// for four of them, then mask each lane's quarter.
template <DirectPel F>
[[gnu::always_inline]] inline F box_mean4_(const F& p0, const F& p1, const F& p2, const F& p3)
{
    F out{};
    if constexpr (sizeof(F) == 4 && F::red_bits == 8 && F::green_bits == 8 && F::blue_bits == 8) {
        const std::uint32_t v0 = p0.raw(), v1 = p1.raw(), v2 = p2.raw(), v3 = p3.raw();
        const std::uint32_t even = (v0 & 0x00FF00FF) + (v1 & 0x00FF00FF) + (v2 & 0x00FF00FF) + (v3 & 0x00FF00FF);
        const std::uint32_t odd = (v0 >> 8 & 0x00FF00FF) + (v1 >> 8 & 0x00FF00FF) + (v2 >> 8 & 0x00FF00FF) +
                                  (v3 >> 8 & 0x00FF00FF);
        const std::uint32_t mean = (even >> 2 & 0x00FF00FF) | (odd >> 2 & 0x00FF00FF) << 8;
        out.set_raw(F::alpha_bits ? mean : mean & 0x00FFFFFF);
    } else if constexpr (F::code == pel_rgb565) {
        // Green moves to the upper half: red 11..17, green 21..28 and blue 0..6 hold four sums.
        auto spread = [](std::uint32_t v) { return (v | v << 16) & 0x07E0F81F; };
        const std::uint32_t sum = spread(p0.raw()) + spread(p1.raw()) + spread(p2.raw()) + spread(p3.raw());
        const std::uint32_t mean = sum >> 2 & 0x07E0F81F;
        out.set_raw((mean | mean >> 16) & 0xFFFF);
    } else {
        const F* p[4] = {&p0, &p1, &p2, &p3};
        out = box_mean_(p, 4);
    }
    return out;
}

// dw x dh destination pixels from the 2dw x 2dh source. Keyed: pixels matching `key` (a value of
// F) are left out.
template <DirectPel F, bool Keyed>
void scale_box2_(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                 const std::uint8_t* src, std::int32_t src_pitch, std::uint32_t key = 0)
{
    for (std::int32_t i = 0; i < dh; ++i, dst += dst_pitch, src += 2 * std::ptrdiff_t(src_pitch)) {
        const F* a = reinterpret_cast<const F*>(src);
        const F* b = reinterpret_cast<const F*>(src + src_pitch);
        F* out = reinterpret_cast<F*>(dst);
        for (std::int32_t j = 0; j < dw; ++j, a += 2, b += 2) {
            if constexpr (Keyed) {
                const F* kept[4];
                std::uint32_t count = 0;
                for (const F* p : {a, a + 1, b, b + 1})
                    if (!matches_key(*p, key)) kept[count++] = p;
                if (count == 4) {
                    out[j] = box_mean4_(a[0], a[1], b[0], b[1]);
                } else if (count) {
                    out[j] = box_mean_(kept, count);
                } else {
                    F k{};
                    k.set_raw(key);
                    out[j] = k;
                }
            } else {
                out[j] = box_mean4_(a[0], a[1], b[0], b[1]);
            }
        }
    }
}

}  // namespace orvel::g
