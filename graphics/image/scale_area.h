// Area-averaging kernels of the scale kinds 1 to 4 (internal to the scaler): every destination
// pixel is the mean of bilinear samples of the source over the area it covers.
#pragma once

#include <cstdint>

#include "graphics/image/collectors.h"
#include "graphics/image/samplers.h"
#include "graphics/image/scale_box.h"

namespace orvel::g {

// The exact left (top) edges X(j) = floor(j * size * 65536 / count) of count destination pixels
// over size source pixels, produced in order without division: quotient and remainder carried.
class Edges_ {
public:
    Edges_(std::int32_t size, std::int32_t count)
        : step_((std::uint32_t(size) << 16) / std::uint32_t(count)),
          rest_((std::uint32_t(size) << 16) % std::uint32_t(count)),
          count_(std::uint32_t(count))
    {
    }
    [[gnu::always_inline]] std::int32_t edge() const { return std::int32_t(at_); }
    [[gnu::always_inline]] void next()
    {
        at_ += step_;
        carry_ += rest_;
        if (carry_ >= count_) carry_ -= count_, ++at_;
    }

private:
    std::uint32_t step_, rest_, count_;
    std::uint32_t at_ = 0, carry_ = 0;
};

// The kernel of one edge policy over collector C (which fixes the pixel structure and whether key
// pixels are skipped), made from `args`. Sizes lie in 1..32767. The collector is a local that
// never escapes, so its sums can live in registers.
template <int Policy, class C, class... A>
void scale_area_run_(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                     const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh, A... args)
{
    C collector(args...);
    using F = typename C::Pel;
    constexpr std::int32_t b = sizeof(F);
    const std::int32_t step_x = std::int32_t(std::uint32_t(sw) << 16) / dw;
    const std::int32_t step_y = std::int32_t(std::uint32_t(sh) << 16) / dh;
    const bool whole = step_x % 65536 == 0 && step_y % 65536 == 0 && sw >= 2 && sh >= 2;
    std::int32_t w = sw, h = sh;
    if (!whole) {
        if (!wraps_columns<Policy> && step_x <= 65536) w = sw - 1;
        if (!wraps_rows<Policy> && step_y <= 65536) h = sh - 1;
    }
    auto pel = [src, src_pitch](std::int32_t c, std::int32_t r) {
        return pel_at_<F>(src + std::ptrdiff_t(r) * src_pitch + c * b);
    };

    Edges_ ys(h, dh);
    for (std::int32_t i = 0; i < dh; ++i, dst += dst_pitch) {
        const std::int32_t y0 = ys.edge();
        ys.next();
        const std::int32_t y1 = ys.edge();
        F* out = reinterpret_cast<F*>(dst);
        Edges_ xs(w, dw);
        if (whole) {
            const std::int32_t r0 = y0 >> 16, r1 = y1 >> 16;
            for (std::int32_t j = 0; j < dw; ++j) {
                const std::int32_t c0 = xs.edge() >> 16;
                xs.next();
                const std::int32_t c1 = xs.edge() >> 16;
                for (std::int32_t r = r0; r < r1; ++r)
                    for (std::int32_t c = c0; c < c1; ++c) collector.add(pel(c, r));
                out[j] = collector.take_average();
            }
            continue;
        }
        const std::int32_t r_first = (y0 >> 16) + 1, r_last = (y1 - 1) >> 16;
        for (std::int32_t j = 0; j < dw; ++j) {
            const std::int32_t x0 = xs.edge();
            xs.next();
            const std::int32_t x1 = xs.edge();
            const std::int32_t c_first = (x0 >> 16) + 1, c_last = (x1 - 1) >> 16;
            sample_bilinear<Policy>(src, src_pitch, sw, sh, x0, y0, collector);
            for (std::int32_t c = c_first; c <= c_last; ++c) sample_vertical<Policy>(src, src_pitch, sw, sh, c << 16, y0, collector);
            for (std::int32_t r = r_first; r <= r_last; ++r) {
                sample_horizontal<Policy>(src, src_pitch, sw, sh, x0, r << 16, collector);
                for (std::int32_t c = c_first; c <= c_last; ++c) collector.add(pel(c, r));
            }
            out[j] = collector.take_average();
        }
    }
}

// Whether a destination pixel takes at most 256 samples, so that 32-bit sums hold them: a pixel
// spans at most step / 65536 + 2 columns (rows) of samples.
inline bool sums_fit_32_(std::int32_t dw, std::int32_t dh, std::int32_t sw, std::int32_t sh)
{
    const std::int64_t cols = (std::int64_t(sw) << 16) / dw / 65536 + 2;
    const std::int64_t rows = (std::int64_t(sh) << 16) / dh / 65536 + 2;
    return cols * rows <= 256;
}

// Whether both buffers have pixels: an empty side leaves nothing to write, or nothing to read.
inline bool sizes_usable_(std::int32_t dw, std::int32_t dh, std::int32_t sw, std::int32_t sh)
{
    return dw >= 1 && dh >= 1 && sw >= 1 && sh >= 1;
}

// The kernels as the dispatch calls them: the unkeyed family, and the keyed one with the key as
// a value of F. Halved sides take the 2 x 2 box loop, which gives the same results. An empty
// buffer leaves the destination as it is.
template <int Kind, class F>
void scale_area(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh)
{
    if (!sizes_usable_(dw, dh, sw, sh)) return;
    if (is_box2_(dw, dh, sw, sh)) {
        scale_box2_<F, false>(dst, dst_pitch, dw, dh, src, src_pitch);
    } else if (sums_fit_32_(dw, dh, sw, sh)) {
        scale_area_run_<Kind, Collector_<F, false, std::uint32_t>>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh);
    } else {
        scale_area_run_<Kind, Collector_<F, false>>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh);
    }
}

template <int Kind, class F>
void scale_area_keyed(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dw, std::int32_t dh,
                      const std::uint8_t* src, std::int32_t src_pitch, std::int32_t sw, std::int32_t sh,
                      std::uint32_t key)
{
    if (!sizes_usable_(dw, dh, sw, sh)) return;
    if (is_box2_(dw, dh, sw, sh)) {
        scale_box2_<F, true>(dst, dst_pitch, dw, dh, src, src_pitch, key);
    } else if (sums_fit_32_(dw, dh, sw, sh)) {
        scale_area_run_<Kind, Collector_<F, true, std::uint32_t>>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh, key);
    } else {
        scale_area_run_<Kind, Collector_<F, true>>(dst, dst_pitch, dw, dh, src, src_pitch, sw, sh, key);
    }
}

}  // namespace orvel::g
