// Conversion of a colour or alpha channel between bit widths.
#pragma once

#include <array>
#include <cstdint>

namespace orvel::g {

// The table from n bits to m bits: entry v is v * (2^m - 1) / (2^n - 1) rounded to the nearest
// integer (no entry lies half-way). Widening goes through these tables, never a shift.
template <int N, int M>
inline constexpr std::array<std::uint8_t, (1u << N)> channel_table = [] {
    std::array<std::uint8_t, (1u << N)> t{};
    constexpr std::uint32_t from = (1u << N) - 1, to = (1u << M) - 1;
    for (std::uint32_t v = 0; v <= from; ++v) t[v] = std::uint8_t((2 * v * to + from) / (2 * from));
    return t;
}();

// A channel of N bits as M bits: unchanged for equal widths, else through the table.
template <int N, int M>
constexpr std::uint32_t channel(std::uint32_t v)
{
    if constexpr (N == M)
        return v;
    else
        return channel_table<N, M>[v];
}

}  // namespace orvel::g
