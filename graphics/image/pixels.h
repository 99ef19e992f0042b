// The eight direct-colour pixel structures and the conversion between any two of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/image/channel_tables.h"
#include "graphics/image/pixel_format_codes.h"

namespace orvel::g {

// Every structure is its pixel's bytes as stored (alignment 1, little-endian words) and offers:
//   code, red_bits, green_bits, blue_bits, alpha_bits (0: no alpha)
//   key_mask     the stored bits that take part in comparisons (filler bits do not)
//   raw()        the stored bytes as an integer; set_raw() stores one
//   value()      the value form: raw() without the filler byte of Rgbx8888
//   red() ...    channels at their own width; set_colour() writes red, green and blue only
//   alpha(), set_colour_alpha()   where the structure has alpha (the latter writes every bit)
// Two pixels of one structure are equal when their bits under key_mask are.

struct Rgb888 {
    static constexpr std::int32_t code = pel_rgb888;
    static constexpr int red_bits = 8, green_bits = 8, blue_bits = 8, alpha_bits = 0;
    static constexpr std::uint32_t key_mask = 0xFFFFFF;
    std::uint8_t b, g, r;

    std::uint32_t raw() const { return b | g << 8 | std::uint32_t(r) << 16; }
    std::uint32_t value() const { return raw(); }
    void set_raw(std::uint32_t v) { b = std::uint8_t(v), g = std::uint8_t(v >> 8), r = std::uint8_t(v >> 16); }
    std::uint32_t red() const { return r; }
    std::uint32_t green() const { return g; }
    std::uint32_t blue() const { return b; }
    void set_colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
    {
        r = std::uint8_t(red), g = std::uint8_t(green), b = std::uint8_t(blue);
    }
};

// The 32-bit structures are read by byte and written as whole words (the fewest accesses).
struct Rgbx8888 {
    static constexpr std::int32_t code = pel_rgbx8888;
    static constexpr int red_bits = 8, green_bits = 8, blue_bits = 8, alpha_bits = 0;
    static constexpr std::uint32_t key_mask = 0xFFFFFF;
    std::uint8_t b, g, r, x;  // x: filler

    std::uint32_t raw() const { std::uint32_t v; std::memcpy(&v, this, 4); return v; }
    std::uint32_t value() const { return raw() & 0xFFFFFF; }
    void set_raw(std::uint32_t v) { std::memcpy(this, &v, 4); }
    std::uint32_t red() const { return r; }
    std::uint32_t green() const { return g; }
    std::uint32_t blue() const { return b; }
    void set_colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
    {
        set_raw((raw() & 0xFF000000) | red << 16 | green << 8 | blue);
    }
};

struct Rgba8888 {
    static constexpr std::int32_t code = pel_rgba8888;
    static constexpr int red_bits = 8, green_bits = 8, blue_bits = 8, alpha_bits = 8;
    static constexpr std::uint32_t key_mask = 0xFFFFFFFF;
    std::uint8_t b, g, r, a;

    std::uint32_t raw() const { std::uint32_t v; std::memcpy(&v, this, 4); return v; }
    std::uint32_t value() const { return raw(); }
    void set_raw(std::uint32_t v) { std::memcpy(this, &v, 4); }
    std::uint32_t red() const { return r; }
    std::uint32_t green() const { return g; }
    std::uint32_t blue() const { return b; }
    std::uint32_t alpha() const { return a; }
    void set_colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
    {
        set_raw((raw() & 0xFF000000) | red << 16 | green << 8 | blue);
    }
    void set_colour_alpha(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha)
    {
        set_raw(alpha << 24 | red << 16 | green << 8 | blue);
    }
};

// A 16-bit pixel: blue in the lowest B bits, then G bits of green, R bits of red, and the fourth
// part on top (Fourth bits, alpha when Alpha, else filler).
template <std::int32_t Code, int R, int G, int B, int Fourth, bool Alpha>
struct Pel16_ {
    static constexpr std::int32_t code = Code;
    static constexpr int red_bits = R, green_bits = G, blue_bits = B, alpha_bits = Alpha ? Fourth : 0;
    static constexpr std::uint32_t colour_mask = (1u << (R + G + B)) - 1;
    static constexpr std::uint32_t key_mask = Alpha || Fourth == 0 ? 0xFFFF : colour_mask;
    std::uint8_t bytes[2];

    std::uint32_t raw() const { std::uint16_t v; std::memcpy(&v, bytes, 2); return v; }
    std::uint32_t value() const { return raw(); }
    void set_raw(std::uint32_t v) { std::uint16_t w = std::uint16_t(v); std::memcpy(bytes, &w, 2); }
    std::uint32_t red() const { return raw() >> (G + B) & ((1u << R) - 1); }
    std::uint32_t green() const { return raw() >> B & ((1u << G) - 1); }
    std::uint32_t blue() const { return raw() & ((1u << B) - 1); }
    std::uint32_t alpha() const requires Alpha { return raw() >> (R + G + B); }
    void set_colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
    {
        set_raw((raw() & ~colour_mask) | red << (G + B) | green << B | blue);
    }
    void set_colour_alpha(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) requires Alpha
    {
        set_raw(alpha << (R + G + B) | red << (G + B) | green << B | blue);
    }
};

struct Rgb565 : Pel16_<pel_rgb565, 5, 6, 5, 0, false> {};
struct Rgbx5551 : Pel16_<pel_rgbx5551, 5, 5, 5, 1, false> {};
struct Rgba5551 : Pel16_<pel_rgba5551, 5, 5, 5, 1, true> {};
struct Rgbx4444 : Pel16_<pel_rgbx4444, 4, 4, 4, 4, false> {};
struct Rgba4444 : Pel16_<pel_rgba4444, 4, 4, 4, 4, true> {};

static_assert(sizeof(Rgb888) == 3 && sizeof(Rgbx8888) == 4 && sizeof(Rgba8888) == 4 &&
              sizeof(Rgb565) == 2 && sizeof(Rgba4444) == 2);

template <class P>
concept DirectPel = requires(const P& p) { P::code; P::key_mask; p.raw(); };

template <DirectPel P>
bool operator==(const P& a, const P& b)
{
    return ((a.raw() ^ b.raw()) & P::key_mask) == 0;
}

// Whether a pixel matches a colour key held as a value of its own format.
template <DirectPel P>
bool matches_key(const P& p, std::uint32_t key)
{
    return ((p.raw() ^ key) & P::key_mask) == 0;
}

// Colour channels of s at the widths of D.
template <class D, class S>
std::uint32_t red_as(const S& s) { return channel<S::red_bits, D::red_bits>(s.red()); }
template <class D, class S>
std::uint32_t green_as(const S& s) { return channel<S::green_bits, D::green_bits>(s.green()); }
template <class D, class S>
std::uint32_t blue_as(const S& s) { return channel<S::blue_bits, D::blue_bits>(s.blue()); }

// Pixel assignment d = s. The same structure copies the whole pixel, and so does Rgba8888 into
// Rgbx8888 (the alpha lands in the filler byte). Otherwise red, green and blue pass through the
// channel tables; alpha is converted from a source with alpha, all ones from one without, dropped
// into a structure without; the filler bits of d keep their value.
template <class D, class S>
void assign(D& d, const S& s)
{
    if constexpr (std::is_same_v<D, S> || (std::is_same_v<D, Rgbx8888> && std::is_same_v<S, Rgba8888>)) {
        std::memcpy(&d, &s, sizeof d);
    } else {
        if constexpr (D::alpha_bits == 0)
            d.set_colour(red_as<D>(s), green_as<D>(s), blue_as<D>(s));
        else if constexpr (S::alpha_bits != 0)
            d.set_colour_alpha(red_as<D>(s), green_as<D>(s), blue_as<D>(s),
                               channel<S::alpha_bits, D::alpha_bits>(s.alpha()));
        else
            d.set_colour_alpha(red_as<D>(s), green_as<D>(s), blue_as<D>(s), (1u << D::alpha_bits) - 1);
    }
}

// Calls f with a zero pixel of the structure of a direct-colour code (1..8) and returns its
// result; for any other code returns otherwise.
template <class R, class F>
R with_structure(std::int32_t code, R otherwise, F&& f)
{
    switch (code) {
    case pel_rgb888: return f(Rgb888{});
    case pel_rgbx8888: return f(Rgbx8888{});
    case pel_rgba8888: return f(Rgba8888{});
    case pel_rgb565: return f(Rgb565{});
    case pel_rgbx5551: return f(Rgbx5551{});
    case pel_rgba5551: return f(Rgba5551{});
    case pel_rgbx4444: return f(Rgbx4444{});
    case pel_rgba4444: return f(Rgba4444{});
    default: return otherwise;
    }
}

// A pixel converted to the value form of a target code: a zero pixel of the target structure
// assigned from p (so filler bits of the result are 0); the same code returns p's value form.
// Codes outside 1..8 give 0.
std::uint32_t convert_pel(const Rgb888* p, std::int32_t code);
std::uint32_t convert_pel(const Rgbx8888* p, std::int32_t code);
std::uint32_t convert_pel(const Rgba8888* p, std::int32_t code);
std::uint32_t convert_pel(const Rgb565* p, std::int32_t code);
std::uint32_t convert_pel(const Rgbx5551* p, std::int32_t code);
std::uint32_t convert_pel(const Rgba5551* p, std::int32_t code);
std::uint32_t convert_pel(const Rgbx4444* p, std::int32_t code);
std::uint32_t convert_pel(const Rgba4444* p, std::int32_t code);

}  // namespace orvel::g
