// Scaling samplers: the neighbours of a 16.16 source position under an edge policy, handed to a
// colour collector as one sample (internal to the scaler).
#pragma once

#include <cstdint>
#include <cstring>

namespace orvel::g {

// Edge policies, one per area-averaging scale kind.
enum WrapPolicy : int { wrap_none = 1, wrap_x = 2, wrap_y = 3, wrap_xy = 4 };

template <int Policy>
inline constexpr bool wraps_columns = Policy == wrap_x || Policy == wrap_xy;
template <int Policy>
inline constexpr bool wraps_rows = Policy == wrap_y || Policy == wrap_xy;

// A pixel copied out of the buffer whole.
template <class F>
F pel_at_(const std::uint8_t* p)
{
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The address of the pixel of a position in the source (pixel (c, r) at bits + r * pitch + c *
// pixel size) and the steps to its right and lower neighbours. A
// wrapped axis reads a column (row) at or past the size one size back and takes column (row) 0
// as the neighbour of the last. An axis read as computed takes its neighbour unchecked, except
// that a source one pixel across stands its only pixel in for the neighbour.
template <int Policy, class F>
struct Neighbours_ {
    const std::uint8_t* base;
    std::ptrdiff_t      right, lower;

    Neighbours_(const std::uint8_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height, std::int32_t x,
                std::int32_t y)
    {
        constexpr std::ptrdiff_t b = sizeof(F);
        const std::int32_t col = x >> 16, row = y >> 16;
        base = bits + std::ptrdiff_t(row) * pitch + col * b;
        if constexpr (wraps_columns<Policy>) {
            if (col >= width) base -= width * b;
            right = col == width - 1 ? (1 - width) * b : b;
        } else {
            right = width > 1 ? b : 0;
        }
        if constexpr (wraps_rows<Policy>) {
            if (row >= height) base -= std::ptrdiff_t(height) * pitch;
            lower = row == height - 1 ? -std::ptrdiff_t(height - 1) * pitch : pitch;
        } else {
            lower = height > 1 ? pitch : 0;
        }
    }
};

template <int Policy, class C>
[[gnu::always_inline]] inline void sample_bilinear(const std::uint8_t* bits, std::int32_t pitch, std::int32_t width,
                                                   std::int32_t height, std::int32_t x, std::int32_t y, C& collector)
{
    using F = typename C::Pel;
    const Neighbours_<Policy, F> n(bits, pitch, width, height, x, y);
    collector.add_bilinear(pel_at_<F>(n.base), pel_at_<F>(n.base + n.right), pel_at_<F>(n.base + n.lower),
                           pel_at_<F>(n.base + n.lower + n.right), std::uint32_t(x) & 0xFFFF,
                           std::uint32_t(y) & 0xFFFF);
}

template <int Policy, class C>
[[gnu::always_inline]] inline void sample_horizontal(const std::uint8_t* bits, std::int32_t pitch, std::int32_t width,
                                                     std::int32_t height, std::int32_t x, std::int32_t y, C& collector)
{
    using F = typename C::Pel;
    const Neighbours_<Policy, F> n(bits, pitch, width, height, x, y);
    collector.add_linear(pel_at_<F>(n.base), pel_at_<F>(n.base + n.right), std::uint32_t(x) & 0xFFFF);
}

template <int Policy, class C>
[[gnu::always_inline]] inline void sample_vertical(const std::uint8_t* bits, std::int32_t pitch, std::int32_t width,
                                                   std::int32_t height, std::int32_t x, std::int32_t y, C& collector)
{
    using F = typename C::Pel;
    const Neighbours_<Policy, F> n(bits, pitch, width, height, x, y);
    collector.add_linear(pel_at_<F>(n.base), pel_at_<F>(n.base + n.lower), std::uint32_t(y) & 0xFFFF);
}

}  // namespace orvel::g
