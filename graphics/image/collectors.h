// Colour collectors: weighted sums of pixel values of one structure, averaged in the structure's
// own channel widths (internal to the scaler).
#pragma once

#include <cstdint>
#include <type_traits>

#include "graphics/image/pixels.h"

namespace orvel::g {

// A field a collector of another kind does without.
struct NoField_ {};

// Samples carry 16.16 weights (0..65536 of the second pixel, or of the right column and lower row);
// the sums hold channel x weight, at most 255 << 16 per sample: a Sum of 32 bits holds 256 samples,
// which is all a pixel of a reduction up to 254:1 takes. Invariant: every sum is zero while `count` is. With Void set, a
// pixel matching `void_color` (the key match of the structure) contributes nothing and its weight
// passes to its neighbour; an average of nothing but void samples is `void_color` itself.
template <DirectPel F, bool Void, class Sum = std::int64_t>
class Collector_ {
public:
    using Pel = F;
    static constexpr bool has_alpha = F::alpha_bits != 0;
    static constexpr int channels = has_alpha ? 4 : 3;

    Collector_() requires(!Void) = default;
    explicit Collector_(std::uint32_t key) requires Void : void_color(key) {}
    Collector_(const Collector_&) = delete;
    Collector_& operator=(const Collector_&) = delete;
    virtual ~Collector_() = default;

    [[gnu::always_inline]] void add(const F& p)
    {
        if (is_void_(p)) return;
        for (int c = 0; c < channels; ++c) sum_(c) += Sum(channel_(p, c)) << 16;
        ++count;
    }

    [[gnu::always_inline]] void add_linear(const F& p0, const F& p1, std::uint32_t t)
    {
        if constexpr (Void) {
            const bool v0 = is_void_(p0), v1 = is_void_(p1);
            if (v0 && v1) return;
            if (v0) t = 65536;
            if (v1) t = 0;
        }
        for (int c = 0; c < channels; ++c) sum_(c) += lerp_(channel_(p0, c), channel_(p1, c), t);
        ++count;
    }

    [[gnu::always_inline]] void add_bilinear(const F& p00, const F& p10, const F& p01, const F& p11, std::uint32_t tx, std::uint32_t ty)
    {
        std::uint32_t top_t = tx, bottom_t = tx;
        if constexpr (Void) {
            const bool v00 = is_void_(p00), v10 = is_void_(p10), v01 = is_void_(p01), v11 = is_void_(p11);
            if (v00 && v10) ty = 65536;
            else if (v00) top_t = 65536;
            else if (v10) top_t = 0;
            if (v01 && v11) {
                if (ty == 65536) return;
                ty = 0;
            } else if (v01) {
                bottom_t = 65536;
            } else if (v11) {
                bottom_t = 0;
            }
        }
        for (int c = 0; c < channels; ++c) {
            const std::uint32_t top = lerp_(channel_(p00, c), channel_(p10, c), top_t);
            const std::uint32_t bottom = lerp_(channel_(p01, c), channel_(p11, c), bottom_t);
            sum_(c) += Sum((std::uint64_t(top) * (65536 - ty) + std::uint64_t(bottom) * ty) >> 16);
        }
        ++count;
    }

    // The truncated mean of the samples since the last call; the collector is left empty. Filler
    // bits of the result are 0. A plain collector without samples gives 0 (its sums are 0).
    [[gnu::always_inline]] F take_average()
    {
        F out{};
        if constexpr (Void) {
            if (count == 0) {
                out.set_raw(void_color);
                return out;
            }
        }
        std::uint32_t v[4] = {};
        // One sample (every pixel of an enlargement) needs no division, nor do none.
        for (int c = 0; c < channels; ++c) {
            v[c] = std::uint32_t((count <= 1 ? sum_(c) : sum_(c) / Sum(count)) >> 16);
            sum_(c) = 0;
        }
        count = 0;
        if constexpr (has_alpha)
            out.set_colour_alpha(v[0], v[1], v[2], v[3]);
        else
            out.set_colour(v[0], v[1], v[2]);
        return out;
    }

    Sum sum_r = 0, sum_g = 0, sum_b = 0;
    [[no_unique_address]] std::conditional_t<has_alpha, Sum, NoField_> sum_a{};
    std::uint32_t count = 0;
    [[no_unique_address]] std::conditional_t<Void, std::uint32_t, NoField_> void_color{};   // the key as a value of F

private:
    [[gnu::always_inline]] Sum& sum_(int c)
    {
        if constexpr (has_alpha)
            if (c == 3) return sum_a;
        return c == 0 ? sum_r : c == 1 ? sum_g : sum_b;
    }
    static std::uint32_t channel_(const F& p, int c)
    {
        if constexpr (has_alpha)
            if (c == 3) return p.alpha();
        return c == 0 ? p.red() : c == 1 ? p.green() : p.blue();
    }
    static std::uint32_t lerp_(std::uint32_t a, std::uint32_t b, std::uint32_t t)
    {
        return a * (65536 - t) + b * t;
    }
    bool is_void_(const F& p) const
    {
        if constexpr (Void)
            return matches_key(p, void_color);
        else
            return false;
    }
};

template <DirectPel F> requires(F::alpha_bits == 0) using RGBCollector = Collector_<F, false>;
template <DirectPel F> requires(F::alpha_bits != 0) using RGBACollector = Collector_<F, false>;
template <DirectPel F> requires(F::alpha_bits == 0) using RGBCollectorVoid = Collector_<F, true>;
template <DirectPel F> requires(F::alpha_bits != 0) using RGBACollectorVoid = Collector_<F, true>;

}  // namespace orvel::g
